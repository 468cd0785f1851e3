#include "app/batch_run.h"

#include "app/child_frame.h"
#include "app/command_line.h"
#include "app/design_document.h"
#include "app/design_open.h"
#include "app/report_export.h"
#include "app/startup.h"
#include "app/studio_app.h"
#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"
#include "design/design_batch.h"
#include "design/design_slots.h"
#include "design/study_run.h"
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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

bool NamesStandardOutput(const QString& file) {
    return ::NamesStandardOutput(file.toStdString());
}

// A message with each place it names the file quoted as a message quotes
// what the user gave (EchoedText): the words of the readers and writers
// shared with the window name the file whole.
std::string WithFileEchoed(std::string text, const std::string& file) {
    if (file.empty()) return text;
    const std::string echoed = EchoedText(file);
    for (std::size_t at = 0; (at = text.find(file, at)) != std::string::npos; at += echoed.size())
        text.replace(at, file.size(), echoed);
    return text;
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
bool WriteReport(DesignDocument& doc, HiddenWorkbook* workbook, const std::string& file, std::ostream& out,
                 std::ostream& err) {
    const QString path = QString::fromStdString(file);
    if (workbook) {
        out.flush();
        err.flush();
        std::string error;
        if (ExportDesignReport(workbook->View(), QString::fromStdString(doc.Title()), path,
                               QDateTime::currentDateTime(), error))
            return true;
        err << WithFileEchoed(error, file) << '\n';
        return false;
    }
    auto* report = dynamic_cast<PLLReport*>(doc.Context().GetObject(kSlotReport));
    if (!report) {
        err << "--report " << EchoedText(file) << ": the design has no report\n";
        return false;
    }
    if (FormOfReport(path) != ReportForm::kText) {
        err << "--report " << EchoedText(file)
            << ": the report is written as text (.txt) or as a PDF (.pdf)\n";
        return false;
    }
    QTextDocument page;
    RtfReader().Read(report->BuildReportText(), &page);
    std::string text = page.toPlainText().toStdString();
    if (!text.empty() && text.back() != '\n') text += '\n';
    return WriteBatchOutput(file, text, out, err);
}

// The signals that cut a study at the samples done: Ctrl+C, and what
// timeout(1), CI runners and service managers send (SIGTERM), and a closed
// terminal (SIGHUP); the study's workers keep them blocked.
constexpr auto& kCuttingSignals = kStudyStopSignals;

// Set by a cutting signal while a study runs: what the handler may touch.
std::atomic<bool> g_studyInterrupted{false};
std::atomic<int> g_studySignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler sets them");

void OnStudyInterrupt(int signal) {
    g_studySignal.store(signal, std::memory_order_relaxed);
    g_studyInterrupted.store(true, std::memory_order_relaxed);
}

// Once a study is cut, its signal again to the thread that writes the table,
// every tenth of a second until the study ends: a wait on an output (a FIFO
// no one reads, a full pipe) that began after the handler ran, or on a
// thread the first signal did not reach, is interrupted as well and sees
// the stop.
class CutRepeater {
public:
    void Start(pthread_t writer) {
        m_ending = false;
        m_thread = std::thread([this, writer] {
            std::unique_lock lock(m_mutex);
            while (!m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_ending; }))
                if (g_studyInterrupted.load(std::memory_order_relaxed))
                    ::pthread_kill(writer, g_studySignal.load(std::memory_order_relaxed));
        });
    }
    void Stop() {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ending = false;
    std::thread m_thread;
};

// The report, what the design posted to its hidden workbook's views, and
// the signals that cut the study while it runs.
class BatchFrontEnd : public IBatchFrontEnd {
public:
    explicit BatchFrontEnd(HiddenWorkbook* workbook) : m_workbook(workbook) {}
    ~BatchFrontEnd() override { StudyEnds(); }
    // A cutting signal stops the study at the samples done, unless the
    // program was started with it ignored (SIGINT in the background of a
    // shell without job control, SIGHUP under nohup), which then stays
    // ignored. The handler restarts no call it interrupts: a wait on an
    // output ends with EINTR, which the output takes as the stop, and every
    // other call the run makes asks again.
    const std::atomic<bool>* StudyBegins() override {
        g_studyInterrupted.store(false, std::memory_order_relaxed);
        g_studySignal.store(0, std::memory_order_relaxed);
        bool any = false;
        for (std::size_t i = 0; i < std::size(kCuttingSignals); ++i) {
            struct sigaction now {};
            if (::sigaction(kCuttingSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
            struct sigaction handler {};
            handler.sa_handler = OnStudyInterrupt;
            sigemptyset(&handler.sa_mask);
            handler.sa_flags = 0;
            m_armed[i] = ::sigaction(kCuttingSignals[i], &handler, &m_before[i]) == 0;
            any = any || m_armed[i];
        }
        if (any) m_repeater.Start(::pthread_self());
        return any ? &g_studyInterrupted : nullptr;
    }
    void StudyEnds() override {
        m_repeater.Stop();
        for (std::size_t i = 0; i < std::size(kCuttingSignals); ++i)
            if (std::exchange(m_armed[i], false)) ::sigaction(kCuttingSignals[i], &m_before[i], nullptr);
    }
    void DeliverPosted() override {
        if (m_workbook && QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
    }
    bool WriteReport(DesignDocument& doc, const std::string& file, std::ostream& out,
                     std::ostream& err) override {
        return ::WriteReport(doc, m_workbook, file, out, err);
    }

private:
    HiddenWorkbook* m_workbook;
    bool m_armed[std::size(kCuttingSignals)] = {};
    struct sigaction m_before[std::size(kCuttingSignals)]{};
    CutRepeater m_repeater;
};

} // namespace

bool BatchLaysOutPages(const StudioCommandLine& line) {
    return FormOfReport(line.report) == ReportForm::kPdf;
}

int RunBatch(const StudioCommandLine& line, std::ostream& out, std::ostream& err, bool progressLine) {
    // Standard output takes one output: two would mix their bytes.
    std::vector<std::string> onOutput;
    auto echoed = [](const char* name, const QString& value) {
        return std::string(name) + ' ' + EchoedText(value.toStdString());
    };
    for (const QString& request : line.exports)
        if (request.contains('=') && NamesStandardOutput(request.section('=', 1)))
            onOutput.push_back(echoed("--export", request));
    if (NamesStandardOutput(line.report)) onOutput.push_back(echoed("--report", line.report));
    if (!line.sweep.isEmpty() && line.sweepOut.isEmpty()) onOutput.push_back(echoed("--sweep", line.sweep));
    if (NamesStandardOutput(line.sweepOut)) onOutput.push_back(echoed("--sweep-out", line.sweepOut));
    if (onOutput.size() > 1) {
        err << "Only one output can go to standard output: ";
        for (std::size_t i = 0; i < onOutput.size(); ++i)
            err << (i ? ", " : "") << onOutput[i];
        err << '\n';
        return kBatchError;
    }
    BatchRequest request;
    for (const QString& set : line.sets)
        request.sets.push_back(set.toStdString());
    for (const QString& e : line.exports)
        request.exports.push_back(e.toStdString());
    request.report = line.report.toStdString();
    request.check = line.check.toStdString();
    request.sweep = line.sweep.toStdString();
    request.sweepOut = line.sweepOut.toStdString();
    request.minYield = line.minYield.toStdString();
    request.jobs = line.jobs;
    request.progressLine = progressLine;
    // No output is written over a file the run reads, nor over another's.
    if (const std::string clash = BatchOutputClash(request, line.batchDesign.toStdString()); !clash.empty()) {
        err << clash << '\n';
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
    // Only a PDF lays the sheets out, on the window's document, which keeps
    // no undo steps here: nothing but the run edits it. Any other run works
    // on the design alone.
    std::unique_ptr<HiddenWorkbook> workbook;
    std::unique_ptr<DesignDocument> design;
    if (FormOfReport(line.report) == ReportForm::kPdf) {
        if (std::unique_ptr<QELStudioDoc> read = ReadDesignDocument(absolute, &box, refusal)) {
            read->WithoutUndo();
            workbook = std::make_unique<HiddenWorkbook>(std::move(read));
        }
    } else {
        design = ReadDesignWithoutWindow(absolute, &box, refusal);
    }
    if (!workbook && !design) {
        err << WithFileEchoed(refusal, absolute.toStdString()) << '\n';
        return kBatchError;
    }
    DesignDocument* doc = workbook ? &workbook->Doc() : design.get();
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
    BatchFrontEnd frontEnd(workbook.get());
    return RunBatchOnDesign(*doc, calls, log, box, request, &frontEnd, out, err);
}

int RunBatchOnStandardStreams(const StudioCommandLine& line) {
    // Standard error unbuffered, as the system's own is, so that its lines
    // keep their order with what other code writes there.
    // A study's cut gives up a write that waits on either (a pipe no one
    // reads): the program then ends by the signal.
    DescriptorStream out(STDOUT_FILENO, 64 * 1024, &g_studyInterrupted);
    DescriptorStream err(STDERR_FILENO, 0, &g_studyInterrupted);
    int exit = RunBatch(line, out, err, ::isatty(STDERR_FILENO) == 1);
    std::string why;
    if (!out.Finish(why)) {
        err << "Cannot write to standard output: " << why << '\n';
        exit = kBatchError;
    }
    if (!err.Finish(why)) exit = kBatchError;
    // Stopped by a signal: what was done is written and said; the program
    // then ends by that signal, so that its caller (a shell, make, a CI
    // runner, timeout) knows it was interrupted and stops too.
    if (exit == kBatchCut || g_studyInterrupted.load()) {
        const int signal = g_studySignal.load() != 0 ? g_studySignal.load() : SIGINT;
        std::signal(signal, SIG_DFL);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, signal);
        ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
        std::raise(signal);
        exit = kBatchCut;
    }
    return exit;
}
