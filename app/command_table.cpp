/*
 * Describes the main window's commands in one table: each row's id, menu, text, keys, status
 * prompt, toolbar slot and icon, and for those the main window answers itself a run function and
 * an update rule that sets the enabled or checked state. The rules read only the main window's
 * state: its active design window, whether a pass is running, the recent files, the toolbar and
 * status bar. CommandTable and MainMenus hand out the table and the menu titles in their order.
 * FindCommand finds a row by id, narrowed by its text, and CommandHelpContext gives a row's help
 * number.
 */
#include "app/command_table.h"

#include "app/child_frame.h"
#include "app/context_help.h"
#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/help_window.h"
#include "app/main_frame.h"
#include "app/studio_app.h"
#include "app/tips_dialog.h"
#include "core/network/workbook_doc.h"
#include "core/ui/printing.h"
#include "views/plot/plot_document.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <array>

namespace {

using M = MenuPlace;
using F = CMainFrame;
using Plot = PlotDocument;

// ---- The main window's update rules ----

void Always(const F&, unsigned, CommandState&) {}

// A running pass must not have a design replaced or closed underneath it.
void NotCalculating(const F& f, unsigned, CommandState& s) {
    // Enabled while f.AnyCalculating is false; the checked state is left untouched.
    s.enabled = !f.AnyCalculating();
}

// Both an active design window and no running pass: Close and New Window act on the active design,
// which a pass must not lose.
void DesignNotCalculating(const F& f, unsigned, CommandState& s) {
    s.enabled = f.ActiveChild() && !f.AnyCalculating();
}

// Only an active design window is needed; a running pass does not grey Save, the window
// arrangements or F6.
void DesignOpen(const F& f, unsigned, CommandState& s) {
    s.enabled = f.ActiveChild() != nullptr;
}

// Unchecked when the main window has no toolbar; s.enabled is not touched.
void ToolbarShown(const F& f, unsigned, CommandState& s) {
    s.checked = f.ToolBar() && f.ToolBar()->isVisible();
}

void StatusBarShown(const F& f, unsigned, CommandState& s) {
    // statusBar() is not a const member, hence the cast on the const main window.
    s.checked = const_cast<F&>(f).statusBar()->isVisible();
}

void RecentFileThere(const F& f, unsigned id, CommandState& s) {
    const QELStudioApp* app = QELStudioApp::Instance();
    // The item's place in the list is its id's distance from ID_FILE_MRU_FIRST: with two recent
    // files the first two ids are enabled and the third and later greyed. Without an application
    // object, or while a pass runs, all are greyed.
    s.enabled =
        app && static_cast<int>(id - ID_FILE_MRU_FIRST) < app->RecentFiles().size() && !f.AnyCalculating();
}

void ActiveWindow(const F& f, unsigned id, CommandState& s) {
    // WindowOfCommand maps the id to a design window, or null when no window has that place, and
    // such an item is greyed.
    QMdiSubWindow* window = f.WindowOfCommand(id);
    s.enabled = window != nullptr;
    // Checked only for the current sub-window's item; with no window both states stay false.
    s.checked = window && window == f.Mdi()->currentSubWindow();
}

// ---- The main window's commands ----

void CloseDesign(F& f, unsigned) {
    // Asks once for the whole design and closes all its windows; nothing happens without an active
    // design window.
    if (CChildFrame* child = f.ActiveChild()) child->CloseDesign();
}

void SaveDesign(F& f, unsigned id) {
    // One handler for Save and Save As: Save As always asks for a name, Save only when the
    // document needs one.
    if (CChildFrame* child = f.ActiveChild()) child->Save(id == ID_FILE_SAVE_AS);
}

void ShowAbout(F& f, unsigned) {
    // Modal over the main window; the dialog lives for this call only.
    CAboutDlg about(&f);
    about.exec();
}

void ShowContents(F& f, unsigned) {
    // Shared by Help Topics and ID_DEFAULT_HELP, so both open the same default topic.
    f.Help()->ShowDefaultTopic();
}

void ShowWelcome(F& f, unsigned) {
    if (QELStudioApp* app = QELStudioApp::Instance()) {
        // The welcome pages get their start-up settings from the application's settings; without
        // an application object nothing is shown.
        StartupSettings startup(app->Settings());
        ShowWelcomePages(startup, &f);
    }
}

void NextPane(F& f, unsigned id) {
    // F6 and Shift+F6 share this handler; only ID_PREV_PANE moves backwards.
    if (CChildFrame* child = f.ActiveChild()) child->ActivateNextPane(id == ID_PREV_PANE);
}

void ActivateWindow(F& f, unsigned id) {
    // Only a window the id maps to is activated; it then becomes the current sub-window, which
    // moves the check that ActiveWindow sets.
    if (QMdiSubWindow* window = f.WindowOfCommand(id)) f.Mdi()->setActiveSubWindow(window);
}

// The rows, in the order of their menus. Commands without a handler are the
// design's: its panes, its workbook view or its document answer them.
const CommandRow kCommands[] = {
    // ---- File
    {.id = ID_FILE_NEW,
     .menu = M::File,
     .text = "&New",
     .keys = "Ctrl+N",
     .prompt = "Create a new design with the design wizard",
     .tip = "New",
     .toolbar = 11,
     .icon = ToolIcon::New,
     .run = [](F& f, unsigned) { f.OnFileNew(); },
     .update = NotCalculating},
    {.id = ID_FILE_OPEN,
     .menu = M::File,
     .text = "&Open...",
     .keys = "Ctrl+O",
     .prompt = "Open an existing design",
     .tip = "Open",
     .toolbar = 12,
     .icon = ToolIcon::Open,
     .run = [](F& f, unsigned) { f.OnFileOpen(); },
     .update = NotCalculating},
    {.id = ID_FILE_CLOSE,
     .menu = M::File,
     .flags = kAboveLastWithoutDesign,
     .text = "&Close",
     .prompt = "Close the active design; asks to save changes",
     .run = CloseDesign,
     .update = DesignNotCalculating},
    {.id = ID_FILE_SAVE,
     .menu = M::File,
     .flags = kDesignOnly,
     .text = "&Save",
     .keys = "Ctrl+S",
     .prompt = "Save the active design",
     .tip = "Save",
     .toolbar = 13,
     .icon = ToolIcon::Save,
     .run = SaveDesign,
     .update = DesignOpen},
    {.id = ID_FILE_SAVE_AS,
     .menu = M::File,
     .flags = kDesignOnly,
     .text = "Save &As...",
     .prompt = "Save the active design under a new name",
     .run = SaveDesign,
     .update = DesignOpen},
    {.id = ID_FILE_PRINT,
     .menu = M::File,
     .flags = kDesignOnly | kSeparatorBefore,
     .text = "&Print...",
     .keys = "Ctrl+P",
     .prompt = "Print the parameter list or the shown sheet or page",
     .tip = "Print",
     .toolbar = 31,
     .icon = ToolIcon::Print},
    {.id = ID_FILE_PRINT_PREVIEW,
     .menu = M::File,
     .flags = kDesignOnly,
     .text = "Print Pre&view",
     .prompt = "Show the pages as they will print"},
    {.id = ID_FILE_PRINT_SETUP,
     .menu = M::File,
     .text = "P&rint Setup...",
     .prompt = "Choose the paper and its orientation for every print",
     .run = [](F& f, unsigned) { RunPrintSetup(&f); },
     .update = Always},
    {.id = ID_FILE_MRU_FIRST,
     .count = kRecentFileCount,
     .menu = M::File,
     .flags = kSeparatorBefore,
     .text = "Recent File",
     .prompt = "Open this design",
     .run = [](F& f, unsigned id) { f.OpenRecentFile(static_cast<int>(id - ID_FILE_MRU_FIRST)); },
     .update = RecentFileThere},
    {.id = ID_APP_EXIT,
     .menu = M::File,
     .flags = kSeparatorBefore,
     .text = "E&xit",
     .prompt = "Quit the program; asks to save the designs that changed",
     .run = [](F& f, unsigned) { f.close(); },
     .update = Always},
    // ---- Edit
    {.id = ID_EDIT_UNDO,
     .menu = M::Edit,
     .text = "&Undo",
     .keys = "Ctrl+Z; Alt+Backspace",
     .prompt = "Undo the last edit of the design",
     .tip = "Undo",
     .toolbar = 24,
     .icon = ToolIcon::Undo},
    {.id = ID_EDIT_REDO,
     .menu = M::Edit,
     .text = "&Redo",
     .keys = "Ctrl+Y; Ctrl+Shift+Z",
     .prompt = "Redo the last edit undone",
     .tip = "Redo",
     .toolbar = 25,
     .icon = ToolIcon::Redo},
    {.id = ID_EDIT_CUT,
     .menu = M::Edit,
     .flags = kSeparatorBefore,
     .text = "Cu&t",
     .keys = "Ctrl+X; Shift+Delete",
     .prompt = "Cut the selection and put it on the clipboard",
     .tip = "Cut",
     .toolbar = 21,
     .icon = ToolIcon::Cut},
    {.id = ID_EDIT_COPY,
     .menu = M::Edit,
     .text = "&Copy",
     .keys = "Ctrl+C; Ctrl+Insert",
     .prompt = "Copy the selection and put it on the clipboard",
     .tip = "Copy",
     .toolbar = 22,
     .icon = ToolIcon::Copy},
    {.id = ID_EDIT_PASTE,
     .menu = M::Edit,
     .text = "&Paste",
     .keys = "Ctrl+V; Shift+Insert",
     .prompt = "Insert the clipboard's contents",
     .tip = "Paste",
     .toolbar = 23,
     .icon = ToolIcon::Paste},
    {.id = ID_DESIGN_PROPERTIES,
     .menu = M::Edit,
     .flags = kSeparatorBefore,
     .text = "&Design Properties",
     .prompt = "Run Design Wizard",
     .tip = "Design Wizard",
     .toolbar = 51,
     .icon = ToolIcon::DesignWizard},
    // ---- View
    {.id = ID_VIEW_TOOLBAR,
     .menu = M::View,
     .flags = kCheckable,
     .text = "&Toolbar",
     .prompt = "Show or hide the toolbar",
     .run = [](F& f, unsigned) { f.ToolBar()->setVisible(!f.ToolBar()->isVisible()); },
     .update = ToolbarShown},
    {.id = ID_VIEW_STATUS_BAR,
     .menu = M::View,
     .flags = kCheckable,
     .text = "&Status Bar",
     .prompt = "Show or hide the status bar",
     .run = [](F& f, unsigned) { f.statusBar()->setVisible(!f.statusBar()->isVisible()); },
     .update = StatusBarShown},
    // ---- Recalc
    {.id = ID_AUTO_RECALC,
     .menu = M::Recalc,
     .flags = kCheckable,
     .text = "&Auto Recalc",
     .prompt = "Recalculate after every change; when off, only on Manual Recalc or Recalc All"},
    {.id = ID_MANUAL_RECALC,
     .menu = M::Recalc,
     .text = "&Manual Recalc",
     .keys = "F9",
     .prompt = "Recalculate what the changes since the last pass affect"},
    {.id = ID_RECALC_ALL,
     .menu = M::Recalc,
     .text = "&Recalc All",
     .keys = "Ctrl+F9",
     .prompt = "Recalculate the whole design"},
    // ---- Tools
    {.id = ID_FREQUENCY_WORKSHEET,
     .menu = M::Tools,
     .text = "Frequency Worksheet",
     .prompt = "Plan the reference, channel and comparison frequencies with the frequency wizard"},
    {.id = ID_TASK_MODE,
     .menu = M::Tools,
     .flags = kCheckable,
     .text = "Task Mode",
     .prompt = "Task Mode is enabled when pressed",
     .tip = "Task Mode",
     .toolbar = 61,
     .icon = ToolIcon::TaskMode},
    {.id = ID_BUILD_LOOP_FILTER,
     .menu = M::Tools,
     .text = "Build",
     .prompt = "Enter the loop filter as the components you build it with"},
    {.id = ID_OPTIONS, .menu = M::Tools, .text = "Options", .prompt = "Set the design's preferences"},
    {.id = ID_PROGRAM,
     .menu = M::Tools,
     .text = "Program",
     .prompt = "Write the chip's register settings beside the design and start the programming tool"},
    {.id = ID_CONFIGURE_PROGRAMMING,
     .menu = M::Tools,
     .text = "Configure Programming",
     .prompt = "Choose the programming tool and the folder it is installed in"},
    // ---- Links
    {.id = ID_LINK_CHIP_PAGE,
     .menu = M::Links,
     .text = "visit &Chip Webpage",
     .prompt = "Open the web page of the design's chip"},
    {.id = ID_LINK_FORUMS,
     .menu = M::Links,
     .flags = kSeparatorBefore,
     .text = "visit &Support Forums",
     .prompt = "Open the support forums in the web browser"},
    {.id = ID_LINK_PRODUCT_PAGE,
     .menu = M::Links,
     .text = "visit &Product Page",
     .prompt = "Open the product page in the web browser"},
    {.id = ID_LINK_MAKER_SITE,
     .menu = M::Links,
     .text = "visit &Corvane Web Site",
     .prompt = "Open the chip maker's web site in the web browser"},
    // ---- Window
    {.id = ID_WINDOW_NEW,
     .menu = M::Window,
     .text = "&New Window",
     .prompt = "Open another window on the active design",
     .run = [](F& f, unsigned) { f.OnWindowNew(); },
     .update = DesignNotCalculating},
    {.id = ID_WINDOW_CASCADE,
     .menu = M::Window,
     .text = "&Cascade",
     .prompt = "Arrange the design windows so that they overlap",
     .run = [](F& f, unsigned) { f.Mdi()->cascadeSubWindows(); },
     .update = DesignOpen},
    {.id = ID_WINDOW_TILE,
     .menu = M::Window,
     .text = "&Tile",
     .prompt = "Arrange the design windows side by side",
     .run = [](F& f, unsigned) { f.Mdi()->tileSubWindows(); },
     .update = DesignOpen},
    {.id = ID_WINDOW_ARRANGE,
     .menu = M::Window,
     .text = "&Arrange Icons",
     .prompt = "Line the minimised design windows up along the bottom",
     .run = [](F& f, unsigned) { f.ArrangeIcons(); },
     .update = DesignOpen},
    {.id = ID_WINDOW_FIRST_CHILD,
     .count = 0x100,
     .menu = M::Window,
     .flags = kSeparatorBefore,
     .prompt = "Activate this design window",
     .run = ActivateWindow,
     .update = ActiveWindow},
    // ---- Help
    {.id = ID_HELP_TOPICS,
     .menu = M::Help,
     .text = "&Help Topics",
     .prompt = "Open the help's contents",
     .run = ShowContents,
     .update = Always},
    {.id = ID_VIEW_WELCOME_PAGES,
     .menu = M::Help,
     .flags = kSeparatorBefore | kDesignOnly,
     .text = "View Welcome Pages",
     .prompt = "Show the welcome pages again",
     .run = ShowWelcome,
     .update = Always},
    {.id = ID_APP_ABOUT,
     .menu = M::Help,
     .text = "&About CVN QEL Design Studio",
     .prompt = "Show the program's version and build date",
     .tip = "About",
     .toolbar = 32,
     .icon = ToolIcon::About,
     .run = ShowAbout,
     .update = Always},
    // ---- Keys and buttons without a menu item
    {.id = ID_CONTEXT_HELP,
     .text = "Help",
     .keys = "Shift+F1",
     .prompt = "Show the help of the next button, menu item or part of a window you click",
     .tip = "Help",
     .toolbar = 41,
     .icon = ToolIcon::ContextHelp,
     .run = [](F& f, unsigned) { f.HelpRequests()->EnterMode(); },
     .update = Always},
    {.id = ID_HELP,
     .text = "Help",
     .keys = "F1",
     .prompt = "Show the help of the pane or dialog you work in",
     .run = [](F& f, unsigned) { f.HelpRequests()->OnHelp(); },
     .update = Always},
    {.id = ID_DEFAULT_HELP,
     .text = "Help",
     .prompt = "Open the help's contents",
     .run = ShowContents,
     .update = Always},
    {.id = ID_NEXT_PANE,
     .text = "Next Pane",
     .keys = "F6",
     .prompt = "Move to the next pane of the design window",
     .run = NextPane,
     .update = DesignOpen},
    {.id = ID_PREV_PANE,
     .text = "Previous Pane",
     .keys = "Shift+F6",
     .prompt = "Move to the previous pane of the design window",
     .run = NextPane,
     .update = DesignOpen},
    {.id = ID_STARTUP_DIALOGS,
     .text = "Start-up Dialogs",
     .prompt = "Show the tips or welcome pages, then the start dialog",
     .run = [](F& f, unsigned) { f.OnStartupDialogs(); },
     .update = Always},
    // ---- The panes' context menus
    {.id = ID_MESSAGE_HELP,
     .menu = M::Context,
     .text = "Message Help",
     .prompt = "Open the help of the message you clicked",
     .owner = "message window"},
    {.id = ID_MESSAGE_HIDE,
     .menu = M::Context,
     .text = "Hide",
     .prompt = "Close the message window until the next message",
     .owner = "message window"},
    {.id = ID_MESSAGE_PROPERTIES,
     .menu = M::Context,
     .text = "Properties",
     .prompt = "Set how the message window opens and the font it shows",
     .owner = "message window"},
    {.id = ID_PARAM_WHATS_THIS,
     .menu = M::Context,
     .text = "What's this",
     .prompt = "Open the help of this parameter",
     .owner = "numeric parameter"},
    {.id = ID_PARAM_PROPERTIES,
     .menu = M::Context,
     .text = "Properties",
     .prompt = "Set this parameter's step, limits and number format",
     .owner = "numeric parameter"},
    {.id = ID_PARAM_OVERRIDE_LIBRARY,
     .menu = M::Context,
     .text = "Override Library",
     .prompt = "Checked while this parameter keeps a value of its own instead of its library's",
     .owner = "numeric parameter"},
    {.id = ID_ROW_WHATS_THIS,
     .menu = M::Context,
     .text = "What's this",
     .prompt = "Open the help of this row",
     .owner = "choice parameter, group row"},
    {.id = ID_PARAM_USER_OVERRIDE,
     .menu = M::Context,
     .text = "User Override",
     .prompt = "Checked while your own value is in force; choose it to go back to the program's value",
     .owner = "numeric parameter"},
    {.id = ID_PARAM_SET_UNUSED,
     .menu = M::Context,
     .text = "Set Unused",
     .prompt = "Leave this part out of the design, or take it in again",
     .owner = "numeric parameter"},
    {.id = ID_PARAM_ENG_MULTIPLIERS,
     .menu = M::Context,
     .text = "Eng Multipliers",
     .prompt = "Show the value with engineering prefixes (k, M, G, m, u, n, p)",
     .owner = "numeric parameter"},
    {.id = ID_TAB_INSERT,
     .menu = M::Context,
     .text = "&Insert",
     .prompt = "Insert a worksheet before this one",
     .owner = "worksheet tab"},
    {.id = ID_TAB_DELETE,
     .menu = M::Context,
     .text = "&Delete",
     .prompt = "Delete this worksheet",
     .owner = "worksheet tab"},
    {.id = ID_TAB_RENAME,
     .menu = M::Context,
     .text = "&Rename",
     .prompt = "Give this worksheet another name",
     .owner = "worksheet tab"},
    {.id = ID_TAB_COPY,
     .menu = M::Context,
     .text = "&Copy",
     .prompt = "Copy this worksheet",
     .owner = "worksheet tab"},
    {.id = Plot::kCmdWhatsThis,
     .menu = M::Context,
     .text = "What's This",
     .prompt = "Open the help of this plot",
     .owner = "plot"},
    {.id = Plot::kCmdSolidGrid,
     .menu = M::Context,
     .text = "&Solid Grid",
     .prompt = "Draw the grid in solid lines instead of dots",
     .owner = "plot"},
    {.id = Plot::kCmdBlackWhite,
     .menu = M::Context,
     .text = "&B/W",
     .prompt = "Draw the plot in black and white",
     .owner = "plot"},
    {.id = Plot::kCmdLastScale,
     .menu = M::Context,
     .text = "&Last",
     .prompt = "Go back to the axis scales before the last change",
     .owner = "plot"},
    {.id = Plot::kCmdAxes,
     .menu = M::Context,
     .text = "&Axes",
     .prompt = "Set the scale of each axis",
     .owner = "plot"},
    {.id = Plot::kCmdAutoAll,
     .menu = M::Context,
     .text = "&All",
     .prompt = "Scale every axis to the traces",
     .owner = "plot"},
    {.id = Plot::kCmdAutoX,
     .menu = M::Context,
     .text = "&X Axis",
     .prompt = "Scale the X axis to the traces",
     .owner = "plot"},
    {.id = Plot::kCmdAutoY,
     .menu = M::Context,
     .text = "&Y Axis",
     .prompt = "Scale the Y axis to the traces",
     .owner = "plot"},
    {.id = Plot::kCmdAutoY2,
     .menu = M::Context,
     .text = "Y&2 Axis",
     .prompt = "Scale the second Y axis to its traces",
     .owner = "plot"},
    {.id = Plot::kCmdSaveTrace,
     .menu = M::Context,
     .text = "&SaveTrace",
     .prompt = "Keep a copy of the traces as they are now, to compare with later results",
     .owner = "plot"},
    {.id = Plot::kCmdSavedTrace,
     .menu = M::Context,
     .text = "&Saved Trace",
     .prompt = "Show or hide the saved copy of the traces",
     .owner = "plot"},
    {.id = Plot::kCmdLoadTrace,
     .menu = M::Context,
     .text = "Load Trace",
     .prompt = "Load traces from a file (not available)",
     .owner = "plot"},
    {.id = Plot::kCmdMarkerEnable,
     .menu = M::Context,
     .text = "&Enable",
     .prompt = "Show the cursor marker; drag it to read the traces",
     .owner = "plot"},
    {.id = Plot::kCmdMarkerDisable,
     .menu = M::Context,
     .text = "&Disable",
     .prompt = "Hide the cursor marker",
     .owner = "plot"},
    {.id = Plot::kCmdMarkerPosition,
     .menu = M::Context,
     .text = "&Position",
     .prompt = "Place the cursor marker at a value you type",
     .owner = "plot"},
    {.id = Plot::kCmdComponents,
     .menu = M::Context,
     .text = "Components",
     .prompt = "Show or hide the traces that make up the total",
     .owner = "plot"},
    {.id = Plot::kCmdLegend,
     .menu = M::Context,
     .text = "Legend",
     .prompt = "Show or hide the legend",
     .owner = "plot"},
    {.id = ID_EDIT_SELECT_ALL,
     .menu = M::Context,
     .text = "Select All",
     .prompt = "Select the whole page",
     .owner = "rich-text page"},
};

// The menu bar's titles in the order of the bar, each tied to the MenuPlace its rows name;
// M::Context and the rows without a menu get no title here.
constexpr MenuTitle kMenus[] = {
    {M::File, "&File", false},    {M::Edit, "&Edit", true},   {M::View, "&View", false},
    {M::Recalc, "&Recalc", true}, {M::Tools, "&Tools", true}, {M::Links, "&Links", true},
    {M::Window, "&Window", true}, {M::Help, "&Help", false},
};

// Whether two command texts are equal once every '&' is skipped, as menu texts mark their access
// key with it: "Cu&t" equals "Cut" and "&Copy" equals "Copy". Letters are compared with their
// case, so "copy" differs from "Copy".
bool SameText(std::string_view menuText, std::string_view text) {
    auto next = [](std::string_view s, std::size_t& i) {
        // Every '&' in a run is skipped, so "&&" vanishes too.
        while (i < s.size() && s[i] == '&')
            ++i;
        // Gives '\0' past the end, so both texts must end together; a '\0' inside a text also ends
        // it.
        return i < s.size() ? s[i++] : '\0';
    };
    std::size_t a = 0, b = 0;
    for (;;) {
        const char x = next(menuText, a);
        const char y = next(text, b);
        if (x != y) return false;
        // The first differing pair decides; reaching both ends together means equal texts, e.g.
        // "Cu&t" against "Cut": C, u, t, then both end.
        if (x == '\0') return true;
    }
}

} // namespace

// A view of the static table, valid for the whole run, with the rows in their menu order.
std::span<const CommandRow> CommandTable() {
    return kCommands;
}

// A view of the static titles, in the menu bar's order.
std::span<const MenuTitle> MainMenus() {
    return kMenus;
}

// The first row holding id whose text matches, ignoring '&'; an empty text takes the first row
// holding id. When rows hold id but none has the text, the first of them is returned all the same,
// so a text only chooses between rows. Null only when no row holds id.
const CommandRow* FindCommand(unsigned id, std::string_view text) {
    const CommandRow* found = nullptr;
    for (const CommandRow& row : kCommands) {
        if (!row.Holds(id)) continue;
        // A matching text returns at once; rows keep their table order, so the earliest match
        // wins.
        if (text.empty() || SameText(row.text, text)) return &row;
        // Only the first row holding id is remembered, the answer when no text matches.
        if (!found) found = &row;
    }
    return found;
}

int CommandHelpContext(const CommandRow& row) {
    // A row's own help number wins; without one the number is the base plus the id, e.g. an id of
    // 57 gives kCommandHelpContextBase + 57.
    return row.help != 0 ? row.help : kCommandHelpContextBase + static_cast<int>(row.id);
}

int CommandHelpContext(unsigned id, std::string_view text) {
    const CommandRow* row = FindCommand(id, text);
    // 0 when no row holds id; a text that matches no row still gives the first holding row's
    // number.
    return row ? CommandHelpContext(*row) : 0;
}
