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
