#pragma once
// Context menus and help topics as data. A model object describes its popup
// menu as a list of items with command ids; the views turn that list into a
// real menu, track it, and hand the chosen command back to the handler that
// built the menu. The same command id may mean different things in different
// menus (32902 overrides a library value in a numeric parameter's menu but is
// "What's this" in a choice parameter's or a row's menu), so a command is only
// ever routed to the handler named in the menu it came from. An item's text
// is its command row's (res/command_rows.h): a pane names the command, the
// row gives the words.

#include "platform/service_scope.h"
#include "res/command_rows.h"

#include <string>
#include <vector>

class IHelpViewer;
class NQContextMenuHandler;

// Update request code of OnMenuCommand: fill the item's state instead of running it.
constexpr int kMenuUpdate = -1;
// Run request code of OnMenuCommand.
constexpr int kMenuRun = 0;

// The enable and check state that a handler reports for one menu item.
struct MenuCommandState {
    bool enabled = true;
    bool checked = false;
};

// One entry of a popup menu; command id 0 is a separator.
struct ContextMenuItem {
    int commandId = 0;
    std::string text;
    // The pane whose row gives the item its text, prompt and help.
    CommandPane pane = CommandPane::None;
    bool IsSeparator() const { return commandId == 0; }
    bool operator==(const ContextMenuItem& other) const {
        return commandId == other.commandId && text == other.text;
    }
};

// A popup menu and the handler that answers its commands.
struct ContextMenu {
    NQContextMenuHandler* handler = nullptr;
    std::vector<ContextMenuItem> items;

    // The item of the pane's row of the command.
    void Add(CommandPane pane, int commandId);
    void AddSeparator() { items.push_back({0, {}}); }
    bool Contains(int commandId) const;
    // Asks the menu's own handler for the item's state (kMenuUpdate).
    MenuCommandState QueryState(int commandId) const;
    // Runs a chosen command on the menu's own handler; nonzero when handled.
    int Run(int commandId) const;
};

// A window that shows context menus: it keeps one current handler, the one
// registered last.
class NQContextMenuHost {
public:
    NQContextMenuHost() = default;
    NQContextMenuHost(const NQContextMenuHost&) = delete;
    NQContextMenuHost& operator=(const NQContextMenuHost&) = delete;
    virtual ~NQContextMenuHost();

    NQContextMenuHandler* GetCurrentHandler() const { return m_pCurrent; }
    // Releases the current handler: it forgets this host, the host forgets it.
    void ReleaseHandler();

private:
    friend class NQContextMenuHandler;
    NQContextMenuHandler* m_pCurrent = nullptr;
};

// The hook through which a window shows the context menu of the object under
// the mouse.
class NQContextMenuHandler {
public:
    NQContextMenuHandler() = default;
    NQContextMenuHandler(const NQContextMenuHandler&) = delete;
    NQContextMenuHandler& operator=(const NQContextMenuHandler&) = delete;
    virtual ~NQContextMenuHandler();

    // Runs (code kMenuRun, no extra information) or reports the update state of
    // (code kMenuUpdate, into ui) a command of this handler's menu. Nonzero
    // when the command belongs to this menu.
    virtual int OnMenuCommand(int id, int code, MenuCommandState* ui, void* extra) = 0;
    // Describes the popup menu; the host shows and tracks it. The default has no items.
    virtual void GetContextMenu(ContextMenu& menu);

    // Makes this the host's current handler; the previous one loses its host.
    void RegisterWith(NQContextMenuHost* host);
    NQContextMenuHost* GetHost() const { return m_pHost; }

private:
    friend class NQContextMenuHost;
    NQContextMenuHost* m_pHost = nullptr;
};

// The application's help window. Set once by the views at start-up; without
// one no help topic opens. Install it with ScopedHelpViewer.
void SetHelpViewer(IHelpViewer* viewer);
IHelpViewer* GetHelpViewer();
using ScopedHelpViewer = ServiceScope<IHelpViewer, &GetHelpViewer, &SetHelpViewer>;

// Opens one topic of the help by its context number.
class NQHelpContext {
public:
    NQHelpContext() = default;
    explicit NQHelpContext(int helpId) : helpId(helpId), set(helpId != 0 ? 1 : 0) {}

    // 0 without a topic; otherwise the topic is opened and 1 answered.
    int Show() const;

    int helpId = 0;
    int value = 75;
    std::string text;
    int set = 0;
};
