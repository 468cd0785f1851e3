// One spectrum-analyser mask's model text ('.model' ... '.endmodel'), read
// into a mask bound to the installation's mask template, then drawn: each
// limit line over spans of offsets at several carriers, and the in-band level
// looked up in every joint mode.

#include "fuzz/fuzz_support.h"
#include "fuzz/specan_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetTemplateManager(&fuzz::InstalledTemplates());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LibSpecAnMask mask;
    mask.BindTemplate(nullptr);
    std::string errors;
    mask.ReadModel(text.c_str(), errors);
    fuzz::DrawMask(mask);
    return 0;
}
