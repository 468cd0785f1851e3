/*
 * The archive either appends to a byte vector (store) or reads from one at a moving position
 * (load). Every primitive goes through Write or Read, which check the mode and, when reading, that
 * enough bytes remain, throwing ArchiveException otherwise. Error messages carry the file name,
 * the names of the enclosing RecordScopes and a byte offset. Strings and counts get length
 * prefixes that widen with the value. Values are copied in native memory layout.
 */
#include "platform/archive.h"

#include "platform/format.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

// Values are memcpy'd as they lie in memory, so the stored byte order is the host's.
static_assert(std::endian::native == std::endian::little, "archives are little-endian; add byte swapping");
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

Archive::Archive() : m_mode(Store) {}

Archive::Archive(std::vector<BYTE> bytes, std::string fileName)
    : m_mode(Load), m_bytes(std::move(bytes)), m_fileName(std::move(fileName)) {}

void Archive::RequireMode(Mode mode) const {
    if (m_mode != mode)
        throw ArchiveException(ArchiveException::WrongMode,
                               mode == Store ? "archive is not storing" : "archive is not loading");
}

std::string Archive::Where() const {
    // A path may hold any bytes but '/' and NUL; the message shows them all.
    std::string where = m_fileName.empty() ? std::string("archive") : PrintableText(m_fileName);
    if (!m_record.empty()) where += ": " + m_record;
    return where;
}

void Archive::ThrowCorrupt(const std::string& detail) const {
    ThrowCorruptAt(detail, m_pos);
}

// Takes an explicit offset, so a message can point at the start of a value already read past.
void Archive::ThrowCorruptAt(const std::string& detail, std::size_t byte) const {
    throw ArchiveException(ArchiveException::BadData,
                           Where() + ": " + detail + " at byte " + std::to_string(byte));
}

namespace {

// For example, field "Gain" with entry " entry 3" and an infinite value reads: "Gain" entry 3 is
// not a finite number (inf).
std::string NotFiniteText(const std::string& field, const std::string& entry, double v) {
    return "\"" + field + "\"" + entry + " is not a finite number (" +
           (std::isnan(v) ? "nan"
            : v > 0       ? "inf"
                          : "-inf") +
           ")";
}

} // namespace

// On failure v keeps its old value, and the error names the byte where the double began.
void Archive::ReadFinite(double& v, const std::string& field) {
    const std::size_t start = m_pos;
    double read = 0.0;
    *this >> read;
    if (!std::isfinite(read)) ThrowCorruptAt(NotFiniteText(field, {}, read), start);
    v = read;
}

// Must be called right after the count doubles were read. Entry i then began sizeof(double)·(count
// − i) bytes back; with count 4, the second entry (i = 1) began 24 bytes back. Entries are
// numbered from 1 in the message.
void Archive::CheckFiniteEntries(const double* values, std::size_t count, const std::string& field) const {
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            ThrowCorruptAt(NotFiniteText(field, " entry " + std::to_string(i + 1), values[i]),
                           m_pos - sizeof(double) * (count - i));
}

// The range is inclusive, and v is untouched when the value falls outside it.
void Archive::ReadKind(std::int32_t& v, const std::string& field, std::int32_t first, std::int32_t last) {
    const std::size_t start = m_pos;
    std::int32_t read = 0;
    *this >> read;
    if (read < first || read > last)
        ThrowCorruptAt("\"" + field + "\" " + std::to_string(read) + " is not a kind the program knows (" +
                           std::to_string(first) + " to " + std::to_string(last) + ")",
                       start);
    v = read;
}

void Archive::Need(std::size_t size) const {
    if (size > BytesLeft())
        throw ArchiveException(ArchiveException::EndOfFile,
                               Where() + ": unexpected end of data at byte " + std::to_string(m_pos));
}

void Archive::CheckAvailable(std::size_t count, std::size_t bytesPerItem) const {
    RequireMode(Load);
    // Dividing avoids overflow in count·bytesPerItem. With 10 bytes left and 4 bytes per item, at
    // most 2 items pass. A size of 0 skips the check.
    if (bytesPerItem != 0 && count > BytesLeft() / bytesPerItem) {
        throw ArchiveException(ArchiveException::BadCount, Where() + ": count " + std::to_string(count) +
                                                               " exceeds the data left at byte " +
                                                               std::to_string(m_pos));
    }
}

// Nested names are joined with ": ". The destructor restores the outer name, so scopes must end in
// reverse order of creation.
Archive::RecordScope::RecordScope(Archive& ar, const std::string& name) : m_ar(ar), m_outer(ar.m_record) {
    ar.m_record = m_outer.empty() ? name : m_outer + ": " + name;
}

Archive::RecordScope::~RecordScope() {
    m_ar.m_record = std::move(m_outer);
}

void Archive::Write(const void* data, std::size_t size) {
    RequireMode(Store);
    const BYTE* p = static_cast<const BYTE*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void Archive::Read(void* data, std::size_t size) {
    RequireMode(Load);
    Need(size);
    // The size guard keeps memcpy away from a zero-length copy.
    if (size) std::memcpy(data, m_bytes.data() + m_pos, size);
    m_pos += size;
}

Archive& Archive::operator<<(BYTE v) {
    Write(&v, 1);
    return *this;
}
Archive& Archive::operator<<(WORD v) {
    Write(&v, 2);
    return *this;
}
Archive& Archive::operator<<(std::int16_t v) {
    Write(&v, 2);
    return *this;
}
Archive& Archive::operator<<(std::int32_t v) {
    Write(&v, 4);
    return *this;
}
Archive& Archive::operator<<(DWORD v) {
    Write(&v, 4);
    return *this;
}
Archive& Archive::operator<<(float v) {
    Write(&v, 4);
    return *this;
}
Archive& Archive::operator<<(double v) {
    Write(&v, 8);
    return *this;
}
// The fields go in the order left, top, right, bottom, and are loaded in the same order.
Archive& Archive::operator<<(const RECT& v) {
    return *this << v.left << v.top << v.right << v.bottom;
}

Archive& Archive::operator<<(const POINT& v) {
    return *this << v.x << v.y;
}

Archive& Archive::operator>>(BYTE& v) {
    Read(&v, 1);
    return *this;
}
Archive& Archive::operator>>(WORD& v) {
    Read(&v, 2);
    return *this;
}
Archive& Archive::operator>>(std::int16_t& v) {
    Read(&v, 2);
    return *this;
}
Archive& Archive::operator>>(std::int32_t& v) {
    Read(&v, 4);
    return *this;
}
Archive& Archive::operator>>(DWORD& v) {
    Read(&v, 4);
    return *this;
}
Archive& Archive::operator>>(float& v) {
    Read(&v, 4);
    return *this;
}
Archive& Archive::operator>>(double& v) {
    Read(&v, 8);
    return *this;
}
Archive& Archive::operator>>(RECT& v) {
    return *this >> v.left >> v.top >> v.right >> v.bottom;
}

Archive& Archive::operator>>(POINT& v) {
    return *this >> v.x >> v.y;
}

void Archive::WriteString(const std::string& s) {
    RequireMode(Store);
    const std::size_t n = s.size();
    // Capping at DWORD max − 1 keeps 0xFFFFFFFF unused, and ReadString rejects that length.
    if (n > std::numeric_limits<DWORD>::max() - 1)
        throw ArchiveException(ArchiveException::BadString, "string too long to store");
    // Below 255 the length is a single byte. Otherwise 0xFF follows, then a WORD below 0xFFFE,
    // else 0xFFFF and a DWORD. A 300-character string gets FF 2C 01, 3 bytes of prefix. The WORD
    // 0xFFFE is avoided because load treats it as a wide-string marker.
    if (n < 255) {
        *this << static_cast<BYTE>(n);
    } else {
        *this << static_cast<BYTE>(0xFF);
        if (n < 0xFFFE) {
            *this << static_cast<WORD>(n);
        } else {
            *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
        }
    }
    Write(s.data(), n);
}

// Mirrors WriteString's prefix sizes: 70000 characters take 7 + 70000 bytes.
std::size_t Archive::CountedStringBytes(std::size_t length) {
    if (length < 255) return 1 + length;
    return (length < 0xFFFE ? 3 : 7) + length;
}

std::string Archive::ReadString() {
    RequireMode(Load);
    BYTE b = 0;
    *this >> b;
    std::size_t n = b;
    if (b == 0xFF) {
        WORD w = 0;
        *this >> w;
        if (w == 0xFFFE) {
            // The framework's marker of a wide-character string; this program
            // never writes one.
            ThrowCorrupt("unsupported wide-character string");
        }
        n = w;
        if (w == 0xFFFF) {
            DWORD d = 0;
            *this >> d;
            if (d == 0xFFFFFFFFu) ThrowCorrupt("unsupported 64-bit string length");
            n = d;
        }
    }
    // The length is checked against the bytes left before the string is built from them.
    CheckAvailable(n, 1);
    std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
    m_pos += n;
    return s;
}

void Archive::WriteCount(std::size_t count) {
    RequireMode(Store);
    // Below 0xFFFF the count is a WORD. Otherwise 0xFFFF is followed by a DWORD, so 70000 takes 6
    // bytes.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        if (count > std::numeric_limits<DWORD>::max())
            throw ArchiveException(ArchiveException::BadCount, "count too large to store");
        *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(count);
    }
}

std::size_t Archive::ReadCount(std::size_t minBytesPerItem) {
    WORD w = 0;
    *this >> w;
    std::size_t n = w;
    if (w == 0xFFFF) {
        DWORD d = 0;
        *this >> d;
        n = d;
    }
    // Rejects a count whose items, at minBytesPerItem each, could not fit in the bytes left.
    CheckAvailable(n, minBytesPerItem);
    return n;
}
