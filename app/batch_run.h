#pragma once
// A batch run: a design opened, edited, computed, exported, reported and
// checked without a window, for scripts and a team's continuous checks.
// Every message goes to the error stream in the program's own words.

#include <iosfwd>

struct StudioCommandLine;

enum BatchExit : int {
    kBatchAllWell = 0,
    kBatchCheckFailed = 1,
    kBatchError = 2,
};

// Runs the --batch request of the command line: opens the design and runs
// its passes, then applies each --set in order (with the passes it asks
// for), writes each --export and the --report, and checks the --check
// limits. Stops at the first error.
int RunBatch(const StudioCommandLine& line, std::ostream& out, std::ostream& err);
