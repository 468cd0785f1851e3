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
};
