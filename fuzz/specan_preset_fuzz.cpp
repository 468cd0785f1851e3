// One spectrum-analyser measurement preset's model text, read into a preset
// bound to the installation's preset template and applied to the parameters
// of an object bound to that template, as choosing a preset does; the mask it
// names is then loaded from the installation's mask library and drawn.

#include "fuzz/fuzz_support.h"
#include "fuzz/specan_support.h"

namespace {

LibrarySpecAnMask* g_masks = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetTemplateManager(&fuzz::InstalledTemplates());
    g_masks = new LibrarySpecAnMask;
    g_masks->SetFile("SpecAnMask.ldr");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LibSpecAnMeas preset;
    preset.BindTemplate(nullptr);
    std::string errors;
    preset.ReadModel(text.c_str(), errors);
    double value = 0;
    for (const char* name : {"Type", "Configuration", "Measurement"})
        preset.GetDouble(name, &value);
    std::vector<std::string> views;
    preset.GetViews(views, nullptr);
    if (ELObjTemplate* t = fuzz::InstalledTemplates().FindTemplate(LibSpecAnMeas::kTypeName))
        fuzz::BindAndApply(t, nullptr, &preset);
    std::string maskName;
    if (preset.GetString("Mask", maskName) && !maskName.empty() &&
        g_masks->FindModel(maskName.c_str()) >= 0) {
        LibSpecAnMask mask;
        mask.BindTemplate(nullptr);
        if (g_masks->LoadModel(&mask, maskName.c_str())) fuzz::DrawMask(mask);
    }
    return 0;
}
