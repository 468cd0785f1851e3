// A model text run through the interpreter as a library model's text is,
// with the seeds a template defines.

#include "core/exceptions.h"
#include "core/language/bad_syntax.h"
#include "core/language/expression_parser.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        ExpressionParser parser(in);
        parser.DefineNumber("kHz", 1e3);
        parser.DefineString("_model", "fuzz");
        parser.Run();
        std::vector<std::string> unused;
        parser.GetUnusedSymbols(unused);
        parser.ClearUsed();
    } catch (const BadSyntax&) {
    } catch (const XError&) {
    } catch (const XMemError&) {
    }
    return 0;
}
