/*
 * Writes and reads the welcome-page container. BuildWelcomeFile lays out the header and one record
 * per page. JzFile checks the header once on opening, and each GetPage then scans the records from
 * the start for the wanted id. The page it finds is read into the JzFile's buffer, unscrambled in
 * place and wrapped in an Archive that the next call replaces.
 */
#include "core/parameters/welcome_file.h"

#include "core/parameters/library_keystream.h"
#include "platform/file_io.h"

#include <cstring>

namespace {

// Appends the value as four bytes, low byte first.
void PutInt(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Marker, page id and payload length, four bytes each.
constexpr std::uint64_t kRecordHeaderBytes = 12;

} // namespace

std::vector<std::uint8_t> BuildWelcomeFile(const std::vector<std::string>& pages) {
    std::vector<std::uint8_t> out;
    PutInt(out, kWelcomeFileMarker);
    PutInt(out, static_cast<std::uint32_t>(pages.size()));
    for (std::size_t id = 0; id < pages.size(); ++id) {
        std::string payload = pages[id];
        // Each payload is scrambled on its own from the seed, so a reader can unscramble any page
        // without the others.
        ApplyKeystream(payload.data(), payload.size(), kWelcomeKeystreamSeed);
        PutInt(out, kWelcomeFileMarker);
        PutInt(out, static_cast<std::uint32_t>(id));
        PutInt(out, static_cast<std::uint32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

JzFile::JzFile() {
    Open(InstallFolder() + "res/wel.dat");
}

JzFile::JzFile(const std::string& path) {
    Open(path);
}

JzFile::~JzFile() = default;

bool JzFile::ReadInt(std::int32_t& value) {
    unsigned char bytes[4];
    if (!m_file.read(reinterpret_cast<char*>(bytes), 4)) return false;
    const std::uint32_t u = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                            static_cast<std::uint32_t>(bytes[2]) << 16 |
                            static_cast<std::uint32_t>(bytes[3]) << 24;
    value = static_cast<std::int32_t>(u);
    return true;
}

void JzFile::Open(const std::string& path) {
    m_file.open(path, std::ios::binary);
    if (!m_file) return;
    m_file.seekg(0, std::ios::end);
    const std::streamoff size = m_file.tellg();
    // A size that cannot be told leaves the file invalid.
    if (size < 0) return;
    m_fileSize = static_cast<std::uint64_t>(size);
    m_file.seekg(0);
    std::int32_t marker = 0;
    std::int32_t count = 0;
    if (!ReadInt(marker) || !ReadInt(count)) return;
    if (static_cast<DWORD>(marker) != kWelcomeFileMarker || count < 0) return;
    m_pageCount = count;
    m_valid = true;
}

Archive* JzFile::GetPage(unsigned index) {
    if (!m_valid) return nullptr;
    // With 3 pages, index 5 becomes 2; with a header count of 0 the index is used unchanged.
    if (m_pageCount > 0) index %= static_cast<unsigned>(m_pageCount);
    // A failed or finished earlier read leaves the stream's error state set, which would stop the
    // seek.
    m_file.clear();
    // Every scan starts after the 8-byte header.
    m_file.seekg(8);
    std::uint64_t position = 8;
    for (;;) {
        std::int32_t marker = 0;
        std::int32_t id = 0;
        std::int32_t length = 0;
        if (!ReadInt(marker) || !ReadInt(id) || !ReadInt(length)) return nullptr;
        position += kRecordHeaderBytes;
        if (static_cast<DWORD>(marker) != kWelcomeFileMarker) return nullptr;
        // A length that the rest of the file cannot hold is damage, not a
        // page: the file is given up rather than trusted with an allocation.
        if (length < 0 || static_cast<std::uint64_t>(length) > m_fileSize - position) {
            m_valid = false;
            return nullptr;
        }
        // A negative id never matches, so its record is skipped like any page not asked for.
        if (id >= 0 && static_cast<unsigned>(id) == index) {
            m_buffer.resize(static_cast<std::size_t>(length));
            if (length > 0 && !m_file.read(reinterpret_cast<char*>(m_buffer.data()), length)) return nullptr;
            ApplyKeystream(reinterpret_cast<char*>(m_buffer.data()), m_buffer.size(), kWelcomeKeystreamSeed);
            m_archive.reset();
            m_archive = std::make_unique<Archive>(m_buffer, "wel.dat");
            return m_archive.get();
        }
        // Skips the payload of a page not asked for; the length check above keeps the seek inside
        // the file.
        m_file.seekg(length, std::ios::cur);
        position += static_cast<std::uint64_t>(length);
    }
}
