/*
 * Keeps a dialog's help context as a dynamic Qt property on the widget and finds the nearest one
 * by walking up the parent chain. A property that was never set reads as 0, which means none.
 */
#include "core/ui/pane_help.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kHelpContextProperty = "qelHelpContext";
}

void SetDialogHelpContext(QWidget* dialog, int helpContext) {
    if (dialog) dialog->setProperty(kHelpContextProperty, helpContext);
}

int DialogHelpContext(const QWidget* dialog) {
    return dialog ? dialog->property(kHelpContextProperty).toInt() : 0;
}

int DialogHelpContextAround(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const int context = DialogHelpContext(w); context != 0) return context;
    return 0;
}
