#pragma once
// Traces as a table of numbers: the text a plot's data is copied and
// exported as, and the reader of such a table (a measured trace, the
// export of this or another program, or any two-column x,y list).
//
// A table is one or more groups of columns: an x column and the y columns
// over it. Traces that share an x grid (the same x values, in units that
// agree where both are named) share one group; a trace on another grid
// starts a group of its own to the right, and a shorter group's rows are
// left empty below its end. The first row names each column as
// "Name (unit)"; every x column takes the first group's x name and unit (the
// first its traces give), since the traces of one table share one x axis. Numbers are written in the "C"
// locale at the shortest text that reads back to the same double.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TraceData {
    std::string name; // the trace's name, its y column's header
    std::string unit; // its y unit; empty when it has none
    std::string xName;
    std::string xUnit;
    std::vector<double> x;
    std::vector<double> y; // as many as x
};

// The table of the traces, the columns separated by `separator` (',' for a
// file, '\t' for the clipboard) and each row ended by "\n". A trace with
// fewer y values than x points is cut to the shorter; a y value that is no
// number is written "nan", "inf" or "-inf", which the reader takes back.
// A table beyond the reader's limits would not read back: a writer asks
// TraceTableOverflow first and refuses such a table.
std::string FormatTraceTable(const std::vector<TraceData>& traces, char separator);

// The shortest text that reads back (strtod) to the same double, in the "C"
// locale: "1.5", "1e-07", "-inf", "nan".
std::string ShortestNumber(double value);

struct TraceTableError {
    int line = 0; // the line (from 1) the reason is about; 0 for the whole text
    std::string reason;
};

// The most data rows a table may hold, and the most columns (x columns
// included): a line of a million cells would take gigabytes to read.
inline constexpr std::size_t kMaxTraceTableRows = 1000000;
inline constexpr std::size_t kMaxTraceTableColumns = 1000;

// Why the traces' table would pass the reader's limits ("more than 1000
// columns", "more than 1000000 rows"); empty when it keeps within them.
std::string TraceTableOverflow(const std::vector<TraceData>& traces);

// Reads a table of UTF-8 text (a byte-order mark before its first cell
// passed over): columns separated by commas, tabs or semicolons (the first
// line decides, outside quoted cells); a first line that is not all numbers is the header, whose
// "Name (unit)" cells give each trace its name and unit (a header without
// units leaves them empty, and without a header the traces are named
// "Column 2", "Column 3", ... and the x column "Column 1"). A header cell
// that repeats the first one's text starts a new group. Every data row holds
// one cell per column; a group's cells in a row are all numbers, or all
// empty below the group's end; a y cell of "nan", "inf" or "-inf" is a
// point that is not drawn (kept as that value, every NaN as the one quiet
// NaN). False, with the line and the reason, for
// anything else: no text, text that is not UTF-8 ("not UTF-8 text", line
// 0), a control character, a single column, a number that is not one, an x
// that is not finite, a ragged row, a gap inside a group, numbers with a
// decimal comma, more than kMaxTraceTableColumns columns on the first line
// (refused before the rest is read) or more than kMaxTraceTableRows rows.
bool ParseTraceTable(std::string_view text, std::vector<TraceData>& traces, TraceTableError& error);
