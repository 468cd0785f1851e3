#pragma once
// A batch run from the command line: the program's installation, the design
// read and opened (with its workbook laid out on hidden views when the report
// is a PDF), then the run's core on it (design/design_batch.h), with the
// report written here. Every message goes to the error stream in the
// program's own words.

#include "design/design_batch.h"

#include <iosfwd>

struct StudioCommandLine;

// Runs the --batch request of the command line: opens the design and runs
// its passes, then applies each --set in order (with the passes it asks
// for), writes each --export and the --report, and checks the --check
// limits. Stops at the first error. An output named "-" goes to `out` (a
// report so named is text); any other name is written as what it names
// takes it (platform/output_file.h: a device in place, a regular file whole
// or not at all). More than one output on standard output ("-",
// "/dev/stdout", the --sweep table without --sweep-out) is refused before
// anything runs.
// progressLine: a progress line of the study on `err` (a terminal).
int RunBatch(const StudioCommandLine& line, std::ostream& out, std::ostream& err, bool progressLine = false);

// Whether the run lays out pages (a PDF report), which only an application
// of the widgets' kind does; any other run draws nothing.
bool BatchLaysOutPages(const StudioCommandLine& line);

// RunBatch on the program's standard output and error, which are checked
// at the end: a write that failed on either (a full disk, a pipe closed
// while SIGPIPE is ignored) ends the run with kBatchError, said on standard
// error while that still takes it. A closed pipe with SIGPIPE at its
// default ends the program by the signal, as any Unix tool. The study shows
// its progress on standard error when that is a terminal, and Ctrl+C while
// it runs cuts it: the samples done up to the first one not done are
// written and said, then the program ends by SIGINT.
int RunBatchOnStandardStreams(const StudioCommandLine& line);
