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
// fewer y values than x points is cut to the shorter.
std::string FormatTraceTable(const std::vector<TraceData>& traces, char separator);

// The shortest text that reads back (strtod) to the same double, in the "C"
// locale: "1.5", "1e-07", "-inf", "nan".
std::string ShortestNumber(double value);

struct TraceTableError {
    int line = 0; // the line (from 1) the reason is about; 0 for the whole text
    std::string reason;
};

// The most data rows a table may hold.
inline constexpr std::size_t kMaxTraceTableRows = 1000000;

// Reads a table: columns separated by commas, tabs or semicolons (the first
// line decides); a first line that is not all numbers is the header, whose
// "Name (unit)" cells give each trace its name and unit (a header without
// units leaves them empty, and without a header the traces are named
// "Column 2", "Column 3", ... and the x column "Column 1"). A header cell
// that repeats the first one's text starts a new group. Every data row holds
// one cell per column; a group's cells in a row are all numbers, or all
// empty below the group's end. False, with the line and the reason, for
// anything else: no text, text that is not text (a NUL byte or a control
// character), a single column, a number that is not one or is not finite,
// a ragged row, a gap inside a group, numbers with a decimal comma, or more
// than kMaxTraceTableRows rows.
bool ParseTraceTable(std::string_view text, std::vector<TraceData>& traces, TraceTableError& error);
