#include "app/batch_run.h"

#include "app/child_frame.h"
#include "app/command_line.h"
#include "app/design_document.h"
#include "app/design_open.h"
#include "app/report_export.h"
#include "app/startup.h"
#include "app/studio_app.h"
#include "app/study_run.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/result_trace.h"
#include "core/network/results.h"
#include "core/numbers/eng_numbers.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/parameter_edit.h"
#include "core/parameters/string_source.h"
#include "core/utf8_text.h"
#include "design/design_figures.h"
#include "design/design_slots.h"
#include "design/design_study.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/output_file.h"
#include "platform/recorders.h"
#include "synth/pll_report.h"
#include "views/richtext/rtf_reader.h"
#include "views/workbook/workbook_view.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <sstream>
#include <unistd.h>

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

// The passes the edits asked for and the spectrum analyser's traces, after
// what the design posted to its workbook view (a PDF report's sheets).
void Settle(DeferredCalls& calls, QELStudioDoc& doc) {
    if (doc.GetViewPoster() && QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
    SettleDesign(calls, doc);
}

// Whether an output's name is standard output: "-", or a name of its
// descriptor ("/dev/stdout", "/dev/fd/1").
bool NamesStandardOutput(const QString& file) {
    return file == QStringLiteral("-") || HeldDescriptor(file.toStdString()) == STDOUT_FILENO;
}

// An output of the run: "-" on the output stream, any other name as what
// it names takes it (platform/output_file.h). What the streams hold is
// written first, for an output that shares their descriptor.
bool WriteText(const std::string& path, const std::string& text, std::ostream& out, std::ostream& err) {
    if (path == "-") {
        out << text;
        return true;
    }
    out.flush();
    err.flush();
    std::string why;
    if (WriteOutputFile(path, text, &why)) return true;
    err << "Cannot write the file " << path << ": " << why << '\n';
    return false;
}

// A table of traces, refused when it would not read back.
bool WriteTable(const std::string& path, const std::vector<TraceData>& traces, std::ostream& out,
                std::ostream& err) {
    if (const std::string overflow = TraceTableOverflow(traces); !overflow.empty()) {
        err << "Cannot write the table to " << (path == "-" ? "standard output" : path) << ": it has "
            << overflow << '\n';
        return false;
    }
    return WriteText(path, FormatTraceTable(traces, ','), out, err);
}

// "OBJECT.Parameter=VALUE" typed into the parameter's row: false, with the
// outcome's words, when the row refuses it or is no input now; a value the
// row took as another, or an input the design ignores now, is said.
bool ApplySet(QELStudioDoc& doc, const std::string& set, std::ostream& err) {
    const std::size_t eq = set.find('=');
    const std::size_t dot = set.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq) {
        err << "--set " << set << ": write OBJECT.Parameter=VALUE\n";
        return false;
    }
    const std::string path = set.substr(0, eq);
    const EditValue value = EditValue::Text(set.substr(eq + 1));
    std::string why;
    ELVariable* parameter = ResolveDesignParameter(doc.Context(), path, why);
    if (!parameter) {
        err << "--set " << set << ": " << why << '\n';
        return false;
    }
    const EditOutcome outcome = ApplyEdit(*parameter, value);
    if (const std::string words = DescribeEdit(*parameter, value, outcome); !words.empty())
        err << "--set " << set << ": " << words << '\n';
    return outcome.Taken();
}

// "OBJECT.Result=FILE.csv": the result's traces as Export Data writes them.
bool ApplyExport(QELStudioDoc& doc, DeferredCalls& calls, const std::string& request, std::ostream& out,
                 std::ostream& err) {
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
    Settle(calls, doc);
    const std::vector<TraceData> traces = ResultTraces(*result);
    if (traces.empty()) {
        err << "--export " << request << ": " << path << " holds no curve\n";
        return false;
    }
    return WriteTable(file, traces, out, err);
}

// A report is a PDF by its name's suffix, and text by its suffix or when it
// goes to standard output or another descriptor the program holds.
enum class ReportForm { kNone, kText, kPdf };
ReportForm FormOfReport(const QString& file) {
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) return ReportForm::kPdf;
    if (suffix.compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0) return ReportForm::kText;
    if (file == QStringLiteral("-") || HeldDescriptor(file.toStdString())) return ReportForm::kText;
    return ReportForm::kNone;
}

// The design's workbook as a window shows it, on views that are never
// shown: what a PDF report lays out. The parts are the document's host
// before the design opens; the sheets and pages are built once the workbook
// view, the parameter list and the message window have all registered, as
// a design window's three panes do.
class HiddenWorkbook : private IEditListPane {
public:
    explicit HiddenWorkbook(std::unique_ptr<QELStudioDoc> doc)
        : m_design(std::make_unique<DesignWindows>(std::move(doc))) {}
    ~HiddenWorkbook() override { m_view.reset(); }
    QELStudioDoc& Doc() { return *m_design->doc; }
    // After the design opened: the panes register and the workbook is built.
    void Show(IMessageBox& box, IMessageLog& log) {
        QELStudioDoc& doc = *m_design->doc;
        m_view = std::make_unique<CNQWorkbookView>(&doc);
        m_view->SetMessageBox(&box);
        m_view->OnInitialUpdate();
        doc.RegisterEditListView(this);
        doc.RegisterMessageWindow(&log);
    }
    CNQWorkbookView& View() { return *m_view; }

private:
    // IEditListPane: the rows' style, as the parameter list keeps it.
    void AddDefaultRowStyle(unsigned bits) override { m_design->rows->AddRowStyle(bits); }

    std::unique_ptr<DesignWindows> m_design;
    std::unique_ptr<CNQWorkbookView> m_view;
};

// The Report page as plain text, or the whole design as File > Export
// Report writes it.
bool WriteReport(QELStudioDoc& doc, HiddenWorkbook* workbook, const std::string& file, std::ostream& out,
                 std::ostream& err) {
    const QString path = QString::fromStdString(file);
    if (workbook) {
        out.flush();
        err.flush();
        std::string error;
        if (ExportDesignReport(workbook->View(), QString::fromStdString(doc.Title()), path,
                               QDateTime::currentDateTime(), error))
            return true;
        err << error << '\n';
        return false;
    }
    auto* report = dynamic_cast<PLLReport*>(doc.Context().GetObject(kSlotReport));
    if (!report) {
        err << "--report " << file << ": the design has no report\n";
        return false;
    }
    if (FormOfReport(path) != ReportForm::kText) {
        err << "--report " << file << ": the report is written as text (.txt) or as a PDF (.pdf)\n";
        return false;
    }
    QTextDocument page;
    RtfReader().Read(report->BuildReportText(), &page);
    std::string text = page.toPlainText().toStdString();
    if (!text.empty() && text.back() != '\n') text += '\n';
    return WriteText(file, text, out, err);
}

// Checks every limit of the file; the verdict of each on the output stream.
int CheckLimits(QELStudioDoc& doc, const std::string& file, std::ostream& out, std::ostream& err) {
    std::string why;
    auto bytes = ReadWholeFile(file, 1u << 20, &why);
    if (!bytes) {
        err << "Cannot open the limits file " << file << ": " << why << '\n';
        return kBatchError;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!DecodeUtf8Text(text, text, why)) {
        err << file << ": " << why << '\n';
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
        const std::string where = file + ":" + std::to_string(number) + ": ";
        StudyLimit limit;
        std::string written;
        if (!ReadStudyLimit(line, limit, why, &written)) {
            err << where << why << '\n';
            return kBatchError;
        }
        const DesignFigure* figure = FindDesignFigure(figures, limit.figure);
        if (!figure) {
            err << where << "the design has no figure " << limit.figure << '\n';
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
        err << file << ": the file holds no limit\n";
        return kBatchError;
    }
    return failed ? kBatchCheckFailed : kBatchAllWell;
}

// The samples as a table: the sample's number, then a column per input and
// per figure (a figure not computed reads "nan") and the number of the
// sample's first error (0 for none).
std::vector<TraceData> SampleTable(const StudyOutcome& outcome) {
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
    TraceData& ids = column("Message id", "");
    for (const StudySample& s : outcome.samples)
        ids.y.push_back(s.messageId);
    return columns;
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
    for (const std::string& note : outcome.setupNotes)
        err << file << ": " << note << '\n';
    if (!WriteTable(line.sweepOut.isEmpty() ? "-" : line.sweepOut.toStdString(), SampleTable(outcome), out,
                    err))
        return kBatchError;
    for (const auto& [text, count] : outcome.messageCounts)
        err << count << " of " << outcome.samples.size() << " samples: " << text << '\n';
    if (outcome.study.limits.empty()) return kBatchAllWell;
    const YieldEstimate& y = outcome.yield;
    err << Format("Yield %.1f %% (%d of %d samples inside every limit; 99 %% interval %.1f to %.1f %%)\n",
                  100 * y.share, y.inside, y.total, 100 * y.low, 100 * y.high);
    return minYield >= 0 && 100 * y.share < minYield ? kBatchCheckFailed : kBatchAllWell;
}

} // namespace

int RunBatch(const StudioCommandLine& line, std::ostream& out, std::ostream& err) {
    // Standard output takes one output: two would mix their bytes.
    QStringList onOutput;
    for (const QString& request : line.exports)
        if (request.contains('=') && NamesStandardOutput(request.section('=', 1)))
            onOutput << QStringLiteral("--export ") + request;
    if (NamesStandardOutput(line.report)) onOutput << QStringLiteral("--report ") + line.report;
    if (!line.sweep.isEmpty() && line.sweepOut.isEmpty()) onOutput << QStringLiteral("--sweep ") + line.sweep;
    if (NamesStandardOutput(line.sweepOut)) onOutput << QStringLiteral("--sweep-out ") + line.sweepOut;
    if (onOutput.size() > 1) {
        err << "Only one output can go to standard output: "
            << onOutput.join(QStringLiteral(", ")).toStdString() << '\n';
        return kBatchError;
    }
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

    // The design's messages; it outlives the design that writes to it.
    RecordingMessageLog log;
    const QString absolute = QDir::cleanPath(QFileInfo(line.batchDesign).absoluteFilePath());
    std::string refusal;
    std::unique_ptr<QELStudioDoc> read = ReadDesignDocument(absolute, &box, refusal);
    if (!read) {
        err << refusal << '\n';
        return kBatchError;
    }
    // Only a PDF needs the sheets laid out.
    std::unique_ptr<HiddenWorkbook> workbook;
    if (FormOfReport(line.report) == ReportForm::kPdf)
        workbook = std::make_unique<HiddenWorkbook>(std::move(read));
    QELStudioDoc* doc = workbook ? &workbook->Doc() : read.get();
    doc->SetMessageWindow(&log);
    doc->OpenDesign();
    if (workbook) {
        try {
            workbook->Show(box, log);
        } catch (const std::exception& e) {
            err << e.what() << '\n';
            return kBatchError;
        }
    }
    Settle(calls, *doc);
    // What the opening's passes came to, then each edit's.
    NQRecalcManager* manager = doc->GetRecalcManager();
    PassOutcome passes = manager->TakePassMessages();
    for (const QString& set : line.sets) {
        if (!ApplySet(*doc, set.toStdString(), err)) return kBatchError;
        Settle(calls, *doc);
        passes = manager->TakePassMessages();
    }
    // What the message window would hold now: the last pass's messages.
    const std::string messages = log.Text();
    if (!messages.empty()) err << messages;
    if (box.Shown() || passes.Failed()) return kBatchError;

    for (const QString& request : line.exports)
        if (!ApplyExport(*doc, calls, request.toStdString(), out, err)) return kBatchError;
    if (!line.report.isEmpty() && !WriteReport(*doc, workbook.get(), line.report.toStdString(), out, err))
        return kBatchError;
    int verdict = kBatchAllWell;
    if (!line.check.isEmpty()) verdict = CheckLimits(*doc, line.check.toStdString(), out, err);
    if (verdict == kBatchError || line.sweep.isEmpty()) return verdict;
    const int sweep = RunSweep(*doc, line, out, err);
    return sweep == kBatchError ? sweep : std::max(verdict, sweep);
}

int RunBatchOnStandardStreams(const StudioCommandLine& line) {
    // Standard error unbuffered, as the system's own is, so that its lines
    // keep their order with what other code writes there.
    DescriptorStream out(STDOUT_FILENO, 64 * 1024);
    DescriptorStream err(STDERR_FILENO, 0);
    int exit = RunBatch(line, out, err);
    std::string why;
    if (!out.Finish(why)) {
        err << "Cannot write to standard output: " << why << '\n';
        exit = kBatchError;
    }
    if (!err.Finish(why)) exit = kBatchError;
    return exit;
}
