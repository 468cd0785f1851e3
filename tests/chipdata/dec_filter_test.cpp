/*
 * Tests a keyed cipher filter that turns plain bytes into enciphered blocks of 16 bytes for each
 * 12 plain bytes, and back again. Every test builds its filter through Keyed, encodes with Encode
 * and reads back through Decode, which answers a plain size or 0 on refusal. The tests cover round
 * trips at many lengths, the size-only query, the checks on length, capacity and key, and the
 * refusal of altered bodies. One test pins the enciphered bytes of a fixed text.
 */
#include "chipdata/dec_filter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// Bytes count up from 7 and wrap past 255, so n = 3 gives 7, 8, 9.
std::vector<std::uint8_t> Plain(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t{7});
    return v;
}

DecFilter Keyed() {
    DecFilter f;
    f.SetKey(kDefaultChipLibraryKey);
    return f;
}

// The output buffer is as long as the body, which is always enough because a body of 16k bytes
// holds 12k plain bytes; a refusal answers 0, which leaves an empty vector.
std::vector<std::uint8_t> Decode(const DecFilter& f, const std::vector<std::uint8_t>& body, int* result) {
    std::vector<std::uint8_t> out(body.size());
    *result = f.Decode(body.data(), static_cast<int>(body.size()), out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(*result));
    return out;
}

// Two lowercase digits per byte, high nibble first, so 0x5f becomes "5f".
std::string Hex(const std::vector<std::uint8_t>& v) {
    std::string s;
    for (std::uint8_t b : v) {
        static const char* digits = "0123456789abcdef";
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

} // namespace

TEST(DecFilter, EveryLengthRoundTripsTwelvePlainBytesPerSixteenEnciphered) {
    const DecFilter f = Keyed();
    // The lengths sit on both sides of the 12-byte block edge, plus one long input.
    for (std::size_t n : {1u, 11u, 12u, 13u, 24u, 100u, 12287u}) {
        const auto plain = Plain(n);
        const auto body = f.Encode(plain.data(), plain.size());
        // The body is the plain length rounded up to whole blocks: n = 13 needs 2 blocks, which is
        // 32 bytes, and n = 12287 needs 1024 blocks, which is 16384 bytes.
        ASSERT_EQ(body.size(), (n + 11) / 12 * 16) << n;
        int result = 0;
        auto back = Decode(f, body, &result);
        // The decoded size counts whole blocks including padding, so n = 13 decodes to 24 bytes.
        ASSERT_EQ(result, static_cast<int>(body.size() / 16 * 12)) << n;
        // The last block is padded with zero bytes.
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.begin())) << n;
        EXPECT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(n), back.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(DecFilter, DecodeChecksLengthCapacityAndKey) {
    const DecFilter f = Keyed();
    const auto plain = Plain(24);
    const auto body = f.Encode(plain.data(), plain.size());
    std::vector<std::uint8_t> out(64);
    // Without input it only answers the plain size: 3n / 4.
    EXPECT_EQ(f.Decode(nullptr, 32, nullptr, 0), 24);
    // 20 is not a multiple of 16.
    EXPECT_EQ(f.Decode(nullptr, 20, nullptr, 0), 0); // not a whole number of blocks
    EXPECT_EQ(f.Decode(body.data(), 20, out.data(), 64), 0);
    EXPECT_EQ(f.Decode(body.data(), 32, out.data(), 23), 0); // output too small
    EXPECT_EQ(f.Decode(body.data(), 32, out.data(), 24), 24);

    // This filter has no key that SetKey accepted.
    DecFilter unkeyed;
    EXPECT_EQ(unkeyed.SetKey(0, 0, 0, 0), 0);
    EXPECT_EQ(unkeyed.Decode(body.data(), 32, out.data(), 64), 0);
}

TEST(DecFilter, DamagedReorderedOrForeignBodiesDoNotDecipher) {
    const DecFilter f = Keyed();
    const auto plain = Plain(24);
    const auto body = f.Encode(plain.data(), plain.size());
    int result = 0;
    // Each of the 256 bits of the 32-byte body is flipped alone, and every single flip must make
    // Decode answer 0.
    for (std::size_t bit = 0; bit < body.size() * 8; ++bit) {
        auto damaged = body;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        Decode(f, damaged, &result);
        EXPECT_EQ(result, 0) << "bit " << bit;
    }
    // The body's two 16-byte blocks change places, so the blocks are bound to their order.
    std::vector<std::uint8_t> swapped(body.begin() + 16, body.end());
    swapped.insert(swapped.end(), body.begin(), body.begin() + 16);
    Decode(f, swapped, &result);
    EXPECT_EQ(result, 0);

    DecFilter other;
    // The second filter holds a key that SetKey accepts but that differs from the one used to
    // encode.
    ASSERT_NE(other.SetKey(1, 2, 3, 4), 0);
    Decode(other, body, &result);
    EXPECT_EQ(result, 0);
}

// Shipped libraries are enciphered with this cipher and key: a change to
// either makes every installed library unreadable. The value agrees with a
// separate transcription of the published XXTEA reference code.
TEST(DecFilter, EncipheredFormIsStable) {
    const DecFilter f = Keyed();
    // The text is exactly 12 characters, one block, so it enciphers to 16 bytes, which is 32 hex
    // digits.
    const std::string text = "LXQ3643 chip";
    const auto body = f.Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(Hex(body), "5f27751e9c3903162025b421afe9f484");
}
