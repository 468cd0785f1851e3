#pragma once
// Round trip and truncation checks of a design object's archive record.

#include "platform/archive.h"

#include <gtest/gtest.h>

#include <vector>

// Stores the object, loads the bytes into a fresh one and stores that: the
// bytes must be equal. Then every shorter prefix must be refused.
template <class Object, class Make> void ExpectRecordRoundTrips(Object& original, Make make) {
    Archive out;
    original.Serialize(out);
    const std::vector<BYTE> bytes = out.Bytes();
    ASSERT_FALSE(bytes.empty());
    {
        auto copy = make();
        Archive in(bytes, "record");
        copy->Serialize(in);
        EXPECT_TRUE(in.AtEnd());
        Archive again;
        copy->Serialize(again);
        EXPECT_EQ(again.Bytes(), bytes);
    }
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        auto copy = make();
        Archive in(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), "cut");
        EXPECT_THROW(copy->Serialize(in), ArchiveException) << "prefix of " << n << " bytes";
    }
}
