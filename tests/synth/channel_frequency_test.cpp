/*
 * Tests how ELOFrequency turns a channel frequency into INT and FRAC words for a synthesizer step
 * and a fractional modulus. It also covers recomputing the frequency or the words when one of them
 * or the modulus is edited, refusing word edits that put the PLL out of range with a message box,
 * and round-tripping the record. The fixture sets the step either through the chip config or by
 * making a new design.
 */
#include "synth/channel_frequency.h"

#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>

namespace {

struct ChannelDesign : ::testing::Test {
    DesignFixture f;
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency, false);

    // A plan with step s = pd / divider.
    void SetStep(double pd, int divider = 1) {
        ChipConfig& c = f.context->GetChipConfig();
        c.pdFrequency = pd;
        c.vcoDivider = divider;
        c.referenceFrequency = pd;
        c.planValid = 1;
    }
};

TEST_F(ChannelDesign, IntAndFracWords) {
    struct Case {
        double f, step;
        int modulus, intWord, fracWord;
    };
    // With modulus 0 only INT is made: 868.3 MHz / 10 MHz = 86.83, which rounds to 87. With
    // modulus 4096, INT is 86 and FRAC is 0.83 × 4096 = 3399.68, which rounds to 3400. 915.01 MHz
    // / 20 kHz = 45750.5, so FRAC is half of 65536; at a 5 MHz step, 173.66 gives 174.
    for (const Case c : {Case{868.3e6, 10e6, 0, 87, 0}, Case{868.3e6, 10e6, 4096, 86, 3400},
                         Case{915.01e6, 20e3, 65536, 45750, 32768}, Case{868.3e6, 5e6, 0, 174, 0}}) {
        SetStep(c.step);
        channel.m_modulus = c.modulus;
        int i = -1, r = -1;
        EXPECT_TRUE(channel.ComputeIntFrac(c.f, &i, &r));
        EXPECT_EQ(i, c.intWord) << c.f << " / " << c.step << " M " << c.modulus;
        EXPECT_EQ(r, c.fracWord) << c.f << " / " << c.step << " M " << c.modulus;
    }
    // A plan without a step gives no words.
    SetStep(0);
    int i = -1, r = -1;
    // With a zero step, ComputeIntFrac fails but still writes 0 over the -1 left in both words.
    EXPECT_FALSE(channel.ComputeIntFrac(868e6, &i, &r));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(r, 0);
}

TEST_F(ChannelDesign, NewDesignComputesWordsOfTheDefaultChannel) {
    f.NewDesign(DesignSpec{});
    const double s = channel.SynthesizerStep();
    ASSERT_GT(s, 0);
    const int m = f.context->GetSettings().fractionalModulus;
    EXPECT_EQ(channel.m_modulus, m);
    // The words come from the grid-snapped default frequency, so s × (INT + FRAC/M) lands within a
    // millihertz of the snapped value.
    EXPECT_NEAR(channel.m_frequency.Value(), f.context->DefaultChannelFrequency(), 1e-3);
    const double g = f.context->SnapToChannelGrid(channel.m_frequency.Value());
    EXPECT_NEAR(s * (channel.m_int.Value() + channel.m_frac.Value() / m), g, 1e-3);
}

TEST_F(ChannelDesign, RefusedWordEditsLeaveTheOtherValues) {
    f.NewDesign(DesignSpec{});
    const double freq = channel.m_frequency.Value();
    const double intWord = channel.m_int.Value();
    const double fracWord = channel.m_frac.Value();
    // One step of INT is a whole PD frequency: far outside a 2 MHz band.
    EXPECT_EQ(channel.m_int.ApplyUserValue(intWord + 5, false, true), 0);
    EXPECT_EQ(channel.m_int.Value(), intWord);
    EXPECT_EQ(channel.m_frequency.Value(), freq);
    EXPECT_EQ(channel.m_frac.Value(), fracWord);
    ASSERT_EQ(f.box.Boxes().size(), 1u);
    EXPECT_EQ(f.box.Boxes()[0].text, "Invalid N value - PLL Frequency out of range");

    // FRAC at the top of its range with INT one higher is outside too.
    channel.m_int.SetValue(intWord + 1, false);
    // Setting INT one higher has not moved the frequency, as the last check shows; the FRAC edit
    // made against it is refused with its own message.
    EXPECT_EQ(channel.m_frac.ApplyUserValue(channel.m_modulus - 1, false, true), 0);
    ASSERT_EQ(f.box.Boxes().size(), 2u);
    EXPECT_EQ(f.box.Boxes()[1].text, "Invalid FRAC value - PLL Frequency out of range");
    EXPECT_EQ(channel.m_frac.Value(), fracWord);
    EXPECT_EQ(channel.m_frequency.Value(), freq);
}

TEST_F(ChannelDesign, AcceptedFracEditMovesTheFrequency) {
    f.NewDesign(DesignSpec{});
    const double s = channel.SynthesizerStep();
    const double m = channel.m_modulus;
    const double frac = channel.m_frac.Value() + 1;
    // An accepted edit returns 1; one FRAC step moves the frequency by s/M, and no box is
    // recorded.
    ASSERT_EQ(channel.m_frac.ApplyUserValue(frac, false, true), 1);
    EXPECT_NEAR(channel.m_frequency.Value(), s * (channel.m_int.Value() + frac / m), 1e-3);
    EXPECT_TRUE(f.box.Boxes().empty());
}

TEST_F(ChannelDesign, FracEditWithoutModulusChangesNothing) {
    SetStep(10e6);
    channel.m_modulus = 0;
    channel.m_frequency.SetValue(870e6, false);
    channel.m_int.SetValue(87, false);
    std::string error;
    // With no modulus there is no fractional part, and syncing from FRAC returns true while
    // leaving the frequency and INT as they were.
    EXPECT_TRUE(channel.SyncParameters(ELOFrequency::kFrac, error));
    EXPECT_EQ(channel.m_frequency.Value(), 870e6);
    EXPECT_EQ(channel.m_int.Value(), 87);
}

TEST_F(ChannelDesign, ModulusChangeRecomputesTheWords) {
    f.NewDesign(DesignSpec{});
    DesignSettings& s = f.context->GetSettings();
    const int m = s.fractionalModulus;
    // With modulus 0, FRAC drops to 0 and INT alone carries the frequency. Once the modulus is
    // restored, INT may differ by one: for example, 86.83 steps gives 87 alone but 86 with a FRAC.
    channel.SetModulus(0);
    EXPECT_EQ(channel.m_frac.Value(), 0);
    const double intOnly = channel.m_int.Value();
    channel.SetModulus(m);
    // FRAC's range ends at M - 1, and the frequency's range runs from the design's first channel
    // centre to its last.
    EXPECT_EQ(channel.m_frac.GetMax(), m - 1.0);
    EXPECT_NEAR(channel.SynthesizerStep() * (channel.m_int.Value() + channel.m_frac.Value() / m),
                f.context->SnapToChannelGrid(channel.m_frequency.Value()), 1e-3);
    EXPECT_NEAR(channel.m_int.Value(), intOnly, 1.0);
    EXPECT_EQ(channel.m_frequency.GetMin(), s.firstChannelCentre);
    EXPECT_EQ(channel.m_frequency.GetMax(), s.lastChannelCentre);
}

TEST_F(ChannelDesign, FrequencyTextReachesTheContext) {
    f.NewDesign(DesignSpec{});
    // The static getter takes the channel and returns the frequency field's text as seen through
    // its NQStringSource side.
    EXPECT_FALSE(QELDesignContext::GetChannelFrequencyText(channel).empty());
    EXPECT_EQ(QELDesignContext::GetChannelFrequencyText(channel),
              channel.m_frequency.NQStringSource::GetText());
}

TEST_F(ChannelDesign, RecordRoundTripsAndRefusesTruncation) {
    f.NewDesign(DesignSpec{});
    ExpectRecordRoundTrips(channel, [&] { return std::make_unique<ELOFrequency>(*f.context); });
}

} // namespace
