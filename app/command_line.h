#pragma once
// The program's command line: the window's switches and file, and the
// requests answered without a window (help, version, a batch run).
//
//   qelstudio [--no-splash | -nologo | /nologo] [-p | /p] [file.qel]
//   qelstudio --help | --version
//   qelstudio --batch DESIGN.qel [--set OBJECT.Parameter=VALUE]...
//             [--export OBJECT.Result=FILE.csv]... [--report FILE.txt|FILE.pdf] [--check LIMITS]
//             [--sweep STUDY [--sweep-out FILE.csv] [--min-yield PERCENT] [--jobs N]]

#include "res/program_version.h"

#include <QString>
#include <QStringList>

// The help topic that describes the command line (its title and file), which
// --help names.
inline constexpr const char* kCommandLineTopicTitle = "The command line and batch runs";
inline constexpr const char* kCommandLineTopicFile = "command_line.html";

struct StudioCommandLine {
    bool splash = true;
    QString file;
    // -p or /p: print the file on the default printer and end.
    bool print = false;

    enum class Request { kWindow, kHelp, kVersion, kBatch, kRefused };
    Request request = Request::kWindow;
    // --batch: the design, then the edits, exports, report and limits asked for, in order.
    QString batchDesign{};
    QStringList sets{};
    QStringList exports{};
    QString report{};
    QString check{};
    // --sweep: the study's set-up file, where its samples go (empty: standard
    // output) and the least yield in percent (empty: none asked).
    QString sweep{};
    QString sweepOut{};
    QString minYield{};
    // --jobs: the study's workers; 0 for one per core.
    int jobs = 0;
    // kRefused: why, to be said on standard error.
    QString refusal{};
};

StudioCommandLine ParseCommandLine(const QStringList& arguments);

// The text --help prints.
QString CommandLineHelp();
