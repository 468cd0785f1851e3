#pragma once
// A text typed on a list of entries: the entry it names.

#include "platform/format.h"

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

// A list's entries as a refusal names them: all of ten or fewer ("its
// entries are 1, 2, 4"), else the first and the last ("its 64 entries
// run from -16.00dBm to 13.00dBm"); each without the blanks that align it,
// as a message quotes a text (EchoedText).
inline std::string ListEntriesWords(const std::vector<std::string>& entries) {
    auto trimmed = [](const std::string& text) {
        const std::size_t a = text.find_first_not_of(' ');
        return a == std::string::npos
                   ? std::string()
                   : EchoedText(std::string_view(text).substr(a, text.find_last_not_of(' ') - a + 1));
    };
    const std::size_t count = entries.size();
    if (count == 0) return "it has no entry";
    if (count <= 10) {
        std::string words = count == 1 ? "its entry is " : "its entries are ";
        for (std::size_t i = 0; i < count; ++i)
            words += (i == 0 ? "" : ", ") + trimmed(entries[i]);
        return words;
    }
    return "its " + std::to_string(count) + " entries run from " + trimmed(entries.front()) + " to " +
           trimmed(entries.back());
}
