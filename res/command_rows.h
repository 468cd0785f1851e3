#pragma once
// Every command of the program, one row each, as data: where it stands in the
// main window's menus and toolbar or in a pane's context menu, its menu text,
// shortcuts, status-bar prompt, tooltip, toolbar picture and help context.
// The menus, the toolbar, the keys, the prompts, the tips, the panes' context
// menus and the command help are made from it; adding a command is adding a
// row. What a command does is bound where its receiver lives: the main
// window's own commands in app/main_frame_commands.cpp, the others in the
// pane, view or document on the command route.

#include "res/command_ids.h"

#include <span>
#include <string_view>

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
// None: a command reached only by its keys, its button or the program itself;
// Unreached: a command the code answers but no menu item, key or button of
// this program sends (kept as a row so that its id is stated once).
enum class MenuPlace { None, File, Edit, View, Recalc, Tools, Links, Window, Help, Context, Unreached };

// The pane whose context menu holds an item, or whose code answers a command
// nothing sends.
enum class CommandPane {
    None,
    MessageWindow,
    NumericParameter,
    ChoiceRow,
    WorksheetTab,
    Plot,
    RichTextPage,
    Canvas,
    ResultView,
    Workbook,
};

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
    // Answered by the pane that holds the keyboard focus (the parameter list,
    // else the shown sheet or page): printing and the clipboard.
    kFocusPaneCommand = 1u << 4,
    // Changes the stored design: one call on the design
    // (DesignDocument), which marks it modified and is one undo step.
    kChangesDesign = 1u << 5,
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
    CommandPane pane = CommandPane::None;

    bool Holds(unsigned command) const { return command >= id && command - id < count; }
};

// Help context of a command (menu item or toolbar button): the framework's
// command base plus the command id.
inline constexpr int kCommandHelpContextBase = 0x10000;

// The recent files the File menu lists.
inline constexpr int kRecentFileCount = 4;

// The rows in menu order.
std::span<const CommandRow> CommandTable();

// The row of a command; where one id serves two commands of different
// context menus, the one with the text (its '&' ignored). Null when none.
const CommandRow* FindCommand(unsigned id, std::string_view text = {});

// The row of an item of a pane's context menu; null when the pane's menu
// has no such item.
const CommandRow* FindPaneCommand(CommandPane pane, unsigned id);

// How the help lists and messages name a pane ("numeric parameter").
const char* PaneName(CommandPane pane);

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
