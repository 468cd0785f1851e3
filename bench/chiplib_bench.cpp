// Listing the chips of the shipped library as the new-design wizard does when
// its chip page opens: from a fresh short-form cache, and with the cache
// rebuilt from the enciphered library (every chip deciphered and loaded).

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/format.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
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

// A crafted library at the reader's size limit: 2000 small chips, then
// records no index entry names, each of the largest body, up to 64 MB. The
// cache is rebuilt from one read of the file, whatever its size.
void BM_ListChipsOf2000ChipLibraryAtTheSizeLimit(benchmark::State& state) {
    constexpr int kChips = 2000;
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < kChips; ++i) {
        ChipData chip;
        chip.chipName = Format("Q%d", i); // short: 2000 names fill most of the index record
        Archive ar;
        chip.Serialize(ar);
        names.push_back(chip.chipName);
        records.push_back(ar.Bytes());
    }
    std::vector<std::uint8_t> bytes = BuildChipLibraryFile(names, records);
    const std::size_t fillerRecord = 12 + kChipLibExtraHeader + kChipLibMaxBody;
    for (std::uint32_t n = kChips + 1; bytes.size() + fillerRecord <= 64u * 1024 * 1024; ++n) {
        for (const std::uint32_t word : {kChipLibraryMarker, n, static_cast<std::uint32_t>(kChipLibMaxBody)})
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
        bytes.insert(bytes.end(), kChipLibExtraHeader + kChipLibMaxBody, 0);
    }
    const fs::path folder =
        fs::temp_directory_path() / Format("qel_chiplib_big_%d", static_cast<int>(getpid()));
    fs::create_directories(folder);
    const fs::path library = folder / "Big.lib";
    {
        std::ofstream out(library, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        fs::remove(folder / "Big.sfm");
        if (ListOnce(library.string()) != kChips) state.SkipWithError("the library did not list every chip");
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_ListChipsOf2000ChipLibraryAtTheSizeLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
