#pragma once
#include <string>
#include <vector>

// The program's numbered texts. Each text is written once, in
// string_table.cpp, exactly as the user sees it.

// The text of a string id; an empty text for an id the table does not hold.
const char* LoadString(unsigned id);
// Every id the table holds, ascending.
std::vector<unsigned> StringTableIds();
// A message's detail as it follows the message's text: set off by ": " where
// the two would run together ("... VCO Tuning Law: No external inductance
// ..."); a text that ends in a blank or a dash, and a detail that starts with
// a blank or a mark of its own, join as they are.
std::string DetailAfterMessage(unsigned id, const char* detail);

// Message ids used by name in the code.
enum StringId : unsigned {
    IDS_OLE_INIT_FAILED = 100,
    IDS_FILE_NOT_FOUND = 208, // "%s" is the file's path
    IDS_FILE_CORRUPTED = 209, // "%s" is the file's path
    IDS_LOOP_FILTER_ERROR = 210,
    IDS_ZERO_LOOP_GAIN = 211,
    IDS_INTERNAL_ERROR = 212,
    IDS_INTERNAL_WARNING = 213,
    IDS_C3_NEGATIVE = 214,
    IDS_TRANSIENT_FAILURE = 215,
    IDS_BAD_FREQ_DOMAIN_DATA = 217,
    IDS_OUT_OF_MEMORY = 223,
    IDS_BAD_VCO_TUNING_LAW = 225,
    IDS_NO_WEB_BROWSER = 228,
};
