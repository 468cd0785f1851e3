#pragma once
// The panes' side of help. F1 goes to the widget that has the keyboard focus
// and up through its parents; the context-help mode (Shift+F1) asks the
// widget under the next click and its parents in the same way. A pane that
// does not answer leaves the request to the window around it, and in the end
// the main window opens its own topic. A dialog names the topic F1 opens in
// it.

#include <QPoint>

class QWidget;

class IPaneHelp {
public:
    virtual ~IPaneHelp() = default;
    // F1 with the keyboard focus in the pane, or in an editor inside it:
    // opens the pane's topic and answers true, or answers false to leave the
    // request to the window around the pane.
    virtual bool OnHelpKey() = 0;
    // The context-help mode's click at a point in the pane's own coordinates:
    // the help context of what lies there; 0 when nothing there has one.
    virtual int HelpContextAt(const QPoint& point) const = 0;
};

// Help context of a dialog or wizard page: the framework's resource base plus
// its dialog-template id.
constexpr int kDialogHelpContextBase = 0x20000;
constexpr int HelpContextOfDialog(int templateId) {
    return kDialogHelpContextBase + templateId;
}

// The help context a dialog (or wizard) opens on F1; 0 when it names none.
void SetDialogHelpContext(QWidget* dialog, int helpContext);
int DialogHelpContext(const QWidget* dialog);
// The topic of the dialog a widget lies in: the first that names one, from
// the widget outwards through the windows that opened it; 0 for none (the
// main window names none of its own).
int DialogHelpContextAround(const QWidget* widget);
