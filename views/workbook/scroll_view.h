#pragma once
// The scroll-view base of the workbook's child views, and the handler that
// lends a view's command routing to a document object (a plot's menu).
//
// Command routing: a command (or its update request) is first offered to the
// context-menu handler registered with the view; only when that does not
// take it does the view's own OnCommand see it.

#include "views/drawing/menu_command_view.h"

#include "core/parameters/context_menu.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>

class CNQWorkbookView;
class QMenu;

// Something that routes commands: runs (kMenuRun) or reports the state of
// (kMenuUpdate, into state) a command; nonzero when it is one of its own.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    virtual int OnCmdMsg(int id, int code, MenuCommandState* state) = 0;
};

class NQScrollView : public QAbstractScrollArea,
                     public NQContextMenuHost,
                     public ICommandTarget,
                     public NQMenuCommandView {
    Q_OBJECT
public:
    explicit NQScrollView(QWidget* parent = nullptr);
    ~NQScrollView() override;

    // The handler first, then the view's own commands.
    int OnCmdMsg(int id, int code, MenuCommandState* state) override;
    // Runs a command through the routing; false when nobody took it.
    bool RunCommand(int id) override { return OnCmdMsg(id, kMenuRun, nullptr) != 0; }
    MenuCommandState CommandStateOf(int id) override;
    // Sets the enabled and check state of every item of a popup (its
    // QAction data holds the command id) through the routing; items nobody
    // answers are disabled, system commands (0xF000 and up) never.
    void UpdateMenu(QMenu* menu) override;

    // The tab strip's view scroll bar, lent while the view is shown; the
    // view's own horizontal bar stays hidden and follows it.
    void SetBorrowedScrollBar(QScrollBar* bar);
    QScrollBar* BorrowedScrollBar() const { return m_borrowed; }

    CNQWorkbookView* WorkbookView() const { return m_workbookView; }
    void SetWorkbookView(CNQWorkbookView* view) { m_workbookView = view; }
    int ViewMenuIndex() const { return m_viewMenuIndex; }

protected:
    // The view's own commands; 0 when not one of them.
    virtual int OnCommand(int /*id*/, int /*code*/, MenuCommandState* /*state*/) { return 0; }
    // Copies the view's horizontal range to the borrowed bar.
    void SyncBorrowedScrollBar();

private:
    QPointer<QScrollBar> m_borrowed;
    QMetaObject::Connection m_fromBar, m_toBar, m_rangeToBar;
    int m_viewMenuIndex = -1;
    CNQWorkbookView* m_workbookView = nullptr;
};

// Forwards a view's commands to a target's routing (made by plot items for
// their context menus). Registering it replaces the view's previous handler.
class NQDocContextMenuHandler : public NQContextMenuHandler {
public:
    NQDocContextMenuHandler(NQScrollView* view, ICommandTarget* target);
    int OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) override;

    NQScrollView* View() const { return static_cast<NQScrollView*>(GetHost()); }
    ICommandTarget* Target() const { return m_target; }

private:
    ICommandTarget* m_target;
};
