#pragma once
// Help requests of the running program. F1 (command 57670) opens the topic of
// the pane that has the keyboard focus, asked through IPaneHelp from the
// focused widget outwards, and the main window's own topic when no pane
// answers; in a dialog F1 opens the dialog's topic (the wizard's: its page's).
// Shift+F1 or the toolbar's context-help button (57669) starts the
// context-help mode: the pointer changes, and the next click opens the topic
// of what it lands on (a menu command or toolbar button, a row, a message
// line, a worksheet object, a pane); Escape or the right button leaves it.
// F1 while a menu item is highlighted, in the menu bar's menus or in a pane's
// context menu, opens that command's topic. A command's topic is the one its
// row of the command rows names.

#include "res/command_rows.h"

#include <QObject>
#include <QPointer>

class IHelpViewer;
class QMouseEvent;
class QWidget;

class ContextHelp : public QObject {
    Q_OBJECT
public:
    // mainWindowContext: the topic of the main window, where no pane answers.
    ContextHelp(QWidget* mainWindow, IHelpViewer* viewer, int mainWindowContext);
    ~ContextHelp() override;

    // F1 in the main window.
    void OnHelp();
    // Shift+F1: the next click chooses the topic.
    void EnterMode();
    void LeaveMode();
    bool InMode() const { return m_mode; }
    // The topic the context-help mode opens for a click at a point of a widget.
    int HelpContextAt(QWidget* widget, const QPoint& point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnModeMouse(QWidget* widget, QEvent* event);
    bool OnDialogHelpKey(QWidget* widget);
    // F1 on the highlighted item of an open menu.
    bool OnMenuHelpKey(QWidget* widget);
    void Open(int helpContext);

    QPointer<QWidget> m_mainWindow;
    IHelpViewer* m_viewer;
    int m_mainContext;
    bool m_mode = false;
    // The release of the click that ended the mode is not the target's.
    bool m_swallowRelease = false;
};
