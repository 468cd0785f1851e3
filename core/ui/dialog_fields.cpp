/*
 * Reads a dialog field's trimmed text as one whole int or double, and refuses anything else. The
 * refusal is shown in a plain OK box that carries the help context of the dialog around the
 * parent; RefuseField then puts the caret back on the faulty field.
 */
#include "core/ui/dialog_fields.h"

#include "core/numbers/eng_numbers.h"
#include "core/ui/pane_help.h"
#include "core/ui/qt_message_box.h"
#include "platform/format.h"

#include <QLineEdit>

#include <cerrno>
#include <climits>
#include <cstdlib>

bool ReadIntField(const QString& text, int& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    // errno is cleared first, so that ERANGE can only come from this call.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Trailing text such as "12x" stops end short and refuses; a long wider than int is
    // range-checked as well.
    if (*end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool ReadDoubleField(const QString& text, double& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = StrToDoubleC(s.c_str(), &end);
    if (*end != 0) return false;
    value = v;
    return true;
}

std::string NotANumberMessage(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    if (!HasDecimalComma(s)) return "Please enter a number.";
    return "Please enter a number, with a point for decimals: " + WithDecimalPoints(s);
}

void ShowPlainMessage(IMessageBox* box, QWidget* parent, const std::string& text,
                      const std::string& caption) {
    // The Qt box is built on every call and lasts only for the call; it is used only when no box
    // is given.
    QtMessageBox own(parent, nullptr);
    IMessageBox* shown = box ? box : &own;
    // The refusal's help is that of the dialog refusing.
    const int context = DialogHelpContextAround(parent);
    if (caption.empty())
        shown->Show(text, IMessageBox::Ok, context);
    else
        shown->ShowCaptioned(text, caption, IMessageBox::Ok, context);
}

bool RefuseField(IMessageBox* box, QWidget* parent, QLineEdit* field, const std::string& text) {
    // The message is shown before the focus moves, so the field is selected once the box closes.
    ShowPlainMessage(box, parent, text);
    field->setFocus();
    field->selectAll();
    return false;
}
