#include "platform/format.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace {

// One "C" locale object for the whole process; uselocale() switches only the
// calling thread, so the worker thread and the user-interface thread never
// disturb each other.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

class CLocaleScope {
public:
    CLocaleScope() : m_old(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

} // namespace

std::string FormatV(const char* fmt, std::va_list args) {
    CLocaleScope scope;
    char small[256];
    std::va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string Format(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    std::string s = FormatV(fmt, args);
    va_end(args);
    return s;
}

double StrToDoubleC(const char* text, char** end) {
    return strtod_l(text, end, CLocale());
}

int DecodeUtf8(const unsigned char* s, std::size_t n, char32_t& cp) {
    if (n == 0) return 0;
    const unsigned char b = s[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < static_cast<std::size_t>(len)) return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

namespace {

// The characters that change the order in which the text around them is
// shown: a name holding them can read as another on the screen.
bool IsBidiControl(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// The text with every byte that is no character, and every control
// character, as its code; with `bidi`, the bidirectional controls as their
// code points; at most `most` characters of the text, then "...".
std::string ShownText(std::string_view text, bool bidi, std::size_t most) {
    std::string out;
    out.reserve(std::min(text.size(), most * 4 + 3));
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++shown) {
        if (shown == most) {
            out += "...";
            break;
        }
        char32_t cp = 0;
        const int len = DecodeUtf8(s + i, text.size() - i, cp);
        // C0, DEL and C1 controls move the caret or show nothing at all.
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (len == 0 || control) {
            for (int k = 0; k < (len == 0 ? 1 : len); ++k)
                out += Format("\\x%02X", s[i + k]);
            i += len == 0 ? 1 : static_cast<std::size_t>(len);
            continue;
        }
        if (bidi && IsBidiControl(cp))
            out += Format("\\u%04X", static_cast<unsigned>(cp));
        else
            out.append(text.substr(i, static_cast<std::size_t>(len)));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

} // namespace

std::string PrintableText(std::string_view text) {
    return ShownText(text, false, std::string_view::npos);
}

std::string EchoedText(std::string_view text, std::size_t most) {
    return ShownText(text, true, most);
}
