#pragma once
// The core of a batch run on an opened design, without a window: the edits
// (--set), the exported tables (--export), the limits (--check) and the
// study (--sweep), each through the design's own checks and outcomes. What
// needs the screen's machinery (the Report as text or a PDF, what the
// design posts to a hidden workbook) reaches it through IBatchFrontEnd,
// which the program's front end installs. Every message goes to the error
// stream in the program's own words.

#include "platform/view_interfaces.h"

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

class DeferredCalls;
class DesignDocument;
class RecordingMessageLog;

enum BatchExit : int {
    kBatchAllWell = 0,
    kBatchCheckFailed = 1,
    kBatchError = 2,
    // The study was stopped (Ctrl+C, SIGTERM, SIGHUP) and its table holds
    // the samples done up to the cut; the program's front end then ends by
    // the signal, so a shell sees 128 + its number (130 for SIGINT, as this
    // code reads).
    kBatchCut = 130,
};

// What a batch run asks of the design, in the order the command line gave it.
struct BatchRequest {
    // "OBJECT.Parameter=VALUE", applied in order.
    std::vector<std::string> sets;
    // "OBJECT.Result=FILE.csv".
    std::vector<std::string> exports;
    // The report's file; empty for none.
    std::string report;
    // The limits file; empty for none.
    std::string check;
    // The study's set-up file, where its samples go (empty: standard output)
    // and the least yield in percent (empty: none asked).
    std::string sweep;
    std::string sweepOut;
    std::string minYield;
    // The study's workers (0: one per core).
    int jobs = 0;
    // A progress line on the error stream while the study runs, rewritten in
    // place (the stream is a terminal).
    bool progressLine = false;
};

// Boxes the design would have shown, said on the error stream.
class StreamMessageBox : public IMessageBox {
public:
    explicit StreamMessageBox(std::ostream& err) : m_err(err) {}
    int Show(const std::string& text, Buttons, int) override;
    int ShowCaptioned(const std::string& text, const std::string& caption, Buttons buttons,
                      int help) override;
    int Shown() const { return m_shown; }

private:
    std::ostream& m_err;
    int m_shown = 0;
};

// What the front end adds to a run.
class IBatchFrontEnd {
public:
    virtual ~IBatchFrontEnd() = default;
    // Delivers what the design posted to its workbook's views (none without one).
    virtual void DeliverPosted() = 0;
    // Writes the design's report to the file ("-": the output stream); false
    // after saying why on the error stream.
    virtual bool WriteReport(DesignDocument& doc, const std::string& file, std::ostream& out,
                             std::ostream& err) = 0;
    // The study is about to run: what the front end hands back, once set
    // (from any thread or a signal handler), stops it at the samples done;
    // none for no way to stop it. StudyEnds follows when the run has ended.
    virtual const std::atomic<bool>* StudyBegins() { return nullptr; }
    virtual void StudyEnds() {}
};

// Runs the request on a design just opened, whose messages go to `log` and
// whose boxes to `box`: settles the opening's passes, applies each --set in
// order (with the passes it asks for), writes each --export and the report
// (through the front end), checks the limits and runs the study. Stops at
// the first error. An output named "-" goes to `out`; any other name is
// written as what it names takes it (platform/output_file.h). The check's
// lines go to `out`, or to `err` when a table or a report goes to standard
// output. The study's rows go out as they are done, in order, and a write
// that fails stops it at once (kBatchError); a study stopped through the
// front end writes the rows up to the cut as a whole table, says where it
// was cut with the yield of those samples, and answers kBatchCut.
int RunBatchOnDesign(DesignDocument& doc, DeferredCalls& calls, const RecordingMessageLog& log,
                     const StreamMessageBox& box, const BatchRequest& request, IBatchFrontEnd* frontEnd,
                     std::ostream& out, std::ostream& err);

// Whether an output's name is standard output: "-", or a name of its
// descriptor ("/dev/stdout", "/dev/fd/1").
bool NamesStandardOutput(const std::string& path);
// Why the run's outputs cannot be written as named, before anything runs:
// an output (--export, --report, --sweep-out) that names the file of an
// input (the design, --check, --sweep) or of another output. The same file
// is the same regular file (device and inode), or a name not there yet
// that leads to the same path once its links are followed; a device or a
// FIFO that two outputs name is written in place, and standard output is
// counted apart (NamesStandardOutput). Empty when none does.
std::string BatchOutputClash(const BatchRequest& request, const std::string& design);
// Whether the run writes a table or a report to standard output (an
// --export or the --report named so, or --sweep's table without
// --sweep-out elsewhere): then --check's lines go to the error stream.
bool BatchWritesToStandardOutput(const BatchRequest& request);

// The progress line of a run of `total` samples, `done` of them after
// `seconds`: the samples done, the rate and the time left at that rate
// ("2400 of 10000 samples, 812 a second, 9 s left").
std::string ProgressLineText(int done, int total, double seconds);

// An output of a run: "-" on the output stream, any other name as what it
// names takes it. What the streams hold is written first, for an output that
// shares their descriptor. False after saying why on the error stream.
bool WriteBatchOutput(const std::string& path, const std::string& text, std::ostream& out, std::ostream& err);

// The passes the edits asked for and the spectrum analyser's traces, after
// what the design posted to its views. False, saying so on the error
// stream, when the analyser's traces did not come.
bool SettleBatchDesign(DesignDocument& doc, DeferredCalls& calls, IBatchFrontEnd* frontEnd,
                       std::ostream& err);
