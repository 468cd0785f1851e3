#include "core/numbers/eng_numbers.h"

#include "platform/format.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// IEC 60063 preferred numbers, one decade each, closed by 10 so that a value
// just below 10 can round up into the next decade.
constexpr double kE6[] = {1.0, 1.5, 2.2, 3.3, 4.7, 6.8, 10.0};
constexpr double kE12[] = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2, 10.0};
constexpr double kE24[] = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0, 3.3,
                           3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1, 10.0};
constexpr double kE48[] = {1.00, 1.05, 1.10, 1.15, 1.21, 1.27, 1.33, 1.40, 1.47, 1.54, 1.62, 1.69, 1.78,
                           1.87, 1.96, 2.05, 2.15, 2.26, 2.37, 2.49, 2.61, 2.74, 2.87, 3.01, 3.16, 3.32,
                           3.48, 3.65, 3.83, 4.02, 4.22, 4.42, 4.64, 4.87, 5.11, 5.36, 5.62, 5.90, 6.19,
                           6.49, 6.81, 7.15, 7.50, 7.87, 8.25, 8.66, 9.09, 9.53, 10.0};
constexpr double kE96[] = {1.00, 1.02, 1.05, 1.07, 1.10, 1.13, 1.15, 1.18, 1.21, 1.24, 1.27, 1.30, 1.33, 1.37,
                           1.40, 1.43, 1.47, 1.50, 1.54, 1.58, 1.62, 1.65, 1.69, 1.74, 1.78, 1.82, 1.87, 1.91,
                           1.96, 2.00, 2.05, 2.10, 2.15, 2.21, 2.26, 2.32, 2.37, 2.43, 2.49, 2.55, 2.61, 2.67,
                           2.74, 2.80, 2.87, 2.94, 3.01, 3.09, 3.16, 3.24, 3.32, 3.40, 3.48, 3.57, 3.65, 3.74,
                           3.83, 3.92, 4.02, 4.12, 4.22, 4.32, 4.42, 4.53, 4.64, 4.75, 4.87, 4.99, 5.11, 5.23,
                           5.36, 5.49, 5.62, 5.76, 5.90, 6.04, 6.19, 6.34, 6.49, 6.65, 6.81, 6.98, 7.15, 7.32,
                           7.50, 7.68, 7.87, 8.06, 8.25, 8.45, 8.66, 8.87, 9.09, 9.31, 9.53, 9.76, 10.0};

static_assert(std::size(kE6) == 7 && std::size(kE12) == 13 && std::size(kE24) == 25 &&
              std::size(kE48) == 49 && std::size(kE96) == 97);

struct SeriesStore {
    std::array<double, 97> logs{};
    ESeriesTable table{};
};

// The log columns and step ratios, computed once on first use, which is
// before any caller can read them.
const std::array<SeriesStore, 5>& Series() {
    static const std::array<SeriesStore, 5> store = [] {
        std::array<SeriesStore, 5> s{};
        const double* values[5] = {kE6, kE12, kE24, kE48, kE96};
        const int counts[5] = {7, 13, 25, 49, 97};
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < counts[k]; ++i)
                s[k].logs[i] = std::log10(values[k][i]);
            const int n = counts[k] - 1;
            s[k].table = ESeriesTable{counts[k], n, values[k], nullptr, std::pow(10.0, 1.0 / n)};
        }
        return s;
    }();
    return store;
}

// 10^n for a whole n, exact for the powers a double holds exactly.
double PowerOfTen(double n) {
    return std::pow(10.0, n);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of s that is a decimal number: optional blanks,
// optional sign, digits with an optional point (at least one digit), optional
// exponent. 0 when there is none. Deliberately narrower than strtod, which
// would also take "nan", "inf" and hexadecimal forms.
std::size_t DecimalNumberLength(const char* s) {
    std::size_t i = 0;
    while (IsBlank(s[i]))
        ++i;
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t digits = 0;
    while (IsDigit(s[i]))
        ++i, ++digits;
    if (s[i] == '.') {
        ++i;
        while (IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (s[i] == 'e' || s[i] == 'E') {
        std::size_t j = i + 1;
        if (s[j] == '+' || s[j] == '-') ++j;
        if (IsDigit(s[j])) {
            while (IsDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

// Whether x, read from the decimal `number` (no exponent or one), is the
// number written: finite, and not 0 for a number with a digit other than 0
// (one closer to 0 than the smallest double, which reads as 0).
bool Holds(const std::string& number, double x) {
    if (!std::isfinite(x)) return false;
    if (x != 0.0) return true;
    for (char c : number) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return false;
    }
    return true;
}

// The value scaled into group g: divided by an exact power of ten for the large
// groups and multiplied by one for the small, so that 1.5e6 becomes exactly 1.5.
double ScaleIntoGroup(double x, int g) {
    if (g > 0) return x / PowerOfTen(3.0 * g);
    if (g < 0) return x * PowerOfTen(-3.0 * g);
    return x;
}

double RoundInTable(const SeriesStore& s, double x) {
    if (!(x > 0.0) || !std::isfinite(x)) return x;
    const double l = std::log10(x);
    const double p = std::floor(l);
    const double f = l - p;
    int lo = 0;
    int hi = s.table.count - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (f > s.logs[mid])
            lo = mid;
        else
            hi = mid;
    }
    const int pick = (f - s.logs[lo] < s.logs[hi] - f) ? lo : hi;
    return s.table.values[pick] * PowerOfTen(p);
}

double StepInTable(int series, bool up, double x) {
    if (!(x > 0.0)) return x;
    const SeriesStore& s = Series()[series - 1];
    return RoundInTable(s, up ? x * s.table.stepRatio : x / s.table.stepRatio);
}

} // namespace

const ESeriesTable* GetESeriesTable(int series) {
    if (series < ESERIES_E6 || series > ESERIES_E96) return nullptr;
    static const std::array<ESeriesTable, 5> tables = [] {
        std::array<ESeriesTable, 5> t{};
        for (int k = 0; k < 5; ++k) {
            t[k] = Series()[k].table;
            t[k].logs = Series()[k].logs.data();
        }
        return t;
    }();
    return &tables[series - 1];
}

int SIPrefixExponent(char letter) {
    switch (letter) {
    case 'f':
        return -15;
    case 'p':
        return -12;
    case 'n':
        return -9;
    case 'u':
        return -6;
    case 'm':
        return -3;
    case 'k':
        return 3;
    case 'M':
        return 6;
    case 'G':
        return 9;
    case 'T':
        return 12;
    default:
        return 0;
    }
}

char SIPrefixLetter(int group) {
    static const char letters[] = "fpnum kMGT";
    if (group < -5 || group > 4) return ' ';
    return letters[group + 5];
}

int SIPrefixGroup(double x, int digits) {
    const double a = std::fabs(x);
    if (!std::isfinite(a) || !(a >= 1000.0 || (a > 0.0 && a < 1.0))) return 0;
    // The smallest magnitude that still shows as 1 with this many digits: a
    // value rounding up to 1000 of one group is written as 1 of the next.
    const double t = 1.0 - 5.0 * PowerOfTen(-(digits + 1.0));
    if (!(t > 0.0)) return 0;
    const double g = std::floor((std::log10(a) - std::log10(t)) / 3.0);
    if (g >= -5.0 && g <= 4.0 && g != 0.0) return static_cast<int>(g);
    return 0;
}

bool ParseEngineering(int groupHint, std::string& text, double* value, const char* unit, int* errorPos) {
    if (!unit) unit = "";
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();

    const std::size_t unitLength = std::strlen(unit);
    bool unitStripped = false;
    const std::size_t at = text.find(unit);
    if (unitLength > 0 && at != std::string::npos && at > 0 && at + unitLength == text.size()) {
        text.resize(at);
        unitStripped = true;
    }

    *errorPos = -1;
    const char* s = text.c_str();
    const std::size_t numberLength = DecimalNumberLength(s);
    if (numberLength == 0) {
        *errorPos = 0;
        return false;
    }
    const std::string number(s, numberLength);
    double x = StrToDoubleC(number.c_str(), nullptr);
    if (!Holds(number, x)) {
        *errorPos = 0;
        return false;
    }

    bool hasExponent = false;
    for (std::size_t i = 0; i <= numberLength && i < text.size(); ++i) {
        if (s[i] == 'e' || s[i] == 'E') hasExponent = true;
        if (IsBlank(s[i])) groupHint = 0;
    }
    if (hasExponent) groupHint = 0;

    std::size_t pos = numberLength;
    if (IsBlank(s[pos])) {
        groupHint = 0;
        while (IsBlank(s[pos]))
            ++pos;
    }

    // The power of ten a letter or the group adds to the number as written.
    int shift = 0;
    if (const int exponent = SIPrefixExponent(s[pos]); exponent != 0) {
        shift = exponent;
        ++pos;
        groupHint = 0;
        if (hasExponent) {
            *errorPos = static_cast<int>(pos);
            return false;
        }
    }

    if (!unitStripped) {
        const std::size_t remaining = text.size() - pos;
        if (unitLength > 0 && remaining > 0) {
            if (remaining < unitLength || std::strncmp(s + pos, unit, unitLength) != 0) {
                *errorPos = static_cast<int>(pos);
                return false;
            }
            pos += unitLength;
        } else if (groupHint != 0) {
            shift = 3 * groupHint;
        }
    }

    while (IsBlank(s[pos]))
        ++pos;
    if (pos < text.size()) {
        *errorPos = static_cast<int>(pos);
        return false;
    }
    // The decimal the text writes, 20u as 20e-6, read by the correctly
    // rounded reader: 20u is 2e-5 to the last bit, as a product of 20 and
    // 10^-6 is not. The shift can still carry a huge or tiny literal past
    // what a double holds.
    if (shift != 0) {
        const std::string shifted = number + "e" + std::to_string(shift);
        x = StrToDoubleC(shifted.c_str(), nullptr);
        if (!Holds(number, x)) {
            *errorPos = 0;
            return false;
        }
    }
    *value = x;
    return true;
}

namespace {

bool IsDigitAt(const std::string& text, std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool IsDecimalCommaAt(const std::string& text, std::size_t i) {
    return text[i] == ',' && i > 0 && IsDigitAt(text, i - 1) && IsDigitAt(text, i + 1);
}

} // namespace

bool HasDecimalComma(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (IsDecimalCommaAt(text, i)) return true;
    return false;
}

std::string WithDecimalPoints(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (IsDecimalCommaAt(text, i)) text[i] = '.';
    return text;
}

std::string WithMicroAsU(std::string text) {
    // The micro sign (U+00B5) and the Greek small mu (U+03BC) a keyboard or
    // a copied value may give, each two bytes in UTF-8.
    for (std::size_t at = 0; (at = text.find_first_of("\xC2\xCE", at)) != std::string::npos;) {
        if (at + 1 < text.size() && ((text[at] == '\xC2' && text[at + 1] == '\xB5') ||
                                     (text[at] == '\xCE' && text[at + 1] == '\xBC')))
            text.replace(at, 2, "u");
        ++at;
    }
    return text;
}

bool ReadScriptNumber(const std::string& written, const char* unit, double& value, std::string& why) {
    if (!unit) unit = "";
    std::string text = WithMicroAsU(written);
    int errorPos = 0;
    double x = 0;
    if (ParseEngineering(0, text, &x, unit, &errorPos)) {
        value = x;
        return true;
    }
    const std::string quoted = "\"" + EchoedText(written) + "\"";
    if (HasDecimalComma(written)) {
        why = quoted + " is not a number: use a point for decimals (" +
              EchoedText(WithDecimalPoints(written)) + ")";
        return false;
    }
    text = WithMicroAsU(written);
    const std::size_t numberLength = DecimalNumberLength(text.c_str());
    std::size_t rest = numberLength;
    while (rest < text.size() && IsBlank(text[rest]))
        ++rest;
    if (numberLength > 0 && errorPos == 0) {
        // A number, but beyond what a double holds: past the largest, or
        // nearer 0 than the smallest (which would read as 0), once its
        // letter counts.
        const double y = StrToDoubleC(text.substr(0, numberLength).c_str(), nullptr);
        const bool large = std::isinf(y) || (y != 0 && SIPrefixExponent(text[rest]) > 0);
        why = quoted + (large ? " is too large a number: it lies beyond 1.8e308, the largest held"
                              : " is too small a number: it lies nearer 0 than 4.9e-324, the smallest held");
        return false;
    }
    if (numberLength == 0) {
        why = quoted + " is not a number";
        return false;
    }
    std::string after = text.substr(rest);
    while (!after.empty() && IsBlank(after.back()))
        after.pop_back();
    const std::string number = text.substr(0, numberLength);
    const bool exponent = number.find_first_of("eE") != std::string::npos;
    // What follows the number is a word: a unit this reader does not know,
    // named whole (the "f" of "furlongs" is no femto).
    const unsigned char first = after.empty() ? 0 : static_cast<unsigned char>(after[0]);
    if (exponent && SIPrefixExponent(after[0]) != 0) {
        why = quoted + " has an exponent and an engineering letter: write one of them";
    } else if (std::isalpha(first) || first >= 0x80) {
        why = "\"" + EchoedText(after) +
              (*unit ? "\" is no unit of this value, which is in " + std::string(unit) +
                           " (an engineering letter may stand before the unit)"
                     : std::string("\" is no unit of this value, which has none (an engineering letter may "
                                   "follow the number)"));
    } else {
        why = quoted + " is not a number: \"" + EchoedText(after) + "\" follows it";
    }
    return false;
}

int CountSignificantDigits(double x, int maxDigits) {
    if (maxDigits < 1 || maxDigits > 31 || !std::isfinite(x)) return 3;
    // Exponent form rounds to exactly maxDigits significant digits.
    const std::string e = Format("%.*e", maxDigits - 1, x);
    std::string digits;
    for (char c : e) {
        if (c == 'e') break;
        if (IsDigit(c)) digits += c;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 1;
    const std::size_t last = digits.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

int FormatEngineering(std::string& out, const char* unit, int flags, double x, int digits) {
    if (!unit) unit = "";
    if (flags & FE_AUTO_DIGITS) {
        const int minimum = digits & 0xF;
        int maximum = (digits >> 4) & 0x3F;
        if (maximum == 0) maximum = 10;
        const int counted = CountSignificantDigits(x, maximum);
        digits = counted > minimum ? counted : minimum;
    }
    const double t = 1.0 - 5.0 * PowerOfTen(-(digits + 1.0));

    char letter = ' ';
    int g = 0;
    if (flags & FE_SI_PREFIX) {
        g = SIPrefixGroup(x, digits);
        x = ScaleIntoGroup(x, g);
        letter = SIPrefixLetter(g);
    }

    if (flags & FE_FIXED) {
        if (flags & FE_SI_PREFIX)
            out = Format("%.*f%c%s", digits, x, letter, unit);
        else
            out = Format("%.*f%s", digits, x, unit);
        return g;
    }

    if ((flags & FE_INTEGER) && (flags & FE_POWER_OF_TWO) && *unit == '\0') {
        int exponent = 0;
        const double mantissa = std::frexp(x, &exponent);
        if (mantissa == 0.5 && exponent - 1 >= 13) {
            out = Format("2^%d", exponent - 1);
            return 0;
        }
    }

    if ((flags & FE_INTEGER) && !(flags & FE_SI_PREFIX)) {
        // 1e10 lies beyond 32 bits: the integer text is made in 64 bits.
        if (std::fabs(x) < 1e10)
            out = Format("%lld%s", static_cast<long long>(x), unit);
        else
            out = Format("%f%s", x, unit);
        return 0;
    }

    const double a = std::fabs(x);
    if (flags & FE_SI_PREFIX) {
        if (!(a <= 9999.0) || a < t) {
            out = Format("%.*g%s", digits, x, unit);
            return 0;
        }
        int p = a >= 100.0 ? digits - 3 : a >= 10.0 ? digits - 2 : digits - 1;
        if (p < 0) p = 0;
        if (flags & FE_KEEP_DIGITS) p = digits;
        out = Format("%*.*f%c%s", digits + 1, p, x, letter, unit);
        return g;
    }

    if (!(a <= 9999.0)) {
        out = Format("%.*g%s", digits, x, unit);
        return 0;
    }
    int width = 0;
    int p = 0;
    if (a >= 1.0) {
        const int n = a >= 1000.0 ? 4 : a >= 100.0 ? 3 : a >= 10.0 ? 2 : 1;
        p = digits - n;
        if (p < 0) p = 0;
        if (flags & FE_KEEP_DIGITS) p = digits;
        width = digits > n ? digits + 1 : digits;
    } else if (a >= 0.1) {
        width = digits + 1, p = digits;
    } else if (a >= 0.01) {
        width = digits + 2, p = digits + 1;
    } else if (a >= 0.001) {
        width = digits + 3, p = digits + 2;
    } else {
        out = Format("%.*g%s", digits, x, unit);
        return 0;
    }
    out = Format("%*.*f%s", width, p, x, unit);
    return 0;
}

double StepOneTwoFive(double x, bool up) {
    if (x == 0.0) return 0.0;
    const bool awayFromZero = (x > 0.0) == up;
    const double y = awayFromZero ? 2.0 * std::fabs(x) : std::fabs(x) / 2.0;
    const double l = std::log10(y);
    const double p = std::floor(l);
    const double f = l - p;
    const double m = f < LOG_SQRT2 ? 1.0 : f < LOG_SQRT10 ? 2.0 : f < LOG_SQRT50 ? 5.0 : 10.0;
    const double result = m * PowerOfTen(p);
    return x < 0.0 ? -result : result;
}

double RoundToESeries(int series, double x) {
    if (series < ESERIES_E6 || series > ESERIES_E96) return x;
    return RoundInTable(Series()[series - 1], x);
}

double RoundToE6(double x) {
    return RoundToESeries(ESERIES_E6, x);
}
double RoundToE12(double x) {
    return RoundToESeries(ESERIES_E12, x);
}
double RoundToE24(double x) {
    return RoundToESeries(ESERIES_E24, x);
}
double RoundToE48(double x) {
    return RoundToESeries(ESERIES_E48, x);
}
double RoundToE96(double x) {
    return RoundToESeries(ESERIES_E96, x);
}

double StepE12(bool up, double x) {
    return StepInTable(ESERIES_E12, up, x);
}
double StepE24(bool up, double x) {
    return StepInTable(ESERIES_E24, up, x);
}
double StepE48(bool up, double x) {
    return StepInTable(ESERIES_E48, up, x);
}
double StepE96(bool up, double x) {
    return StepInTable(ESERIES_E96, up, x);
}

const char* ValueWithUnit::Format() {
    FormatEngineering(text, unit.c_str(), FE_SI_PREFIX | FE_AUTO_DIGITS, value, digits);
    return text.c_str();
}
