#include "core/numbers/trace_table.h"

#include "core/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

std::string Header(const std::string& name, const std::string& unit) {
    return unit.empty() ? name : name + " (" + unit + ")";
}

// A cell as a table reader takes it back: quoted when it holds the
// separator, a quote or a line end, or a separator the reader would take
// for the table's own (a tab or a semicolon, which it looks for first), or
// when it starts with U+FEFF, which the reader would otherwise strip from
// the table's first cell as the file's byte-order mark.
std::string Cell(const std::string& text, char separator) {
    const std::string special =
        separator == '\t' ? std::string("\t\"\r\n") : std::string{separator, '\t', ';', '"', '\r', '\n'};
    if (text.find_first_of(special) == std::string::npos && text.rfind(kUtf8ByteOrderMark, 0) != 0)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

struct Group {
    const TraceData* first = nullptr;
    std::vector<const TraceData*> traces;
    std::size_t rows = 0;
};

// One x grid: the same x values bit for bit (0 and -0 are two grids, as the
// table writes them apart), in units that agree where both are named (a
// companion result often leaves its x name and unit to the first).
bool SameGrid(const TraceData& a, const TraceData& b) {
    return a.x.size() == b.x.size() &&
           (a.x.empty() || std::memcmp(a.x.data(), b.x.data(), a.x.size() * sizeof(double)) == 0) &&
           (a.xUnit == b.xUnit || a.xUnit.empty() || b.xUnit.empty());
}

// The group's x column header: the first x name and unit its traces give.
std::string XHeader(const std::vector<const TraceData*>& traces) {
    std::string name, unit;
    for (const TraceData* t : traces) {
        if (name.empty()) name = t->xName;
        if (unit.empty()) unit = t->xUnit;
    }
    return Header(name, unit);
}

} // namespace

std::string ShortestNumber(double value) {
    if (std::isnan(value)) return "nan";
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

namespace {

// The traces in their groups, in the order the table shows them.
std::vector<Group> GroupTraces(const std::vector<TraceData>& traces) {
    std::vector<Group> groups;
    for (const TraceData& t : traces) {
        Group* group = nullptr;
        for (Group& g : groups)
            if (SameGrid(*g.first, t)) group = &g;
        if (!group) {
            groups.push_back(Group{&t, {}, 0});
            group = &groups.back();
        }
        group->traces.push_back(&t);
    }
    for (Group& g : groups)
        for (const TraceData* t : g.traces)
            g.rows = std::max(g.rows, std::min(t->x.size(), t->y.size()));
    return groups;
}

} // namespace

std::string TraceTableOverflow(const std::vector<TraceData>& traces) {
    std::size_t columns = 0, rows = 0;
    for (const Group& g : GroupTraces(traces)) {
        columns += 1 + g.traces.size();
        rows = std::max(rows, g.rows);
    }
    if (columns > kMaxTraceTableColumns)
        return "more than " + std::to_string(kMaxTraceTableColumns) + " columns";
    if (rows > kMaxTraceTableRows) return "more than " + std::to_string(kMaxTraceTableRows) + " rows";
    return {};
}

std::string FormatTraceTable(const std::vector<TraceData>& traces, char separator) {
    const std::vector<Group> groups = GroupTraces(traces);
    std::size_t rows = 0;
    for (const Group& g : groups)
        rows = std::max(rows, g.rows);

    std::string out;
    auto endCell = [&](bool last) { out += last ? '\n' : separator; };
    // Every group's x column repeats the first one's header, which is how a
    // reader knows where a group starts: the curves of a plot share its x axis.
    const std::string xHeader = groups.empty() ? std::string() : XHeader(groups.front().traces);
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        out += Cell(xHeader, separator);
        endCell(false);
        for (std::size_t ti = 0; ti < g.traces.size(); ++ti) {
            out += Cell(Header(g.traces[ti]->name, g.traces[ti]->unit), separator);
            endCell(gi + 1 == groups.size() && ti + 1 == g.traces.size());
        }
    }
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            const Group& g = groups[gi];
            if (row < g.rows) out += ShortestNumber(g.first->x[row]);
            endCell(false);
            for (std::size_t ti = 0; ti < g.traces.size(); ++ti) {
                const TraceData& t = *g.traces[ti];
                if (row < g.rows && row < t.y.size() && row < t.x.size()) out += ShortestNumber(t.y[row]);
                endCell(gi + 1 == groups.size() && ti + 1 == g.traces.size());
            }
        }
    }
    return out;
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The separator of a table: the first line's tab, else its semicolon, else
// a comma, looked for outside quoted cells (a quoted name may hold any).
char TableSeparator(std::string_view line) {
    bool inQuotes = false, tab = false, semicolon = false;
    for (char c : line) {
        if (c == '"') inQuotes = !inQuotes;
        if (inQuotes) continue;
        tab = tab || c == '\t';
        semicolon = semicolon || c == ';';
    }
    return tab ? '\t' : semicolon ? ';' : ',';
}

// The cells of one line, trimmed, the first `most` of them kept; quoted
// cells may hold the separator and doubled quotes (their text is kept in
// `quoted`, which the views point into). Returns how many cells the line
// holds, so that a line of millions of cells costs no memory to refuse.
std::size_t SplitCells(std::string_view line, char separator, std::size_t most,
                       std::vector<std::string_view>& cells, std::vector<std::string>& quoted) {
    cells.clear();
    std::size_t count = 0;
    if (line.find('"') == std::string_view::npos) {
        for (std::size_t at = 0;;) {
            const std::size_t end = line.find(separator, at);
            if (count++ < most)
                cells.push_back(Trim(line.substr(at, end == std::string_view::npos ? end : end - at)));
            if (end == std::string_view::npos) return count;
            at = end + 1;
        }
    }
    std::vector<std::string> texts;
    std::string current;
    auto endCell = [&] {
        if (count++ < most) texts.push_back(std::move(current));
        current.clear();
    };
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"' && Trim(current).empty()) {
            current.clear();
            inQuotes = true;
        } else if (c == separator) {
            endCell();
        } else {
            current += c;
        }
    }
    endCell();
    quoted = std::move(texts);
    for (const std::string& text : quoted)
        cells.push_back(Trim(text));
    return count;
}

// kNotFinite: "nan", "inf" or "-inf" as the writer writes a value that is
// no number (a figure not computed); kOutOfRange: a number beyond a double.
enum class NumberKind { kNumber, kNotFinite, kOutOfRange, kDecimalComma, kText };

NumberKind ReadNumber(std::string_view cell, double& value) {
    const char* first = cell.data();
    const char* last = first + cell.size();
    if (first != last && *first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc() && r.ptr == last && first != last)
        return std::isfinite(value) ? NumberKind::kNumber : NumberKind::kNotFinite;
    if (r.ec == std::errc::result_out_of_range && r.ptr == last) return NumberKind::kOutOfRange;
    // "1,5" or "-2,25e3": digits, one comma, digits.
    const std::size_t comma = cell.find(',');
    if (comma != std::string::npos && cell.find(',', comma + 1) == std::string::npos) {
        std::string dotted(cell);
        dotted[comma] = '.';
        double ignored = 0;
        if (ReadNumber(dotted, ignored) == NumberKind::kNumber) return NumberKind::kDecimalComma;
    }
    return NumberKind::kText;
}

std::string Quoted(std::string_view cell) {
    const std::size_t kShown = 40;
    return "\"" + (cell.size() > kShown ? std::string(cell.substr(0, kShown)) + "..." : std::string(cell)) +
           "\"";
}

void SplitHeader(std::string_view cell, std::string& name, std::string& unit) {
    const std::size_t open = cell.rfind(" (");
    // "Name ()" names no unit: it stays the name, so that it is written back as it was.
    if (open != std::string_view::npos && open > 0 && cell.back() == ')' && open + 3 < cell.size()) {
        name = cell.substr(0, open);
        unit = cell.substr(open + 2, cell.size() - open - 3);
    } else {
        name = cell;
        unit.clear();
    }
}

bool Fail(TraceTableError& error, int line, std::string reason) {
    error.line = line;
    error.reason = std::move(reason);
    return false;
}

} // namespace

bool ParseTraceTable(std::string_view text, std::vector<TraceData>& traces, TraceTableError& error) {
    traces.clear();
    error = TraceTableError{};
    // A byte-order mark before the first cell is the file's; one inside the
    // first cell's quotes is part of its name.
    std::string why;
    if (!DecodeUtf8Text(text, text, why)) return Fail(error, 0, why);

    // The lines, with their numbers; blank lines are passed over.
    std::vector<std::pair<int, std::string_view>> lines;
    char separator = ',';
    std::vector<std::string_view> first;
    std::vector<std::string> firstQuoted;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 && c != '\t') return Fail(error, number, "this is not a text file");
        }
        if (Trim(line).empty()) continue;
        lines.emplace_back(number, line);
        if (lines.size() > kMaxTraceTableRows + 1)
            return Fail(error, number, "more than " + std::to_string(kMaxTraceTableRows) + " rows");
        // The first line sets the columns: too many are refused before the
        // rest is looked at.
        if (lines.size() == 1) {
            separator = TableSeparator(line);
            if (SplitCells(line, separator, kMaxTraceTableColumns, first, firstQuoted) >
                kMaxTraceTableColumns)
                return Fail(error, number, "more than " + std::to_string(kMaxTraceTableColumns) + " columns");
        }
    }
    if (lines.empty()) return Fail(error, 0, "the file holds no table");
    const std::size_t columns = first.size();
    if (columns < 2) {
        double value = 0;
        if (ReadNumber(first[0], value) == NumberKind::kDecimalComma)
            return Fail(error, lines.front().first,
                        Quoted(first[0]) + " has a decimal comma: save the data with a decimal point");
        return Fail(error, lines.front().first, "one column only: a trace needs an x column and a y column");
    }
    bool header = false;
    for (std::string_view cell : first) {
        double value = 0;
        const NumberKind kind = ReadNumber(cell, value);
        if (kind == NumberKind::kDecimalComma)
            return Fail(error, lines.front().first,
                        Quoted(cell) + " has a decimal comma: save the data with a decimal point");
        if (kind != NumberKind::kNumber) header = true;
    }
    // Column names and where each group of columns starts.
    std::vector<std::string> names(columns), units(columns);
    std::vector<bool> startsGroup(columns, false);
    startsGroup[0] = true;
    for (std::size_t c = 0; c < columns; ++c) {
        if (header) {
            SplitHeader(first[c], names[c], units[c]);
            if (c > 0 && first[c] == first[0]) startsGroup[c] = true;
        } else {
            names[c] = "Column " + std::to_string(c + 1);
        }
    }
    for (std::size_t c = 0; c < columns; ++c)
        if (startsGroup[c] && (c + 1 == columns || startsGroup[c + 1]))
            return Fail(error, lines.front().first,
                        "column " + std::to_string(c + 1) + " is an x column without a y column");

    struct Column {
        std::vector<double> values;
        bool ended = false;
    };
    std::vector<Column> data(columns);
    std::vector<std::string_view> cells;
    std::vector<std::string> quoted;
    const std::size_t firstRow = header ? 1 : 0;
    if (firstRow == lines.size()) return Fail(error, lines.front().first, "the table has no rows of numbers");
    if (lines.size() - firstRow > kMaxTraceTableRows)
        return Fail(error, lines[firstRow + kMaxTraceTableRows].first,
                    "more than " + std::to_string(kMaxTraceTableRows) + " rows");
    for (std::size_t li = firstRow; li < lines.size(); ++li) {
        const int at = lines[li].first;
        const std::size_t count = SplitCells(lines[li].second, separator, columns, cells, quoted);
        if (count != columns)
            return Fail(error, at,
                        std::to_string(count) + (count == 1 ? " cell" : " cells") +
                            " where the first line has " + std::to_string(columns));
        for (std::size_t g = 0; g < columns;) {
            std::size_t end = g + 1;
            while (end < columns && !startsGroup[end])
                ++end;
            bool anyEmpty = false, anyFilled = false;
            for (std::size_t c = g; c < end; ++c)
                (cells[c].empty() ? anyEmpty : anyFilled) = true;
            if (anyFilled && data[g].ended)
                return Fail(error, at, "column " + std::to_string(g + 1) + " goes on after an empty row");
            if (anyEmpty && anyFilled) {
                for (std::size_t c = g; c < end; ++c)
                    if (cells[c].empty())
                        return Fail(error, at, "column " + std::to_string(c + 1) + " has no number");
            }
            if (!anyFilled) {
                data[g].ended = true;
            } else {
                for (std::size_t c = g; c < end; ++c) {
                    double value = 0;
                    switch (ReadNumber(cells[c], value)) {
                    case NumberKind::kNumber:
                        data[c].values.push_back(value);
                        break;
                    case NumberKind::kNotFinite:
                        // A y value the writer wrote for no number is a point
                        // not drawn (NaN, however it was spelt, reads as the
                        // one NaN it writes); an x value must place its row.
                        if (c == g) return Fail(error, at, Quoted(cells[c]) + " is not a finite number");
                        data[c].values.push_back(std::isnan(value) ? std::numeric_limits<double>::quiet_NaN()
                                                                   : value);
                        break;
                    case NumberKind::kOutOfRange:
                        return Fail(error, at, Quoted(cells[c]) + " is not a finite number");
                    case NumberKind::kDecimalComma:
                        return Fail(error, at,
                                    Quoted(cells[c]) +
                                        " has a decimal comma: save the data with a decimal point");
                    case NumberKind::kText:
                        return Fail(error, at, Quoted(cells[c]) + " is not a number");
                    }
                }
            }
            g = end;
        }
    }

    for (std::size_t g = 0; g < columns;) {
        std::size_t end = g + 1;
        while (end < columns && !startsGroup[end])
            ++end;
        for (std::size_t c = g + 1; c < end; ++c) {
            TraceData t;
            t.name = names[c];
            t.unit = units[c];
            t.xName = names[g];
            t.xUnit = units[g];
            t.x = data[g].values;
            t.y = std::move(data[c].values);
            if (!t.x.empty()) traces.push_back(std::move(t));
        }
        g = end;
    }
    if (traces.empty()) return Fail(error, lines.front().first, "the table has no rows of numbers");
    return true;
}
