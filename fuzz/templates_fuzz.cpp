// templates.dat as the program reads it at start, then every template bound
// to a design object and to a library model whose values are applied to the
// object's parameters. A file either loads without a word or is reported in
// one message. Seeded with the shipped file, the fuzzer damages it byte by
// byte, as no ctest can afford to.

#include "fuzz/fuzz_support.h"
#include "platform/recorders.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Values for the names shipped templates use; the rest stays undefined.
const char* const kModelText = ".model fuzz\n"
                               "FLower = 433.05M\nFUpper = 434.79M\ndataRate = 9600\n"
                               "desc = \"band\"\nviews = {\"PLL\", \"Link\"}\n"
                               "type = 1\nmode = 2\nkind = 3\n"
                               ".endmodel\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ELObjTemplateManager manager;
    RecordingMessageBox box;
    const int loaded = manager.LoadBytes(fuzz::Bytes(data, size), "templates.dat", &box);
    if (box.Boxes().size() != (loaded ? 0u : 1u)) {
        std::fprintf(stderr, "templates.dat %s with %zu messages\n", loaded ? "loaded" : "refused",
                     box.Boxes().size());
        std::abort();
    }
    SetTemplateManager(&manager);
    int bound = 0;
    for (ELObjTemplate* t = manager.GetTemplates().head; t && bound < 64; t = t->m_pNext, ++bound)
        fuzz::BindAndApply(t, kModelText);
    SetTemplateManager(nullptr);
    return 0;
}
