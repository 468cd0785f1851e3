// The welcome pages' container (wel.dat) opened and every page asked for.

#include "core/parameters/welcome_file.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzz input becomes the wel.dat file under the fuzz home's res folder, which JzFile then
    // opens.
    const std::filesystem::path path = fuzz::Home() / "res" / "wel.dat";
    fuzz::WriteFile(path, data, size);
    JzFile file(path.string());
    // The early indexes, one further along and the largest unsigned value each go to GetPage.
    for (unsigned index : {0u, 1u, 2u, 7u, 0xFFFFFFFFu}) {
        if (Archive* page = file.GetPage(index)) {
            // Each page found is read through to its end, all its remaining bytes at once.
            std::vector<BYTE> bytes(page->BytesLeft());
            if (!bytes.empty()) page->Read(bytes.data(), bytes.size());
        }
    }
    return 0;
}
