// The waits of the program's own start and of its files: from the
// application object to a main window that takes commands (target under
// 0.5 s), opening and saving the shared test design (each under 10 ms), and
// choosing a task on it (under 20 ms). A batch run's own work on a design
// (open, one edit, the passes, one export) stays within 1.5 times the opening
// of the same design; the whole batch process is timed beside it.

#include "app/batch_run.h"
#include "app/child_frame.h"
#include "app/command_line.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "bench/app_bench_application.h"
#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_param.h"
#include "chipdata/design_settings.h"
#include "chipdata/design_stand_ins.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "res/command_ids.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

QApplication& App() {
    return BenchApplication();
}

// With a file on the command line nothing waits for the user: the window,
// the templates, the symbol libraries.
void BM_StartUpToUsableWindow(benchmark::State& state) {
    App();
    RecordingMessageBox box;
    for (auto _ : state) {
        Studio studio;
        studio.Start(StudioCommandLine{false, QStringLiteral("/nonexistent.qel")}, &box, 0);
        QApplication::processEvents();
        benchmark::DoNotOptimize(studio.Frame());
    }
}
BENCHMARK(BM_StartUpToUsableWindow)->Unit(benchmark::kMillisecond);

// The shared test design: 868 MHz FSK on the LXQ3683, 20 channels of
// 100 kHz, a 10 MHz crystal, 9600 bit/s, as the wizard leaves it.
std::unique_ptr<DesignSettings> SharedDesignSettings() {
    EncChipLibManager library;
    library.SetLibraryName(InstallFolder() + "lib/Chip/Corvane.lib");
    ChipData chip;
    if (library.OpenLibrary() != 1 || library.LoadChip("LXQ3683", &chip) != 1)
        return std::make_unique<DesignSettings>();
    WizardChoice choice;
    choice.extraFlags = DS_NEW_DESIGN;
    return WizardDesignSettings(chip, "LXQ3683", choice);
}

struct SharedDesign {
    SharedDesign() {
        App();
        studio.Start(StudioCommandLine{false, QStringLiteral("/nonexistent.qel")}, &box, 0);
        path = dir.filePath(QStringLiteral("design.qel"));
        child = studio.Frame()->NewDesign(SharedDesignSettings());
        child->SaveTo(path);
        child->SaveTo(path);
    }
    RecordingMessageBox box;
    QTemporaryDir dir;
    QString path;
    Studio studio;
    CChildFrame* child = nullptr;
};

SharedDesign& Shared() {
    static SharedDesign* shared = new SharedDesign;
    return *shared;
}

// Reading the file into a new document, as File > Open does before the window.
void BM_ReadDesign(benchmark::State& state) {
    const auto bytes = ReadWholeFile(Shared().path.toStdString());
    for (auto _ : state) {
        QELStudioDoc doc;
        doc.LoadBytes(*bytes, "design.qel");
        benchmark::DoNotOptimize(doc.IsModified());
    }
}
BENCHMARK(BM_ReadDesign)->Unit(benchmark::kMillisecond);

// Reading and opening the file as File > Open does before the window: the
// record, then the wiring and the full pass of OpenDesign.
void BM_OpenDesign(benchmark::State& state) {
    const auto bytes = ReadWholeFile(Shared().path.toStdString());
    for (auto _ : state) {
        QELStudioDoc doc;
        doc.LoadBytes(*bytes, "design.qel");
        doc.OpenDesign();
        benchmark::DoNotOptimize(doc.IsDesignOpen());
    }
}
BENCHMARK(BM_OpenDesign)->Unit(benchmark::kMillisecond);

// The designs a batch run is timed on: 0 the shared design BM_OpenDesign
// opens, 1 a kept transceiver design of the tests.
QString BatchDesign(std::int64_t which) {
    return which == 0 ? Shared().path
                      : QStringLiteral(QEL_SOURCE_DIR "/tests/data/golden/lxq3683_fsk_transceiver.qel");
}

StudioCommandLine BatchLine(std::int64_t which) {
    return ParseCommandLine(
        {QStringLiteral("qelstudio"), QStringLiteral("--batch"), BatchDesign(which), QStringLiteral("--set"),
         QStringLiteral("RADIO_LINK.Req'd Range=250m"), QStringLiteral("--export"),
         QStringLiteral("FREQ_DOMAIN.LoopGain=") + Shared().dir.filePath(QStringLiteral("gain.csv"))});
}

// What `qelstudio --batch` does once its application runs: the design read
// and opened, one --set with its pass, one --export.
void BM_BatchRun(benchmark::State& state) {
    const StudioCommandLine line = BatchLine(state.range(0));
    std::ostringstream out, err;
    for (auto _ : state) {
        if (RunBatch(line, out, err) != kBatchAllWell) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}
BENCHMARK(BM_BatchRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same run as a process of its own, from its start to its exit: the
// application, the installation's libraries and templates, then the work.
void BM_BatchProcess(benchmark::State& state) {
    const StudioCommandLine line = BatchLine(state.range(0));
    QStringList arguments{QStringLiteral("--batch"), line.batchDesign};
    for (const QString& set : line.sets)
        arguments << QStringLiteral("--set") << set;
    for (const QString& request : line.exports)
        arguments << QStringLiteral("--export") << request;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral(QEL_PROGRAM), arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != kBatchAllWell) {
            state.SkipWithError(process.readAllStandardError().constData());
            break;
        }
    }
}
BENCHMARK(BM_BatchProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveDesign(benchmark::State& state) {
    SharedDesign& shared = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(shared.child->SaveTo(shared.path));
}
BENCHMARK(BM_SaveDesign)->Unit(benchmark::kMillisecond);

// A click on a task link of the Tasks page: the task's notes page is loaded,
// its tabs shown and its parameter rows highlighted and unfolded. Two tasks
// take turns, so each choice changes the tabs, the notes and the rows.
void BM_ChooseTask(benchmark::State& state) {
    QELStudioDoc* doc = Shared().child->Document();
    static const char* const kTasks[] = {"PLLDesign", "LinkBudget"};
    int next = 0;
    for (auto _ : state) {
        doc->OnAppMessage(ID_LINK_MESSAGE, 0, reinterpret_cast<std::intptr_t>(kTasks[next]));
        QApplication::processEvents();
        next ^= 1;
    }
}
BENCHMARK(BM_ChooseTask)->Unit(benchmark::kMillisecond);

} // namespace
