#pragma once
// Engineering numbers: the text a user types or reads for every value
// (433.92MHz, 10 k, 2.2nF), the 1-2-5 and IEC 60063 preferred-number stepping
// and rounding of component values, and the program-wide numeric constants.
// Numbers are always read and written in the "C" locale.

#include <string>

// FormatEngineering flags.
inline constexpr int FE_SI_PREFIX =
    0x1;                               // scale into a power-of-1000 group, letter (or blank) before the unit
inline constexpr int FE_INTEGER = 0x2; // integer text
inline constexpr int FE_KEEP_DIGITS =
    0x4; // in the fixed-point forms the digit count is the number of decimals
inline constexpr int FE_AUTO_DIGITS =
    0x8; // digits from the value; bits 0-3 minimum, bits 4-9 maximum (0 = 10)
inline constexpr int FE_POWER_OF_TWO = 0x10; // with FE_INTEGER: exact powers of two from 8192 up as "2^k"
inline constexpr int FE_FIXED = 0x20;        // exactly `digits` decimals

// Program-wide constants. They are constant-initialised, so no code of any
// translation unit can see them unset; each equals the formula beside it.
inline constexpr double PI = 3.141592653589793238462643383279502884;     // 4 atan(1)
inline constexpr double TWO_PI = 6.283185307179586476925286766559005768; // 8 atan(1)
inline constexpr double DEG_TO_RAD = PI / 180.0;

// The 1-2-5 thresholds: log10 of sqrt(2), sqrt(10) and sqrt(50), the
// geometric midpoints between 1, 2, 5 and 10.
inline constexpr double LOG_SQRT2 = 0.150514997831990597606869447362246513;  // log10(2)/2
inline constexpr double LOG_SQRT10 = 0.5;                                    // log10(10)/2
inline constexpr double LOG_SQRT50 = 0.849485002168009402393130552637753487; // log10(50)/2

// One IEC 60063 series over one decade, 1 up to and including 10, with the
// log10 of each value.
struct ESeriesTable {
    int count;            // values in the table (N + 1)
    int perDecade;        // N of EN
    const double* values; // 1 ... 10
    const double* logs;   // log10 of each value
    double stepRatio;     // 10^(1/N)
};

// Series numbers of RoundToESeries.
inline constexpr int ESERIES_E6 = 1;
inline constexpr int ESERIES_E12 = 2;
inline constexpr int ESERIES_E24 = 3;
inline constexpr int ESERIES_E48 = 4;
inline constexpr int ESERIES_E96 = 5;

// The table of series 1 (E6) to 5 (E96); null for any other number.
const ESeriesTable* GetESeriesTable(int series);

// The power of ten of an SI prefix letter (f p n u m k M G T); 0 for any other.
int SIPrefixExponent(char letter);

// The prefix letter of a power-of-1000 group (-5 f ... 4 T); a blank for 0 and
// for groups outside that range.
char SIPrefixLetter(int group);

// The power-of-1000 group in which a value is written with `digits`
// significant digits: 0 unless |x| >= 1000 or 0 < |x| < 1; a value that rounds
// up to 1000 of one group at that many digits belongs to the next group; 0
// outside f..T and for values that are not finite. This one rule decides the
// prefix letter that FormatEngineering writes, the prefix a parameter shows in
// its unit text, and the group in which a bare typed number is taken: all
// three use it with the same digit count, so what the user reads is what a
// typed number means.
int SIPrefixGroup(double x, int digits);

// Reads `text` as an engineering number in the given unit ("" for none). A bare
// number is taken in groupHint (the group the caller shows in its unit text).
// Trailing blanks and a unit at the end are cut off `text` in place. On
// failure *errorPos is the position in the cut text where reading stopped.
// Only decimal numbers are read: "nan", "inf" and hexadecimal are refused, as
// is any text whose value does not fit a double.
bool ParseEngineering(int groupHint, std::string& text, double* value, const char* unit, int* errorPos);

// Whether a comma stands between two digits ("1,5"): a decimal comma where
// the numbers take a point.
bool HasDecimalComma(const std::string& text);
// The text with each comma between two digits made a point.
std::string WithDecimalPoints(std::string text);

// The text with each micro sign (U+00B5) and Greek small mu (U+03BC) made
// the letter u, as the prefix of a millionth is typed.
std::string WithMicroAsU(std::string text);

// A number as a script gives it (a batch run's --set, a study's values and
// amounts, a limit): read as ParseEngineering reads it with no group, so
// that a bare number is in the unit itself (s, A, Hz, m) whatever a row
// shows, with an engineering letter and the unit allowed after it, and a
// typed micro sign or mu read as u. False, with why in words that quote
// the text as a message may (EchoedText): not a number, a decimal comma, a
// unit the reader does not know named whole ("\"furlongs\" is not a unit
// of the value (m, ...)").
bool ReadScriptNumber(const std::string& written, const char* unit, double& value, std::string& why);

// Writes x with the unit (null taken as "") into out; returns the group of the
// prefix letter written (0 when none).
int FormatEngineering(std::string& out, const char* unit, int flags, double x, int digits);

// Significant digits of x rounded to maxDigits (1 to 31), without leading and
// trailing zeros; at least 1; 3 when x cannot be converted.
int CountSignificantDigits(double x, int maxDigits);

// Next value of 1, 2, 5, 10, 20, ... above (up) or below x; 0 stays 0.
double StepOneTwoFive(double x, bool up);

// The value of series 1..5 (E6..E96) nearest to x on a logarithmic scale (a tie
// goes up). Any other series, and x <= 0 or not finite, return x unchanged.
double RoundToESeries(int series, double x);
double RoundToE6(double x);
double RoundToE12(double x);
double RoundToE24(double x);
double RoundToE48(double x);
double RoundToE96(double x);

// Neighbouring preferred value above or below x; x <= 0 is returned unchanged.
double StepE12(bool up, double x);
double StepE24(bool up, double x);
double StepE48(bool up, double x);
double StepE96(bool up, double x);

// One value formatted with its unit, with prefix letter and as many digits as
// the value needs (1 to 10).
struct ValueWithUnit {
    explicit ValueWithUnit(double value = 0.0) : value(value) {}
    const char* Format();

    double value;
    int digits = 1;
    std::string text;
    std::string unit = "Hz";
};
