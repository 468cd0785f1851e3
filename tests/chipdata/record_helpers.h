#pragma once
// Store / load helpers shared by the record tests.

#include "platform/archive.h"

#include <gtest/gtest.h>

#include <vector>

template <class T> std::vector<BYTE> StoreRecord(T& record) {
    Archive ar;
    record.Serialize(ar);
    return ar.Bytes();
}

template <class T> void LoadRecord(T& record, const std::vector<BYTE>& bytes) {
    Archive ar(bytes, "record");
    record.Serialize(ar);
    EXPECT_TRUE(ar.AtEnd()) << "record left " << ar.BytesLeft() << " bytes unread";
}

// Loads the bytes into a fresh object and stores it again: the bytes must come
// back unchanged.
template <class T> void ExpectByteIdenticalRoundTrip(const std::vector<BYTE>& bytes) {
    T loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(StoreRecord(loaded), bytes);
}

// Every proper prefix of a valid record must be refused as corrupt, never
// read past its end.
template <class T> void ExpectEveryTruncationRefused(const std::vector<BYTE>& bytes) {
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        T loaded;
        Archive ar(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), "cut");
        EXPECT_THROW(loaded.Serialize(ar), ArchiveException) << "prefix of " << n << " bytes";
    }
}

// Little-endian byte writer for hand-built records of older versions.
class RecordWriter {
public:
    RecordWriter& Word(unsigned v) {
        ar << static_cast<WORD>(v);
        return *this;
    }
    RecordWriter& Int(int v) {
        ar << static_cast<std::int32_t>(v);
        return *this;
    }
    RecordWriter& Dbl(double v) {
        ar << v;
        return *this;
    }
    RecordWriter& Str(const std::string& s) {
        ar << s;
        return *this;
    }
    RecordWriter& Doubles(std::initializer_list<double> values) {
        Int(static_cast<int>(values.size()));
        for (double v : values)
            Dbl(v);
        return *this;
    }
    RecordWriter& Raw(const std::vector<BYTE>& bytes) {
        for (BYTE b : bytes)
            ar << b;
        return *this;
    }
    // A plain value record of the current version, no list.
    RecordWriter& Param(double value, int flags) { return Word(2).Dbl(value).Int(flags); }
    std::vector<BYTE> Bytes() const { return ar.Bytes(); }

    Archive ar;
};
