// Start-up reads the object templates and every document and wizard indexes
// its model-text libraries before the user sees a window: together they must
// stay far below what a user could notice (target: under 5 ms).

#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"
#include "core/parameters/templates.h"
#include "platform/file_io.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The staged installation, unless QELSTUDIO_HOME names another.
void UseInstallation() {
    if (!std::getenv("QELSTUDIO_HOME")) ::setenv("QELSTUDIO_HOME", QEL_STAGE_DIR, 1);
}

// The model type of each shipped library; others index without a type.
const char* TypeOfLibrary(const std::string& file) {
    if (file == "Task.ldr") return "TASK";
    if (file == "wizdefaults.ldr") return "WizardDefaults";
    if (file == "SpecAnMeas.ldr") return "SpectrumAnalyserMeasurement";
    if (file == "SpecAnMask.ldr") return "SpectrumAnalyserMask";
    return "";
}

std::vector<std::string> ShippedLibraries() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(InstallFolder() + "res", ec))
        if (entry.path().extension() == ".ldr") names.push_back(entry.path().filename().string());
    return names;
}

void BM_LoadTemplatesAndIndexLibraries(benchmark::State& state) {
    UseInstallation();
    const std::vector<std::string> libraries = ShippedLibraries();
    if (libraries.empty()) {
        state.SkipWithError("no .ldr files in the installation's res/ folder");
        return;
    }
    int models = 0;
    for (auto _ : state) {
        ELObjTemplateManager templates;
        if (!templates.Load()) {
            state.SkipWithError("res/templates.dat did not load");
            return;
        }
        ScopedTemplateManager installedTemplates(&templates);
        models = 0;
        for (const std::string& file : libraries) {
            ELTemplateLibrary library(TypeOfLibrary(file));
            library.SetFile(file.c_str());
            models += library.GetModelCount();
        }
        benchmark::DoNotOptimize(models);
    }
    state.counters["libraries"] = static_cast<double>(libraries.size());
    state.counters["models"] = models;
}
BENCHMARK(BM_LoadTemplatesAndIndexLibraries)->Unit(benchmark::kMicrosecond);

// Loading one wizard default into its model object, as the template page
// does on every selection change.
void BM_LoadWizardDefault(benchmark::State& state) {
    UseInstallation();
    ELObjTemplateManager templates;
    templates.Load();
    ScopedTemplateManager installedTemplates(&templates);
    ELTemplateLibrary library("WizardDefaults");
    library.SetFile("wizdefaults.ldr");
    if (library.GetModelCount() < 2) {
        state.SkipWithError("wizdefaults.ldr has no design template besides default");
        return;
    }
    LibraryObject* model = library.NewObject();
    const std::string name = library.GetModelNames()[1];
    for (auto _ : state)
        benchmark::DoNotOptimize(library.LoadModel(model, name.c_str()));
    delete model;
}
BENCHMARK(BM_LoadWizardDefault)->Unit(benchmark::kMicrosecond);

} // namespace
