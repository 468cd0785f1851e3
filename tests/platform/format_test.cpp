#include "platform/format.h"
#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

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

} // namespace
