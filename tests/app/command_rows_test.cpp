#include "res/command_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The row of an id as the table states it: the first row, in table order,
// that holds the id and, when a text is asked for, has it (its '&' aside);
// else the first that holds it.
const CommandRow* FirstRowOf(unsigned id, const std::string& text) {
    auto plain = [](std::string s) {
        std::erase(s, '&');
        return s;
    };
    const CommandRow* first = nullptr;
    for (const CommandRow& row : CommandTable()) {
        if (!row.Holds(id)) continue;
        if (!text.empty() && plain(row.text) == plain(text)) return &row;
        if (!first) first = &row;
    }
    return first;
}

// The lookup answers as a walk through the table would, for every id the
// table holds (the ids a listing row stands for included), with and without
// each row's text, and a wrong text, and for ids it does not hold.
TEST(CommandRows, FindCommandAnswersAsTheTableReadsInOrder) {
    std::set<unsigned> ids;
    for (const CommandRow& row : CommandTable())
        for (unsigned k = 0; k < row.count; ++k)
            ids.insert(row.id + k);
    for (const unsigned id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FindCommand(id), FirstRowOf(id, {}));
        EXPECT_EQ(FindCommand(id, "no such item"), FirstRowOf(id, {}));
        for (const CommandRow& row : CommandTable())
            if (row.Holds(id)) {
                EXPECT_EQ(FindCommand(id, row.text), FirstRowOf(id, row.text)) << row.text;
            }
    }
    for (const unsigned missing : {0u, 1u, 0xFFFFFFFFu})
        if (!ids.count(missing)) {
            EXPECT_EQ(FindCommand(missing), nullptr);
        }
}

} // namespace
