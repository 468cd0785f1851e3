// A choice parameter's record (ELModel), loaded as a design file would load
// it, then stepped with Page Up and Page Down, shown and stored again.

#include "core/exceptions.h"
#include "core/parameters/el_model.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ELModel m("fuzz");
    if (!fuzz::ReadRecord(m, data, size)) return 0;
    m.Step(true);
    m.Step(false);
    m.Step(false);
    std::vector<std::string> choices;
    m.GetChoices(choices);
    std::string text;
    m.GetText(text);
    m.GetShortText(text);
    m.GetIconState();
    Archive out;
    m.Serialize(out);
    return 0;
}
