#pragma once
// Every help context the running program can ask for, from the tables that
// make what asks: the command table (menus, toolbar, context menus), the
// dialogs and pages, the string table's messages, the shipped templates'
// parameters and the worksheets' plots, sheets and pages. The build stages
// the help with this list and fails when a context in it has no topic.

#include <string>
#include <vector>

class ELObjTemplateManager;

struct HelpContextEntry {
    int context = 0;
    // command, dialog, message, parameter, plot or sheet
    std::string kind;
    // The command, dialog template, message or help id behind the context.
    int id = 0;
    std::string text;
    // Where the program asks for it.
    std::string where;
};

// Ordered by kind, then as each table lists them.
std::vector<HelpContextEntry> ReachableHelpContexts(const ELObjTemplateManager& templates);

// One line per context: "<context> <kind> <id> "<text>" [<where>]".
std::string FormatHelpContexts(const std::vector<HelpContextEntry>& entries);
