#include "core/ui/qt_message_box.h"

#include "core/parameters/context_menu.h"
#include "core/ui/pane_help.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

int QtMessageBox::Show(const std::string& text, Buttons buttons, int helpContext) {
    return ShowCaptioned(text, {}, buttons, helpContext);
}

int QtMessageBox::ShowCaptioned(const std::string& text, const std::string& caption, Buttons buttons,
                                int helpContext) {
    // A box asked for before its window is shown (a damaged installation
    // named while the program starts) has nothing on the screen to stand
    // over: without a parent it opens in the middle of the screen, not over
    // the place where the hidden window would be, the screen's top left.
    QWidget* over = m_parent && m_parent->window()->isVisible() ? m_parent.data() : nullptr;
    // A box asked for while a dialog is open (a refusal of one of its
    // fields, through the main window's box) stands over that dialog.
    if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible()) over = dialog;
    QMessageBox box(over);
    // A box without a parent takes no icon from it: the program's, as the window's.
    if (!over && m_parent) box.setWindowIcon(m_parent->window()->windowIcon());
    box.setWindowTitle(caption.empty() ? QApplication::applicationDisplayName()
                                       : QString::fromStdString(caption));
    // Texts carry file names and typed values: "<b>" in a name is part of
    // the name, never markup (no message of the program holds any).
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setIcon(QMessageBox::Warning);
    // A box without a context of its own helps with the dialog it stands
    // over. With a context, F1 in the box opens it, as its Help does.
    const int context = helpContext != 0 ? helpContext : DialogHelpContextAround(over);
    if (context != 0) SetDialogHelpContext(&box, context);
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    std::vector<Choice> choices;
    switch (buttons) {
    case Ok:
    case OkHelp:
        choices = {{QMessageBox::Ok, IdOk}};
        break;
    case OkCancel:
        choices = {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
        break;
    case YesNo:
        choices = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
        break;
    case YesNoCancel:
        choices = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
        break;
    }
    for (const Choice& c : choices)
        box.addButton(c.button);
    // Every box with a topic offers its Help, whatever buttons it asks for.
    QAbstractButton* helpButton = context != 0 ? box.addButton(QMessageBox::Help) : nullptr;
    for (;;) {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        if (helpButton && clicked == helpButton) {
            // Help answers nothing: open the topic and ask again.
            if (IHelpViewer* viewer = m_help ? m_help : GetHelpViewer()) viewer->OpenHelpTopic(context);
            continue;
        }
        for (const Choice& c : choices)
            if (clicked == box.button(c.button)) return c.result;
        // Closed by Esc or the window's close box.
        return buttons == YesNo ? IdNo : (choices.size() > 1 ? IdCancel : IdOk);
    }
}
