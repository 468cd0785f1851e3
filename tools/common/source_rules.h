#pragma once
// Rules every readable YAML source under data/ shares: the format key that
// names its layout, and numbers in the program's own grammar.

#include "core/numbers/eng_numbers.h"

#include <yaml-cpp/yaml.h>

#include <string>

// The layout of the sources this build reads and writes. A tool refuses any
// other, so that a source written for a later layout is never half-read.
inline constexpr const char* kSourceFormat = "1";

// Empty when the document names format 1 (or is no mapping at all, which the
// caller reports in its own words); otherwise what is wrong.
inline std::string SourceFormatProblem(const YAML::Node& root) {
    if (root.IsDefined() && !root.IsNull() && !root.IsMap()) return {};
    if (!root.IsMap() || !root["format"]) return "no 'format' key: the source must state 'format: 1'";
    const YAML::Node format = root["format"];
    const std::string text = format.IsScalar() ? format.Scalar() : std::string("(not a number)");
    if (text != kSourceFormat) return "format '" + text + "' is not known: this tool reads format 1";
    return {};
}

// A number as a user types it in the program: decimal with an optional
// exponent or SI prefix letter (433.92M, 2.2n, 1e-7). "nan", "inf", hexadecimal
// and values beyond a double are refused.
inline bool ReadSourceNumber(std::string text, double& value) {
    int errorPos = 0;
    return ParseEngineering(0, text, &value, "", &errorPos);
}
