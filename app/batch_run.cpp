#include "app/batch_run.h"

#include "app/command_line.h"
#include "app/design_document.h"
#include "app/design_open.h"
#include "app/startup.h"
#include "app/studio_app.h"
#include "app/study_run.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/result_trace.h"
#include "core/network/results.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/string_source.h"
#include "core/parameters/typed_value.h"
#include "design/design_figures.h"
#include "design/design_slots.h"
#include "design/design_study.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "synth/pll_report.h"
#include "views/richtext/rtf_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <sstream>

namespace {

// Boxes the design would have shown, said on the error stream.
class StreamMessageBox : public IMessageBox {
public:
    explicit StreamMessageBox(std::ostream& err) : m_err(err) {}
    int Show(const std::string& text, Buttons, int) override {
        m_err << text << '\n';
        ++m_shown;
        return IdOk;
    }
    int ShowCaptioned(const std::string& text, const std::string& caption, Buttons buttons,
                      int help) override {
        return Show(caption.empty() ? text : caption + ": " + text, buttons, help);
    }
    int Shown() const { return m_shown; }

private:
    std::ostream& m_err;
    int m_shown = 0;
};

bool WriteText(const std::string& path, const std::string& text, std::ostream& err) {
    if (WriteFileAtomic(path, std::vector<BYTE>(text.begin(), text.end()))) return true;
    err << "Cannot write the file " << path << '\n';
    return false;
}

// "OBJECT.Parameter=VALUE" typed into the parameter's row.
bool ApplySet(QELStudioDoc& doc, const std::string& set, std::ostream& err) {
    const std::size_t eq = set.find('=');
    const std::size_t dot = set.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq) {
        err << "--set " << set << ": write OBJECT.Parameter=VALUE\n";
        return false;
    }
    const std::string path = set.substr(0, eq);
    const std::string value = set.substr(eq + 1);
    ELVariable* parameter = FindDesignParameter(doc.Context(), path);
    auto* source = dynamic_cast<NQStringSource*>(parameter);
    if (!source) {
        err << "--set " << set << ": the design has no parameter " << path << '\n';
        return false;
    }
    std::string refusal;
    if (!TypeValue(*source, value, refusal)) {
        err << "--set " << set << ": " << refusal << '\n';
        return false;
    }
    return true;
}

// "OBJECT.Result=FILE.csv": the result's traces as Export Data writes them.
bool ApplyExport(QELStudioDoc& doc, DeferredCalls& calls, const std::string& request, std::ostream& err) {
    const std::size_t eq = request.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == request.size()) {
        err << "--export " << request << ": write OBJECT.Result=FILE.csv\n";
        return false;
    }
    const std::string path = request.substr(0, eq);
    const std::string file = request.substr(eq + 1);
    NQResult* result = doc.FindResultPath(path.c_str(), nullptr);
    if (!result) {
        err << "--export " << request << ": the design has no result " << path << '\n';
        return false;
    }
    // A result made on demand is computed by the pass its request posted.
    SettleDesign(calls, doc);
    const std::vector<TraceData> traces = ResultTraces(*result);
    if (traces.empty()) {
        err << "--export " << request << ": " << path << " holds no curve\n";
        return false;
    }
    return WriteText(file, FormatTraceTable(traces, ','), err);
}

bool WriteReport(QELStudioDoc& doc, const std::string& file, std::ostream& err) {
    auto* report = dynamic_cast<PLLReport*>(doc.Context().GetObject(kSlotReport));
    if (!report) {
        err << "--report " << file << ": the design has no report\n";
        return false;
    }
    const QString suffix = QFileInfo(QString::fromStdString(file)).suffix().toLower();
    if (suffix != QStringLiteral("txt")) {
        err << "--report " << file << ": the report is written as text (.txt)\n";
        return false;
    }
    QTextDocument page;
    RtfReader().Read(report->BuildReportText(), &page);
    std::string text = page.toPlainText().toStdString();
    if (!text.empty() && text.back() != '\n') text += '\n';
    return WriteText(file, text, err);
}

// One line of a limits file: "OBJECT.Figure OP VALUE".
struct Limit {
    std::string figure;
    std::string op;
    std::string value;
};

std::optional<Limit> ParseLimit(const std::string& line) {
    static const char* const kOps[] = {"<=", ">=", "<", ">"};
    for (const char* op : kOps) {
        const std::size_t at = line.find(op);
        if (at == std::string::npos) continue;
        auto trim = [](std::string s) {
            const std::size_t a = s.find_first_not_of(" \t");
            const std::size_t b = s.find_last_not_of(" \t\r");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        Limit l{trim(line.substr(0, at)), op, trim(line.substr(at + std::char_traits<char>::length(op)))};
        if (l.figure.empty() || l.value.empty()) return std::nullopt;
        return l;
    }
    return std::nullopt;
}

// Checks every limit of the file; the verdict of each on the output stream.
int CheckLimits(QELStudioDoc& doc, const std::string& file, std::ostream& out, std::ostream& err) {
    std::string why;
    auto bytes = ReadWholeFile(file, 1u << 20, &why);
    if (!bytes) {
        err << "Cannot open the limits file " << file << ": " << why << '\n';
        return kBatchError;
    }
    const std::vector<DesignFigure> figures = CollectDesignFigures(doc.Context());
    std::istringstream lines(std::string(bytes->begin(), bytes->end()));
    std::string line;
    int number = 0;
    bool failed = false;
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        const std::optional<Limit> limit = ParseLimit(line);
        if (!limit) {
            err << where << "write OBJECT.Figure OP VALUE, OP one of < <= > >=\n";
            return kBatchError;
        }
        const DesignFigure* figure = FindDesignFigure(figures, limit->figure);
        if (!figure) {
            err << where << "the design has no figure " << limit->figure << '\n';
            return kBatchError;
        }
        double bound = 0;
        int at = 0;
        std::string typed = limit->value;
        if (!ParseEngineering(0, typed, &bound, figure->unit.c_str(), &at)) {
            err << where << "\"" << limit->value << "\" is not a value in "
                << (figure->unit.empty() ? "numbers" : figure->unit) << '\n';
            return kBatchError;
        }
        std::string shown = "none";
        if (figure->value) FormatEngineering(shown, figure->unit.c_str(), FE_SI_PREFIX, *figure->value, 4);
        const bool pass = StudyLimitHolds({limit->figure, limit->op, bound}, figure->value);
        out << (pass ? "pass" : "FAIL") << '\t' << limit->figure << ' ' << limit->op << ' ' << limit->value
            << '\t' << shown << '\n';
        failed = failed || !pass;
    }
    return failed ? kBatchCheckFailed : kBatchAllWell;
}

// The samples as a table: the sample's number, then a column per input and
// per figure (a figure not computed reads "nan").
std::string SampleTable(const StudyOutcome& outcome) {
    std::vector<TraceData> columns;
    auto column = [&](const std::string& name, const std::string& unit) -> TraceData& {
        TraceData& t = columns.emplace_back();
        t.name = name;
        t.unit = unit;
        t.xName = "Sample";
        for (std::size_t i = 0; i < outcome.samples.size(); ++i)
            t.x.push_back(static_cast<double>(i + 1));
        return t;
    };
    for (std::size_t k = 0; k < outcome.inputNames.size(); ++k) {
        TraceData& t = column(outcome.inputNames[k], "");
        for (const StudySample& s : outcome.samples)
            t.y.push_back(k < s.inputs.size() ? s.inputs[k] : NAN);
    }
    for (std::size_t k = 0; k < outcome.study.figures.size(); ++k) {
        TraceData& t =
            column(outcome.study.figures[k], k < outcome.figureUnits.size() ? outcome.figureUnits[k] : "");
        for (const StudySample& s : outcome.samples)
            t.y.push_back(k < s.figures.size() && s.figures[k] ? *s.figures[k] : NAN);
    }
    return FormatTraceTable(columns, ',');
}

// --sweep: the study of the file on the design as the edits left it; the
// samples as CSV, the messages the samples raised (with how many raised
// each) and the yield on the error stream.
int RunSweep(QELStudioDoc& doc, const StudioCommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string file = line.sweep.toStdString();
    std::string why;
    auto bytes = ReadWholeFile(file, 1u << 20, &why);
    if (!bytes) {
        err << "Cannot open the study " << file << ": " << why << '\n';
        return kBatchError;
    }
    const std::optional<DesignStudy> study = ReadDesignStudy(std::string(bytes->begin(), bytes->end()), why);
    if (!study) {
        err << file << ": " << why << '\n';
        return kBatchError;
    }
    double minYield = -1;
    if (!line.minYield.isEmpty()) {
        bool ok = false;
        minYield = line.minYield.toDouble(&ok);
        if (!ok || !(minYield >= 0 && minYield <= 100)) {
            err << "--min-yield " << line.minYield.toStdString() << ": give a percentage from 0 to 100\n";
            return kBatchError;
        }
    }
    const StudyOutcome outcome = StudyRun::RunHere(doc.StoreBytes(), *study, nullptr);
    if (!outcome.refusal.empty()) {
        err << file << ": " << outcome.refusal << '\n';
        return kBatchError;
    }
    const std::string table = SampleTable(outcome);
    if (line.sweepOut.isEmpty())
        out << table;
    else if (!WriteText(line.sweepOut.toStdString(), table, err))
        return kBatchError;
    for (const auto& [text, count] : outcome.messageCounts)
        err << count << " of " << outcome.samples.size() << " samples: " << text << '\n';
    if (outcome.study.limits.empty()) return kBatchAllWell;
    const YieldEstimate& y = outcome.yield;
    err << "Yield " << ShortestNumber(100 * y.share) << " % (" << y.inside << " of " << y.total
        << " samples inside every limit; 99 % interval " << ShortestNumber(100 * y.low) << " to "
        << ShortestNumber(100 * y.high) << " %)\n";
    return minYield >= 0 && 100 * y.share < minYield ? kBatchCheckFailed : kBatchAllWell;
}

} // namespace

int RunBatch(const StudioCommandLine& line, std::ostream& out, std::ostream& err) {
    StreamMessageBox box(err);
    std::unique_ptr<QELStudioApp> app;
    if (!QELStudioApp::Instance()) {
        app = std::make_unique<QELStudioApp>();
        if (!app->CheckInstallation()) {
            err << kInstallationError << '\n';
            return kBatchError;
        }
        app->LoadInstallation(&box);
        if (box.Shown()) return kBatchError;
    }
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);

    const QString absolute = QDir::cleanPath(QFileInfo(line.batchDesign).absoluteFilePath());
    std::string refusal;
    std::unique_ptr<QELStudioDoc> doc = ReadDesignDocument(absolute, &box, refusal);
    if (!doc) {
        err << refusal << '\n';
        return kBatchError;
    }
    RecordingMessageLog log;
    doc->SetMessageWindow(&log);
    doc->OpenDesign();
    SettleDesign(calls, *doc);
    for (const QString& set : line.sets) {
        if (!ApplySet(*doc, set.toStdString(), err)) return kBatchError;
        SettleDesign(calls, *doc);
    }
    // What the message window would hold now: the last pass's messages.
    const std::string messages = log.Text();
    if (!messages.empty()) err << messages;
    if (box.Shown() || messages.find("Error") != std::string::npos) return kBatchError;

    for (const QString& request : line.exports)
        if (!ApplyExport(*doc, calls, request.toStdString(), err)) return kBatchError;
    if (!line.report.isEmpty() && !WriteReport(*doc, line.report.toStdString(), err)) return kBatchError;
    int verdict = kBatchAllWell;
    if (!line.check.isEmpty()) verdict = CheckLimits(*doc, line.check.toStdString(), out, err);
    if (verdict == kBatchError || line.sweep.isEmpty()) return verdict;
    const int sweep = RunSweep(*doc, line, out, err);
    return sweep == kBatchError ? sweep : std::max(verdict, sweep);
}
