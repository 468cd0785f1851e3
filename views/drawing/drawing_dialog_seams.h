#pragma once
// The properties dialogs of the drawing's own objects as the objects see
// them: values in, values out. The widget code installs the dialogs at
// start-up; a program without them (one that only reads and writes drawing
// records) opens none, and a properties command changes nothing.

#include <cstdint>
#include <string>

class QWidget;

// "Edit Line Properties": pen style (0 solid, 1 dashed, 2 dotted), the line's
// whole flags word (pen width and arrow heads) and colour.
struct LineDialogValues {
    std::int32_t style = 0;
    std::int32_t flags = 0;
    std::uint32_t colour = 0;
};

// "Text Editor": -1 is unset; horizontal 0 left, 1 centred, 2 right; vertical
// 0 top, 1 centred, 2 bottom; font size 0 to 4 (font ids).
struct TextDialogValues {
    std::string text;
    int horizontal = -1;
    int vertical = -1;
    bool alignRight = false;
    int fontSize = -1;
};

struct DrawingDialogs {
    bool (*editLine)(QWidget* parent, LineDialogValues& values) = nullptr;
    bool (*editText)(QWidget* parent, TextDialogValues& values) = nullptr;
};

void SetDrawingDialogs(const DrawingDialogs& dialogs);
const DrawingDialogs& GetDrawingDialogs();

// Open the installed dialog: true and the new values on OK; false, values
// untouched, on Cancel or when no dialog is installed.
bool RunLineDialog(QWidget* parent, LineDialogValues& values);
bool RunTextDialog(QWidget* parent, TextDialogValues& values);
