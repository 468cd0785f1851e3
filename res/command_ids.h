#pragma once
// Command ids of menus, accelerators and posted WM_COMMAND messages.

enum CommandId : unsigned {
    ID_AUTO_RECALC = 32804,   // "&Auto Recalc"
    ID_MANUAL_RECALC = 32805, // "&Manual Recalc\tF9"
    ID_RECALC_ALL = 32806,    // "&Recalc All\tCtrl+F9"
    ID_MESSAGE_HIDE = 32802,
    ID_MESSAGE_PROPERTIES = 32803,
    ID_MESSAGE_HELP = 32818,
    ID_MESSAGE_OPEN_ROW = 32823,
    ID_MESSAGE_CLOSE_ROW = 32824,
    ID_MESSAGE_WINDOW_PROPERTIES = 32825,
    ID_MESSAGE_AUTO_SHOW = 32822,
    ID_NEW_SHEET = 32781,
    ID_LOAD_NOTES = 33025,
    ID_REMOVE_NOTES = 33026,
    ID_TUTORIAL_NEXT = 32840,
    ID_TUTORIAL_PREVIOUS = 32841,
    ID_TUTORIAL_FIRST = 32842,
    ID_LINK_MESSAGE = 32769, // WM_APP+1 handed on to the document
    ID_ZOOM_50 = 32778,
    ID_ZOOM_100 = 32779,
    ID_ZOOM_200 = 32780,
    ID_ZOOM_CUSTOM = 32854,
    ID_SNAP_GRID = 32855,
    ID_DRAWING_OPTIONS = 33021,
    ID_WHATS_THIS = 33028,
    ID_EDIT_COPY = 57634,       // "&Copy"
    ID_EDIT_SELECT_ALL = 57642, // "Select All"
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_TAB_INSERT = 32782,             // "&Insert"
    ID_TAB_DELETE = 32783,             // "&Delete"
    ID_TAB_RENAME = 32784,             // "&Rename"
    ID_TAB_COPY = 32785,               // "&Copy"
    ID_PARAM_PROPERTIES = 32900,       // "Properties"
    ID_PARAM_WHATS_THIS = 32901,       // "What's this" of a numeric parameter
    ID_PARAM_OVERRIDE_LIBRARY = 32902, // "Override Library" of a numeric parameter
    ID_ROW_WHATS_THIS = 32902,         // "What's this" of a choice parameter and of an edit-list row
    ID_PARAM_ENG_MULTIPLIERS = 32903,  // "Eng Multipliers"
    ID_PARAM_USER_OVERRIDE = 32904,    // "User Override"
    ID_PARAM_SET_UNUSED = 32905,       // "Set Unused"
    ID_DESIGN_PROPERTIES = 33041,
    ID_FREQUENCY_WORKSHEET = 33043,
    ID_BUILD_LOOP_FILTER = 33060,
    ID_TASK_MODE = 33052,
    ID_VIEW_WELCOME_PAGES = 33058,
    ID_OPTIONS = 33059,
    ID_PROGRAM = 33062,
    ID_CONFIGURE_PROGRAMMING = 33064,
    ID_LINK_PRODUCT_PAGE = 33068,
    ID_LINK_MAKER_SITE = 33069,
    ID_LINK_FORUMS = 33070,
    ID_LINK_CHIP_PAGE = 33071,
    ID_STARTUP_DIALOGS = 32770,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_MRU_FIRST = 57616,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    // The Window menu's list of open designs: the first is this id, the
    // next one more, and so on.
    ID_WINDOW_FIRST_CHILD = 0xFF00,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_TOPICS = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    // A plot's context menu (its "What's This" is ID_WHATS_THIS, its "&Copy"
    // ID_EDIT_COPY).
    ID_PLOT_SOLID_GRID = 32880,
    ID_PLOT_BLACK_WHITE = 32881,
    ID_PLOT_LAST_SCALE = 32829,
    ID_PLOT_AXES = 32869,
    ID_PLOT_AUTO_ALL = 32868,
    ID_PLOT_AUTO_X = 32874,
    ID_PLOT_AUTO_Y = 32875,
    ID_PLOT_AUTO_Y2 = 32878,
    ID_PLOT_SAVE_TRACE = 32871,
    ID_PLOT_MARKER_ENABLE = 32872,
    ID_PLOT_MARKER_DISABLE = 32873,
    ID_PLOT_MARKER_POSITION = 32827,
    ID_PLOT_SAVED_TRACE = 33001,
    ID_PLOT_COMPONENTS = 33036,
    ID_PLOT_LEGEND = 33037,
    ID_PLOT_LOAD_TRACE = 33020,
    ID_PLOT_NO_ITEM = 32879,
};

// Posted commands of the canvas; no menu, toolbar or accelerator carries them.
enum CanvasCommand : int {
    ID_TOOL_SELECT = 32773,
    ID_TOOL_LINE = 32771,
    ID_TOOL_POLYLINE = 32774,
    ID_TOOL_TEXT = 32772,
    ID_TOOL_RECTANGLE = 32775,
    ID_TOOL_PLOT = 32777, // accepted, does nothing: the plot tool is never chosen
    ID_TOOL_RESISTOR = 32788,
    ID_TOOL_INDUCTOR = 33019,
    ID_TOOL_CAPACITOR = 32789,
    ID_TOOL_GROUND = 32791,
    ID_TOOL_VCO = 32792,
    ID_TOOL_VCO_NO_INPUT = 32793,
    ID_TOOL_LABELS = 32790,
    ID_TOOL_TERMINAL = 32794,
    ID_TOOL_CHIP_PIN = 32810,
    ID_TOOL_GROUND_BAR = 32811,
    ID_TOOL_LABELS_ONLY = 32836,
    ID_TOOL_DOT = 33022,
    ID_GROUP = 32800,
};
