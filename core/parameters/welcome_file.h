#pragma once
// The welcome pages' container "wel.dat": a header (marker, page count) and
// one record per page (marker, 0-based page id, payload length, payload), all
// little-endian int32/DWORD. A payload is the page's RTF, scrambled with the
// welcome keystream restarted at the payload's first byte.
//
// The file is read as hostile: a wrong marker, a short header, a negative
// page count, or a record whose length is negative or runs past the end of
// the file make it invalid; nothing larger than the file is ever allocated.

#include "platform/archive.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The bytes "QELW" at the start of the file and of every record.
inline constexpr DWORD kWelcomeFileMarker = 0x574C4551u;

// The whole container of the given pages, in order (page id = position).
std::vector<std::uint8_t> BuildWelcomeFile(const std::vector<std::string>& pages);

class JzFile {
public:
    // Opens and checks res/wel.dat of the installation folder.
    JzFile();
    // Opens and checks the given file.
    explicit JzFile(const std::string& path);
    JzFile(const JzFile&) = delete;
    JzFile& operator=(const JzFile&) = delete;
    ~JzFile();

    bool IsValid() const { return m_valid; }
    // The page count of the header; 0 for an invalid file.
    int PageCount() const { return m_valid ? m_pageCount : 0; }

    // A loading archive over the unscrambled page, or null when the file is
    // invalid or holds no such page. With pages, the index wraps modulo the
    // count. The archive stays owned by this file and is replaced by the next call.
    Archive* GetPage(unsigned index);

private:
    void Open(const std::string& path);
    bool ReadInt(std::int32_t& value);

    std::ifstream m_file;
    std::uint64_t m_fileSize = 0;
    int m_pageCount = 0;
    bool m_valid = false;
    std::vector<BYTE> m_buffer;
    std::unique_ptr<Archive> m_archive;
};
