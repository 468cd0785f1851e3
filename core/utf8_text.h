#pragma once
// The text files a user writes for the program (a limits file, a study's
// set-up, a table of traces) are read as UTF-8, which an editor may start
// with a byte-order mark. A file saved in another encoding is refused by
// that reason rather than read as bytes that show as an invisible or
// garbled name in a message.

#include <string>
#include <string_view>

// The text of a file's bytes: the bytes after a leading UTF-8 byte-order
// mark (EF BB BF), else all of them. False, with why = "not UTF-8 text",
// for bytes that are not UTF-8: a UTF-16 or UTF-32 mark, a NUL byte (which
// UTF-16 text without a mark is full of), or a byte sequence that is not a
// UTF-8 character (an overlong form, a surrogate, a code point above
// U+10FFFF, a character cut at the end).
bool DecodeUtf8Text(std::string_view bytes, std::string_view& text, std::string& why);

// The UTF-8 byte-order mark, U+FEFF.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
