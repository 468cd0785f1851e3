#include "app/startup.h"

#include "app/child_frame.h"
#include "app/default_printer.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/program_services.h"
#include "app/studio_app.h"
#include "core/ui/event_guard.h"
#include "core/ui/qt_message_box.h"
#include "platform/deferred_calls.h"
#include "views/workbook/view_types.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <locale>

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

StudioCommandLine ParseCommandLine(const QStringList& arguments) {
    StudioCommandLine line;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QStringLiteral("--no-splash") || a == QStringLiteral("/nologo") ||
            a == QStringLiteral("-nologo"))
            line.splash = false;
        else if (a.compare(QStringLiteral("-p"), Qt::CaseInsensitive) == 0 ||
                 a.compare(QStringLiteral("/p"), Qt::CaseInsensitive) == 0)
            line.print = true;
        else if (!a.startsWith(QStringLiteral("--")) && line.file.isEmpty())
            line.file = a;
    }
    return line;
}

Studio::Studio() : m_app(std::make_unique<QELStudioApp>()), m_deferredWaker(std::make_unique<QObject>()) {
    // A call queued into an empty queue wakes the event loop once; the loop
    // runs the queue after the event that posted to it. The waker is the
    // context of that wake-up, so a wake-up still queued when the program
    // ends is dropped with it.
    m_deferred = std::make_unique<DeferredCalls>([this] {
        QMetaObject::invokeMethod(
            m_deferredWaker.get(),
            [this] {
                GuardEvent(nullptr, m_frame ? m_frame->MessageBox() : nullptr,
                           [this] { m_deferred->Flush(); });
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
        // The window paints before the design opens: the open waits for the
        // first paint, as the start-up dialogs wait for the window. A file
        // that does not open still ends the program, after its message.
        m_frame->AfterFirstPaint([this, file = commandLine.file] {
            if (m_frame->OpenDocumentFile(file)) return;
            m_exitCode = 1;
            m_openFailed = true;
            QCoreApplication::exit(m_exitCode);
        });
    } else if (!commandLine.splash) {
        QMetaObject::invokeMethod(
            m_frame.get(), [frame = m_frame.get()] { frame->OnStartupDialogs(); }, Qt::QueuedConnection);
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
                                    IMessageBox::Ok, 0);
        return false;
    }
    IPrintable* pane = child->PrintablePane();
    if (!pane || !printer.Print(*pane)) {
        m_frame->MessageBox()->Show("Cannot print " + name + " on the default printer.", IMessageBox::Ok, 0);
        return false;
    }
    return true;
}

int StudioMain(int argc, char** argv, const std::function<void(Studio&)>& started) {
    QApplication application(argc, argv);
    // Qt took the C library's locale from the environment: numbers in files
    // and hand-off texts are always written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale::classic());
    QApplication::setApplicationDisplayName(QStringLiteral("CVN QEL Design Studio"));
    Studio studio;
    if (!studio.Start(ParseCommandLine(QApplication::arguments()))) return studio.ExitCode();
    if (started) QTimer::singleShot(0, &application, [&studio, &started] { started(studio); });
    return QApplication::exec();
}
