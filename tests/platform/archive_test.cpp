/*
 * Round-trips values through Archive and checks its byte layout: little-endian scalars, and
 * strings and counts with a one-byte or escaped length prefix. It also checks that reads throw
 * past the end, on counts larger than the data left, on truncation at any byte, and in the wrong
 * direction. Error messages name the file, the record scopes open at the time, and the byte
 * offset.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::vector<BYTE> StoreString(const std::string& s) {
    Archive ar;
    ar.WriteString(s);
    return ar.Bytes();
}

struct PrefixCase {
    std::size_t length;
    std::vector<BYTE> prefix;
};

class CountedStringTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(CountedStringTest, WritesFrameworkPrefixAndRoundTrips) {
    const PrefixCase& c = GetParam();
    // Letters cycle from a to z, so a read that starts at the wrong byte shows in the text.
    std::string s(c.length, 'x');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>('a' + i % 26);
    const std::vector<BYTE> bytes = StoreString(s);
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix);
    Archive in(bytes);
    EXPECT_EQ(in.ReadString(), s);
    EXPECT_TRUE(in.AtEnd());
}

// Lengths below 255 take one byte, and 255 takes 0xFF followed by a little-endian 16-bit length.
// From 65534 up the prefix is 0xFF, 0xFFFF and a 32-bit length, so 70000 = 0x00011170 is written
// 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(Lengths, CountedStringTest,
                         ::testing::Values(PrefixCase{0, {0x00}}, PrefixCase{254, {0xFE}},
                                           PrefixCase{255, {0xFF, 0xFF, 0x00}},
                                           PrefixCase{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                                           PrefixCase{65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
                                           PrefixCase{70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}));

TEST(Archive, ValuesAreLittleEndianAndRoundTrip) {
    Archive ar;
    ar << BYTE{0x12} << WORD{0x3456} << std::int16_t{-2} << std::int32_t{-5} << DWORD{0xA1B2C3D4u} << 1.5f
       << 0.1 << RECT{1, -2, 3, -4} << POINT{7, -8};
    const std::vector<BYTE>& b = ar.Bytes();
    // The total is 1 + 2 + 2 + 4 + 4 + 4 + 8 + 16 + 8 = 49 bytes. The RECT fills bytes 25 to 40,
    // so the POINT's x starts at 41 and its y at 45.
    ASSERT_EQ(b.size(), 1u + 2 + 2 + 4 + 4 + 4 + 8 + 16 + 8);
    EXPECT_EQ(b[41], 7);
    EXPECT_EQ(b[45], 0xF8); // -8 low byte
    EXPECT_EQ(b[1], 0x56);
    EXPECT_EQ(b[2], 0x34);
    EXPECT_EQ(b[5], 0xFB); // -5 low byte
    EXPECT_EQ(b[9], 0xD4);

    Archive in(b);
    BYTE v8;
    WORD v16;
    std::int16_t s16;
    std::int32_t s32;
    DWORD u32;
    float f;
    double d;
    RECT r;
    POINT pt;
    in >> v8 >> v16 >> s16 >> s32 >> u32 >> f >> d >> r >> pt;
    EXPECT_EQ(v8, 0x12);
    EXPECT_EQ(v16, 0x3456);
    EXPECT_EQ(s16, -2);
    EXPECT_EQ(s32, -5);
    EXPECT_EQ(u32, 0xA1B2C3D4u);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(r, (RECT{1, -2, 3, -4}));
    EXPECT_EQ(pt, (POINT{7, -8}));
}

TEST(Archive, CountsUseFrameworkEscape) {
    for (std::size_t n : {std::size_t{0}, std::size_t{0xFFFE}, std::size_t{0xFFFF}, std::size_t{100000}}) {
        Archive ar;
        ar.WriteCount(n);
        ar.Write(std::vector<BYTE>(n).data(), n); // items so that the count is plausible
        Archive in(ar.Bytes());
        EXPECT_EQ(in.ReadCount(1), n);
        // A count below 0xFFFF takes 2 bytes; 0xFFFF and above take the 0xFFFF escape plus a
        // 32-bit count, 6 bytes in all.
        EXPECT_EQ(ar.Bytes().size() - n, n < 0xFFFF ? 2u : 6u);
    }
}

TEST(Archive, CountLargerThanBytesLeftThrowsBeforeAllocating) {
    Archive ar;
    ar.WriteCount(1000);
    ar << std::int32_t{1};
    Archive in(ar.Bytes());
    // 1000 counted items against the 4 bytes left throw at the count, before any item is read.
    EXPECT_THROW(in.ReadCount(8), ArchiveException);

    // A string whose length claims far more than the file holds.
    std::vector<BYTE> bad = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    Archive s(bad);
    EXPECT_THROW(s.ReadString(), ArchiveException);
}

TEST(Archive, EveryTruncationOfAValidArchiveThrows) {
    Archive ar;
    ar << WORD{3} << std::string(300, 'q') << 2.5 << RECT{} << std::string("end");
    ar.WriteCount(2);
    ar << std::int32_t{7} << std::int32_t{8};
    const std::vector<BYTE> full = ar.Bytes();
    // Every prefix shorter than the whole archive, the empty one included, must throw somewhere in
    // the read sequence.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        Archive in(std::vector<BYTE>(full.begin(), full.begin() + static_cast<long>(cut)));
        auto readAll = [&] {
            WORD w;
            std::string a, b;
            double d;
            RECT r;
            std::int32_t x, y;
            in >> w >> a >> d >> r >> b;
            std::size_t n = in.ReadCount(4);
            in >> x >> y;
            (void)n;
        };
        EXPECT_THROW(readAll(), ArchiveException) << "cut at " << cut;
    }
}

// The message of the archive error that reading throws.
template <class Read> std::string ErrorOf(Read read) {
    try {
        read();
    } catch (const ArchiveException& e) {
        return e.what();
    }
    return "no error";
}

TEST(Archive, ErrorsNameTheRecordsBeingReadAfterTheFile) {
    Archive ar;
    ar << WORD{1} << std::int32_t{2};
    Archive in(ar.Bytes(), "design.qel");
    WORD w = 0;
    std::int32_t x = 0;
    {
        Archive::RecordScope outer(in, "VCO record");
        in >> w;
        {
            Archive::RecordScope inner(in, "PHASE_NOISE record");
            // Byte 2 is the offset after the WORD; the open scopes follow the file name, outermost
            // first.
            EXPECT_EQ(ErrorOf([&] { in.CheckAvailable(9, 1); }),
                      "design.qel: VCO record: PHASE_NOISE record: count 9 exceeds the data left at byte 2");
        }
        EXPECT_EQ(ErrorOf([&] { in.ThrowCorrupt("bad value"); }),
                  "design.qel: VCO record: bad value at byte 2");
        in >> x;
    }
    // With both scopes closed only the file name remains. The WORD and the int32 fill 6 bytes, so
    // the next read fails at 6.
    EXPECT_EQ(ErrorOf([&] { in >> w; }), "design.qel: unexpected end of data at byte 6");
    // A scope left by an error no longer names its record.
    Archive again(ar.Bytes());
    // Without a file name the prefix is "archive". The first int32 takes bytes 0 to 3 and the
    // second fails at 4.
    EXPECT_EQ(ErrorOf([&] {
                  Archive::RecordScope scope(again, "SYNC record");
                  again >> x >> x;
              }),
              "archive: SYNC record: unexpected end of data at byte 4");
    EXPECT_EQ(ErrorOf([&] { again >> x; }), "archive: unexpected end of data at byte 4");
}

// A storing archive refuses reads, and a loading one refuses writes.
TEST(Archive, WrongDirectionIsRefused) {
    Archive store;
    BYTE b;
    EXPECT_THROW(store >> b, ArchiveException);
    Archive load(std::vector<BYTE>{1});
    EXPECT_THROW(load << BYTE{1}, ArchiveException);
}

} // namespace
