// A spectrum-analyser mask library (.ldr, through a file): the input is the
// plain text, scrambled into the file the library reads. The index is built,
// the masks are listed for each option the analyser filters by, and every
// mask the index names is loaded and drawn.

#include "core/parameters/library_keystream.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/specan_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetTemplateManager(&fuzz::InstalledTemplates());
    fuzz::Home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ApplyLibraryKeystream(text.data(), text.size());
    fuzz::WriteFile(fuzz::Home() / "res" / "fuzz.ldr", text.data(), text.size());
    LibrarySpecAnMask library;
    library.SetFile("fuzz.ldr");
    std::vector<std::string> names;
    for (const int bits : {0, LibSpecAnMask::kOptionConducted, LibSpecAnMask::kOptionFieldStrength}) {
        names.clear();
        library.ListMasks(bits, names);
    }
    const std::vector<std::string> all = library.GetModelNames();
    for (std::size_t i = 0; i < all.size() && i < 32; ++i) {
        LibSpecAnMask mask;
        mask.BindTemplate(nullptr);
        if (library.LoadModel(&mask, all[i].c_str())) fuzz::DrawMask(mask);
    }
    return 0;
}
