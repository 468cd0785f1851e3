// The text files a user writes for the program read as UTF-8, a byte-order
// mark passed over; any other encoding is refused by that reason.

#include "core/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, AMarkIsPassedOverAndOtherEncodingsAreRefused) {
    // Each case pairs raw bytes with the text expected after decoding, or nullptr when decoding
    // must fail.
    const struct {
        const char* what;
        // A std::string, so cases that contain zero bytes keep them; those cases pass the length
        // 4, because a plain literal would stop at the first zero.
        std::string bytes;
        const char* text; // nullptr: refused
    } cases[] = {
        {"plain text", "a < 1\n", "a < 1\n"},
        {"a UTF-8 mark",
         "\xEF\xBB\xBF"
         "a < 1\n",
         "a < 1\n"},
        {"a mark only", "\xEF\xBB\xBF", ""},
        {"a mark inside the text", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"characters of two, three and four bytes", "\xC2\xB5s \xE2\x84\xA6 \xF0\x9F\x93\xA1",
         "\xC2\xB5s \xE2\x84\xA6 \xF0\x9F\x93\xA1"},
        {"the last character, U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"UTF-16 with its mark, little-endian",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         nullptr},
        {"UTF-16 with its mark, big-endian", std::string("\xFE\xFF\0a", 4), nullptr},
        {"UTF-16 without a mark", std::string("a\0<\0", 4), nullptr},
        {"UTF-32 with its mark", std::string("\0\0\xFE\xFF", 4), nullptr},
        {"Latin-1", "\xB5s", nullptr},
        {"an overlong slash", "\xC0\xAF", nullptr},
        {"an overlong three-byte form", "\xE0\x80\xAF", nullptr},
        {"a surrogate", "\xED\xA0\x80", nullptr},
        {"past U+10FFFF", "\xF4\x90\x80\x80", nullptr},
        {"a character cut at the end", "a\xE2\x84", nullptr},
        {"a lone continuation byte", "a\x80", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeded with "unset", so a successful read is seen to overwrite it; a refused read is
        // checked only by its reason.
        std::string_view text = "unset";
        std::string why;
        // Returns whether the bytes are UTF-8; on success text holds them with only a leading mark
        // dropped, so a mark alone gives "".
        const bool read = DecodeUtf8Text(c.bytes, text, why);
        EXPECT_EQ(read, c.text != nullptr);
        if (c.text)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_EQ(why, "not UTF-8 text");
    }
}

} // namespace
