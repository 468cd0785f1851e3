#include "core/utf8_text.h"

namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// Whether every byte belongs to a well-formed UTF-8 character (the table of
// well-formed sequences of the Unicode standard, section 3.9) and none is NUL.
bool IsUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b == 0) return false;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;  // overlong below U+0800
            if (b == 0xED) high = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;  // overlong below U+10000
            if (b == 0xF4) high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += length;
    }
    return true;
}

} // namespace

bool DecodeUtf8Text(std::string_view bytes, std::string_view& text, std::string& why) {
    if (StartsWith(bytes, kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    // A UTF-16 or UTF-32 mark is no UTF-8 (FF and FE are never part of a
    // character, and UTF-32's starts with NUL), so IsUtf8 refuses it too.
    if (!IsUtf8(bytes)) {
        why = "not UTF-8 text";
        return false;
    }
    text = bytes;
    return true;
}
