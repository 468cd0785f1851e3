// A number parameter's record (ELDouble), loaded as a design file would load
// it, then shown and stored again.

#include "core/exceptions.h"
#include "core/parameters/el_double.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ELDouble d("fuzz");
    if (!fuzz::ReadRecord(d, data, size)) return 0;
    std::string text;
    d.GetText(text);
    d.Validate(text);
    Archive out;
    d.Serialize(out);
    return 0;
}
