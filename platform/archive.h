#pragma once
// Binary archive of the framework's record format: little-endian values, the
// framework's counted strings and element counts, RECT as four int32 and POINT as two.
//
// Loading treats the bytes as hostile: every read is bounds-checked and a count
// is checked against the bytes left before anything is allocated from it, so a
// damaged file raises ArchiveException instead of crashing or exhausting memory.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const RECT&) const = default;
};

// A point in drawing units, stored as two int32 (x, then y).
struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const POINT&) const = default;
};

class ArchiveException : public std::runtime_error {
public:
    enum Cause { EndOfFile = 1, BadCount = 2, BadString = 3, BadData = 4, WrongMode = 5 };
    ArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), cause(cause) {}
    Cause cause;
};

class Archive {
public:
    enum Mode { Store, Load };

    // An empty archive that collects stored bytes.
    Archive();
    // An archive that loads from the given bytes. fileName only names the
    // source in messages.
    explicit Archive(std::vector<BYTE> bytes, std::string fileName = {});

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsStoring() const { return m_mode == Store; }
    bool IsLoading() const { return m_mode == Load; }
    // A copy of records taken to compare with later ones (undo), not a file:
    // what a store does to the object besides writing (an object that sets
    // itself up again after a save) is left out of it.
    void SetSnapshot() { m_snapshot = true; }
    bool IsSnapshot() const { return m_snapshot; }

    const std::string& FileName() const { return m_fileName; }
    // Stored bytes (storing) or the whole input (loading).
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    // Loading: read position and bytes not yet read.
    std::size_t Position() const { return m_pos; }
    std::size_t BytesLeft() const { return m_bytes.size() - m_pos; }
    bool AtEnd() const { return BytesLeft() == 0; }

    // Raw bytes.
    void Write(const void* data, std::size_t size);
    void Read(void* data, std::size_t size);

    // Storing.
    Archive& operator<<(BYTE v);
    Archive& operator<<(WORD v);
    Archive& operator<<(std::int16_t v);
    Archive& operator<<(std::int32_t v);
    Archive& operator<<(DWORD v);
    Archive& operator<<(float v);
    Archive& operator<<(double v);
    Archive& operator<<(const RECT& v);
    Archive& operator<<(const POINT& v);
    Archive& operator<<(const std::string& v) {
        WriteString(v);
        return *this;
    }
    Archive& operator<<(const char* v) {
        WriteString(v ? std::string(v) : std::string());
        return *this;
    }
    // Refuse every other type, so that a bool or a long never picks a width by accident.
    template <class T> Archive& operator<<(T) = delete;

    // Loading.
    Archive& operator>>(BYTE& v);
    Archive& operator>>(WORD& v);
    Archive& operator>>(std::int16_t& v);
    Archive& operator>>(std::int32_t& v);
    Archive& operator>>(DWORD& v);
    Archive& operator>>(float& v);
    Archive& operator>>(double& v);
    Archive& operator>>(RECT& v);
    Archive& operator>>(POINT& v);
    Archive& operator>>(std::string& v) {
        v = ReadString();
        return *this;
    }
    template <class T> Archive& operator>>(T&) = delete;

    // The framework's counted string: a length below 255 as one byte; else 0xFF
    // and a WORD below 0xFFFE; else 0xFF, 0xFFFF and a DWORD; then the bytes.
    void WriteString(const std::string& s);
    std::string ReadString();
    // The bytes of the counted string of a text of that length.
    static std::size_t CountedStringBytes(std::size_t length);

    // The framework's element count: a WORD below 0xFFFF, else 0xFFFF and a DWORD.
    void WriteCount(std::size_t count);
    // Reads a count and checks that count x minBytesPerItem bytes are left.
    std::size_t ReadCount(std::size_t minBytesPerItem = 1);

    // Throws unless count x bytesPerItem bytes are left to read.
    void CheckAvailable(std::size_t count, std::size_t bytesPerItem) const;

    // Throws the archive's corruption exception with the given detail.
    [[noreturn]] void ThrowCorrupt(const std::string& detail) const;
    // The same, naming the byte where the damaged item starts.
    [[noreturn]] void ThrowCorruptAt(const std::string& detail, std::size_t byte) const;

    // Loading: a float64 field that must hold a number the program can
    // compute with. NaN or an infinity is damage, named with the field and
    // the byte where it starts: "\"data rate\" is not a finite number (nan)".
    void ReadFinite(double& v, const std::string& field);
    // Loading: checks the last `count` float64 values just read (a list's
    // entries, which end at the read position) the same way; an entry is
    // named "\"<field>\" entry <n>", n from 1.
    void CheckFiniteEntries(const double* values, std::size_t count, const std::string& field) const;
    // Loading: an int32 field that selects one of the kinds first to last
    // (a modulation, a lock-detect kind). Any other value is damage, named
    // with the field, the value and the byte where it starts: "\"modulation
    // index\" 2051 is not a kind the program knows (0 to 11)".
    void ReadKind(std::int32_t& v, const std::string& field, std::int32_t first, std::int32_t last);

    // Names the record being read or written in every error the archive
    // raises until the scope ends, after the file's name: "design.qel:
    // LF_CPP_3C record: unexpected end of data at byte 812". Scopes nest, the
    // outer record's name first.
    class RecordScope {
    public:
        RecordScope(Archive& ar, const std::string& name);
        ~RecordScope();
        RecordScope(const RecordScope&) = delete;
        RecordScope& operator=(const RecordScope&) = delete;

    private:
        Archive& m_ar;
        std::string m_outer;
    };

private:
    // The file's name (or "archive") and the records being read, for messages.
    std::string Where() const;
    void Need(std::size_t size) const;
    void RequireMode(Mode mode) const;

    Mode m_mode;
    bool m_snapshot = false;
    std::vector<BYTE> m_bytes;
    std::size_t m_pos = 0;
    std::string m_fileName;
    std::string m_record;
};
