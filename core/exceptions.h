#pragma once
// The failure records of the model, thrown by value.

#include <string>

class NQDataUser;

// An operation was given an argument it cannot accept.
struct XError {
    XError(const char* text, int value1 = 0, int value2 = 0) : text(text), value1(value1), value2(value2) {}
    const char* text;
    int value1;
    int value2;
};

// An allocation failed; the text names the operation.
struct XMemError {
    explicit XMemError(const char* text) : text(text) {}
    const char* text;
};

// A data-flow node's calculation cannot proceed. Caught only by the
// recalculation passes, which report it with the message of messageId.
struct XRecalc {
    XRecalc(int messageId, const char* text) : text(text ? text : ""), messageId(messageId) {}
    XRecalc(int messageId, const std::string& text) : text(text), messageId(messageId) {}
    XRecalc(const XRecalc&) = default;
    XRecalc& operator=(const XRecalc&) = default;

    std::string context; // where it happened; filled in by the pass
    std::string text;    // detail text
    std::string extra;   // further text
    int messageId = 0;   // string-table id, 0 for none
    int handled = 0;     // nonzero once reported
    // The node of the pass whose recomputation threw; filled in by the pass.
    NQDataUser* node = nullptr;
};
