/*
 * Tests the defaults of a PLL request and FillFromSettings, which copies the band edges into the
 * request and, depending on the design flags and on whether the request is filled for the chip
 * list, sets flag bits and takes the crystal as the reference.
 */
#include "chipdata/pll_context.h"

#include <gtest/gtest.h>

namespace {

// A new request starts with flags 0x10, a 100 to 130 MHz range, divider 2, no fractional
// requirement and a 10 MHz reference.
TEST(PLLContext, DefaultsAskForAnIntegerNChip) {
    PLLContext req;
    EXPECT_EQ(req.flags, 0x10);
    EXPECT_EQ(req.upperFrequency, 130e6);
    EXPECT_EQ(req.lowerFrequency, 100e6);
    EXPECT_EQ(req.divider, 2);
    EXPECT_EQ(req.fractionalRequired, 0);
    EXPECT_EQ(req.referenceFrequency, 10e6);
}

// One case: design flags in, whether the fill is for the chip list, and the flags and reference
// expected afterwards.
struct FillCase {
    const char* what;
    int settingsFlags;
    bool forChipList;
    int expectedFlags;
    double expectedReference;
};

TEST(PLLContext, FilledFromTheDesignSettings) {
    // In these cases, 0x8 in the settings adds 0x4; only 0x80 together with the chip list adds 0x2
    // and takes the 26 MHz crystal, while every other case keeps 10 MHz.
    const FillCase cases[] = {
        {"multi-channel", 0, false, 0x10, 10e6},
        {"single channel", 0x8, false, 0x14, 10e6},
        {"single channel, crystal, chip list", 0x8 | 0x80, true, 0x16, 26e6},
        {"crystal outside the chip list", 0x8 | 0x80, false, 0x14, 10e6},
        {"chip list without crystal", 0x8, true, 0x14, 10e6},
    };
    for (const auto& k : cases) {
        PLLContext req;
        // The fixed-reference bit is set before filling, so the expected flags show what
        // FillFromSettings does with a bit that is already set.
        req.flags |= PLLREQ_FIXED_REFERENCE;
        req.FillFromSettings(k.settingsFlags, 433.05e6, 434.79e6, 26e6, k.forChipList);
        EXPECT_EQ(req.flags, k.expectedFlags) << k.what;
        EXPECT_EQ(req.referenceFrequency, k.expectedReference) << k.what;
        EXPECT_EQ(req.lowerFrequency, 433.05e6) << k.what;
        EXPECT_EQ(req.upperFrequency, 434.79e6) << k.what;
        // Every case turns fractionalRequired from its default 0 to 1.
        EXPECT_EQ(req.fractionalRequired, 1) << k.what;
    }
}

} // namespace
