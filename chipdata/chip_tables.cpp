/*
 * Keeps the chip rows that designs look up by model name, chip-type code or receiver table code.
 * Each lookup searches the shipped rows first and then the rows added at run time, and returns the
 * first match or nullptr. Adding a row is refused when any of its three keys already finds a row.
 */
#include "chipdata/chip_tables.h"

#include <algorithm>
#include <deque>

namespace {

// Rows added beside the shipped ones; a row found stays where it is.
std::deque<ChipTables>& AddedRows() {
    // A deque, so that a push_back never moves the rows whose addresses earlier finds have handed
    // out.
    static std::deque<ChipTables> rows;
    return rows;
}

// Because the shipped rows are searched first, a shipped row always wins over an added one with
// the same key.
template <class Match> const ChipTables* Find(Match match) {
    const std::vector<ChipTables>& shipped = ShippedChipTables();
    if (auto it = std::find_if(shipped.begin(), shipped.end(), match); it != shipped.end()) return &*it;
    const std::deque<ChipTables>& added = AddedRows();
    if (auto it = std::find_if(added.begin(), added.end(), match); it != added.end()) return &*it;
    return nullptr;
}

} // namespace

const ChipTables* FindChipTables(const std::string& model) {
    return Find([&](const ChipTables& t) { return t.model == model; });
}

const ChipTables* FindChipTablesByCode(int typeCode) {
    return Find([&](const ChipTables& t) { return t.typeCode == typeCode; });
}

const ChipTables* FindReceiverTables(int tableCode) {
    // Chips without a receiver store table code 0, so codes below 1 never match; this is also why
    // a row added with code 0 passes the receiver check in AddChipTables.
    if (tableCode < 1) return nullptr;
    return Find([&](const ChipTables& t) { return t.receiver.tableCode == tableCode; });
}

bool AddChipTables(const ChipTables& row) {
    if (FindChipTables(row.model) || FindChipTablesByCode(row.typeCode) ||
        FindReceiverTables(row.receiver.tableCode))
        return false;
    AddedRows().push_back(row);
    return true;
}
