/*
 * Holds one set of dialog hooks in a function-local static that SetDrawingDialogs overwrites; each
 * Run function calls its hook only when it is set, and otherwise returns false.
 */
#include "views/drawing/drawing_dialog_seams.h"

namespace {

DrawingDialogs& Installed() {
    static DrawingDialogs dialogs;
    return dialogs;
}

} // namespace

void SetDrawingDialogs(const DrawingDialogs& dialogs) {
    Installed() = dialogs;
}

const DrawingDialogs& GetDrawingDialogs() {
    return Installed();
}

bool RunLineDialog(QWidget* parent, LineDialogValues& values) {
    return Installed().editLine && Installed().editLine(parent, values);
}

bool RunTextDialog(QWidget* parent, TextDialogValues& values) {
    return Installed().editText && Installed().editText(parent, values);
}
