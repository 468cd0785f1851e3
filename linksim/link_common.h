#pragma once
// Small helpers the link objects share.

#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_model.h"
#include "core/parameters/el_variable.h"

#include <cmath>
#include <string>

// Truncates toward zero into an int; values outside int (or not finite) give 0.
inline int TruncatedInt(double x) {
    if (!std::isfinite(x) || x >= 2147483648.0 || x <= -2147483649.0) return 0;
    return static_cast<int>(x);
}

// A choice row's entry and the user's mark on it, kept while the program
// lists the row's entries again (opening a design lists the presets, the
// masks and the chip's receive modes afresh, which selects the list's own
// entry and clears the mark): Restore selects the entry again, still the
// user's when it was, and answers false when the new list no longer holds it.
class KeptChoice {
public:
    explicit KeptChoice(const ELModel& row) : m_text(row.GetText()), m_user(row.HasFlag(ELM_USER_CHOICE)) {}
    const std::string& Text() const { return m_text; }
    bool Restore(ELModel& row) const {
        if (row.GetText() != m_text && !row.SelectText(m_text.c_str(), true)) return false;
        if (m_user) row.ModifyFlags(0, ELM_USER_CHOICE);
        row.UpdateIcon();
        return true;
    }

private:
    std::string m_text;
    bool m_user;
};
