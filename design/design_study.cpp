/*
 * Reads and writes a design study's text (a sweep or a tolerance run, one statement per line) and
 * counts a run's yield against the study's limits. ReadDesignStudy decodes UTF-8, splits the text
 * into lines, skips blank and "#" lines and passes each remaining line to ReadStatement.
 * OneValueLines lets ReadStatement refuse a second copy of a statement that takes one value. A
 * number written with an engineering letter or a unit keeps its text and a NaN value until
 * ResolveStudyInput or ResolveStudyLimit reads it in the parameter's unit. The writers print kept
 * text back, so numbers reread as they were typed. StudyYieldCount maps each limit to a figure
 * column and counts the samples inside every limit.
 */
#include "design/design_study.h"

#include "core/numbers/eng_numbers.h"
#include "core/numbers/sample_draws.h"
#include "core/numbers/trace_table.h"
#include "core/utf8_text.h"
#include "design/design_figures.h"
#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// The most samples, and sweep points, one study runs.
constexpr int kMostSamples = 1000000;

// Blanks are space, tab and carriage return, so a line ending in CRLF trims clean. An all-blank
// view gives an empty view.
std::string_view Trim(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Words are split on the same blanks, with no quoting, so a name with spaces spans several words.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t a = s.find_first_not_of(" \t\r", at);
        if (a == std::string_view::npos) break;
        std::size_t b = s.find_first_of(" \t\r", a);
        if (b == std::string_view::npos) b = s.size();
        words.push_back(s.substr(a, b - a));
        at = b;
    }
    return words;
}

// The whole word must parse as a finite number. std::from_chars takes no leading '+' or blank, and
// the isfinite test refuses "inf" and "nan".
bool ReadNumber(std::string_view word, double& value) {
    const char* end = word.data() + word.size();
    const std::from_chars_result r = std::from_chars(word.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

// A number of a study as written: a plain number's value at once, kept as
// text where that is not its shortest text; a number with an engineering
// letter or a unit ("20k", "30kHz"), or one beyond what a double holds
// ("1e-400"), as text, NaN until its unit is known and it is read as a
// script's number is. False for a word that does not begin as a number.
bool ReadStudyValue(std::string_view word, double& value, std::string& text) {
    text.clear();
    if (ReadNumber(word, value)) {
        // The text stays empty when ShortestNumber spells the value exactly as typed. Otherwise
        // the typed spelling is kept so it can be written back unchanged.
        if (word != ShortestNumber(value)) text = std::string(word);
        return true;
    }
    std::string_view digits = word;
    // A leading '+' is dropped because std::from_chars refuses it.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double start = 0;
    // Only the leading number is read here: "20k" parses 20 and stops at 'k', so the word is
    // accepted and kept as text.
    const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), start);
    // An out-of-range result such as "1e-400" still begins as a number and is kept as text.
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
    // A word that begins with "inf" or "nan" is refused, not deferred.
    if (r.ec == std::errc() && !std::isfinite(start)) return false;
    // NaN marks a value that is not yet read, and later checks skip it until its text is resolved.
    value = NAN;
    text = std::string(word);
    return true;
}

// The number written as text read in the unit; a plain one stands. A text
// that does not read is refused as a row refuses it.
bool ResolveStudyValue(double& value, const std::string& text, const std::string& unit, std::string& why) {
    // An empty text means the value was read at once and stands as it is.
    if (text.empty() || ReadScriptNumber(text, unit.c_str(), value, why)) return true;
    why = "Syntax Error: " + why;
    return false;
}

std::string StudyValueText(double value, const std::string& text) {
    return text.empty() ? ShortestNumber(value) : text;
}

// Values are compared only when both texts are empty. Two equal texts count as the same even while
// both values are still NaN, which would compare unequal.
bool SameStudyValue(double a, const std::string& aText, double b, const std::string& bText) {
    return aText == bText && (!aText.empty() || a == b);
}

// The whole word must be the integer; any trailing character refuses it.
template <typename Int> bool ReadInteger(std::string_view word, Int& value) {
    const char* end = word.data() + word.size();
    const std::from_chars_result r = std::from_chars(word.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

// The word arrays are indexed by a range's scale, a spread's shape and a chip spread's index. The
// first shape word is empty.
const char* const kScaleWords[] = {"linear", "log", "list"};
const char* const kShapeWords[] = {"", "uniform", "normal"};
const char* const kChipNames[] = {"vco gain", "charge pump current", "crystal"};

// Index 0 gives the VCO gain spread and 1 the charge pump current; any other index gives the
// crystal.
StudySpread* ChipSpread(StudyChipSpreads& chip, int which) {
    return which == 0 ? &chip.vcoGain : which == 1 ? &chip.chargePumpCurrent : &chip.crystal;
}

// "uniform 5 %", "normal 0.5", "normal 2%", "normal 2 kHz" from words[at];
// false with why. An amount not in % is the rest of the line, read as a
// script's number: in unit, a chip's, at once; an input's once its
// parameter's unit is known (unit null).
bool ReadSpread(const std::vector<std::string_view>& words, std::size_t at, StudySpread& spread,
                std::string& why, const char* unit = nullptr) {
    // The spread is reset first, so no field of an earlier value survives a refusal.
    spread = StudySpread{};
    if (words[at] == "uniform")
        spread.shape = StudySpread::kUniform;
    else if (words[at] == "normal")
        spread.shape = StudySpread::kNormal;
    else {
        why = "a spread is uniform or normal, not \"" + EchoedText(words[at]) + "\"";
        return false;
    }
    if (at + 1 >= words.size()) {
        why = "the spread has no amount";
        return false;
    }
    std::string_view amount = words[at + 1];
    std::size_t next = at + 2;
    spread.percent = false;
    // "5%" and "5 %" both mark a percent amount.
    if (!amount.empty() && amount.back() == '%') {
        amount.remove_suffix(1);
        spread.percent = true;
    } else if (next < words.size() && words[next] == "%") {
        spread.percent = true;
        ++next;
    }
    // An amount that is not a percent takes the rest of the line, so "normal 2 kHz" reads "2 kHz"
    // as one number.
    if (!spread.percent) {
        std::string typed(amount);
        for (; next < words.size(); ++next)
            typed += ' ' + std::string(words[next]);
        const std::string notAmount = "\"" + EchoedText(typed) + "\" is not an amount";
        // A chip's amount is read at once in its known unit. An input's amount goes through
        // ReadStudyValue and waits for ResolveStudyInput.
        if (unit) {
            if (!ReadScriptNumber(typed, unit, spread.amount, why)) return false;
            if (typed != ShortestNumber(spread.amount)) spread.text = typed;
        } else if (!ReadStudyValue(typed, spread.amount, spread.text)) {
            why = notAmount + " (a number, 0 or more)";
            return false;
        }
        // A deferred amount is NaN and passes this test, because NaN < 0 is false.
        // ResolveStudyInput checks it once it reads.
        if (spread.amount < 0) {
            why = notAmount + " (a number, 0 or more)";
            return false;
        }
        return true;
    }
    // A percent amount must be a plain non-negative number.
    if (!ReadNumber(amount, spread.amount) || spread.amount < 0) {
        why = "\"" + EchoedText(words[at + 1]) + "\" is not an amount (a number, 0 or more)";
        return false;
    }
    // Nothing may follow a percent amount.
    if (next != words.size()) {
        why = "\"" + EchoedText(words[next]) + "\" follows the spread";
        return false;
    }
    return true;
}

// The range and spread of an input, "linear 1 10 11 normal 5 %".
bool ReadInputSpec(std::string_view text, StudyInput& input, std::string& why) {
    const std::vector<std::string_view> words = Words(text);
    if (words.empty()) {
        why = "the input has neither a range nor a spread";
        return false;
    }
    std::size_t at = 0;
    StudyRange& range = input.range;
    // A linear or log range needs FROM TO POINTS in words 1 to 3; a spread may follow from word 4.
    if (words[0] == "linear" || words[0] == "log") {
        range.scale = words[0] == "log" ? StudyRange::kLog : StudyRange::kLinear;
        if (words.size() < 4 || !ReadStudyValue(words[1], range.from, range.fromText) ||
            !ReadStudyValue(words[2], range.to, range.toText) || !ReadInteger(words[3], range.points)) {
            why = "a range is " + std::string(words[0]) + " FROM TO POINTS";
            return false;
        }
        if (range.points < 1 || range.points > kMostSamples) {
            why = "a range has 1 to 1000000 points";
            return false;
        }
        // An end written with a letter or a unit is checked once it reads.
        if (range.scale == StudyRange::kLog &&
            ((!std::isnan(range.from) && !(range.from > 0)) || (!std::isnan(range.to) && !(range.to > 0)))) {
            why = "a log range runs between values above 0";
            return false;
        }
        at = 4;
    } else if (words[0] == "list") {
        range.scale = StudyRange::kList;
        bool written = false;
        // List values run up to the first "uniform" or "normal" word, which begins the spread.
        for (at = 1; at < words.size() && words[at] != "uniform" && words[at] != "normal"; ++at) {
            double v = 0;
            std::string text;
            if (!ReadStudyValue(words[at], v, text)) {
                why = "\"" + EchoedText(words[at]) + "\" is not a number";
                return false;
            }
            if (range.values.size() >= static_cast<std::size_t>(kMostSamples)) {
                why = "a list holds at most 1000000 values";
                return false;
            }
            written = written || !text.empty();
            range.values.push_back(v);
            range.valueTexts.push_back(std::move(text));
        }
        // When no value kept text, valueTexts is left empty rather than a run of empty strings.
        // Readers of valueTexts therefore bound their index by its size.
        if (!written) range.valueTexts.clear();
        if (range.values.empty()) {
            why = "the list holds no values";
            return false;
        }
    }
    // The remaining words go to ReadSpread. When the first word is not a scale word, all the words
    // are read as a spread, so "normal 5 %" is a spread with the default range.
    if (at < words.size()) return ReadSpread(words, at, input.spread, why);
    return true;
}

// "at 1 % uniform" (the "%" may be joined to the number); false with why.
bool ReadPartTolerance(std::string_view rest, StudyPartTolerance& tolerance, std::string& why) {
    std::vector<std::string_view> words = Words(rest);
    // A number joined to "%" is split into two words, "1%" becoming "1" and "%". The size test
    // keeps a lone "%" from leaving an empty word.
    if (words.size() >= 2 && words[1].size() > 1 && words[1].back() == '%') {
        words[1].remove_suffix(1);
        words.insert(words.begin() + 2, "%");
    }
    // Exactly four words are taken: "at", the number, "%" and the shape.
    if (words.size() != 4 || words[0] != "at" || words[2] != "%" ||
        (words[3] != "uniform" && words[3] != "normal")) {
        why = "write resistors (or capacitors) at TOLERANCE % uniform (or normal)";
        return false;
    }
    // The tolerance runs from 0 up to, but not including, 100 percent.
    if (!ReadNumber(words[1], tolerance.percent) || tolerance.percent < 0 || tolerance.percent >= 100) {
        why = "\"" + std::string(words[1]) + "\" is not a tolerance (0 to below 100 %)";
        return false;
    }
    tolerance.shape = words[3] == "uniform" ? StudySpread::kUniform : StudySpread::kNormal;
    return true;
}

// The statements a study holds one of, each by the line that gave it:
// "kind", "seed", "samples", "parts", "resistors", "capacitors" and each
// of the chip's spreads ("chip vco gain").
using OneValueLines = std::map<std::string, int>;

// Whether the statement holding one value is given for the first time;
// false, with why, when an earlier line gave it.
bool FirstOfItsKind(const std::string& statement, int line, OneValueLines& given, std::string& why) {
    // emplace keeps the first line number given, so a refusal names where the statement first
    // appeared.
    const auto [at, first] = given.emplace(statement, line);
    if (!first)
        why = "\"" + statement + "\" was given on line " + std::to_string(at->second) + ": a study takes one";
    return first;
}

bool ReadStatement(std::string_view line, int lineNumber, DesignStudy& study, OneValueLines& given,
                   std::string& why) {
    // The keyword runs up to the first space or tab; the rest of the line is trimmed.
    const std::size_t gap = line.find_first_of(" \t");
    const std::string_view keyword = line.substr(0, gap);
    const std::string_view rest = gap == std::string_view::npos ? std::string_view() : Trim(line.substr(gap));
    // A one-value statement is checked for a repeat before its value is read, so a second "kind"
    // line is refused whatever the first one held.
    if ((keyword == "kind" || keyword == "seed" || keyword == "samples" || keyword == "parts" ||
         keyword == "resistors" || keyword == "capacitors") &&
        !FirstOfItsKind(std::string(keyword), lineNumber, given, why))
        return false;
    if (keyword == "kind") {
        if (rest == "sweep")
            study.kind = DesignStudy::kSweep;
        else if (rest == "tolerance")
            study.kind = DesignStudy::kTolerance;
        else {
            why = "a study is of kind sweep or tolerance";
            return false;
        }
    } else if (keyword == "seed") {
        if (!ReadInteger(rest, study.seed)) {
            why = "the seed is a whole number from 0 to 18446744073709551615";
            return false;
        }
    } else if (keyword == "samples") {
        if (!ReadInteger(rest, study.samples) || study.samples < 1 || study.samples > kMostSamples) {
            why = "a run takes 1 to 1000000 samples";
            return false;
        }
    } else if (keyword == "parts") {
        if (rest != "at tolerance") {
            why = "write \"parts at tolerance\"";
            return false;
        }
        study.partTolerances = true;
    } else if (keyword == "resistors" || keyword == "capacitors") {
        return ReadPartTolerance(rest, keyword == "resistors" ? study.resistors : study.capacitors, why);
    } else if (keyword == "input" || keyword == "chip") {
        // The line is split at its last '=', so a name may hold '=' but a spec may not.
        const std::size_t eq = rest.rfind('=');
        const std::string_view name = eq == std::string_view::npos ? rest : Trim(rest.substr(0, eq));
        if (eq == std::string_view::npos || name.empty()) {
            why = "write " + std::string(keyword) + " NAME = ...";
            return false;
        }
        const std::string_view spec = Trim(rest.substr(eq + 1));
        if (keyword == "input") {
            StudyInput input;
            input.path = std::string(name);
            if (!ReadInputSpec(spec, input, why)) return false;
            study.inputs.push_back(std::move(input));
            return true;
        }
        // Chip spread names match with case and blanks folded, so "VCO Gain" and "vcogain" both
        // name index 0.
        int which = -1;
        for (int i = 0; i < 3; ++i)
            if (SameDesignName(std::string(name), kChipNames[i])) which = i;
        if (which < 0) {
            why = "the chip's spreads are vco gain, charge pump current and crystal";
            return false;
        }
        // Each chip spread is a one-value statement of its own, recorded only after its name is
        // known.
        if (!FirstOfItsKind(std::string("chip ") + kChipNames[which], lineNumber, given, why)) return false;
        const std::vector<std::string_view> words = Words(spec);
        if (words.empty()) {
            why = "the spread is missing";
            return false;
        }
        return ReadSpread(words, 0, *ChipSpread(study.chip, which), why, kChipSpreadUnits[which]);
    } else if (keyword == "figure") {
        if (rest.empty()) {
            why = "write figure OBJECT.Figure";
            return false;
        }
        // A figure's path is kept as typed; nothing here checks that the design has it.
        study.figures.emplace_back(rest);
    } else if (keyword == "limit") {
        StudyLimit limit;
        if (!ReadStudyLimit(rest, limit, why)) {
            why = "limit: " + why;
            return false;
        }
        study.limits.push_back(std::move(limit));
    } else {
        why = "\"" + std::string(keyword) + "\" is no statement of a study";
        return false;
    }
    return true;
}

} // namespace

// A spread is written as shape, amount and an optional "%", for example "uniform 5 %" or "normal 2
// kHz" when the text was kept.
std::string StudySpreadText(const StudySpread& spread) {
    return std::string(kShapeWords[spread.shape]) + ' ' + StudyValueText(spread.amount, spread.text) +
           (spread.percent ? " %" : "");
}

std::string StudyPartToleranceText(const StudyPartTolerance& tolerance) {
    return ShortestNumber(tolerance.percent) + " % " + kShapeWords[tolerance.shape];
}

std::string StudyInputText(const StudyInput& input) {
    std::string out = input.path + " =";
    const StudyRange& r = input.range;
    // The range is written unless it is the default and a spread exists. An input with neither a
    // range nor a spread still writes the default range.
    if (r != StudyRange{} || input.spread.shape == StudySpread::kNone) {
        out += ' ';
        out += kScaleWords[r.scale];
        if (r.scale == StudyRange::kList)
            for (std::size_t i = 0; i < r.values.size(); ++i)
                out += ' ' + StudyValueText(r.values[i], i < r.valueTexts.size() ? r.valueTexts[i] : "");
        else
            out += ' ' + StudyValueText(r.from, r.fromText) + ' ' + StudyValueText(r.to, r.toText) + ' ' +
                   std::to_string(r.points);
    }
    if (input.spread.shape != StudySpread::kNone) out += ' ' + StudySpreadText(input.spread);
    return out;
}

std::vector<std::string> StudyChipSpreadTexts(const StudyChipSpreads& chip) {
    std::vector<std::string> texts;
    // The chip spreads are copied because ChipSpread takes a non-const reference.
    StudyChipSpreads spreads = chip;
    for (int i = 0; i < 3; ++i) {
        const StudySpread& s = *ChipSpread(spreads, i);
        if (s.shape != StudySpread::kNone)
            texts.push_back(std::string(kChipNames[i]) + " = " + StudySpreadText(s));
    }
    return texts;
}

std::string StudyLimitText(const StudyLimit& limit) {
    return limit.figure + ' ' + limit.op + ' ' + StudyValueText(limit.value, limit.text);
}

// kind, seed and samples are always written. Part tolerances are written only when they differ
// from kResistorTolerance or kCapacitorTolerance. The order is fixed, though ReadDesignStudy takes
// statements in any order.
std::string WriteDesignStudy(const DesignStudy& study) {
    std::string out;
    out += study.kind == DesignStudy::kTolerance ? "kind tolerance\n" : "kind sweep\n";
    out += "seed " + std::to_string(study.seed) + '\n';
    out += "samples " + std::to_string(study.samples) + '\n';
    if (study.partTolerances) out += "parts at tolerance\n";
    for (const auto& [name, tolerance, usual] :
         {std::tuple{"resistors", study.resistors, kResistorTolerance},
          std::tuple{"capacitors", study.capacitors, kCapacitorTolerance}})
        if (tolerance != usual) out += std::string(name) + " at " + StudyPartToleranceText(tolerance) + '\n';
    for (const StudyInput& input : study.inputs)
        out += "input " + StudyInputText(input) + '\n';
    for (const std::string& spread : StudyChipSpreadTexts(study.chip))
        out += "chip " + spread + '\n';
    for (const std::string& figure : study.figures)
        out += "figure " + figure + '\n';
    for (const StudyLimit& limit : study.limits)
        out += "limit " + StudyLimitText(limit) + '\n';
    return out;
}

std::optional<DesignStudy> ReadDesignStudy(std::string_view text, std::string& why) {
    // text is replaced by its decoded view, and a decoding failure leaves why as DecodeUtf8Text
    // set it.
    if (!DecodeUtf8Text(text, text, why)) return std::nullopt;
    DesignStudy study;
    OneValueLines given;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        // A last line without '\n' is still read, because find gives npos and substr takes the
        // rest.
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A comment is a line whose first character after trimming is '#'.
        if (line.empty() || line.front() == '#') continue;
        std::string reason;
        if (!ReadStatement(line, lineNumber, study, given, reason)) {
            why = "line " + std::to_string(lineNumber) + ": " + reason;
            return std::nullopt;
        }
    }
    return study;
}

// The bounds of a list range are compared too, and the value texts compare by the same kept-text
// rule as single values.
bool StudyRange::operator==(const StudyRange& o) const {
    if (scale != o.scale || points != o.points || values.size() != o.values.size() ||
        !SameStudyValue(from, fromText, o.from, o.fromText) || !SameStudyValue(to, toText, o.to, o.toText))
        return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!SameStudyValue(values[i], i < valueTexts.size() ? valueTexts[i] : std::string(), o.values[i],
                            i < o.valueTexts.size() ? o.valueTexts[i] : std::string()))
            return false;
    return true;
}

bool StudySpread::operator==(const StudySpread& o) const {
    return shape == o.shape && percent == o.percent && SameStudyValue(amount, text, o.amount, o.text);
}

bool ResolveStudyInput(StudyInput& input, const std::string& unit, std::string& why) {
    StudyRange& range = input.range;
    if (!ResolveStudyValue(range.from, range.fromText, unit, why) ||
        !ResolveStudyValue(range.to, range.toText, unit, why))
        return false;
    // The index is bounded by both sizes, because valueTexts is empty when no list value kept
    // text.
    for (std::size_t i = 0; i < range.valueTexts.size() && i < range.values.size(); ++i)
        if (!ResolveStudyValue(range.values[i], range.valueTexts[i], unit, why)) return false;
    // The log check runs again once the bounds read, catching a bound such as "0k" that was NaN at
    // parse time.
    if (range.scale == StudyRange::kLog && range.values.empty() && !(range.from > 0 && range.to > 0)) {
        why = "a log range runs between values above 0";
        return false;
    }
    StudySpread& spread = input.spread;
    if (spread.shape != StudySpread::kNone && !spread.percent) {
        if (!ResolveStudyValue(spread.amount, spread.text, unit, why)) return false;
        // !(amount >= 0) also refuses NaN.
        if (!(spread.amount >= 0)) {
            why = "\"" + EchoedText(StudyValueText(spread.amount, spread.text)) +
                  "\" is not an amount (a number, 0 or more)";
            return false;
        }
    }
    return true;
}

// Returns an empty string when the study can run; otherwise a sentence naming the first rule it
// breaks.
std::string StudyProblem(const DesignStudy& study) {
    if (study.kind == DesignStudy::kSweep) {
        if (study.inputs.empty() || study.inputs.size() > 2) return "A sweep moves one or two inputs.";
        double points = 1;
        for (const StudyInput& input : study.inputs) {
            const int n = StudyRangeCount(input.range);
            if (n == 0) return "The input " + EchoedText(input.path) + " has no values to sweep.";
            // The product is built in double so that it cannot overflow. For example, 1001 × 1000
            // points is 1001000, which is refused.
            points *= static_cast<double>(n);
        }
        if (points > kMostSamples) return "A sweep runs at most 1000000 points.";
    } else {
        if (study.samples < 1 || study.samples > kMostSamples) return "A run takes 1 to 1000000 samples.";
        for (const StudyInput& input : study.inputs)
            if (input.spread.shape == StudySpread::kNone)
                return "The input " + EchoedText(input.path) + " has no spread.";
        // A tolerance run needs something that spreads: an input, part tolerances, or a chip
        // spread different from the default.
        if (study.inputs.empty() && !study.partTolerances && study.chip == StudyChipSpreads{})
            return "Nothing spreads: give an input, the parts or the chip a spread.";
    }
    return {};
}

std::vector<double> StudyRangeValues(const StudyRange& range) {
    switch (range.scale) {
    case StudyRange::kList:
        return range.values;
    case StudyRange::kLog:
        return LogValues(range.from, range.to, range.points);
    default:
        return LinearValues(range.from, range.to, range.points);
    }
}

// A log range with a bound that is read and not above 0 counts 0 values. A NaN bound is still
// unread and does not zero the count.
int StudyRangeCount(const StudyRange& range) {
    switch (range.scale) {
    case StudyRange::kList:
        return static_cast<int>(range.values.size());
    case StudyRange::kLog:
        if (range.points < 1 || (!std::isnan(range.from) && !(range.from > 0)) ||
            (!std::isnan(range.to) && !(range.to > 0)))
            return 0;
        return range.points;
    default:
        // A linear range with a negative point count counts 0.
        return std::max(range.points, 0);
    }
}

// An empty input list gives 1 point. Once the product passes the limit, the count stops at
// kMostSamples + 1, which stands for "too many" and keeps the long long from overflowing.
int StudySweepPoints(const DesignStudy& study) {
    long long points = 1;
    for (const StudyInput& input : study.inputs) {
        points *= static_cast<long long>(StudyRangeCount(input.range));
        if (points > kMostSamples) return kMostSamples + 1;
    }
    return static_cast<int>(points);
}

int StudySampleCount(const DesignStudy& study) {
    return study.kind == DesignStudy::kSweep ? StudySweepPoints(study) : study.samples;
}

namespace {

bool IsOperatorSign(char c) {
    return c == '<' || c == '>' || c == '=' || c == '!';
}

} // namespace

// For example, with "A.B => 3" the last '>' sits inside "=>", so the run is widened to "=>" and
// refused by name, rather than read as "A.B =" and "> 3".
bool ReadStudyLimit(std::string_view text, StudyLimit& limit, std::string& why, std::string* written) {
    const std::string form = "write OBJECT.Figure OP VALUE with OP one of < <= > >=";
    // The operator is the run of signs around the last < or > (or, without
    // one, the last = or !): a run that is no operator of a limit ("=>",
    // "==", "=") is named, not read as the end of the figure's name.
    std::size_t last = text.find_last_of("<>");
    // Without '<' or '>', the last '=' or '!' is taken, so "A.B == 3" names "==".
    if (last == std::string_view::npos) last = text.find_last_of("=!");
    if (last == std::string_view::npos) {
        why = form;
        return false;
    }
    std::size_t begin = last, end = last + 1;
    while (begin > 0 && IsOperatorSign(text[begin - 1]))
        --begin;
    while (end < text.size() && IsOperatorSign(text[end]))
        ++end;
    const std::string_view op = text.substr(begin, end - begin);
    if (op != "<" && op != "<=" && op != ">" && op != ">=") {
        why = "\"" + EchoedText(op) + "\" is not an operator of a limit: " + form;
        return false;
    }
    limit = StudyLimit{};
    limit.op = std::string(op);
    // The figure is the trimmed text before the operator run, and the value is the trimmed text
    // after it.
    limit.figure = std::string(Trim(text.substr(0, begin)));
    const std::string_view value = Trim(text.substr(end));
    if (limit.figure.empty() || value.empty()) {
        why = form;
        return false;
    }
    // The value may be kept as text with a NaN value until ResolveStudyLimit reads it in the
    // figure's unit.
    if (!ReadStudyValue(value, limit.value, limit.text)) {
        why = "\"" + EchoedText(value) + "\" is not a number";
        return false;
    }
    // written receives the value as typed, before any reading in a unit.
    if (written) *written = std::string(value);
    return true;
}

bool ResolveStudyLimit(StudyLimit& limit, const std::string& unit, std::string& why) {
    return ResolveStudyValue(limit.value, limit.text, unit, why);
}

bool StudyLimitHolds(const StudyLimit& limit, std::optional<double> value) {
    // A figure that is not finite (a range at the far end of the doubles
    // gives a margin of -inf dB) was not computed: it fails every limit.
    if (!value || !std::isfinite(*value)) return false;
    const double v = *value;
    if (limit.op == "<") return v < limit.value;
    if (limit.op == "<=") return v <= limit.value;
    if (limit.op == ">") return v > limit.value;
    if (limit.op == ">=") return v >= limit.value;
    // An operator other than the four that ReadStudyLimit takes holds for no value.
    return false;
}

// Each limit is mapped to the first study figure with the same folded name, or to -1 when none
// matches. The limit then reads no value and fails every sample.
StudyYieldCount::StudyYieldCount(const DesignStudy& study) : m_limits(study.limits) {
    for (const StudyLimit& limit : study.limits) {
        int found = -1;
        for (std::size_t i = 0; i < study.figures.size() && found < 0; ++i)
            if (SameDesignName(study.figures[i], limit.figure)) found = static_cast<int>(i);
        m_column.push_back(found);
    }
}

void StudyYieldCount::Add(const StudySample& sample) {
    bool inside = true;
    // The loop stops at the first limit that fails. With no limits at all, every sample counts as
    // inside.
    for (std::size_t l = 0; l < m_limits.size() && inside; ++l) {
        const int c = m_column[l];
        const std::optional<double> value =
            c >= 0 && static_cast<std::size_t>(c) < sample.figures.size() ? sample.figures[c] : std::nullopt;
        inside = StudyLimitHolds(m_limits[l], value);
    }
    m_inside += inside ? 1 : 0;
    ++m_total;
}

YieldEstimate StudyYieldCount::Estimate() const {
    YieldEstimate y;
    y.inside = m_inside;
    y.total = m_total;
    // The share and its bounds are taken from WilsonInterval99 for the inside and total counts.
    const YieldInterval interval = WilsonInterval99(y.inside, y.total);
    y.share = interval.share;
    y.low = interval.low;
    y.high = interval.high;
    return y;
}

YieldEstimate StudyYield(const DesignStudy& study, const std::vector<StudySample>& samples) {
    StudyYieldCount count(study);
    for (const StudySample& sample : samples)
        count.Add(sample);
    return count.Estimate();
}
