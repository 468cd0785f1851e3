#pragma once
// Rules every readable YAML source under data/ shares: the format key that
// names its layout, and numbers in the program's own grammar.

#include "core/numbers/eng_numbers.h"

#include <yaml-cpp/yaml.h>

#include <set>
#include <string>
#include <utility>

// The layout of the sources this build reads and writes. A tool refuses any
// other, so that a source written for a later layout is never half-read.
// A text in double quotes with its quotes and backslashes escaped, as the
// YAML sources and the generated C++ sources both read it back.
inline std::string QuotedText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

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

// The checks every source reader makes; a fault is thrown as Error with the
// message "<source>: <where>: <what>".
template <class Error> class YamlSourceReader {
public:
    explicit YamlSourceReader(std::string source) : m_source(std::move(source)) {}

    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw Error(m_source + ": " + where + ": " + what);
    }

    // Every key of a mapping must be one the reader knows: a misspelt key
    // would otherwise leave a default in the shipped data unnoticed.
    void CheckKeys(const YAML::Node& map, const std::string& where,
                   const std::set<std::string>& known) const {
        if (!map.IsMap()) Fail(where, "expected a mapping");
        for (const auto& kv : map) {
            const std::string key = kv.first.Scalar();
            if (!known.count(key)) Fail(where, "unknown key '" + key + "'");
        }
    }

    YAML::Node Need(const YAML::Node& map, const char* key, const std::string& where) const {
        const YAML::Node n = map[key];
        if (!n) Fail(where + "." + key, "missing");
        return n;
    }

    double Number(const YAML::Node& n, const std::string& where) const {
        if (!n.IsScalar()) Fail(where, "expected a number");
        const std::string& text = n.Scalar();
        double v = 0;
        if (!ReadSourceNumber(text, v)) Fail(where, "'" + text + "' is not a number");
        return v;
    }

private:
    std::string m_source;
};
