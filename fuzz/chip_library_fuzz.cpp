// The chip library and its short-form cache, through files as the program
// finds them. First byte even: the rest is the library file, opened, listed
// (rebuilding the cache) and every chip loaded. Odd: the rest is the .sfm
// cache of a small good library, newer than it, and listed from.

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "fuzz/fuzz_support.h"

#include <chrono>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> GoodLibrary() {
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> records;
    for (const char* name : {"LXQ-A", "LXQ-B"}) {
        ChipData chip;
        chip.chipName = name;
        Archive ar;
        chip.Serialize(ar);
        names.push_back(name);
        records.push_back(ar.Bytes());
    }
    return BuildChipLibraryFile(names, records);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path folder = fuzz::Home() / "lib" / "Chip";
    const fs::path library = folder / "Fuzz.lib";
    const fs::path cache = folder / "Fuzz.sfm";
    std::error_code ec;
    fs::remove(cache, ec);
    if ((data[0] & 1) == 0) {
        fuzz::WriteFile(library, data + 1, size - 1);
    } else {
        static const std::vector<std::uint8_t> good = GoodLibrary();
        fuzz::WriteFile(library, good.data(), good.size());
        fs::last_write_time(library, fs::file_time_type::clock::now() - std::chrono::hours(24), ec);
        fuzz::WriteFile(cache, data + 1, size - 1);
    }
    EncChipLibManager manager;
    manager.SetLibraryName(library.string());
    manager.OpenLibrary();
    std::vector<std::string> names;
    manager.ListChips(names);
    const std::vector<std::string> index = manager.Index();
    for (std::size_t i = 0; i < index.size() && i < 64; ++i) {
        ChipData chip;
        manager.LoadChip(index[i].c_str(), &chip);
    }
    return 0;
}
