#include "chipdata/chip_data.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/pll_context.h"

#include "chip_fixtures.h"
#include "record_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void SetInts(Vector<int>& v, std::initializer_list<int> values) {
    v.dimension(static_cast<int>(values.size()));
    int i = 0;
    for (int x : values)
        v[i++] = x;
}

PLLContext Band(double lower, double upper, std::int32_t extraFlags = 0) {
    PLLContext req;
    req.lowerFrequency = lower;
    req.upperFrequency = upper;
    req.fractionalRequired = 1;
    req.flags |= extraFlags;
    return req;
}

// A fractional-N chip with one 4/5 prescaler row (N 23 to 1023), 20 MHz PD
// and 40 MHz reference limits and an RF range of 300 MHz to 1 GHz.
void MakeChip(PLLChipShortform& sf) {
    sf.fractionalN = 1;
    sf.flags = SF_MIN_RF_GIVEN | SF_MAX_RF_GIVEN | SF_MAX_REF_GIVEN | SF_MAX_PD_GIVEN;
    sf.minRFFrequency = 300e6;
    sf.maxRFFrequency = 1000e6;
    sf.maxRefFrequency = 40e6;
    sf.maxPDFrequency = 20e6;
    sf.minR = 1;
    sf.maxR = 1023;
    sf.prescalers.dimension(1);
    sf.prescalers[0] = {4, 12, 23, 1023, 0.0};
}

// A VCO from 800 to 1000 MHz with the output dividers 1 and 2.
void AddVco(PLLChipShortform& sf) {
    sf.hasVCO = 1;
    sf.vco = std::make_unique<VCOShortform>();
    sf.vco->minFrequency = 800e6;
    sf.vco->maxFrequency = 1000e6;
    SetInts(sf.vco->dividers, {1, 2});
}

void FillEverything(PLLChipShortform& sf) {
    MakeChip(sf);
    AddVco(sf);
    sf.shortformWord = 7;
    sf.texts[0] = "one";
    sf.texts[1] = "LXQ-T";
    sf.texts[2] = "www.example.com/two";
    sf.webPage = "www.example.com/t";
    sf.furtherText = "three";
    sf.phaseNoiseFOM = -212;
    sf.prescalerFreqLimit = 1.1e9;
    sf.nCounterBits = 8;
    sf.fractionalValue = 14;
    sf.fracModulus = 16384;
    for (int i = 0; i < 4; ++i)
        sf.shortformValues[i] = i + 0.5;
    SetInts(sf.fixedChannels, {3, 9});
    VCOShortform& v = *sf.vco;
    v.flags = 0x44;
    v.name = "VCO";
    v.texts[0] = "a";
    v.texts[1] = "www.example.com/vco2";
    v.webPage = "www.example.com/vco";
    v.minVoltage = 0.3;
    v.maxVoltage = 2.5;
    v.sensitivity = 5e7;
    for (int i = 0; i < 9; ++i)
        v.values[i] = -i;
    v.text = "text";
    v.value = 5;
    v.inductorMode = VSF_LEXT_TABLE | VSF_LEXT_OPTIONAL;
    v.internalInductance = 1.5e-9;
    v.nominalInductance = 2e-9;
    v.minExtInductance = 1e-9;
    v.maxExtInductance = 2e-8;
    v.kind = VSF_RESONATOR | VSF_PULLABLE;
    for (int i = 0; i < 6; ++i)
        v.resonator[i] = 10.0 * i;
    SetList(v.lextTable[0], {1e-9, 1e-8});
    SetList(v.lextTable[1], {7e8, 4e8});
    SetList(v.lextTable[2], {9e8, 5e8});
    SetList(v.lextTable[3], {5e7, 3e7});
    v.tuningRanges.dimension(2);
    v.tuningRanges[0] = {8e8, 8.6e8};
    v.tuningRanges[1] = {8.5e8, 9.5e8};
}

} // namespace

TEST(ChipShortformRecord, RoundTripsByteForByteAndRefusesEveryTruncation) {
    PLLChipShortform sf;
    FillEverything(sf);
    const auto bytes = StoreRecord(sf);
    ExpectByteIdenticalRoundTrip<PLLChipShortform>(bytes);
    ExpectEveryTruncationRefused<PLLChipShortform>(bytes);

    PLLChipShortform loaded;
    LoadRecord(loaded, bytes);
    ASSERT_TRUE(loaded.vco);
    EXPECT_EQ(loaded.vco->foundInductance, -1.0);
    EXPECT_EQ(loaded.vco->matchFlags, VSF_MATCH_NO_LIST);
    EXPECT_EQ(loaded.vco->resonator[5], 50.0);
    EXPECT_EQ(loaded.fixedChannels.count, 2);
}

TEST(ChipShortformRecord, OlderVersionsLeaveOutWhatTheyDidNotStore) {
    auto head = [](RecordWriter& w, int version, int hasVco) {
        w.Word(version).Int(0x3).Int(0).Str("").Str("OLD").Str("").Str("").Str("").Int(1).Int(hasVco);
        for (int i = 0; i < 6; ++i)
            w.Dbl(1e6 * (i + 1));
        w.Int(8).Int(1);
    };
    // Version 1: no maximum R, fractional values, VCO or fixed channels, even with has-VCO set.
    RecordWriter v1;
    head(v1, 1, 1);
    for (int i = 0; i < 4; ++i)
        v1.Dbl(0);
    v1.Int(0);
    PLLChipShortform a;
    LoadRecord(a, v1.Bytes());
    EXPECT_EQ(a.ChipName(), "OLD");
    EXPECT_EQ(a.maxR, 2147483647);
    EXPECT_FALSE(a.vco);
    // The record keeps the figure of merit third, before the reference limit.
    EXPECT_EQ(a.maxRefFrequency, 4e6);
    EXPECT_EQ(a.phaseNoiseFOM, 3e6);

    // Version 3: maximum R and the fractional values, no fixed channels.
    RecordWriter v3;
    head(v3, 3, 0);
    v3.Int(255).Int(12).Int(4096);
    for (int i = 0; i < 4; ++i)
        v3.Dbl(0);
    v3.Int(1).Int(4).Int(12).Int(23).Int(1023).Dbl(0);
    PLLChipShortform b;
    LoadRecord(b, v3.Bytes());
    EXPECT_EQ(b.maxR, 255);
    EXPECT_EQ(b.fracModulus, 4096);
    ASSERT_EQ(b.prescalers.count, 1);
    EXPECT_EQ(b.prescalers[0].MinN(), 23);
    EXPECT_EQ(b.fixedChannels.count, 0);
}

TEST(ChipShortformRecord, NegativeOrHugeRowCountsAreCorrupt) {
    PLLChipShortform sf;
    MakeChip(sf);
    auto bytes = StoreRecord(sf);
    // The prescaler row count sits right before the one 24-byte row and the
    // empty fixed-channel list (4 bytes).
    const std::size_t at = bytes.size() - 4 - 24 - 4;
    for (std::uint32_t bad : {0xFFFFFFFFu, 0x7FFFFFFFu, 2u}) {
        auto damaged = bytes;
        for (int i = 0; i < 4; ++i)
            damaged[at + i] = static_cast<BYTE>(bad >> (8 * i));
        PLLChipShortform loaded;
        Archive ar(damaged, "bad");
        EXPECT_THROW(loaded.Serialize(ar), ArchiveException) << bad;
    }
}

TEST(ChipShortformMatching, FractionalRequirementMatchesOnlyFractionalChips) {
    PLLChipShortform sf;
    MakeChip(sf);
    PLLContext req = Band(868e6, 870e6);
    EXPECT_TRUE(sf.MeetsRequirements(req));
    req.fractionalRequired = 0;
    EXPECT_FALSE(sf.MeetsRequirements(req));
    sf.fractionalN = 0;
    EXPECT_TRUE(sf.MeetsRequirements(req));
    req.fractionalRequired = 1;
    EXPECT_FALSE(sf.MeetsRequirements(req));
}

TEST(ChipShortformMatching, ChipWithoutVcoGivesOneMatchInsideItsRfRange) {
    PLLChipShortform sf;
    MakeChip(sf);
    ASSERT_TRUE(sf.MeetsRequirements(Band(868e6, 870e6)));
    ASSERT_EQ(sf.matchCount, 1);
    EXPECT_EQ(sf.matches[0].flags, SFM_SINGLE | SFM_PRESCALER_FOUND);
    EXPECT_EQ(sf.matches[0].vcoDivider, 1);
    EXPECT_EQ(sf.matches[0].prescaler, 4);
    // min(868 MHz / 23, 20 MHz)
    EXPECT_EQ(sf.matches[0].pdFrequency, 20e6);

    EXPECT_FALSE(sf.MeetsRequirements(Band(868e6, 1001e6)));
    EXPECT_EQ(sf.matchCount, 0);
    EXPECT_FALSE(sf.MeetsRequirements(Band(299e6, 310e6)));
    EXPECT_FALSE(sf.MeetsRequirements(Band(2400e6, 2483.5e6)));
}

TEST(ChipShortformMatching, FixedChannelsServeOnlySingleChannelDesignsAndDividedBandsNoVco) {
    PLLChipShortform sf;
    MakeChip(sf);
    SetInts(sf.fixedChannels, {1});
    EXPECT_FALSE(sf.MeetsRequirements(Band(868e6, 870e6)));
    EXPECT_TRUE(sf.MeetsRequirements(Band(868e6, 868e6, PLLREQ_SINGLE_CHANNEL)));

    PLLChipShortform withVco;
    MakeChip(withVco);
    AddVco(withVco);
    PLLContext divided = Band(1736e6, 1740e6, PLLREQ_DIVIDE_BAND);
    EXPECT_FALSE(withVco.MeetsRequirements(divided));
    PLLChipShortform plain;
    MakeChip(plain);
    // Without a VCO the band is divided by 2 before matching: 868 to 870 MHz.
    EXPECT_TRUE(plain.MeetsRequirements(divided));
}

TEST(ChipShortformMatching, DividerOptionFlagsDecideTheDividerInLoopMatches) {
    const struct {
        std::int32_t chipFlags;
        std::vector<std::int32_t> expected; // match flags for the band at 433.92 MHz (fits with divider 2)
    } cases[] = {
        {0, {SFM_PRESCALER_FOUND}},
        {SF_DIVIDER_OUTSIDE_LOOP, {SFM_PRESCALER_FOUND}},
        {SF_DIVIDER_INSIDE_LOOP, {SFM_DIVIDER_IN_LOOP | SFM_PRESCALER_FOUND}},
        {SF_DIVIDER_OUTSIDE_LOOP | SF_DIVIDER_INSIDE_LOOP,
         {SFM_PRESCALER_FOUND, SFM_DIVIDER_IN_LOOP | SFM_PRESCALER_FOUND}},
    };
    for (const auto& c : cases) {
        PLLChipShortform sf;
        MakeChip(sf);
        AddVco(sf);
        sf.flags |= c.chipFlags;
        ASSERT_TRUE(sf.MeetsRequirements(Band(433.8e6, 434.0e6))) << c.chipFlags;
        ASSERT_EQ(sf.matchCount, static_cast<int>(c.expected.size())) << c.chipFlags;
        for (int i = 0; i < sf.matchCount; ++i) {
            EXPECT_EQ(sf.matches[i].flags, c.expected[i]) << c.chipFlags;
            EXPECT_EQ(sf.matches[i].vcoDivider, 2);
            EXPECT_EQ(sf.matches[i].extInductance, -1.0);
        }
    }
    // A band that fits both dividers' ranges is not possible here; one that
    // fits with divider 1 gives one match for divider 1 with both flags.
    PLLChipShortform sf;
    MakeChip(sf);
    AddVco(sf);
    sf.flags |= SF_DIVIDER_OUTSIDE_LOOP | SF_DIVIDER_INSIDE_LOOP;
    ASSERT_TRUE(sf.MeetsRequirements(Band(868e6, 870e6)));
    ASSERT_EQ(sf.matchCount, 1);
    EXPECT_EQ(sf.matches[0].vcoDivider, 1);
}

TEST(ChipShortformMatching, CrystalLimitsThePhaseDetectorFrequency) {
    PLLChipShortform sf;
    MakeChip(sf);
    // 26 MHz into a 20 MHz phase detector: R = 2 gives 13 MHz.
    EXPECT_DOUBLE_EQ(sf.ReachablePDFrequency(26e6, 20e6), 13e6);
    // With the doubler 52 MHz / 3 = 17.33 MHz beats 13 MHz.
    sf.flags |= SF_REFERENCE_DOUBLER;
    EXPECT_DOUBLE_EQ(sf.ReachablePDFrequency(26e6, 20e6), 52e6 / 3);
    // The doubler is not taken when it gives no higher frequency: 10 MHz direct.
    EXPECT_DOUBLE_EQ(sf.ReachablePDFrequency(10e6, 20e6), 20e6);
    EXPECT_DOUBLE_EQ(sf.ReachablePDFrequency(20e6, 20e6), 20e6);
    EXPECT_EQ(sf.ReachablePDFrequency(41e6, 20e6), 0.0);
    sf.flags &= ~SF_REFERENCE_DOUBLER;
    sf.maxR = 2;
    EXPECT_EQ(sf.ReachablePDFrequency(39e6, 10e6), 0.0); // would need R = 4

    PLLContext req = Band(868e6, 870e6, PLLREQ_FIXED_REFERENCE);
    req.referenceFrequency = 26e6;
    sf.maxR = 1023;
    ASSERT_TRUE(sf.MeetsRequirements(req));
    EXPECT_DOUBLE_EQ(sf.matches[0].pdFrequency, 13e6);
    req.referenceFrequency = 41e6;
    EXPECT_FALSE(sf.MeetsRequirements(req));
}

TEST(ChipShortformMatching, FirstPrescalerRowThatReachesTheBandWinsAndFailingMatchesAreDropped) {
    PLLChipShortform sf;
    MakeChip(sf);
    sf.maxPDFrequency = 1e9;
    sf.prescalers.dimension(2);
    // Row 1 reaches at most 868 MHz / 100 x 100 = 868 MHz: too low for 870 MHz.
    sf.prescalers[0] = {8, 100, 1, 100, 0.0};
    sf.prescalers[1] = {16, 50, 1, 200, 0.0};
    ASSERT_TRUE(sf.MeetsRequirements(Band(868e6, 870e6)));
    EXPECT_EQ(sf.matches[0].prescaler, 16);
    EXPECT_DOUBLE_EQ(sf.matches[0].pdFrequency, 868e6 / 50);
    sf.prescalers[1].maxN = 50;
    EXPECT_FALSE(sf.MeetsRequirements(Band(868e6, 870e6)));
}

TEST(VcoShortformMatching, PullableResonatorAcceptsFiftyPpmAndRefusesOneHundred) {
    VCOShortform v;
    v.kind = VSF_RESONATOR | VSF_PULLABLE;
    v.resonator[2] = 50; // ppm
    v.minFrequency = 99e6;
    v.maxFrequency = 101e6;
    v.sensitivity = 20; // ppm per volt
    EXPECT_TRUE(v.MatchBand(0, Band(99.995e6, 100.005e6)));
    EXPECT_DOUBLE_EQ(v.resonator[0], 100e6);
    EXPECT_DOUBLE_EQ(v.resonator[1], 2000.0);
    EXPECT_FALSE(v.MatchBand(0, Band(99.99e6, 100.01e6)));
    // A single channel skips the pulling test and uses its one frequency.
    EXPECT_TRUE(v.MatchBand(0, Band(99.99e6, 100.01e6, PLLREQ_SINGLE_CHANNEL)));
    EXPECT_DOUBLE_EQ(v.resonator[0], 99.99e6);
    EXPECT_FALSE(v.MatchBand(0, Band(0, 100e6)));
}

TEST(VcoShortformMatching, DividerSearchResumesAfterTheFoundIndex) {
    VCOShortform v;
    v.minFrequency = 800e6;
    v.maxFrequency = 1000e6;
    SetInts(v.dividers, {1, 2, 3, 0, 4});
    PLLContext req = Band(290e6, 300e6); // 870-900 MHz with 3; 1160-1200 MHz with 4
    ASSERT_TRUE(v.MatchBand(0, req));
    EXPECT_EQ(v.matchFlags, 2);
    // A divider below 1 ends the list.
    EXPECT_FALSE(v.MatchBand(3, Band(200e6, 240e6)));
    EXPECT_FALSE(v.MatchBand(5, req));

    v.tuningRanges.dimension(2);
    v.tuningRanges[0] = {800e6, 860e6};
    v.tuningRanges[1] = {850e6, 950e6};
    EXPECT_TRUE(v.MatchBand(0, Band(855e6, 858e6)));
    EXPECT_FALSE(v.MatchBand(0, Band(840e6, 900e6))); // no one range holds it
}

TEST(VcoShortformMatching, FormulaInductorCentresTheVcoOnTheBand) {
    VCOShortform v;
    v.inductorMode = VSF_LEXT_FORMULA;
    v.minFrequency = 860e6;
    v.maxFrequency = 960e6;
    v.internalInductance = 1.5e-9;
    v.nominalInductance = 0.0;
    v.minExtInductance = 1e-9;
    v.maxExtInductance = 22e-9;
    // f = f0 sqrt(Lint / (Lint + Lext)): a brings 860 MHz down to 433.8 MHz,
    // b keeps 960 MHz at 434 MHz.
    const double a = 1.5e-9 * std::pow(860.0 / 433.8, 2) - 1.5e-9;
    const double b = 1.5e-9 * std::pow(960.0 / 434.0, 2) - 1.5e-9;
    EXPECT_NEAR(v.FindLext(1, 434e6, 433.8e6), (a + b) / 2, 1e-18);
    ASSERT_TRUE(v.MatchBand(0, Band(433.8e6, 434e6)));
    EXPECT_NEAR(v.foundInductance, (a + b) / 2, 1e-18);
    // A band wider than the tuning ratio 960/860 fits at no inductance.
    EXPECT_EQ(v.FindLext(1, 480e6, 400e6), -1.0);
    // The factor and range at the found inductance put the band inside the VCO's range.
    const auto range = v.RangeWithLext(v.foundInductance);
    EXPECT_LE(range.minFrequency, 433.8e6);
    EXPECT_GE(range.maxFrequency, 434e6);
    EXPECT_DOUBLE_EQ(v.LextFrequencyFactor(4.5e-9), 0.5);

    // With the optional bit the VCO first tries its own tank: 868 MHz needs no inductor.
    v.inductorMode |= VSF_LEXT_OPTIONAL;
    SetInts(v.dividers, {1, 2});
    ASSERT_TRUE(v.MatchBand(0, Band(868e6, 870e6)));
    EXPECT_EQ(v.matchFlags, 0 | VSF_MATCH_OPTIONAL);
    EXPECT_EQ(v.foundInductance, -1.0);
    // 433.92 MHz: an inductor with divider 1, then the own tank with divider 2.
    ASSERT_TRUE(v.MatchBand(0, Band(433.92e6, 433.92e6)));
    EXPECT_EQ(v.matchFlags, 0);
    EXPECT_GT(v.foundInductance, 0.0);
    ASSERT_TRUE(v.MatchBand(1, Band(433.92e6, 433.92e6)));
    EXPECT_EQ(v.matchFlags, 1 | VSF_MATCH_OPTIONAL);
}

TEST(VcoShortformMatching, TableInductorInterpolatesBothEnds) {
    VCOShortform v;
    v.inductorMode = VSF_LEXT_TABLE;
    v.internalInductance = 1e-9;
    // Inductance (nH): 10, 20, 30; minimum frequency 600, 500, 400 MHz; maximum 700, 600, 500 MHz.
    SetList(v.lextTable[0], {10e-9, 20e-9, 30e-9});
    SetList(v.lextTable[1], {600e6, 500e6, 400e6});
    SetList(v.lextTable[2], {700e6, 600e6, 500e6});
    SetList(v.lextTable[3], {30e6, 20e6, 10e6});
    // 540 to 560 MHz: the maximum reaches 560 MHz up to 24 nH, the minimum
    // comes down to 540 MHz from 16 nH: the middle is 20 nH.
    EXPECT_NEAR(v.FindLext(1, 560e6, 540e6), 20e-9, 1e-20);
    EXPECT_NEAR(v.FindLext(2, 280e6, 270e6), 20e-9, 1e-20);
    EXPECT_EQ(v.FindLext(1, 650e6, 450e6), -1.0); // wider than any inductance covers
    EXPECT_EQ(v.FindLext(1, 710e6, 690e6), -1.0); // above the table
    EXPECT_EQ(v.FindLext(1, 420e6, 390e6), -1.0); // below the table

    const auto r = v.RangeWithLext(15e-9);
    EXPECT_DOUBLE_EQ(r.minFrequency, 550e6);
    EXPECT_DOUBLE_EQ(r.maxFrequency, 650e6);
    EXPECT_DOUBLE_EQ(r.sensitivity, 25e6);
    EXPECT_EQ(r.inductance, 15e-9);
    EXPECT_EQ(v.RangeWithLext(30e-9).inductance, -1.0); // the last row's inductance is outside
    EXPECT_DOUBLE_EQ(v.LextFrequencyFactor(3e-9), 0.5);
}

TEST(ShortformLinks, LinksOpenThroughTheInstalledOpener) {
    struct Opener : IWebPageOpener {
        bool OpenWebPage(const std::string& address) override {
            opened.push_back(address);
            return true;
        }
        std::vector<std::string> opened;
    } opener;
    ScopedWebPageOpener installedOpener(&opener);
    PLLChipShortform sf;
    FillEverything(sf);
    EXPECT_TRUE(sf.HasLink(0));
    EXPECT_TRUE(sf.IsLinkCell(0));
    EXPECT_EQ(sf.GetLinkText(0), "http://www.example.com/t");
    EXPECT_FALSE(sf.HasLink(1));
    sf.secondLinkFlag = 1;
    EXPECT_EQ(sf.GetLinkText(1), "http://www.example.com/two");
    EXPECT_TRUE(sf.OpenLink(1));

    VCOShortform& v = *sf.vco;
    v.secondLinkColumn = 3;
    EXPECT_FALSE(v.HasLink(3));
    v.showSecondLink = 1;
    EXPECT_EQ(v.GetLinkText(3), "http://www.example.com/vco2");
    v.nameLinkColumn = 4;
    v.nameLinkText = "vco"; // compared without regard to case
    EXPECT_TRUE(v.HasLink(4));
    v.nameLinkText = "other";
    EXPECT_FALSE(v.OpenLink(4));
    EXPECT_TRUE(v.OpenLink(0));
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"www.example.com/two", "www.example.com/vco"}));
}

TEST(ChipShortformFill, NewRecordHasUnlimitedRWithoutFlag) {
    ChipData chip;
    PLLChipShortform sf;
    chip.MakeShortform(sf);
    EXPECT_EQ(sf.maxR, 2147483647);
    EXPECT_EQ(sf.flags & SF_MAX_R_GIVEN, 0);
    EXPECT_EQ(sf.minR, 1);
    EXPECT_EQ(sf.hasVCO, 0);
    ASSERT_EQ(sf.prescalers.count, 1);
    // Prescaler undefined: 1; N counter bits 30 not given: no counter limit.
    EXPECT_EQ(sf.prescalers[0].prescaler, 1);
    EXPECT_EQ(sf.prescalers[0].maxN, 0);
}

TEST(ChipShortformFill, PrescalerListGivesOneRowPerPrescaler) {
    ChipData chip;
    chip.prescaler = ListValue({4, 8}, 4, CP_FIXED);
    chip.nCounterBits = ChipParam(8, 0);
    chip.minNA = ListValue({12, 56}, 12, 0);
    chip.minNB = ChipParam(23, 0);
    chip.prescalerFreqLimit = ListValue({1e9}, 1e9, 0); // shorter than the prescaler list
    Vector<PrescalerConfig> rows;
    ASSERT_EQ(chip.FillPrescalerRows(rows), 2);
    EXPECT_EQ(rows[0].maxN, 1023); // 2^8 x 4 - 1
    EXPECT_EQ(rows[1].maxN, 2047); // 2^8 x 8 - 1
    EXPECT_EQ(rows[1].minNA, 56);
    EXPECT_EQ(rows[1].MinN(), 56);
    EXPECT_EQ(rows[0].MinN(), 23);
    EXPECT_EQ(rows[0].extra, 1e9);
    EXPECT_EQ(rows[1].extra, 1e9);

    chip.prescaler = ChipParam(4, CP_LIST);
    SetList(chip.prescaler.list, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(chip.FillPrescalerRows(rows), 10);
}

TEST(ChipShortformFill, ReferenceLimitsAndFlags) {
    ChipData chip;
    chip.minR = ChipParam(0.5, 0);
    chip.rCounterBits = ChipParam(10, 0);
    chip.chipFlags = 0x400000 | 0x800000; // bit 23 is not merged
    PLLChipShortform sf;
    chip.MakeShortform(sf);
    EXPECT_EQ(sf.minR, 1);
    EXPECT_EQ(sf.flags & (SF_MIN_R_GIVEN | SF_REFERENCE_DOUBLER), SF_MIN_R_GIVEN | SF_REFERENCE_DOUBLER);
    EXPECT_EQ(sf.maxR, 1023);
    EXPECT_NE(sf.flags & SF_MAX_R_GIVEN, 0);
    EXPECT_NE(sf.flags & SF_DIVIDER_INSIDE_LOOP, 0);
    EXPECT_EQ(sf.flags & 0x800000, 0);

    chip.chipFlags = CHIP_FIXED_R;
    chip.minR = ChipParam(4, 0);
    chip.MakeShortform(sf);
    EXPECT_EQ(sf.maxR, 4);
    EXPECT_EQ(sf.minR, 4);
}

TEST(ChipShortformFill, FullRecordCarriesItsValuesIntoTheShortForm) {
    ChipData chip;
    FillChip(chip);
    PLLChipShortform sf;
    chip.MakeShortform(sf);
    EXPECT_EQ(sf.ChipName(), "LXQ3100");
    EXPECT_EQ(sf.texts[0], "t1");
    EXPECT_EQ(sf.texts[2], "www.example.com/second");
    EXPECT_EQ(sf.furtherText, "t3");
    // The short form's values are the chip's values 2, 1, 3, 4.
    EXPECT_EQ(sf.shortformValues[0], 1.5);
    EXPECT_EQ(sf.shortformValues[1], 0.5);
    EXPECT_EQ(sf.fixedChannels.count, 3);
    EXPECT_EQ(sf.fixedChannels[2], 9);
    ASSERT_TRUE(sf.vco);
    EXPECT_EQ(sf.hasVCO, 1);
    const VCOShortform& v = *sf.vco;
    EXPECT_EQ(v.name, "VCO-A");
    EXPECT_EQ(v.webPage, "www.example.com/vco");
    EXPECT_EQ(v.flags & 0x1fff, 0x1234 | 0x4); // phase-noise kind set
    EXPECT_EQ(v.dividers.count, 3);
    // Law 2 with bands: the first band's table, (870 - 800) MHz over 3 V.
    EXPECT_DOUBLE_EQ(v.sensitivity, 70e6 / 3);
    ASSERT_EQ(v.tuningRanges.count, 2);
    EXPECT_EQ(v.tuningRanges[0].upper, 8.7e8);
    EXPECT_EQ(v.tuningRanges[1].lower, 8.6e8);
    EXPECT_EQ(v.tuningRanges[1].upper, 9.6e8);
    // Table inductor mode: the lists that are lists.
    EXPECT_EQ(v.lextTable[1].count, 2);
    EXPECT_EQ(v.lextTable[0].count, 0);
    EXPECT_EQ(v.resonator[2], 102.0);

    chip.vco.reset();
    chip.MakeShortform(sf);
    EXPECT_FALSE(sf.vco);
    EXPECT_EQ(sf.hasVCO, 0);
}

TEST(ChipShortformFill, EndPointLawSensitivity) {
    VCOContext v;
    v.tuningLaw = VCO_LAW_END_POINTS;
    v.V1 = ChipParam(0.5, 0);
    v.V2 = ChipParam(2.5, 0);
    v.F1 = ChipParam(800e6, 0);
    v.F2 = ChipParam(900e6, 0);
    VCOShortform sf;
    v.MakeShortform(sf);
    EXPECT_DOUBLE_EQ(sf.sensitivity, 50e6);
    v.V2 = ChipParam(0.5, 0);
    v.MakeShortform(sf);
    EXPECT_EQ(sf.sensitivity, 0.0);
}
