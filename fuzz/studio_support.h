#pragma once
// The program as it runs, for the targets that drive it whole: the
// application with the installation read (templates, symbol libraries, its
// settings kept in a folder of the target's own), and the main window with a
// recording message box, file dialogs that are cancelled and a progress
// dialog whose Cancel is pressed at once. Made once, in
// LLVMFuzzerInitialize.
//
// No program is started: every start is checked to name a file directly in
// the programming-tool folder, and any other stops the run.

#include "app/main_frame.h"
#include "app/process_start.h"
#include "app/studio_app.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/gui_support.h"
#include "platform/recorders.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

class CheckedStarts : public IProcessStarter {
public:
    bool StartDetached(const std::string& program, const std::vector<std::string>&) override {
        const std::string folder = GetAppFolder(kFolderProgrammer);
        const std::filesystem::path path(program);
        if (folder.empty() || path.parent_path().string() + "/" != folder) {
            std::fprintf(stderr, "fuzz: a program outside the tools folder %s was started: %s\n",
                         folder.c_str(), program.c_str());
            std::abort();
        }
        ++starts;
        return true;
    }
    int starts = 0;
};

class Program {
public:
    Program() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((Scratch() / "settings").string()));
        app = std::make_unique<QELStudioApp>();
        if (!app->CheckInstallation()) {
            std::fprintf(stderr, "fuzz: no installation at %s (set QELSTUDIO_HOME)\n",
                         Installation().c_str());
            std::abort();
        }
        app->LoadInstallation(&box);
        app->SetProgrammerFolder((Scratch() / "tools").string());
        std::filesystem::create_directories(Scratch() / "tools");
        frame = std::make_unique<CMainFrame>();
        frame->SetMessageBox(&box);
        frame->SetFileChooser([](bool, const QString&) { return QString(); });
    }
    // Closes every design window, as File > Close without saving does.
    void CloseDesigns() {
        for (QMdiSubWindow* w : frame->Mdi()->subWindowList())
            delete w;
    }

    RecordingMessageBox box;
    CheckedStarts starts;
    ScopedProcessStarter startScope{&starts};
    // A design's long transient is cancelled as soon as it shows its
    // progress, as in the design targets, so that it is not reported as a hang.
    CancellingProgress progress;
    ScopedProgressDialog progressScope{&progress};
    std::unique_ptr<QELStudioApp> app;
    std::unique_ptr<CMainFrame> frame;
};

inline Program*& ProgramInstance() {
    static Program* program = nullptr;
    return program;
}

// In LLVMFuzzerInitialize. The program lives until the process ends.
inline void StartProgram(int* argc, char*** argv) {
    StartApplication(argc, argv);
    if (!ProgramInstance()) ProgramInstance() = new Program;
}

inline Program& TheProgram() {
    return *ProgramInstance();
}

} // namespace fuzz
