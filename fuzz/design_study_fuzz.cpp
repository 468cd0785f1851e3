// A study's text, as a design file's record or a --sweep set-up file holds
// it. What reads is written again, and the text written reads back to the
// same study.

#include "design/design_study.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<DesignStudy> study = ReadDesignStudy(text, why);
    if (!study) return 0;
    StudyProblem(*study);
    StudySweepPoints(*study);
    const std::string written = WriteDesignStudy(*study);
    const std::optional<DesignStudy> again = ReadDesignStudy(written, why);
    if (!again || !(*again == *study)) std::abort();
    return 0;
}
