// A model library (.ldr) as the program opens it: the input is the plain
// text, scrambled into the file the library reads. The index is built, and
// every model it names is loaded into a model object and applied to a design
// object's parameters of a template with one parameter of each kind.

#include "core/parameters/library_keystream.h"
#include "core/parameters/template_library.h"
#include "fuzz/fuzz_support.h"

#include <memory>

namespace {

ELTemplate* Def(std::int32_t type, const char* name) {
    auto* d = new ELTemplate;
    d->SetType(type);
    d->SetVariableName(name);
    d->SetLibraryName(name);
    d->SetFlags(ELTF_OPTIONAL);
    return d;
}

ELObjTemplateManager& Templates() {
    static ELObjTemplateManager* manager = [] {
        auto* m = new ELObjTemplateManager;
        auto* t = new ELObjTemplate("FuzzModel");
        ELTemplate* kind = Def(ELT_OPTIONS, "kind");
        kind->SetOptionsMask(0xF);
        for (const std::int32_t bits : {0, 1, 2, 4, 8}) {
            auto* o = new ELOption;
            o->text = "option " + std::to_string(bits);
            o->bits = bits;
            kind->AppendOption(o);
        }
        t->AppendDefinition(kind);
        ELTemplate* mode = Def(ELT_SELECTOR, "mode");
        for (const std::int32_t value : {1, 2, 3}) {
            auto* s = new ELSelection;
            s->text = "mode " + std::to_string(value);
            s->value = value;
            s->priority = value;
            s->requiredNames = value == 1 ? "FLower" : "";
            mode->AppendSelection(s);
        }
        t->AppendDefinition(mode);
        t->AppendDefinition(Def(ELT_DOUBLE, "FLower"));
        t->AppendDefinition(Def(ELT_STRING, "desc"));
        t->AppendDefinition(Def(ELT_STRING, "views"));
        t->AddSeed("kHz", 1e3);
        m->AppendTemplate(t);
        return m;
    }();
    return *manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ApplyLibraryKeystream(text.data(), text.size());
    fuzz::WriteFile(fuzz::Home() / "res" / "fuzz.ldr", text.data(), text.size());
    SetTemplateManager(&Templates());
    {
        ELTemplateLibrary library("FuzzModel");
        library.SetFile("fuzz.ldr");
        const std::vector<std::string> names = library.GetModelNames();
        ELObjTemplate* t = Templates().FindTemplate("FuzzModel");
        for (std::size_t i = 0; i < names.size() && i < 32; ++i) {
            std::unique_ptr<LibraryObject> model(library.NewObject());
            library.LoadModel(model.get(), names[i].c_str());
            fuzz::BindAndApply(t, nullptr, model.get());
        }
    }
    SetTemplateManager(nullptr);
    return 0;
}
