#pragma once
// Every command of the program, one row each: where it stands in the main
// window's menus and toolbar, its menu text, shortcuts, status-bar prompt,
// tooltip, toolbar picture and help context, and for the main window's own
// commands the handler and the rule that greys or checks it. The menus, the
// toolbar, the keys, the prompts, the tips and the context help are made
// from it; adding a command is adding a row.
//
// A command without a handler belongs to whatever answers it on the route:
// the active design's pane (printing and the clipboard go to the view that
// has the focus), its workbook view and its document. The commands of the
// panes' context menus have rows too: their menus are built by the panes,
// and the rows give their items prompts and help.

#include "res/command_ids.h"

#include <span>
#include <string_view>

class CMainFrame;
struct CommandState;

// The pictures of the toolbar buttons (app/tool_icons.h draws them).
enum class ToolIcon {
    None,
    New,
    Open,
    Save,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    Print,
    About,
    ContextHelp,
    DesignWizard,
    TaskMode
};

// The menu a command stands in. Context: an item of a pane's context menu;
// None: a command reached only by its keys, its button or the program itself.
enum class MenuPlace { None, File, Edit, View, Recalc, Tools, Links, Window, Help, Context };

// How a row stands in its menu.
enum CommandFlag : unsigned {
    // A separator above it; above the next item shown when it is left out.
    kSeparatorBefore = 1u << 0,
    // Shown only while a design is open.
    kDesignOnly = 1u << 1,
    // Without a design it stands just above the menu's last item.
    kAboveLastWithoutDesign = 1u << 2,
    // Shows a check mark while its state says so.
    kCheckable = 1u << 3,
};

struct CommandRow {
    unsigned id = 0;
    // The ids id .. id + count - 1 (the recent files, the open windows) share
    // the row; their menu items are made as the menu opens.
    unsigned count = 1;
    MenuPlace menu = MenuPlace::None;
    unsigned flags = 0;
    // The menu text with '&' before its mnemonic; for a context-menu item
    // the text as its pane shows it.
    const char* text = "";
    // Shortcuts, the one shown in the menu first, separated by "; ".
    const char* keys = "";
    const char* prompt = "";
    // The toolbar button's tip, the short form of the prompt.
    const char* tip = "";
    // The place on the toolbar: group * 10 + place in the group; 0 for none.
    int toolbar = 0;
    ToolIcon icon = ToolIcon::None;
    // The help topic; 0 for the framework's rule, 0x10000 + the (first) id.
    int help = 0;
    // For a context-menu item: whose menu it is in.
    const char* owner = "";
    // The main window's own commands: what the command does, and its state.
    void (*run)(CMainFrame& frame, unsigned id) = nullptr;
    void (*update)(const CMainFrame& frame, unsigned id, CommandState& state) = nullptr;

    bool Holds(unsigned command) const { return command >= id && command - id < count; }
};

// Help context of a command (menu item or toolbar button): the framework's
// command base plus the command id.
inline constexpr int kCommandHelpContextBase = 0x10000;

// The rows in menu order.
std::span<const CommandRow> CommandTable();

// The row of a command; where one id serves two commands of different
// context menus, the one with the text (its '&' ignored). Null when none.
const CommandRow* FindCommand(unsigned id, std::string_view text = {});

// The help context of a command id (of the menu item with the text); 0 for
// an id the table does not know.
int CommandHelpContext(unsigned id, std::string_view text = {});
int CommandHelpContext(const CommandRow& row);

// The menu texts, in bar order, and whether each is shown without a design.
struct MenuTitle {
    MenuPlace place;
    const char* text;
    bool designOnly;
};
std::span<const MenuTitle> MainMenus();
