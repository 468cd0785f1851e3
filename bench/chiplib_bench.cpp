// Listing the chips of the shipped library as the new-design wizard does when
// its chip page opens: from a fresh short-form cache, and with the cache
// rebuilt from the enciphered library (every chip deciphered and loaded).

#include "chipdata/chip_library.h"
#include "platform/file_io.h"
#include "platform/format.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The staged library: below the installation folder, or below the build
// tree's stage/ when the benchmark runs from the build tree.
std::string StagedLibrary() {
    for (const char* below : {"lib/Chip/Corvane.lib", "stage/lib/Chip/Corvane.lib"}) {
        const std::string path = InstallFolder() + below;
        if (fs::exists(path)) return path;
    }
    return {};
}

class LibraryCopy {
public:
    LibraryCopy() {
        folder = fs::temp_directory_path() / Format("qel_chiplib_bench_%d", static_cast<int>(getpid()));
        fs::create_directories(folder);
        const std::string staged = StagedLibrary();
        if (!staged.empty())
            fs::copy_file(staged, folder / "Corvane.lib", fs::copy_options::overwrite_existing);
    }
    ~LibraryCopy() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    bool Ok() const { return fs::exists(folder / "Corvane.lib"); }
    std::string Library() const { return (folder / "Corvane.lib").string(); }
    std::string Cache() const { return (folder / "Corvane.sfm").string(); }

    fs::path folder;
};

std::size_t ListOnce(const std::string& library) {
    EncChipLibManager manager;
    manager.SetLibraryName(library);
    manager.OpenLibrary();
    std::vector<std::string> names;
    manager.ListChips(names);
    return names.size();
}

void BM_ListChipsFromFreshCache(benchmark::State& state) {
    LibraryCopy copy;
    if (!copy.Ok()) {
        state.SkipWithError("staged chip library not found");
        return;
    }
    ListOnce(copy.Library()); // writes the cache
    for (auto _ : state) {
        if (ListOnce(copy.Library()) != 8) state.SkipWithError("the library did not list eight chips");
    }
}
BENCHMARK(BM_ListChipsFromFreshCache)->Unit(benchmark::kMillisecond);

void BM_ListChipsRebuildingTheCache(benchmark::State& state) {
    LibraryCopy copy;
    if (!copy.Ok()) {
        state.SkipWithError("staged chip library not found");
        return;
    }
    for (auto _ : state) {
        fs::remove(copy.Cache());
        if (ListOnce(copy.Library()) != 8) state.SkipWithError("the library did not list eight chips");
    }
}
BENCHMARK(BM_ListChipsRebuildingTheCache)->Unit(benchmark::kMillisecond);

} // namespace
