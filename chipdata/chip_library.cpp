#include "chipdata/chip_library.h"

#include "chipdata/chip_data.h"
#include "chipdata/chip_shortform.h"
#include "core/exceptions.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A library larger than this is not one of ours (eight chips take a few
// kilobytes); reading stops before memory is spent on it.
constexpr std::size_t kMaxLibraryFileBytes = 64u * 1024 * 1024;

// Runs one read of the library file and answers the message that reports its
// failure: 0 when it succeeded, 208 when the file cannot be opened, 209 for
// anything else that went wrong with it (damaged blocks, records or counts).
template <class Read> unsigned LibraryReadFailure(Read&& read) {
    try {
        read();
        return 0;
    } catch (const LibException& e) {
        return e.code == LibException::CannotOpen ? IDS_FILE_NOT_FOUND : IDS_FILE_CORRUPTED;
    } catch (const ArchiveException&) {
    } catch (const XError&) {
    } catch (const XMemError&) {
    }
    return IDS_FILE_CORRUPTED;
}

} // namespace

EncChipLibManager::EncChipLibManager(IMessageBox* messages, const ChipLibraryKey& key)
    : m_filter(std::make_unique<DecFilter>()), m_messages(messages) {
    m_filter->SetKey(key);
}

EncChipLibManager::~EncChipLibManager() = default;

std::string EncChipLibManager::ChipLibraryFolder() {
    return InstallFolder() + "lib/Chip/";
}

std::string EncChipLibManager::ResolveLibraryPath(const std::string& name) {
    if (name.find('.') == std::string::npos) return ChipLibraryFolder() + name + kChipLibraryExtension;
    return name;
}

std::string EncChipLibManager::CachePathFor(const std::string& libraryPath) {
    fs::path p(libraryPath);
    p.replace_extension(kShortformCacheExtension);
    return p.string();
}

std::string EncChipLibManager::FallbackCachePath(const std::string& libraryPath) const {
    if (m_userCacheFolder.empty()) return {};
    fs::path p(m_userCacheFolder);
    p /= fs::path(libraryPath).stem();
    p += kShortformCacheExtension;
    return p.string();
}

std::vector<std::uint8_t> EncChipLibManager::ReadLibraryFile(const std::string& path) {
    // A file that is there but far too large is not a library of ours: corrupted, not missing.
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > kMaxLibraryFileBytes && !ec)
        throw LibException(LibException::Corrupted);
    auto bytes = ReadWholeFile(path, kMaxLibraryFileBytes);
    if (!bytes) throw LibException(LibException::CannotOpen);
    return std::move(*bytes);
}

void EncChipLibManager::Report(unsigned stringId, const std::string& path) const {
    ShowNumberedMessage(m_messages, stringId, path.c_str());
}

int EncChipLibManager::OpenLibrary() {
    m_index.clear();
    m_open = 0;
    if (m_libraryName.empty()) return 0;
    m_libraryPath = ResolveLibraryPath(m_libraryName);
    const unsigned failure = LibraryReadFailure([&] {
        const std::vector<std::uint8_t> file = ReadLibraryFile(m_libraryPath);
        std::vector<std::uint8_t> plain = ReadChipLibraryRecord(file, 0, *m_filter);
        Archive ar(std::move(plain), m_libraryPath);
        const std::size_t count = ar.ReadCount(1);
        std::vector<std::string> names;
        names.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            names.push_back(ar.ReadString());
        m_index = std::move(names);
    });
    if (failure) {
        Report(failure, m_libraryPath);
        m_index.clear();
        return 0;
    }
    m_open = 1;
    return 1;
}

int EncChipLibManager::LoadChip(const char* chipName, ChipData* out) {
    if (!chipName || !out) return 0;
    int position = -1;
    for (std::size_t i = 0; i < m_index.size(); ++i)
        if (m_index[i] == chipName) position = static_cast<int>(i);
    if (position < 0) return 0;

    m_libraryPath = ResolveLibraryPath(m_libraryName);
    const unsigned failure = LibraryReadFailure([&] {
        const std::vector<std::uint8_t> file = ReadLibraryFile(m_libraryPath);
        std::vector<std::uint8_t> plain = ReadChipLibraryRecord(file, position + 1, *m_filter);
        Archive ar(std::move(plain), m_libraryPath);
        out->Serialize(ar);
    });
    if (failure) {
        Report(failure, m_libraryPath);
        return 0;
    }
    return 1;
}

std::vector<std::uint8_t> EncChipLibManager::MakeShortformCache(std::vector<std::string>& loaded,
                                                                bool& complete) {
    // The library is read once and every chip taken from those bytes: a fresh
    // read per chip costs the whole file again for each of them.
    loaded.clear();
    complete = false;
    std::vector<std::uint8_t> file;
    unsigned failure = LibraryReadFailure([&] { file = ReadLibraryFile(m_libraryPath); });
    if (failure) {
        Report(failure, m_libraryPath);
        return {};
    }
    Archive ar;
    ar << static_cast<std::int32_t>(m_index.size());
    for (std::size_t i = 0; i < m_index.size(); ++i) {
        ChipData chip;
        const unsigned chipFailure = LibraryReadFailure([&] {
            std::vector<std::uint8_t> plain = ReadChipLibraryRecord(file, static_cast<int>(i) + 1, *m_filter);
            Archive record(std::move(plain), m_libraryPath);
            chip.Serialize(record);
        });
        // A chip that cannot be read never enters the list.
        if (chipFailure) {
            failure = chipFailure;
            continue;
        }
        PLLChipShortform shortform;
        chip.MakeShortform(shortform);
        shortform.Serialize(ar);
        loaded.push_back(shortform.ChipName());
    }
    // A damaged library is reported once, not once per chip.
    if (failure) {
        Report(failure, m_libraryPath);
        return {};
    }
    complete = true;
    return ar.Bytes();
}

void EncChipLibManager::BuildShortformCache() {
    std::vector<std::string> loaded;
    WriteShortformCache(loaded);
}

void EncChipLibManager::WriteShortformCache(std::vector<std::string>& loaded) {
    // Without an open library the cache would claim a library of no chips, and
    // being newer than a library reinstalled with its original file times, it
    // would never be rebuilt. For the same reason a library with any chip that
    // cannot be read leaves no cache: the good library put back must rebuild it.
    loaded.clear();
    if (!m_open) return;
    m_libraryPath = ResolveLibraryPath(m_libraryName);
    bool complete = false;
    const std::vector<std::uint8_t> bytes = MakeShortformCache(loaded, complete);
    if (!complete) return;
    if (WriteFileAtomic(CachePathFor(m_libraryPath), bytes)) return;
    const std::string fallback = FallbackCachePath(m_libraryPath);
    if (fallback.empty()) return;
    std::error_code ec;
    fs::create_directories(fs::path(fallback).parent_path(), ec);
    WriteFileAtomic(fallback, bytes);
}

bool EncChipLibManager::ReadCacheNames(const std::string& path, std::vector<std::string>& names) {
    auto bytes = ReadWholeFile(path, kMaxLibraryFileBytes);
    if (!bytes) return false;
    try {
        Archive ar(std::move(*bytes), path);
        std::int32_t count = 0;
        ar >> count;
        if (count < 0) return false;
        ar.CheckAvailable(static_cast<std::size_t>(count), 1);
        std::vector<std::string> read;
        for (std::int32_t i = 0; i < count; ++i) {
            PLLChipShortform shortform;
            shortform.Serialize(ar);
            read.push_back(shortform.ChipName());
        }
        names.insert(names.end(), read.begin(), read.end());
        return true;
    } catch (const ArchiveException&) {
    } catch (const XError&) {
    } catch (const XMemError&) {
    }
    return false;
}

void EncChipLibManager::ListChips(std::vector<std::string>& names) {
    if (m_libraryName.empty()) return;
    const std::string libraryPath = ResolveLibraryPath(m_libraryName);
    const std::int64_t libraryTime = FileWriteTimeSeconds(libraryPath).value_or(0);
    auto fresh = [libraryTime](const std::string& path) {
        std::error_code ec;
        if (path.empty() || !fs::is_regular_file(path, ec)) return false;
        const auto t = FileWriteTimeSeconds(path);
        return t && *t >= libraryTime;
    };
    const std::string beside = CachePathFor(libraryPath);
    const std::string fallback = FallbackCachePath(libraryPath);
    if (fresh(beside)) {
        ReadCacheNames(beside, names);
        return;
    }
    if (fresh(fallback)) {
        ReadCacheNames(fallback, names);
        return;
    }
    std::vector<std::string> loaded;
    WriteShortformCache(loaded);
    if (fresh(beside) && ReadCacheNames(beside, names)) return;
    if (fresh(fallback) && ReadCacheNames(fallback, names)) return;
    // No cache could be written (a damaged library, or no folder takes it):
    // the chips that loaded are listed all the same.
    names.insert(names.end(), loaded.begin(), loaded.end());
}
