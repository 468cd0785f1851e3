#include "platform/format.h"
#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Format, WritesPrintfStyle) {
    EXPECT_EQ(Format("%d-%s-%.3f", 42, "x", 1.5), "42-x-1.500");
    EXPECT_EQ(Format("%s", std::string(1000, 'a').c_str()).size(), 1000u);
}

TEST(Format, NumbersStayInCLocaleUnderCommaDecimalLocale) {
    CommaLocale loc;
    if (!loc.ok()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    ASSERT_STREQ(buf, "2,5") << "the locale switch did not take effect";
    EXPECT_EQ(Format("%.1f", 2.5), "2.5");
    char* end = nullptr;
    const char* text = "3.25kHz";
    EXPECT_DOUBLE_EQ(StrToDoubleC(text, &end), 3.25);
    EXPECT_EQ(end, text + 4);
}

TEST(PrintableText, ShowsEveryByteThatIsNoTextAsItsCode) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"0x2DD4", "0x2DD4"},
        // Two-, three- and four-byte characters are text.
        {"12\xC2\xB5 \xE2\x82\xAC \xF0\x9F\x93\xA1", "12\xC2\xB5 \xE2\x82\xAC \xF0\x9F\x93\xA1"},
        // A lead byte without its continuation, a stray continuation, bytes no
        // character begins with, an overlong form and a surrogate.
        {"\xC4", "\\xC4"},
        {"a\xC4z", "a\\xC4z"},
        {"\x80", "\\x80"},
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        // Control characters, C1 ones included.
        {"a\nb\tc\x7F", "a\\x0Ab\\x09c\\x7F"},
        {"\xC2\x85", "\\xC2\\x85"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableText(c.text), c.shown) << c.text;
    EXPECT_EQ(PrintableText(std::string("a\0b", 3)), "a\\x00b");
}

// What a message quotes of a user's input: the characters that reorder
// the text shown around them as their code points, controls as their bytes,
// and no more than 80 characters of it.
TEST(EchoedText, ShowsReorderingAndControlCharactersAsCodesAndCutsLongInput) {
    EXPECT_EQ(EchoedText("Req'd Range"), "Req'd Range");
    EXPECT_EQ(EchoedText("a\xE2\x80\xAE"
                         "b\xE2\x81\xA6"
                         "c\xD8\x9C"),
              "a\\u202Eb\\u2066c\\u061C");
    EXPECT_EQ(EchoedText("a\x1B[2Jb"), "a\\x1B[2Jb");
    // The cut counts characters, not bytes: an escape or a wide character is one.
    EXPECT_EQ(EchoedText(std::string(100, 'u')), std::string(80, 'u') + "...");
    EXPECT_EQ(EchoedText(std::string(80, 'u')), std::string(80, 'u'));
    std::string greek;
    for (int i = 0; i < 81; ++i)
        greek += "\xCE\xBC";
    std::string first80;
    for (int i = 0; i < 80; ++i)
        first80 += "\xCE\xBC";
    EXPECT_EQ(EchoedText(greek), first80 + "...");
    const std::string megabyte(1 << 20, '\n');
    EXPECT_EQ(EchoedText(megabyte).size(), 80 * 4 + 3);
}

} // namespace
