/*
 * Checks the PRBS and clock bit sources: the PRBS period and the bits it starts with, that every
 * order from 5 to 20 is maximal length, that symbols are packed least significant bit first, and
 * what reset does. The clock tests check that it alternates and restarts from 1.
 */
#include "linksim/specan/bit_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PrbsDataSource, OrderNineHas511BitsStartingWithNineOnesAndRepeats) {
    prbsDataSource prbs(9);
    ASSERT_EQ(prbs.GetLength(), 511);
    int ones = 0;
    std::vector<int> bits;
    // Reads 512 bits, one past the period, so bits[511] can show that the sequence wraps back to
    // bits[0].
    for (int i = 0; i < 512; ++i)
        bits.push_back(prbs.NextBit());
    for (int i = 0; i < 511; ++i)
        ones += bits[static_cast<std::size_t>(i)];
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bits[static_cast<std::size_t>(i)], 1) << i;
    EXPECT_EQ(bits[9], 0);
    EXPECT_EQ(bits[511], bits[0]);
    // A maximal-length sequence holds one more 1 than 0.
    EXPECT_EQ(ones, 256);
}

TEST(PrbsDataSource, OrderFiveGivesTheKnownSequence) {
    prbsDataSource prbs(5);
    std::string s;
    for (int i = 0; i < 31; ++i)
        s += static_cast<char>('0' + prbs.NextBit());
    EXPECT_EQ(s, "1111100011011101010000100101100");
}

TEST(PrbsDataSource, EveryTabulatedOrderIsMaximalLength) {
    // Maximal length: every nonzero r-bit window appears exactly once per period.
    for (int r = 5; r <= 20; ++r) {
        Vector<char> bits;
        prbsDataSource::Generate(bits, r);
        // The period is 2^r − 1; for r = 5 that is 31.
        const int n = (1 << r) - 1;
        ASSERT_EQ(bits.count, n) << r;
        std::vector<char> seen(static_cast<std::size_t>(n + 1), 0);
        unsigned window = 0;
        // Loads the first r−1 bits so that each loop step completes one r-bit window. The modulo
        // lets the last windows wrap around the period.
        for (int i = 0; i < r - 1; ++i)
            window = (window << 1) | static_cast<unsigned>(bits[i]);
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            window =
                ((window << 1) | static_cast<unsigned>(bits[(i + r - 1) % n])) & static_cast<unsigned>(n);
            // Fails on an all-zero window or on any window seen before.
            ok = window != 0 && !seen[window];
            seen[window] = 1;
        }
        EXPECT_TRUE(ok) << "order " << r;
    }
}

TEST(PrbsDataSource, SymbolsTakeTheFirstBitAsTheLeastSignificant) {
    prbsDataSource bits(9);
    prbsDataSource symbols(9);
    symbols.SetBitsPerSymbol(2);
    for (int i = 0; i < 600; ++i) {
        const int b0 = bits.NextBit();
        const int b1 = bits.NextBit();
        // Bits 1 then 0 give symbol 1; bits 0 then 1 give symbol 2.
        ASSERT_EQ(symbols.NextSymbol(), b0 + 2 * b1) << i;
    }
    symbols.SetBitsPerSymbol(0);
    EXPECT_EQ(symbols.NextSymbol(), 0);
    // Reset restarts the sequence, whose first bit is 1.
    symbols.Reset();
    EXPECT_EQ(symbols.NextBit(), 1);
}

TEST(ClockDataSource, AlternatesFromOneWhateverTheBitsPerSymbol) {
    clockDataSource clock;
    clock.SetBitsPerSymbol(3);
    clock.Reset();
    EXPECT_EQ(clock.NextBit(), 1);
    // With 3 bits per symbol set, each symbol is still a single clock value that follows on from
    // NextBit.
    EXPECT_EQ(clock.NextSymbol(), 0);
    EXPECT_EQ(clock.NextSymbol(), 1);
    EXPECT_EQ(clock.NextBit(), 0);
    clock.Reset();
    EXPECT_EQ(clock.NextSymbol(), 1);
}

} // namespace
