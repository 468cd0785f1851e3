#include "design/design_batch.h"

#include "chipdata/design_context.h"
#include "core/network/recalc_manager.h"
#include "core/network/result_trace.h"
#include "core/network/results.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/parameter_edit.h"
#include "core/utf8_text.h"
#include "design/design_document.h"
#include "design/design_figures.h"
#include "design/design_study.h"
#include "design/study_results.h"
#include "design/study_run.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/output_file.h"
#include "platform/recorders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// What a batch run says in place of the message window's hint at the help.
constexpr char kBatchMessageHelpHint[] =
    "\t\tFor help on messages, see the topic \"Messages\" of the help (res/help/messages.html in the "
    "installation)\n";

// A table of traces, refused when it would not read back.
bool WriteTable(const std::string& path, const std::vector<TraceData>& traces, std::ostream& out,
                std::ostream& err) {
    if (const std::string overflow = TraceTableOverflow(traces); !overflow.empty()) {
        err << "Cannot write the table to " << (path == "-" ? "standard output" : EchoedText(path))
            << ": it has " << overflow << '\n';
        return false;
    }
    return WriteBatchOutput(path, FormatTraceTable(traces, ','), out, err);
}

// "OBJECT.Parameter=VALUE" typed into the parameter's row: false, with the
// outcome's words, when the row refuses it or is no input now; a value the
// row took as another, or an input the design ignores now, is said.
bool ApplySet(DesignDocument& doc, const std::string& set, std::ostream& err) {
    const std::string said = "--set " + EchoedText(set) + ": ";
    const std::size_t eq = set.find('=');
    const std::size_t dot = set.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq) {
        err << said << "write OBJECT.Parameter=VALUE\n";
        return false;
    }
    const std::string path = set.substr(0, eq);
    const EditValue value = EditValue::Script(set.substr(eq + 1));
    std::string why;
    ELVariable* parameter = ResolveDesignParameter(doc.Context(), path, why);
    if (!parameter) {
        err << said << why << '\n';
        return false;
    }
    const EditOutcome outcome = ApplyEdit(*parameter, value);
    if (const std::string words = DescribeEdit(*parameter, value, outcome); !words.empty())
        err << said << words << '\n';
    return outcome.Taken();
}

// What the design holds near a result it has not: the results of the
// object named, or the objects that hold results when it has no such
// object; each name as a message quotes it.
std::string ResultsNear(DesignDocument& doc, const std::string& path) {
    auto resultsOf = [](const NQSymbol& object) {
        std::vector<std::string> names;
        for (NQSymbol* c = object.FirstChild(); c; c = object.NextChild(c))
            if (c->IsResult()) names.push_back(EchoedText(c->GetName()));
        std::sort(names.begin(), names.end());
        return names;
    };
    auto join = [](const std::vector<std::string>& names) {
        std::string words;
        for (std::size_t i = 0; i < names.size(); ++i)
            words += (i ? ", " : "") + names[i];
        return words;
    };
    const std::size_t dot = path.find('.');
    const std::string object = path.substr(0, dot);
    if (const NQSymbol* found = dot == std::string::npos ? nullptr : doc.FindChild(object.c_str())) {
        const std::vector<std::string> names = resultsOf(*found);
        return names.empty() ? "; " + EchoedText(object) + " has no result"
                             : "; the results of " + EchoedText(object) + " are " + join(names);
    }
    std::vector<std::string> holders;
    for (NQSymbol* c = doc.FirstChild(); c; c = doc.NextChild(c))
        if (!resultsOf(*c).empty()) holders.push_back(EchoedText(c->GetName()));
    std::sort(holders.begin(), holders.end());
    return "; the objects with results are " + join(holders);
}

// "OBJECT.Result=FILE.csv": the result's traces as Export Data writes them.
bool ApplyExport(DesignDocument& doc, DeferredCalls& calls, IBatchFrontEnd* frontEnd,
                 const std::string& request, std::ostream& out, std::ostream& err) {
    const std::size_t eq = request.find('=');
    const std::string said = "--export " + EchoedText(request) + ": ";
    if (eq == std::string::npos || eq == 0 || eq + 1 == request.size()) {
        err << said << "write OBJECT.Result=FILE.csv\n";
        return false;
    }
    const std::string path = request.substr(0, eq);
    const std::string file = request.substr(eq + 1);
    NQResult* result = doc.FindResultPath(path.c_str(), nullptr);
    if (!result) {
        err << said << "the design has no result " << EchoedText(path) << ResultsNear(doc, path) << '\n';
        return false;
    }
    // A result made on demand is computed by the pass its request posted.
    if (!SettleBatchDesign(doc, calls, frontEnd, err)) return false;
    const std::vector<TraceData> traces = ResultTraces(*result);
    if (traces.empty()) {
        err << said << EchoedText(path) << " holds no curve\n";
        return false;
    }
    return WriteTable(file, traces, out, err);
}

// Checks every limit of the file; the verdict of each on the output stream.
int CheckLimits(DesignDocument& doc, const std::string& file, std::ostream& out, std::ostream& err) {
    std::string why;
    auto bytes = ReadWholeFile(file, 1u << 20, &why);
    if (!bytes) {
        err << "Cannot open the limits file " << EchoedText(file) << ": " << why << '\n';
        return kBatchError;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!DecodeUtf8Text(text, text, why)) {
        err << EchoedText(file) << ": " << why << '\n';
        return kBatchError;
    }
    const std::vector<DesignFigure> figures = CollectDesignFigures(doc.Context());
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    int checked = 0;
    bool failed = false;
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string where = EchoedText(file) + ":" + std::to_string(number) + ": ";
        StudyLimit limit;
        std::string written;
        if (!ReadStudyLimit(line, limit, why, &written)) {
            err << where << why << '\n';
            return kBatchError;
        }
        const DesignFigure* figure = FindDesignFigure(figures, limit.figure);
        if (!figure) {
            err << where << "the design has no figure " << EchoedText(limit.figure) << '\n';
            return kBatchError;
        }
        if (!ResolveStudyLimit(limit, figure->unit, why)) {
            err << where << why << '\n';
            return kBatchError;
        }
        std::string shown = FigureGapWords(figure->gap);
        if (figure->value) FormatEngineering(shown, figure->unit.c_str(), FE_SI_PREFIX, *figure->value, 4);
        const bool pass = StudyLimitHolds(limit, figure->value);
        out << (pass ? "pass" : "FAIL") << '\t' << limit.figure << ' ' << limit.op << ' ' << written << '\t'
            << shown << '\n';
        failed = failed || !pass;
        ++checked;
    }
    // A check that checks nothing must not pass.
    if (checked == 0) {
        err << EchoedText(file) << ": the file holds no limit\n";
        return kBatchError;
    }
    return failed ? kBatchCheckFailed : kBatchAllWell;
}

// Samples as a table: the sample's number (`first` + 1 for the first
// given), then a column per input and per figure (a figure not computed
// reads "nan") and the number of the sample's first error (0 for none).
std::vector<TraceData> SampleTable(const StudyOutcome& setUp, const std::vector<const StudySample*>& samples,
                                   int first) {
    std::vector<TraceData> columns;
    auto column = [&](const std::string& name, const std::string& unit) -> TraceData& {
        TraceData& t = columns.emplace_back();
        t.name = name;
        t.unit = unit;
        t.xName = "Sample";
        for (std::size_t i = 0; i < samples.size(); ++i)
            t.x.push_back(static_cast<double>(first) + static_cast<double>(i + 1));
        return t;
    };
    for (std::size_t k = 0; k < setUp.inputNames.size(); ++k) {
        TraceData& t = column(setUp.inputNames[k], k < setUp.inputUnits.size() ? setUp.inputUnits[k] : "");
        for (const StudySample* s : samples)
            t.y.push_back(k < s->inputs.size() ? s->inputs[k] : NAN);
    }
    for (std::size_t k = 0; k < setUp.study.figures.size(); ++k) {
        TraceData& t =
            column(setUp.study.figures[k], k < setUp.figureUnits.size() ? setUp.figureUnits[k] : "");
        for (const StudySample* s : samples)
            t.y.push_back(k < s->figures.size() && s->figures[k] ? *s->figures[k] : NAN);
    }
    TraceData& ids = column("Message id", "");
    for (const StudySample* s : samples)
        ids.y.push_back(s->messageId);
    return columns;
}

// The table of a study's samples written as they come: its header once the
// set-up is known, then each row in order, to the output named (through the
// temporary of a regular file, whose rename is the commit) or the output
// stream (flushed with every row, so that a reader sees each at once). Once
// the run's stop is set, an output that waits (a FIFO without a reader, a
// full pipe) is given up where the stop finds it: the run is cut there, as
// it is between samples.
class SampleRows {
public:
    SampleRows(std::string path, std::ostream& out, std::ostream& err, const std::atomic<bool>* stop)
        : m_path(std::move(path)), m_out(out), m_err(err), m_stop(stop) {}

    bool Begin(const StudyOutcome& setUp) {
        m_setUp = &setUp;
        const std::vector<TraceData> header = SampleTable(setUp, {}, 0);
        if (const std::string overflow = TraceTableOverflow(header); !overflow.empty()) {
            m_err << "Cannot write the table to " << (m_path == "-" ? "standard output" : EchoedText(m_path))
                  << ": it has " << overflow << '\n';
            return Fail();
        }
        // Stopped before the table began: the output is not touched.
        if (Stopped()) return Fail();
        if (m_path != "-") {
            std::string why;
            m_file = OutputFile::Open(m_path, why, m_stop);
            if (!m_file) {
                if (!Stopped())
                    m_err << "Cannot write the file " << EchoedText(m_path) << ": " << why << '\n';
                return Fail();
            }
        }
        return Put(FormatTraceTable(header, ','));
    }

    bool Add(const StudySample& sample, int number) {
        // The table of this one row, without the header every table starts with.
        std::string text = FormatTraceTable(SampleTable(*m_setUp, {&sample}, number), ',');
        text.erase(0, text.find('\n') + 1);
        return Put(text);
    }

    // The rows written make the table: a regular file takes it whole now.
    // A run with no row (cut before its first sample) leaves a regular file
    // as it was. False after saying why a write failed; a write the stop
    // cut is no failure: what went out stays.
    bool Finish(bool anyRow) {
        if (m_failed) return m_cut;
        if (m_file && !anyRow) m_file->Abandon();
        if (m_file && !m_file->Commit()) {
            m_err << "Cannot write the file " << EchoedText(m_path) << ": " << m_file->Error() << '\n';
            return false;
        }
        return true;
    }

private:
    bool Stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    bool Put(const std::string& text) {
        if (m_failed) return false;
        if (!m_file) {
            m_out << text;
            m_out.flush();
            // A full disk or a closed pipe stops the run at once; the front
            // end, which holds the stream, says why as the run ends.
            return m_out ? true : Fail();
        }
        // What the streams hold goes first, for an output that shares their descriptor.
        m_out.flush();
        m_err.flush();
        if (m_file->Write(text)) return true;
        if (!Stopped())
            m_err << "Cannot write the file " << EchoedText(m_path) << ": " << m_file->Error() << '\n';
        return Fail();
    }
    bool Fail() {
        m_failed = true;
        m_cut = Stopped();
        return false;
    }

    std::string m_path;
    std::ostream& m_out;
    std::ostream& m_err;
    const std::atomic<bool>* m_stop;
    bool m_cut = false; // what failed was given up for the stop
    const StudyOutcome* m_setUp = nullptr;
    std::unique_ptr<OutputFile> m_file;
    bool m_failed = false;
};

// The progress of a run on the error stream, a terminal: one line rewritten
// in place a few times a second, ended with a line feed when the run ends.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool shown) : m_err(err), m_shown(shown) {}
    void Show(int done, int total) {
        if (!m_shown) return;
        const auto now = std::chrono::steady_clock::now();
        if (m_width > 0 &&
            (done == m_done || (done < total && now - m_last < std::chrono::milliseconds(200))))
            return;
        m_last = now;
        m_done = done;
        std::string text =
            ProgressLineText(done, total, std::chrono::duration<double>(now - m_start).count());
        const std::size_t width = text.size();
        // Blanks over what a longer line before left.
        if (width < m_width) text.append(m_width - width, ' ');
        m_width = width;
        m_err << '\r' << text;
        m_err.flush();
    }
    void End() {
        if (m_width > 0) m_err << '\n';
        m_width = 0;
    }

private:
    std::ostream& m_err;
    bool m_shown;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_last{};
    int m_done = -1;
    std::size_t m_width = 0;
};

// --sweep: the study of the file on the design as the edits left it; the
// samples as CSV, the messages the samples raised (with how many raised
// each) and the yield on the error stream.
int RunSweep(DesignDocument& doc, const BatchRequest& request, IBatchFrontEnd* frontEnd, std::ostream& out,
             std::ostream& err) {
    const std::string& file = request.sweep;
    std::string why;
    auto bytes = ReadWholeFile(file, 1u << 20, &why);
    if (!bytes) {
        err << "Cannot open the study " << EchoedText(file) << ": " << why << '\n';
        return kBatchError;
    }
    const std::optional<DesignStudy> study = ReadDesignStudy(std::string(bytes->begin(), bytes->end()), why);
    if (!study) {
        err << EchoedText(file) << ": " << why << '\n';
        return kBatchError;
    }
    std::optional<LeastYield> minYield;
    if (!request.minYield.empty()) {
        minYield = ReadLeastYield(request.minYield);
        if (!minYield) {
            err << "--min-yield " << EchoedText(request.minYield)
                << ": give a percentage from 0 to 100, with at most 9 decimals\n";
            return kBatchError;
        }
    }
    // A gate on a yield the study cannot have must not pass.
    if (minYield && study->limits.empty()) {
        err << "--min-yield " << EchoedText(request.minYield) << ": " << EchoedText(file)
            << " has no limit, so its run has no yield to hold to it\n";
        return kBatchError;
    }
    // The front end's stop stays armed until the table is committed and
    // its lines are written: a signal during the commit cuts nothing.
    struct Armed {
        IBatchFrontEnd* frontEnd;
        ~Armed() {
            if (frontEnd) frontEnd->StudyEnds();
        }
    } armed{frontEnd};
    const std::atomic<bool>* stop = frontEnd ? frontEnd->StudyBegins() : nullptr;
    SampleRows rows(request.sweepOut.empty() ? "-" : request.sweepOut, out, err, stop);
    ProgressLine progress(err, request.progressLine);
    StudyRunWatch watch;
    watch.workers = request.jobs;
    watch.keepSamples = false;
    // What runs is said as it starts, what came of it once it ended: the
    // description the Study sheet shows.
    watch.started = [&](const StudyOutcome& setUp) {
        for (const std::string& line : StudySetUpLines(setUp))
            err << EchoedText(file) << ": " << line << '\n';
        return rows.Begin(setUp);
    };
    watch.row = [&](const StudySample& sample, int number) { return rows.Add(sample, number); };
    watch.progress = [&](int done, int total) {
        progress.Show(done, total);
        return true;
    };
    watch.stop = stop;
    const StudyOutcome outcome = StudyRun::RunHere(doc.StoreBytes(), *study, watch);
    progress.End();
    if (!outcome.refusal.empty()) {
        err << EchoedText(file) << ": " << outcome.refusal << '\n';
        return kBatchError;
    }
    if (!rows.Finish(outcome.completed > 0)) return kBatchError;
    for (const std::string& line : StudyResultLines(outcome, minYield))
        err << line << '\n';
    if (outcome.cancelled) return kBatchCut;
    if (outcome.study.limits.empty()) return kBatchAllWell;
    return minYield && BelowLeastYield(outcome.yield.inside, outcome.yield.total, *minYield)
               ? kBatchCheckFailed
               : kBatchAllWell;
}

} // namespace

std::string ProgressLineText(int done, int total, double seconds) {
    std::string text = Format("%d of %d samples", done, total);
    if (done <= 0 || !(seconds > 0)) return text;
    const double rate = done / seconds;
    text += Format(", %.0f a second", rate);
    const double left = std::ceil((total - done) / rate);
    if (left < 60)
        text += Format(", %.0f s left", left);
    else if (left < 3600)
        text += Format(", %d min %02d s left", static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    else
        text +=
            Format(", %d h %02d min left", static_cast<int>(left) / 3600, static_cast<int>(left) % 3600 / 60);
    return text;
}

int StreamMessageBox::Show(const std::string& text, Buttons, int) {
    m_err << text << '\n';
    ++m_shown;
    return IdOk;
}

int StreamMessageBox::ShowCaptioned(const std::string& text, const std::string& caption, Buttons buttons,
                                    int help) {
    return Show(caption.empty() ? text : caption + ": " + text, buttons, help);
}

bool WriteBatchOutput(const std::string& path, const std::string& text, std::ostream& out,
                      std::ostream& err) {
    if (path == "-") {
        out << text;
        return true;
    }
    out.flush();
    err.flush();
    std::string why;
    if (WriteOutputFile(path, text, &why)) return true;
    err << "Cannot write the file " << EchoedText(path) << ": " << why << '\n';
    return false;
}

bool NamesStandardOutput(const std::string& path) {
    return path == "-" || (!path.empty() && HeldDescriptor(path) == 1);
}

namespace {

// A file the run reads or writes, as the rule of one file to one use sees
// it: a regular file by its device and inode, a name not there yet by its
// path with every link followed; nothing for anything else (a device, a
// FIFO, standard output), whose bytes replace no file.
struct NamedFile {
    std::string words; // the switch and its argument, as a refusal names them
    std::optional<std::pair<dev_t, ino_t>> node;
    std::string path;
    bool Same(const NamedFile& o) const {
        return node ? node == o.node : !path.empty() && path == o.path && !o.node;
    }
};

std::optional<NamedFile> FileNamed(const std::string& words, const std::string& path) {
    if (path.empty() || NamesStandardOutput(path)) return std::nullopt;
    NamedFile file{words, std::nullopt, {}};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        file.node = std::pair{st.st_dev, st.st_ino};
        return file;
    }
    if (errno != ENOENT) return std::nullopt;
    std::filesystem::path resolved;
    std::string why;
    if (!FollowLinksAsUser(path, ::geteuid(), &resolved, &why)) return std::nullopt;
    file.path = resolved.lexically_normal().string();
    return file;
}

} // namespace

std::string BatchOutputClash(const BatchRequest& request, const std::string& design) {
    std::vector<NamedFile> inputs;
    for (const auto& [name, path] : {std::pair{"--batch ", design}, std::pair{"--check ", request.check},
                                     std::pair{"--sweep ", request.sweep}})
        if (std::optional<NamedFile> file = FileNamed(name + EchoedText(path), path)) inputs.push_back(*file);
    std::vector<std::pair<std::string, std::string>> named;
    for (const std::string& e : request.exports)
        if (const std::size_t eq = e.find('='); eq != std::string::npos)
            named.emplace_back("--export " + EchoedText(e), e.substr(eq + 1));
    named.emplace_back("--report " + EchoedText(request.report), request.report);
    named.emplace_back("--sweep-out " + EchoedText(request.sweepOut), request.sweepOut);
    std::vector<NamedFile> outputs;
    for (const auto& [words, path] : named) {
        const std::optional<NamedFile> file = FileNamed(words, path);
        if (!file) continue;
        for (const NamedFile& input : inputs)
            if (file->Same(input))
                return file->words + " is the file of " + input.words +
                       ": an output never overwrites an input";
        for (const NamedFile& output : outputs)
            if (file->Same(output))
                return file->words + " is the file of " + output.words +
                       ": each output needs a file of its own";
        outputs.push_back(*file);
    }
    return {};
}

bool BatchWritesToStandardOutput(const BatchRequest& request) {
    for (const std::string& e : request.exports)
        if (const std::size_t eq = e.find('=');
            eq != std::string::npos && NamesStandardOutput(e.substr(eq + 1)))
            return true;
    return NamesStandardOutput(request.report) || (!request.sweep.empty() && request.sweepOut.empty()) ||
           NamesStandardOutput(request.sweepOut);
}

bool SettleBatchDesign(DesignDocument& doc, DeferredCalls& calls, IBatchFrontEnd* frontEnd,
                       std::ostream& err) {
    if (frontEnd) frontEnd->DeliverPosted();
    const std::string missing = SettleDesign(calls, doc);
    if (missing.empty()) return true;
    err << missing << '\n';
    return false;
}

int RunBatchOnDesign(DesignDocument& doc, DeferredCalls& calls, const RecordingMessageLog& log,
                     const StreamMessageBox& box, const BatchRequest& request, IBatchFrontEnd* frontEnd,
                     std::ostream& out, std::ostream& err) {
    if (!SettleBatchDesign(doc, calls, frontEnd, err)) return kBatchError;
    // What the opening's passes came to, then each edit's.
    NQRecalcManager* manager = doc.GetRecalcManager();
    PassOutcome passes = manager->TakePassMessages();
    for (const std::string& set : request.sets) {
        if (!ApplySet(doc, set, err)) return kBatchError;
        if (!SettleBatchDesign(doc, calls, frontEnd, err)) return kBatchError;
        passes = manager->TakePassMessages();
    }
    // What the message window would hold now: the last pass's messages,
    // with a hint at their help that a run without the window can follow.
    std::string messages = log.Text();
    const std::string windowHint = std::string(kMessageHelpHintLine) + '\n';
    const std::string batchHint = kBatchMessageHelpHint;
    for (std::size_t at = messages.find(windowHint); at != std::string::npos;
         at = messages.find(windowHint, at + batchHint.size()))
        messages.replace(at, windowHint.size(), batchHint);
    if (!messages.empty()) err << messages;
    if (box.Shown() || passes.Failed()) return kBatchError;

    for (const std::string& exportRequest : request.exports)
        if (!ApplyExport(doc, calls, frontEnd, exportRequest, out, err)) return kBatchError;
    if (!request.report.empty()) {
        if (!frontEnd) {
            err << "--report " << request.report << ": this run writes no report\n";
            return kBatchError;
        }
        if (!frontEnd->WriteReport(doc, request.report, out, err)) return kBatchError;
    }
    int verdict = kBatchAllWell;
    // The check's lines never share standard output with a table or a
    // report: beside one they go to the error stream.
    if (!request.check.empty())
        verdict = CheckLimits(doc, request.check, BatchWritesToStandardOutput(request) ? err : out, err);
    if (verdict == kBatchError || request.sweep.empty()) return verdict;
    const int sweep = RunSweep(doc, request, frontEnd, out, err);
    return sweep == kBatchError ? sweep : std::max(verdict, sweep);
}
