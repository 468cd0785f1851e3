#pragma once
// Start-up of the program: the command line, the installation check, the
// application and its main window, the splash and the start-up dialogs.
// main() is StudioMain; tests drive Studio directly.

#include "app/command_line.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CMainFrame;
class DeferredCalls;
class IMessageBox;
class ProgramServices;
class ProgressDialog;
class QELStudioApp;
class QObject;
class ScopedDeferredCallsHolder;
class ScopedProgressDialogHolder;

class Studio {
public:
    Studio();
    ~Studio();
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    // Checks the installation (false after the installation message; no
    // window is made), makes the main window, loads the installation (a
    // missing or damaged file named once in the window's box), shows the
    // window, then shows the splash followed by the start-up dialogs, or
    // opens the file before the window's first paint. False, with the
    // program's exit code in ExitCode, when the program ends at once: a
    // print request, which prints the design with its window never shown.
    // A file that cannot be opened ends the program after its message, from
    // the event loop (OpenFailed).
    bool Start(const StudioCommandLine& commandLine, IMessageBox* messages = nullptr, int splashMs = 4000);
    // 0 after a print from the command line, 1 after a failure.
    int ExitCode() const { return m_exitCode; }
    // The file of the command line did not open.
    bool OpenFailed() const { return m_openFailed; }
    CMainFrame* Frame() const { return m_frame.get(); }
    QELStudioApp* App() const { return m_app.get(); }
    // The process-wide services installed for the run; null before Start.
    ProgramServices* Services() const { return m_services.get(); }

private:
    // The printable pane of the design in the file on the default printer.
    bool PrintFile(const QString& file);

    int m_exitCode = 1;
    bool m_openFailed = false;
    std::unique_ptr<QELStudioApp> m_app;
    // The work that edits and dialogs leave for after the user's action (the
    // recalculation passes), run from the event loop. It outlives the frame
    // and every document in it.
    std::unique_ptr<DeferredCalls> m_deferred;
    std::unique_ptr<ScopedDeferredCallsHolder> m_deferredScope;
    std::unique_ptr<QObject> m_deferredWaker;
    std::unique_ptr<CMainFrame> m_frame;
    // The progress meter the long model runs use, installed for the process.
    std::unique_ptr<ProgressDialog> m_progress;
    std::unique_ptr<ScopedProgressDialogHolder> m_progressScope;
    // Help, parameter dialogs, web pages, the wait cursor and program starts.
    std::unique_ptr<ProgramServices> m_services;
};

// The text shown when the installation is missing or damaged.
inline constexpr const char* kInstallationError =
    "There is an error in the installation, reinstall CVN QEL Design Studio";

// The program: the requests answered without a window (help, version, a
// batch run), else the application, the locale for numbers, the start-up and
// the event loop; the exit code. `started` (tests) runs inside the event loop once
// the program has started, with the running program.
int StudioMain(int argc, char** argv, const std::function<void(Studio&)>& started = {});
