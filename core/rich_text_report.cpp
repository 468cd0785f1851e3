/*
 * Builds an RTF document in a NUL-terminated buffer that grows in 4096-byte steps, and streams it
 * into a rich-text control. Begin resets the buffer and writes the header, and AddLine and the
 * tab-stop calls append to it. StreamTo hands the bytes to a RichEditTransfer, whose callback
 * copies them out in the chunks asked for. A transfer can also serve a whole file read into its
 * own buffer.
 */
#include "core/rich_text_report.h"

#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kGrowStep = 4096;

// \uN takes a signed 16-bit number; the '?' is the one fallback character
// that readers without Unicode show (the header declares \uc1).
void AppendUnicode(std::string& out, unsigned unit) {
    out += Format("\\u%d?", static_cast<int>(static_cast<short>(static_cast<unsigned short>(unit))));
}

} // namespace

std::string EscapeRtfText(const char* text) {
    std::string out;
    if (!text) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const std::size_t n = std::strlen(text);
    // ASCII passes through with backslash and braces escaped. A byte that DecodeUtf8 rejects goes
    // out as \'xx, the hex of that one byte, and the scan moves on by one.
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c == '\\' || c == '{' || c == '}') out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int len = DecodeUtf8(s + i, n - i, cp);
        if (len == 0) {
            out += Format("\\'%02x", c);
            ++i;
            continue;
        }
        // Above U+FFFF the code point is split into a surrogate pair: U+1F600 gives v = 0xF600, so
        // 0xD83D and then 0xDE00.
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            AppendUnicode(out, 0xD800 + (v >> 10));
            AppendUnicode(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendUnicode(out, cp);
        }
        i += len;
    }
    return out;
}

RichTextReport::RichTextReport() : m_buffer(new char[kGrowStep]), m_capacity(kGrowStep) {
    m_buffer[0] = 0;
}

void RichTextReport::AppendBytes(const char* bytes, std::size_t length) {
    // This makes room for the bytes and the terminating NUL. With capacity 4096, 4000 bytes
    // written and 200 more, 4201 bytes are needed and capacity becomes 8192.
    std::size_t needed = m_write + length + 1;
    if (needed > static_cast<std::size_t>(m_capacity)) {
        std::size_t capacity = m_capacity;
        while (capacity < needed)
            capacity += kGrowStep;
        std::unique_ptr<char[]> grown(new char[capacity]);
        std::memcpy(grown.get(), m_buffer.get(), m_write + 1);
        m_buffer = std::move(grown);
        m_capacity = static_cast<int>(capacity);
    }
    std::memcpy(m_buffer.get() + m_write, bytes, length);
    m_write += length;
    m_buffer[m_write] = 0;
}

void RichTextReport::Append(const char* text) {
    if (text) AppendBytes(text, std::strlen(text));
}

void RichTextReport::Begin() {
    m_write = 0;
    m_buffer[0] = 0;
    Append("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n");
    Append("\\viewkind4\\uc1\\pard\\lang3081\\par");
}

void RichTextReport::AddLine(const char* text) {
    // Each line restates font 0 and the current bold and size codes before its escaped text.
    std::string line = "\\f0";
    line += m_boldCode;
    line += m_sizeCode;
    line += EscapeRtfText(text);
    line += " \\par\n";
    AppendBytes(line.data(), line.size());
}

void RichTextReport::AddTabStops() {
    // Six stops, from 1300 to 7800 twips in steps of 1300.
    for (int twips = 1300; twips < 9100; twips += 1300)
        Append(Format("\\tx%d", twips).c_str());
}

void RichTextReport::SetSingleTabStop(int twips) {
    Append(Format("\\pard\\tx%d ", twips).c_str());
}

bool RichTextReport::StreamTo(IRichTextControl* control, IMessageBox* messageBox) {
    RichEditTransfer transfer(m_buffer.get(), static_cast<int>(m_write));
    // A null control and a failed stream both show the same box, when one is given.
    if (control && control->StreamIn(transfer)) return true;
    if (messageBox) messageBox->Show("RichEdit Stream Unsuccessful", IMessageBox::Ok, 0);
    return false;
}

RichEditTransfer::RichEditTransfer(const char* data, int length)
    : m_dataStart(data), m_read(data), m_remaining(data ? std::max(length, 0) : 0) {}

bool RichEditTransfer::ReadWholeFile(const char* path) {
    if (!path) return false;
    auto bytes = ::ReadWholeFile(path);
    if (!bytes) return false;
    m_fileBuffer.reset();
    m_dataStart = m_read = nullptr;
    m_remaining = 0;
    // A file too large for the int length fails the load and leaves the transfer empty, as cleared
    // just above.
    if (bytes->size() > static_cast<std::size_t>(0x7FFFFFFF)) return false;
    m_fileBuffer.reset(new char[bytes->size() + 1]);
    std::memcpy(m_fileBuffer.get(), bytes->data(), bytes->size());
    m_dataStart = m_read = m_fileBuffer.get();
    m_remaining = static_cast<int>(bytes->size());
    return true;
}

int RichEditTransfer::StreamInCallback(void* cookie, unsigned char* buffer, long requested, long* outCount) {
    auto* self = static_cast<RichEditTransfer*>(cookie);
    if (!self || !self->m_dataStart) return 1;
    // Hands out at most what remains; once that reaches 0, each call reports 0 bytes and returns
    // 0.
    const int n = static_cast<int>(std::clamp<long>(requested, 0, self->m_remaining));
    if (n > 0) std::memcpy(buffer, self->m_read, n);
    self->m_read += n;
    self->m_remaining -= n;
    self->m_count = n;
    if (outCount) *outCount = n;
    return 0;
}
