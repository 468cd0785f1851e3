// A study's text, as a design file's record or a --sweep set-up file holds
// it. What reads is written again, and the text written reads back to the
// same study. A single line is also read as a limit line, as --check's
// limits file and the study dialog's rows hand them over.

#include "design/design_study.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    StudyLimit limit;
    std::string limitText;
    if (text.find_first_of("\r\n") == std::string_view::npos &&
        ReadStudyLimit(text, limit, why, &limitText)) {
        // The limit as it is written back (a study's "limit" line, the
        // dialog's row) reads as the same limit.
        StudyLimit again;
        std::string againText;
        if (!ReadStudyLimit(limit.figure + ' ' + limit.op + ' ' + limitText, again, why, &againText) ||
            !(again == limit) || againText != limitText)
            std::abort();
    }
    const std::optional<DesignStudy> study = ReadDesignStudy(text, why);
    if (!study) return 0;
    StudyProblem(*study);
    StudySweepPoints(*study);
    const std::string written = WriteDesignStudy(*study);
    const std::optional<DesignStudy> again = ReadDesignStudy(written, why);
    if (!again || !(*again == *study)) std::abort();
    return 0;
}
