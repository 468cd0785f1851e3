#include "app/startup.h"

#include "app/batch_run.h"
#include "app/child_frame.h"
#include "app/default_printer.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/program_services.h"
#include "app/studio_app.h"
#include "core/ui/event_guard.h"
#include "core/ui/qt_message_box.h"
#include "platform/deferred_calls.h"
#include "res/command_rows.h"
#include "views/workbook/view_types.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <locale>
#include <optional>

class ScopedProgressDialogHolder {
public:
    explicit ScopedProgressDialogHolder(IProgressDialog* dialog) : scope(dialog) {}
    ScopedProgressDialog scope;
};

class ScopedDeferredCallsHolder {
public:
    explicit ScopedDeferredCallsHolder(DeferredCalls* calls) : scope(calls) {}
    ScopedDeferredCalls scope;
};

Studio::Studio() : m_app(std::make_unique<QELStudioApp>()), m_deferredWaker(std::make_unique<QObject>()) {
    // A call queued into an empty queue wakes the event loop once; the loop
    // runs the queue after the event that posted to it. The waker is the
    // context of that wake-up, so a wake-up still queued when the program
    // ends is dropped with it. What ran there (passes, undo steps settling,
    // the analyser's news) changes what the commands may do.
    m_deferred = std::make_unique<DeferredCalls>([this] {
        QMetaObject::invokeMethod(
            m_deferredWaker.get(),
            [this] {
                GuardEvent(nullptr, m_frame ? m_frame->MessageBox() : nullptr, [this] {
                    if (m_deferred->Flush() > 0 && m_frame) m_frame->ScheduleCommandUpdate();
                });
            },
            Qt::QueuedConnection);
    });
    m_deferredScope = std::make_unique<ScopedDeferredCallsHolder>(m_deferred.get());
}

Studio::~Studio() {
    m_services.reset();
    m_progressScope.reset();
    m_progress.reset();
    m_frame.reset();
    if (m_app) m_app->SaveFileInfo();
    m_deferredWaker.reset();
    m_deferredScope.reset();
    m_deferred.reset();
}

bool Studio::Start(const StudioCommandLine& commandLine, IMessageBox* messages, int splashMs) {
    if (!m_app->CheckInstallation()) {
        QtMessageBox fallback(nullptr, nullptr);
        (messages ? messages : &fallback)->Show(kInstallationError, IMessageBox::Ok, 0);
        return false;
    }
    m_frame = std::make_unique<CMainFrame>();
    if (messages) m_frame->SetMessageBox(messages);
    // The main window's boxes, whose Help opens the program's help, name a
    // damaged installation file before the window shows.
    m_app->LoadInstallation(m_frame->MessageBox());
    m_progress = std::make_unique<ProgressDialog>(m_frame.get());
    m_progressScope = std::make_unique<ScopedProgressDialogHolder>(m_progress.get());
    m_services = std::make_unique<ProgramServices>(*m_frame);
    // The drawing objects and their properties dialogs, before any design.
    RegisterViewTypes();
    if (commandLine.print && !commandLine.file.isEmpty()) {
        m_exitCode = PrintFile(commandLine.file) ? 0 : 1;
        return false;
    }
    m_frame->SetSplashDuration(splashMs);
    m_frame->SetStartupDialogsAfterSplash(commandLine.file.isEmpty());
    m_frame->showMaximized();
    if (commandLine.splash) m_frame->ShowSplash();
    if (!commandLine.file.isEmpty()) {
        // The design opens while the desktop maps the window, so that the
        // window's first paint shows its parameter list; the workbook follows
        // that paint. A file that does not open ends the program after its
        // message, from the event loop.
        if (!m_frame->OpenDocumentFile(commandLine.file, PanesOrder::ListFirst)) {
            m_exitCode = 1;
            m_openFailed = true;
            QMetaObject::invokeMethod(
                qApp, [code = m_exitCode] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
            return true;
        }
    } else if (!commandLine.splash) {
        m_frame->StartupDialogsOnceShown();
    }
    m_exitCode = 0;
    return true;
}

bool Studio::PrintFile(const QString& file) {
    CChildFrame* child = m_frame->OpenDocumentFile(file);
    if (!child) return false;
    IDefaultPrinter& printer = DefaultPrinter();
    const std::string name = child->Title().toStdString();
    if (!printer.Available()) {
        m_frame->MessageBox()->Show("No default printer is installed: " + name + " cannot be printed.",
                                    IMessageBox::Ok, CommandHelpContext(ID_FILE_PRINT_DIRECT));
        return false;
    }
    IPrintable* pane = child->PrintablePane();
    if (!pane || !printer.Print(*pane)) {
        m_frame->MessageBox()->Show("Cannot print " + name + " on the default printer.", IMessageBox::Ok,
                                    CommandHelpContext(ID_FILE_PRINT_DIRECT));
        return false;
    }
    return true;
}

namespace {

// Numbers in files, hand-off texts and tables are always written with a
// decimal point, whatever locale the environment gives the C library.
void UseTheCLocaleForNumbers() {
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale::classic());
}

// Help, the version and a batch run: answered without a window; nothing is
// shown.
std::optional<int> AnswerWithoutWindow(const StudioCommandLine& line) {
    switch (line.request) {
    case StudioCommandLine::Request::kHelp:
        std::fputs(CommandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case StudioCommandLine::Request::kVersion:
        std::printf("%s\n", kProgramTitleAndVersion);
        return 0;
    case StudioCommandLine::Request::kBatch:
        return RunBatchOnStandardStreams(line);
    default:
        return std::nullopt;
    }
}

// Qt's own switches, which the application takes before the program reads
// its line: all but the last two are followed by a value.
bool IsQtSwitch(const QString& word, bool& takesValue) {
    static const char* const kWithValue[] = {
        "platform",    "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",    "display",
        "geometry"};
    static const char* const kAlone[] = {"reverse", "widgetcount"};
    if (!word.startsWith('-')) return false;
    QString name = word.mid(word.startsWith(QStringLiteral("--")) ? 2 : 1);
    const bool joined = name.contains('=');
    name = name.section('=', 0, 0);
    for (const char* w : kWithValue)
        if (name == QLatin1String(w)) {
            takesValue = !joined;
            return true;
        }
    for (const char* w : kAlone)
        if (name == QLatin1String(w)) {
            takesValue = false;
            return true;
        }
    return false;
}

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
    QStringList words;
    for (int i = 0; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        bool takesValue = false;
        if (i > 0 && IsQtSwitch(word, takesValue)) {
            if (takesValue) ++i;
            continue;
        }
        words << word;
    }
    const StudioCommandLine line = ParseCommandLine(words);
    if (line.request == StudioCommandLine::Request::kRefused) {
        std::fprintf(stderr, "qelstudio: %s\nqelstudio --help lists what the program takes.\n",
                     line.refusal.toLocal8Bit().constData());
        return kBatchError;
    }
    if (line.request == StudioCommandLine::Request::kBatch) {
        // Only a PDF report lays out pages, on the widgets' offscreen
        // platform. Any other run draws nothing: a core application serves
        // it, and the installation's drawings measure no text.
        if (BatchLaysOutPages(line)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication application(argc, argv);
            UseTheCLocaleForNumbers();
            return AnswerWithoutWindow(line);
        }
        QCoreApplication application(argc, argv);
        UseTheCLocaleForNumbers();
        return AnswerWithoutWindow(line);
    }
    return AnswerWithoutWindow(line);
}

} // namespace

int StudioMain(int argc, char** argv, const std::function<void(Studio&)>& started) {
    if (const std::optional<int> answered = AnswerWithoutWindow(argc, argv)) return *answered;
    QApplication application(argc, argv);
    // Qt took the C library's locale from the environment.
    UseTheCLocaleForNumbers();
    QApplication::setApplicationDisplayName(QStringLiteral("CVN QEL Design Studio"));
    Studio studio;
    if (!studio.Start(ParseCommandLine(QApplication::arguments()))) return studio.ExitCode();
    if (started) QTimer::singleShot(0, &application, [&studio, &started] { started(studio); });
    return QApplication::exec();
}
