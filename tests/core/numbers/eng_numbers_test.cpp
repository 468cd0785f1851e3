#include "core/numbers/eng_numbers.h"

#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

struct ParseCase {
    const char* text;
    const char* unit;
    int hint;
    bool ok;
    double value; // when ok
    int errorPos; // when not ok
};

const ParseCase kParseCases[] = {
    {"5 k", "Hz", 0, true, 5000, 0},
    {"5k", "Hz", 0, true, 5000, 0},
    {"5kHz", "Hz", 0, true, 5000, 0},
    {"5000", "Hz", 0, true, 5000, 0},
    {"5 kHz", "Hz", 0, true, 5000, 0},
    {"1e3", "Hz", 0, true, 1000, 0},
    {"1e3Hz", "Hz", 0, true, 1000, 0},
    {"2.2nF", "F", 0, true, 2.2e-9, 0},
    {"-3.5 GHz", "Hz", 0, true, -3.5e9, 0},
    {"+.5k", "", 0, true, 500, 0},
    {"433.92MHz  ", "Hz", 0, true, 433.92e6, 0},
    // The unit wins over the milli prefix when it ends the text.
    {"5 m", "m", 0, true, 5, 0},
    {"5m", "m", 0, true, 5, 0},
    {"5mm", "m", 0, true, 0.005, 0},
    // A bare number is taken in the group the caller shows; anything that
    // says otherwise turns the hint off.
    {"7", "", 2, true, 7e6, 0},
    {"7", "Hz", 1, true, 7000, 0},
    {"7  ", "", 2, true, 7e6, 0},
    {" 7", "", 2, true, 7, 0},
    {"7Hz", "Hz", 1, true, 7, 0},
    {"7 Hz", "Hz", 1, true, 7, 0},
    {"7k", "Hz", 2, true, 7000, 0},
    {"7e0", "", 2, true, 7, 0},
    {"7m", "", -1, true, 0.007, 0},
    // Refused texts and where reading stopped.
    {"1e3k", "Hz", 0, false, 0, 4},
    {"12x", "Hz", 0, false, 0, 2},
    {"5 x", "Hz", 0, false, 0, 2},
    {"", "Hz", 0, false, 0, 0},
    {"   ", "Hz", 0, false, 0, 0},
    {"abc", "Hz", 0, false, 0, 0},
    {"k", "Hz", 0, false, 0, 0},
    {".", "", 0, false, 0, 0},
    {"1.5.3", "Hz", 0, false, 0, 3},
    {"5kHzz", "Hz", 0, false, 0, 4},
    {"5 Hz x", "Hz", 0, false, 0, 5},
    {"5K", "Hz", 0, false, 0, 1},
    {"1e", "Hz", 0, false, 0, 1},
    // Only decimal numbers: these would otherwise become parameter values
    // that pass every limit check.
    {"nan", "Hz", 0, false, 0, 0},
    {"NAN", "", 0, false, 0, 0},
    {"inf", "Hz", 0, false, 0, 0},
    {"-infinity", "", 0, false, 0, 0},
    {"0x10", "Hz", 0, false, 0, 1},
    {"0x1p3", "", 0, false, 0, 1},
    {"1e999", "Hz", 0, false, 0, 0},
    {"-1e400", "", 0, false, 0, 0},
};

void ExpectParseCases() {
    for (const ParseCase& c : kParseCases) {
        std::string text = c.text;
        double value = -12345.0;
        int errorPos = -7;
        const bool ok = ParseEngineering(c.hint, text, &value, c.unit, &errorPos);
        SCOPED_TRACE(std::string("text \"") + c.text + "\" unit \"" + c.unit + "\" hint " +
                     std::to_string(c.hint));
        ASSERT_EQ(ok, c.ok);
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.value);
        else
            EXPECT_EQ(errorPos, c.errorPos);
    }
}

TEST(ParseEngineering, TableOfTexts) {
    ExpectParseCases();
}

TEST(ParseEngineering, CutsTrailingBlanksAndUnitInPlace) {
    std::string text = "  5kHz \t";
    double value = 0;
    int errorPos = 0;
    ASSERT_TRUE(ParseEngineering(0, text, &value, "Hz", &errorPos));
    EXPECT_EQ(text, "  5k");
    EXPECT_DOUBLE_EQ(value, 5000);

    // A unit found earlier in the text is not cut, and the error position
    // counts in the cut text.
    text = "Hz5Hz";
    EXPECT_FALSE(ParseEngineering(0, text, &value, "Hz", &errorPos));
    EXPECT_EQ(text, "Hz5Hz");
    EXPECT_EQ(errorPos, 0);
}

TEST(ParseEngineering, RefusesValuesCarriedPastTheLargestDouble) {
    double value = 0;
    int errorPos = -1;
    std::string huge = "1" + std::string(300, '0') + "T";
    EXPECT_FALSE(ParseEngineering(0, huge, &value, "Hz", &errorPos));
    EXPECT_EQ(errorPos, 0);
    huge = "1" + std::string(305, '0');
    EXPECT_FALSE(ParseEngineering(4, huge, &value, "", &errorPos));
}

// A script's number: no group, so a bare number is in the unit itself;
// engineering letters, the unit and a typed micro sign or mu as a row
// takes them; and a refusal that names what it could not read.
TEST(ReadScriptNumber, ReadsBareNumbersInTheUnitAndNamesWhatItCannotRead) {
    const struct {
        const char* text;
        const char* unit;
        double value;
    } taken[] = {
        {"0.02", "s", 0.02},
        {"20k", "Hz", 20e3},
        {"30kHz", "Hz", 30e3},
        {"30 kHz", "Hz", 30e3},
        {"0.0000002", "A", 2e-7},
        {"100\xC2\xB5s", "s", 100e-6},
        {"100 \xCE\xBCs", "s", 100e-6},
        {"5m", "m", 5},
        {"5mm", "m", 5e-3},
        {"1e-4", "A", 1e-4},
        {"-3", "dB", -3},
        {"2.2n", "F", 2.2e-9},
    };
    for (const auto& c : taken) {
        double value = 0;
        std::string why;
        EXPECT_TRUE(ReadScriptNumber(c.text, c.unit, value, why)) << c.text << ": " << why;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    const struct {
        const char* text;
        const char* unit;
        const char* why;
    } refused[] = {
        {"5 furlongs", "m", "\"furlongs\" is no unit of this value, which is in m"},
        {"20kHz", "s", "\"kHz\" is no unit of this value, which is in s"},
        {"3 dB", "", "\"dB\" is no unit of this value, which has none"},
        {"abc", "Hz", "\"abc\" is not a number"},
        {"", "Hz", "\"\" is not a number"},
        {"1,5", "m", "\"1,5\" is not a number: use a point for decimals (1.5)"},
        {"1e3k", "Hz", "\"1e3k\" has an exponent and an engineering letter"},
        {"1.2.3", "V", "\"1.2.3\" is not a number: \".3\" follows it"},
        {"inf", "Hz", "\"inf\" is not a number"},
    };
    for (const auto& c : refused) {
        double value = 7;
        std::string why;
        EXPECT_FALSE(ReadScriptNumber(c.text, c.unit, value, why)) << c.text;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(value, 7) << c.text;
    }
    // What it quotes of a long or odd text is cut and shown safely.
    double value = 0;
    std::string why;
    EXPECT_FALSE(ReadScriptNumber("5 " + std::string(100000, 'x') + "\x1B", "m", value, why));
    EXPECT_LT(why.size(), 200u) << why;
}

// An engineering letter is the power of ten it writes: "20u" is the decimal
// 20e-6, read as the correctly rounded reader reads its exponent form, to
// the last bit (20 times 10^-6 is 1.9999999999999998e-05, not 2e-05). So is
// a bare number in the group a row shows.
TEST(ReadScriptNumber, AnEngineeringLetterIsTheDecimalItWrites) {
    const struct {
        char letter;
        const char* exponent;
    } letters[] = {{'f', "e-15"}, {'p', "e-12"}, {'n', "e-9"}, {'u', "e-6"}, {'m', "e-3"},
                   {'k', "e3"},   {'M', "e6"},   {'G', "e9"},  {'T', "e12"}};
    const char* const mantissas[] = {"20",    "2.2",      "4.7",  "0.1", "1.5",
                                     "333.3", "12.34567", "-6.8", "0.3", "7"};
    for (const auto& l : letters) {
        for (const char* m : mantissas) {
            const std::string text = std::string(m) + l.letter;
            const double exact = std::strtod((std::string(m) + l.exponent).c_str(), nullptr);
            double value = 0;
            std::string why;
            ASSERT_TRUE(ReadScriptNumber(text, "F", value, why)) << text << ": " << why;
            EXPECT_EQ(value, exact) << text;
            ASSERT_TRUE(ReadScriptNumber(text + "F", "F", value, why)) << text << ": " << why;
            EXPECT_EQ(value, exact) << text << "F";
            // A bare number typed on a row that shows the letter's group.
            std::string typed = m;
            int errorPos = 0;
            const int group = SIPrefixExponent(l.letter) / 3;
            ASSERT_TRUE(ParseEngineering(group, typed, &value, "F", &errorPos)) << m << " in group " << group;
            EXPECT_EQ(value, exact) << m << " in group " << group;
        }
    }
    double twenty = 0, exponent = 0;
    std::string why;
    ASSERT_TRUE(ReadScriptNumber("20u", "s", twenty, why));
    ASSERT_TRUE(ReadScriptNumber("2e-5", "s", exponent, why));
    EXPECT_EQ(twenty, exponent);
}

// A number a double cannot hold is refused, too large or too small; one
// nearer 0 than the smallest double does not read as 0. The smallest
// double itself, and 0 however written, are numbers.
TEST(ReadScriptNumber, RefusesANumberNoDoubleHolds) {
    const struct {
        const char* text;
        const char* why; // null: taken
    } cases[] = {
        {"1e-400", "\"1e-400\" is too small a number"},
        {"-1e-400", "\"-1e-400\" is too small a number"},
        {"0.000001e-318", "\"0.000001e-318\" is too small a number"},
        {"1e-320f", "\"1e-320f\" has an exponent and an engineering letter"},
        {"1e400", "\"1e400\" is too large a number"},
        {"1", nullptr},
        {"4.9e-324", nullptr},
        {"0e-400", nullptr},
        {"-0.000f", nullptr},
    };
    for (const auto& c : cases) {
        double value = 7;
        std::string why;
        const bool read = ReadScriptNumber(c.text, "", value, why);
        EXPECT_EQ(read, c.why == nullptr) << c.text << ": " << why;
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_EQ(value, 7) << c.text;
        }
    }
    // A letter can carry a number a double holds past what it holds.
    double value = 0;
    std::string why;
    EXPECT_FALSE(ReadScriptNumber("1" + std::string(305, '0') + "T", "Hz", value, why));
    EXPECT_NE(why.find("is too large a number"), std::string::npos) << why;
    EXPECT_FALSE(ReadScriptNumber("0." + std::string(320, '0') + "1f", "Hz", value, why));
    EXPECT_NE(why.find("is too small a number"), std::string::npos) << why;
}

struct FormatCase {
    double x;
    const char* unit;
    int flags;
    int digits;
    const char* text;
    int group;
};

const FormatCase kFormatCases[] = {
    {1.5e6, "Hz", FE_SI_PREFIX, 3, "1.50MHz", 2},
    {-1.5e6, "Hz", FE_SI_PREFIX, 3, "-1.50MHz", 2},
    {999.96e3, "Hz", FE_SI_PREFIX, 3, "1.00MHz", 2},
    {999.4e3, "Hz", FE_SI_PREFIX, 3, " 999kHz", 1},
    {500, "Hz", FE_SI_PREFIX, 3, " 500 Hz", 0},
    {0, "Hz", FE_SI_PREFIX, 3, "0Hz", 0},
    {433.92e6, "Hz", FE_SI_PREFIX, 5, "433.92MHz", 2},
    {12.5e3, "Hz", FE_SI_PREFIX, 3, "12.5kHz", 1},
    {2.2e-9, "F", FE_SI_PREFIX, 2, "2.2nF", -3},
    {4.7e-15, "F", FE_SI_PREFIX, 2, "4.7fF", -5},
    {2.5e12, "Hz", FE_SI_PREFIX, 2, "2.5THz", 4},
    {0.25, "A", FE_SI_PREFIX, 3, " 250mA", -1},
    {1.5e6, nullptr, FE_SI_PREFIX, 3, "1.50M", 2},
    // Beyond f and T the number stays in its own scale in the general form.
    {1e-16, "F", FE_SI_PREFIX, 3, "1e-16F", 0},
    {1e16, "Hz", FE_SI_PREFIX, 3, "1e+16Hz", 0},
    {1.5e6, "Hz", FE_SI_PREFIX | FE_KEEP_DIGITS, 2, "1.50MHz", 2},
    {1.5e6, "Hz", FE_SI_PREFIX | FE_FIXED, 3, "1.500MHz", 2},
    {2.5, "V", FE_FIXED, 2, "2.50V", 0},
    {8192, "", FE_INTEGER | FE_POWER_OF_TWO, 3, "2^13", 0},
    {1048576, "", FE_INTEGER | FE_POWER_OF_TWO, 3, "2^20", 0},
    {4096, "", FE_INTEGER | FE_POWER_OF_TWO, 3, "4096", 0},
    {-8192, "", FE_INTEGER | FE_POWER_OF_TWO, 3, "-8192", 0},
    {8192, "Hz", FE_INTEGER | FE_POWER_OF_TWO, 3, "8192Hz", 0},
    {8193, "", FE_INTEGER | FE_POWER_OF_TWO, 3, "8193", 0},
    {2.9, "", FE_INTEGER, 3, "2", 0},
    {-2.9, "", FE_INTEGER, 3, "-2", 0},
    // Integers beyond 32 bits keep every digit.
    {3e9, "", FE_INTEGER, 3, "3000000000", 0},
    {-9999999999.0, "", FE_INTEGER, 3, "-9999999999", 0},
    {1e11, "", FE_INTEGER, 3, "100000000000.000000", 0},
    {1234.4, "", 0, 3, "1234", 0},
    {12.345, "", 0, 3, "12.3", 0},
    {1.5, "s", 0, 3, "1.50s", 0},
    {0.5, "", 0, 3, "0.500", 0},
    {0.05, "", 0, 3, "0.0500", 0},
    {0.005, "", 0, 3, "0.00500", 0},
    {0.0005, "", 0, 3, "0.0005", 0},
    {1e5, "", 0, 3, "1e+05", 0},
    {12.3456, "", FE_KEEP_DIGITS, 2, "12.35", 0},
    // Auto digits: as many as the value needs, within the packed minimum and maximum.
    {433.92e6, "Hz", FE_SI_PREFIX | FE_AUTO_DIGITS, 1, "433.92MHz", 2},
    {1e6, "Hz", FE_SI_PREFIX | FE_AUTO_DIGITS, 1, " 1MHz", 2},
    {1e6, "Hz", FE_SI_PREFIX | FE_AUTO_DIGITS, 3, "1.00MHz", 2},
    {1.23456e6, "Hz", FE_SI_PREFIX | FE_AUTO_DIGITS, 1 | (3 << 4), "1.23MHz", 2},
};

void ExpectFormatCases() {
    for (const FormatCase& c : kFormatCases) {
        std::string out = "old";
        const int group = FormatEngineering(out, c.unit, c.flags, c.x, c.digits);
        SCOPED_TRACE("x " + std::to_string(c.x) + " flags " + std::to_string(c.flags) + " digits " +
                     std::to_string(c.digits));
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(group, c.group);
    }
}

TEST(FormatEngineering, TableOfValues) {
    ExpectFormatCases();
}

TEST(FormatEngineering, NotFiniteValuesStillGiveText) {
    std::string out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int flags :
         {0, FE_SI_PREFIX, FE_INTEGER, FE_INTEGER | FE_POWER_OF_TWO, FE_SI_PREFIX | FE_AUTO_DIGITS}) {
        EXPECT_EQ(FormatEngineering(out, "Hz", flags, nan, 3), 0);
        EXPECT_NE(out.find("nan"), std::string::npos) << out;
        EXPECT_EQ(FormatEngineering(out, "Hz", flags, -inf, 3), 0);
        EXPECT_NE(out.find("-inf"), std::string::npos) << out;
    }
}

TEST(ValueWithUnit, FormatsWithPrefixAndTheDigitsTheValueNeeds) {
    ValueWithUnit v(433.92e6);
    EXPECT_EQ(v.digits, 1);
    EXPECT_EQ(v.unit, "Hz");
    EXPECT_TRUE(v.text.empty());
    EXPECT_STREQ(v.Format(), "433.92MHz");
    EXPECT_EQ(v.text, "433.92MHz");
    ValueWithUnit c(1.0e-12);
    c.unit = "F";
    EXPECT_STREQ(c.Format(), " 1pF");
}

// The prefix group decides three things that must agree: the letter written,
// the prefix a field shows beside its unit, and the group a bare typed number
// is taken in. A number read back in the group it was written in keeps its value.
TEST(SIPrefixGroup, AgreesWithFormattingAndReadsBackWhatWasWritten) {
    const double values[] = {1.5e6, 999.96e3, 999.4e3, 4.7e-9, 12.5e3, 0.25, 0.9996, 500, -2.2e6, 3.3e12};
    for (double x : values) {
        SCOPED_TRACE(x);
        std::string text;
        const int written = FormatEngineering(text, "", FE_SI_PREFIX, x, 3);
        EXPECT_EQ(SIPrefixGroup(x, 3), written);
        EXPECT_EQ(SIPrefixLetter(written), text.back());
        // What the user types: the number without the field's padding and letter.
        text.pop_back();
        text.erase(0, text.find_first_not_of(' '));
        double back = 0;
        int errorPos = -1;
        ASSERT_TRUE(ParseEngineering(written, text, &back, "", &errorPos));
        EXPECT_NEAR(back, x, std::fabs(x) * 5e-3);
    }
    // Rounding up into the next group: plain log10 would still say kilo.
    EXPECT_EQ(static_cast<int>(std::floor(std::log10(999.96e3) / 3)), 1);
    EXPECT_EQ(SIPrefixGroup(999.96e3, 3), 2);
    EXPECT_EQ(SIPrefixGroup(999.96e3, 6), 1);
    EXPECT_EQ(SIPrefixGroup(0, 3), 0);
    EXPECT_EQ(SIPrefixGroup(std::numeric_limits<double>::infinity(), 3), 0);
    EXPECT_EQ(SIPrefixGroup(std::numeric_limits<double>::quiet_NaN(), 3), 0);
    EXPECT_EQ(SIPrefixGroup(1e300, 3), 0);
    EXPECT_EQ(SIPrefixGroup(1e6, -5), 0);
}

TEST(SIPrefix, LettersAndExponents) {
    const char* letters = "fpnumkMGT";
    const int exponents[] = {-15, -12, -9, -6, -3, 3, 6, 9, 12};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(SIPrefixExponent(letters[i]), exponents[i]);
        EXPECT_EQ(SIPrefixLetter(exponents[i] / 3), letters[i]);
    }
    for (char c : {'K', 'g', 'x', ' ', '\0', 'U'})
        EXPECT_EQ(SIPrefixExponent(c), 0);
    EXPECT_EQ(SIPrefixLetter(0), ' ');
    EXPECT_EQ(SIPrefixLetter(5), ' ');
    EXPECT_EQ(SIPrefixLetter(-6), ' ');
}

TEST(CountSignificantDigits, CountsRoundedDigits) {
    EXPECT_EQ(CountSignificantDigits(433.92e6, 10), 5);
    EXPECT_EQ(CountSignificantDigits(0.0, 10), 1);
    EXPECT_EQ(CountSignificantDigits(100.0, 10), 1);
    EXPECT_EQ(CountSignificantDigits(0.1, 10), 1);
    EXPECT_EQ(CountSignificantDigits(1.0 / 3.0, 4), 4);
    EXPECT_EQ(CountSignificantDigits(999.96, 3), 1);
    EXPECT_EQ(CountSignificantDigits(-1.25e-7, 10), 3);
    EXPECT_EQ(CountSignificantDigits(std::numeric_limits<double>::quiet_NaN(), 10), 3);
    EXPECT_EQ(CountSignificantDigits(1.0, 0), 3);
    EXPECT_EQ(CountSignificantDigits(1.0, 63), 3);
}

TEST(StepOneTwoFive, StepsThroughTheSequence) {
    struct Case {
        double x;
        bool up;
        double expected;
    };
    const Case cases[] = {{3, true, 5},      {3, false, 2},      {7, true, 10},        {7, false, 5},
                          {-2, true, -1},    {-2, false, -5},    {5, true, 10},        {10, false, 5},
                          {0, true, 0},      {0, false, 0},      {1, true, 2},         {2, true, 5},
                          {0.2, false, 0.1}, {1e-9, true, 2e-9}, {-0.05, true, -0.02}, {4e6, true, 1e7},
                          {6, false, 2}};
    // A value between two of the sequence moves from the one nearest on a log
    // scale: 4 counts as 5 and steps up to 10, 6 counts as 5 and steps down to 2,
    // as the preferred-number steps do.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StepOneTwoFive(c.x, c.up), c.expected) << c.x << " " << c.up;

    const double sequence[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    double x = 1;
    for (int i = 1; i < 10; ++i) {
        x = StepOneTwoFive(x, true);
        EXPECT_DOUBLE_EQ(x, sequence[i]);
    }
    for (int i = 8; i >= 0; --i) {
        x = StepOneTwoFive(x, false);
        EXPECT_DOUBLE_EQ(x, sequence[i]);
    }
}

// The tables against IEC 60063's construction: E48 and E96 are 10^(i/N)
// rounded to three figures; E6, E12 and E48 hold every other value of the
// next finer series of the same precision.
TEST(ESeries, TablesAreTheIecValues) {
    const int perDecade[] = {6, 12, 24, 48, 96};
    for (int s = 1; s <= 5; ++s) {
        const ESeriesTable* t = GetESeriesTable(s);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->perDecade, perDecade[s - 1]);
        EXPECT_EQ(t->count, t->perDecade + 1);
        EXPECT_EQ(t->values[0], 1.0);
        EXPECT_EQ(t->values[t->count - 1], 10.0);
        EXPECT_DOUBLE_EQ(t->stepRatio, std::pow(10.0, 1.0 / t->perDecade));
        for (int i = 0; i < t->count; ++i)
            EXPECT_DOUBLE_EQ(t->logs[i], std::log10(t->values[i]));
        if (s != ESERIES_E24 && s != ESERIES_E96) {
            const ESeriesTable* finer = GetESeriesTable(s + 1);
            for (int i = 0; i < t->count; ++i)
                EXPECT_EQ(t->values[i], finer->values[2 * i]);
        }
    }
    const ESeriesTable* e96 = GetESeriesTable(ESERIES_E96);
    for (int i = 0; i < 96; ++i)
        EXPECT_DOUBLE_EQ(e96->values[i], std::round(100.0 * std::pow(10.0, i / 96.0)) / 100.0) << i;
    const double e6[] = {1.0, 1.5, 2.2, 3.3, 4.7, 6.8, 10};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GetESeriesTable(ESERIES_E6)->values[i], e6[i]);
    // The E24 values that depart from 10^(i/24) rounded.
    const ESeriesTable* e24 = GetESeriesTable(ESERIES_E24);
    EXPECT_EQ(e24->values[10], 2.7);
    EXPECT_EQ(e24->values[15], 4.3);
    EXPECT_EQ(e24->values[22], 8.2);
    EXPECT_EQ(GetESeriesTable(0), nullptr);
    EXPECT_EQ(GetESeriesTable(6), nullptr);
}

TEST(ESeries, EveryPreferredValueRoundsToItselfInEveryDecade) {
    double (*const round[])(double) = {RoundToE6, RoundToE12, RoundToE24, RoundToE48, RoundToE96};
    for (int s = 1; s <= 5; ++s) {
        const ESeriesTable* t = GetESeriesTable(s);
        for (int decade = -12; decade <= 9; decade += 3) {
            const double scale = std::pow(10.0, decade);
            for (int i = 0; i < t->count; ++i) {
                const double v = t->values[i] * scale;
                EXPECT_DOUBLE_EQ(round[s - 1](v), v) << "E" << t->perDecade << " " << v;
                EXPECT_DOUBLE_EQ(RoundToESeries(s, v), v);
            }
        }
    }
}

TEST(ESeries, RoundsToTheNearestOnALogScale) {
    EXPECT_DOUBLE_EQ(RoundToE12(1.35), 1.5); // 1.35 is nearer 1.2 linearly
    EXPECT_DOUBLE_EQ(RoundToE6(1.0), 1.0);
    EXPECT_DOUBLE_EQ(RoundToE24(9.6), 10.0);
    EXPECT_DOUBLE_EQ(RoundToE12(9.9e-9), 10e-9);
    EXPECT_DOUBLE_EQ(RoundToE12(5e3), 4.7e3);
    EXPECT_DOUBLE_EQ(RoundToE12(5.2e3), 5.6e3);
    EXPECT_DOUBLE_EQ(RoundToE96(1.234), 1.24);
    EXPECT_DOUBLE_EQ(RoundToE48(0.0101), 0.0100);
    for (int series : {0, 6, -1})
        EXPECT_EQ(RoundToESeries(series, 1.35), 1.35);
    EXPECT_EQ(RoundToE12(0.0), 0.0);
    EXPECT_EQ(RoundToE12(-1.35), -1.35);
}

TEST(ESeries, StepsVisitEveryValueOfTheDecade) {
    double (*const step[])(bool, double) = {StepE12, StepE24, StepE48, StepE96};
    for (int k = 0; k < 4; ++k) {
        const ESeriesTable* t = GetESeriesTable(ESERIES_E12 + k);
        double x = 1.0;
        for (int i = 1; i < t->count; ++i) {
            x = step[k](true, x);
            EXPECT_DOUBLE_EQ(x, t->values[i]) << "E" << t->perDecade << " up " << i;
        }
        for (int i = t->count - 2; i >= 0; --i) {
            x = step[k](false, x);
            EXPECT_DOUBLE_EQ(x, t->values[i]) << "E" << t->perDecade << " down " << i;
        }
        EXPECT_DOUBLE_EQ(step[k](false, 1.0), t->values[t->count - 2] / 10.0);
        EXPECT_EQ(step[k](true, 0.0), 0.0);
        EXPECT_EQ(step[k](false, -2.2), -2.2);
    }
    EXPECT_DOUBLE_EQ(StepE12(true, 1.0), 1.2);
    EXPECT_DOUBLE_EQ(StepE12(false, 1.0), 0.82);
}

TEST(Constants, EqualTheirFormulas) {
    EXPECT_EQ(PI, 4.0 * std::atan(1.0));
    EXPECT_EQ(TWO_PI, 8.0 * std::atan(1.0));
    EXPECT_EQ(TWO_PI, 2.0 * PI);
    EXPECT_EQ(DEG_TO_RAD, PI / 180.0);
    EXPECT_DOUBLE_EQ(LOG_SQRT2, std::log10(2.0) / 2.0);
    EXPECT_DOUBLE_EQ(LOG_SQRT10, std::log10(10.0) / 2.0);
    EXPECT_DOUBLE_EQ(LOG_SQRT50, std::log10(50.0) / 2.0);
    EXPECT_NEAR(LOG_SQRT2, 0.1505, 1e-4);
    EXPECT_NEAR(LOG_SQRT50, 0.8495, 1e-4);
}

// Qt sets the C library's locale from the environment; numbers must read and
// write the same under a comma-decimal locale.
TEST(EngineeringNumbers, SameUnderCommaDecimalLocale) {
    CommaLocale locale;
    if (!locale.ok()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5") << "the locale switch did not take effect";

    ExpectParseCases();
    ExpectFormatCases();
    std::string text = "1,5k";
    double value = 0;
    int errorPos = -1;
    EXPECT_FALSE(ParseEngineering(0, text, &value, "Hz", &errorPos));
    EXPECT_EQ(errorPos, 1);
    EXPECT_EQ(CountSignificantDigits(433.92e6, 10), 5);
    ValueWithUnit v(2.4e9);
    EXPECT_STREQ(v.Format(), "2.4GHz");
}

} // namespace
