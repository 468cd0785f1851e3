#pragma once
// A text typed on a list of entries: the entry it names.

#include <cctype>
#include <string>
#include <vector>

// The text without blanks, and in lower case with anyCase.
inline std::string FoldedEntry(const std::string& text, bool anyCase) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t')
            out += anyCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
    return out;
}

// The first entry that starts with the typed text, both folded as above;
// -1 when none does or the text is blank.
inline int EntryStartingWith(const std::vector<std::string>& entries, const std::string& typed,
                             bool anyCase) {
    const std::string start = FoldedEntry(typed, anyCase);
    if (start.empty()) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (FoldedEntry(entries[i], anyCase).compare(0, start.size(), start) == 0) return static_cast<int>(i);
    return -1;
}
