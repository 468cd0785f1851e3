#pragma once
// The enciphered chip library (lib/Chip/<name>.lib) and its plain short-form
// cache (<name>.sfm).
//
// Library file: a sequence of records, little-endian. Each record is the
// marker (uint32), the record number (int32: 0 for the index, i + 1 for the
// chip at index position i), the body length n (int32, a multiple of 16, at
// most 16384), 20 extra header bytes on chip records only, then n enciphered
// bytes. The index record comes first; its body holds the chip names as a
// counted string list, and each chip record's body holds a ChipData record.
//
// Short-form cache: int32 count, then one PLLChipShortform record per chip of
// the index, in index order.

#include "chipdata/chip_library_key.h"
#include "chipdata/dec_filter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ChipData;
class IMessageBox;

// Thrown by value when a library file cannot be used.
struct LibException {
    enum Code { CannotOpen = 1, Corrupted = 2 };
    explicit LibException(int code) : code(code) {}
    int code;
};

// Largest body of one record: the reader reads each record into a buffer of this size.
inline constexpr int kChipLibMaxBody = 16384;
// Bytes after the three header words of a chip record, which the reader skips.
inline constexpr int kChipLibExtraHeader = 20;
inline constexpr const char* kChipLibraryExtension = ".lib";
inline constexpr const char* kShortformCacheExtension = ".sfm";

// Writes a complete library file from the plain index names and the plain
// ChipData record of each chip (in index order). Used by the library builder
// and by tests; throws LibException 2 when a record is too long for the reader.
std::vector<std::uint8_t> BuildChipLibraryFile(const std::vector<std::string>& names,
                                               const std::vector<std::vector<std::uint8_t>>& chipRecords,
                                               const ChipLibraryKey& key = kDefaultChipLibraryKey);

// Reads the records of a library file from the start up to the one numbered
// recordNumber and returns its deciphered body. Throws LibException 2 on a
// wrong marker, a body length that is negative, above kChipLibMaxBody or not a
// multiple of 16 (checked before the body is touched), a short read, a first
// record that is not the index, or a body that does not decipher.
std::vector<std::uint8_t> ReadChipLibraryRecord(const std::vector<std::uint8_t>& file, int recordNumber,
                                                const DecFilter& filter);

class EncChipLibManager {
public:
    // messages receives the library's error boxes; null shows none (the
    // results still tell success from failure).
    explicit EncChipLibManager(IMessageBox* messages = nullptr,
                               const ChipLibraryKey& key = kDefaultChipLibraryKey);
    virtual ~EncChipLibManager();

    EncChipLibManager(const EncChipLibManager&) = delete;
    EncChipLibManager& operator=(const EncChipLibManager&) = delete;

    // A name without a '.' is completed with the chip library folder and
    // ".lib"; a name with a '.' is a path taken unchanged.
    void SetLibraryName(const std::string& name) { m_libraryName = name; }
    const std::string& LibraryName() const { return m_libraryName; }
    // The path of the last library file opened.
    const std::string& LibraryPath() const { return m_libraryPath; }
    const std::vector<std::string>& Index() const { return m_index; }
    int IsOpen() const { return m_open; }

    // Where the short-form cache goes when it cannot be written beside the
    // library (a read-only installation): the user's cache folder, chosen by
    // the views. Empty: no fallback.
    void SetUserCacheFolder(const std::string& folder) { m_userCacheFolder = folder; }

    // Reads the index; 1 on success, 0 (after a message) otherwise.
    int OpenLibrary();
    // Loads one chip's record over out. 1 on success; 0 when the name is not
    // in the index or the record cannot be read (then reported, and out may be
    // partly loaded: callers must not use it).
    int LoadChip(const char* chipName, ChipData* out);
    // Appends the chip names of the short-form cache, rebuilding the cache
    // first when it is missing or older than the library.
    void ListChips(std::vector<std::string>& names);
    // Writes the short-form cache from the open library; nothing when no
    // library is open or any chip of it cannot be read (then reported once).
    void BuildShortformCache();

    // The library file a name stands for, and its cache beside it.
    static std::string ResolveLibraryPath(const std::string& name);
    static std::string CachePathFor(const std::string& libraryPath);
    // The chip library folder below the installation folder, ending in '/'.
    static std::string ChipLibraryFolder();

private:
    static std::vector<std::uint8_t> ReadLibraryFile(const std::string& path);
    void Report(unsigned stringId, const std::string& path) const;
    std::string FallbackCachePath(const std::string& libraryPath) const;
    // The cache's bytes from one read of the library, and the names of the
    // chips that loaded; complete is false (and the bytes empty) when the
    // library or any chip of it could not be read.
    std::vector<std::uint8_t> MakeShortformCache(std::vector<std::string>& loaded, bool& complete);
    void WriteShortformCache(std::vector<std::string>& loaded);
    static bool ReadCacheNames(const std::string& path, std::vector<std::string>& names);

    std::vector<std::string> m_index;
    int m_open = 0;
    std::string m_libraryName;
    std::string m_libraryPath;
    std::string m_userCacheFolder;
    std::unique_ptr<DecFilter> m_filter;
    IMessageBox* m_messages = nullptr;
};
