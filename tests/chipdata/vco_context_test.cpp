/*
 * Tests VCOContext and its phase-noise model: the defaults, storage through Serialize with
 * byte-identical round trips, and refusal of truncated data, non-finite numbers and oversized
 * counts. It also covers reading older record versions and the band, range and margin queries.
 * WriteVCORecord and WriteOldPhaseNoise write records by hand in the stored field order. Any
 * change to the order in which Serialize reads or writes must be mirrored in them, or the layout
 * and old-version tests fail.
 */
#include "chip_fixtures.h"
#include "chipdata/vco_context.h"
#include "record_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

// Copies the Vector into a std::vector so that EXPECT_EQ can compare whole contents and print them
// on failure.
std::vector<double> Values(const Vector<double>& v) {
    return std::vector<double>(v.begin(), v.end());
}

TEST(VCOContext, NewRecordHasTheGivenDefaults) {
    VCOContext v;
    EXPECT_EQ(v.setting, 1);
    EXPECT_EQ(v.internalInductance, 1e-9);
    EXPECT_EQ(v.maxExtInductance, 1e-6);
    EXPECT_EQ(v.F2.value, 1.5e8);
    EXPECT_EQ(v.F2.flags, CP_NOT_GIVEN);
    EXPECT_EQ(v.outputDivider.flags, CP_UNDEFINED);
    EXPECT_EQ(v.furtherValues[1].flags, CP_UNDEFINED);
    EXPECT_EQ(v.furtherValues[4].flags, CP_NOT_GIVEN);
    EXPECT_EQ(v.phaseNoise.kind, 0);
    EXPECT_EQ(v.phaseNoise.floor.value, -160.0);
    EXPECT_EQ(v.phaseNoise.levelOffset.value, 10000.0);
    EXPECT_EQ(v.phaseNoise.carrierFrequency.flags, CP_NOT_GIVEN);
    EXPECT_EQ(v.bands.count, 0);
}

TEST(VCOContext, FullRecordRoundTripsByteIdentically) {
    VCOContext v;
    FillVCO(v);
    const auto bytes = StoreRecord(v);
    // The record opens with its version, and 7 is the version that WriteVCORecord(7, ...) writes
    // below.
    EXPECT_EQ(bytes[0], 7);
    VCOContext loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.bands.count, 2);
    EXPECT_EQ(loaded.bands[1].name, "high");
    EXPECT_EQ(Values(loaded.multibandTable), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(loaded.phaseNoise.columnKeys), (std::vector<double>{315e6, 868e6}));
    EXPECT_EQ(loaded.phaseNoise.adjustment, 1.5);
    // Storing the loaded copy must give the same bytes again. The last line repeats the check for
    // a default record, whose empty lists and texts must survive too.
    EXPECT_EQ(StoreRecord(loaded), bytes);
    ExpectByteIdenticalRoundTrip<VCOContext>(StoreRecord(*std::make_unique<VCOContext>()));
}

TEST(VCOContext, EveryTruncationIsRefused) {
    VCOContext v;
    FillVCO(v);
    ExpectEveryTruncationRefused<VCOContext>(StoreRecord(v));
    VCOPhaseNoiseModel pn;
    FillPhaseNoise(pn);
    // The phase-noise model is checked on its own as well, because its record is embedded inside
    // the VCO record, as WriteVCORecord shows.
    ExpectEveryTruncationRefused<VCOPhaseNoiseModel>(StoreRecord(pn));
}

// Every number of the VCO record the program designs or computes with is
// read as a finite number, or the record is refused naming the field.
TEST(VCOContext, ANumberThatIsNotFiniteRefusesTheRecordNamingItsField) {
    // The three non-finite values are cycled through the cases by row % 3. Row 0 gets NaN, row 1
    // +infinity, row 2 -infinity, row 3 NaN again, so each kind reaches several fields.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    // Each case gives the field name exactly as the error message must quote it, plus a lambda
    // that writes the bad number into one place of a filled record.
    const struct {
        const char* field;
        std::function<void(VCOContext&, double)> damage;
    } cases[] = {
        {"short-form values", [](VCOContext& v, double x) { v.shortformValues[5] = x; }},
        {"internal inductance", [](VCOContext& v, double x) { v.internalInductance = x; }},
        {"minimum external inductance", [](VCOContext& v, double x) { v.minExtInductance = x; }},
        {"maximum external inductance", [](VCOContext& v, double x) { v.maxExtInductance = x; }},
        {"band values", [](VCOContext& v, double x) { v.bandValues[1] = x; }},
        {"phase-noise adjustment", [](VCOContext& v, double x) { v.phaseNoise.adjustment = x; }},
        {"phase-noise floor", [](VCOContext& v, double x) { v.phaseNoise.floor.value = x; }},
        {"loaded Q", [](VCOContext& v, double x) { v.phaseNoise.loadedQ.list[1] = x; }},
        {"phase-noise carrier frequency",
         [](VCOContext& v, double x) { v.phaseNoise.carrierFrequency.value = x; }},
        {"phase-noise table", [](VCOContext& v, double x) { v.phaseNoise.table[4] = x; }},
        {"multiband table", [](VCOContext& v, double x) { v.multibandTable[2] = x; }},
        {"nominal external inductance", [](VCOContext& v, double x) { v.nominalExtInductance.value = x; }},
        {"band lower limit", [](VCOContext& v, double x) { v.bands[0].lowerLimit = x; }},
        {"band upper limit", [](VCOContext& v, double x) { v.bands[1].upperLimit = x; }},
        {"band tuning table", [](VCOContext& v, double x) { v.bands[1].table[3] = x; }},
        {"further value", [](VCOContext& v, double x) { v.furtherValues[4].value = x; }},
    };
    int row = 0;
    for (const auto& c : cases) {
        const double x = bad[row++ % 3];
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(x));
        VCOContext v;
        FillVCO(v);
        c.damage(v, x);
        // Storing must accept the bad value; the refusal has to come when the bytes are read back.
        const std::vector<BYTE> bytes = StoreRecord(v);
        VCOContext loaded;
        try {
            // Serialize is called on a reading Archive directly so the ArchiveException can be
            // caught and its text examined. Reaching ADD_FAILURE means the record was accepted.
            Archive ar(bytes, "record");
            loaded.Serialize(ar);
            ADD_FAILURE() << "taken";
        } catch (const ArchiveException& e) {
            const std::string text = e.what();
            // The message must name the VCO record, quote the field name as written in the case
            // table, and say the number is not finite.
            EXPECT_NE(text.find("VCO record"), std::string::npos) << text;
            EXPECT_NE(text.find("\"" + std::string(c.field) + "\""), std::string::npos) << text;
            EXPECT_NE(text.find("is not a finite number"), std::string::npos) << text;
        }
    }
}

TEST(VCOContext, BandCountBeyondTheDataIsRefused) {
    VCOContext v;
    auto bytes = StoreRecord(v);
    // version, two empty texts, two words, empty text, flags word, three empty
    // texts, six values, empty text, count, spare value, inductor mode, three values.
    const std::size_t bandCountAt = 2 + 2 + 8 + 1 + 4 + 3 + 48 + 1 + 4 + 8 + 4 + 24;
    // Both a count far larger than the bytes that remain and a negative count must throw, rather
    // than size the band list from them.
    for (std::int32_t bad : {1000000, -1}) {
        auto damaged = bytes;
        std::memcpy(damaged.data() + bandCountAt, &bad, 4);
        VCOContext target;
        Archive ar(damaged, "vco");
        EXPECT_THROW(target.Serialize(ar), ArchiveException) << bad;
    }
}

// The phase-noise record of the given version, field by field: version 1 has no
// adjustment, versions 1 and 2 no column keys.
void WriteOldPhaseNoise(RecordWriter& w, int version) {
    // The integer after the version is the model kind; the old-version tests expect it to read as
    // kind 1.
    w.Word(version).Int(1);
    // The value 2.0 is loaded as the adjustment, which the old-version tests check.
    if (version >= 2) w.Dbl(2.0);
    // Floor, corner, flicker corner, level, level offset, resonator power,
    // loaded Q, noise figure, carrier: the levels below 0, the rest not.
    for (double p : {-100, 101, 102, -103, 104, -105, 106, 107, 108})
        w.Param(p, 0);
    // The table holds one offset and level pair.
    w.Doubles({1e3, -80});
    // The single column key 9e8 is what the current-layout test expects in columnKeys.
    if (version >= 3) w.Doubles({9e8});
}

// Writes a VCO record of version v (1 to 7) in the layout the reader expects, with the given
// multiband values. Each `if (v >= n)` adds the fields that version n introduced, so one writer
// serves both the current-layout test and the older-version tests.
std::vector<BYTE> WriteVCORecord(int v, std::initializer_list<double> multiband) {
    RecordWriter w;
    // Name, description, an integer and the tuning law, read back as name "old" and tuningLaw
    // VCO_LAW_END_POINTS.
    w.Word(v).Str("old").Str("desc").Int(5).Int(VCO_LAW_END_POINTS);
    if (v >= 2) w.Str("third");
    if (v >= 4) {
        // Version 4 adds flags 0x77, which read as vcoFlags, then three texts, six values, a text,
        // a count of 3 and a double.
        w.Int(0x77).Str("a").Str("b").Str("c");
        for (int i = 0; i < 6; ++i)
            w.Dbl(i);
        w.Str("sf").Int(3).Dbl(9);
    }
    // Version 5 adds inductor mode 1 and three inductances. The last of them, 9e-9, is read as
    // maxExtInductance.
    if (v >= 5) w.Int(1).Dbl(2e-9).Dbl(1e-9).Dbl(9e-9);
    // Version 6 adds the band count, here one band, whose fields are written further down.
    if (v >= 6) w.Int(1);
    // Version 7 adds bandOption 3, the three bandValues 0.25, 0.5 and 0.75, and spareCount 4.
    if (v >= 7) w.Int(3).Dbl(0.25).Dbl(0.5).Dbl(0.75).Int(4);
    // The first of these parameters reads as sensitivity (2e7) and the last as F2's value (4.4e8).
    for (double p : {2e7, 4.3e8, 0.1, 3.0, 4.2e8, 4.4e8})
        w.Param(p, 0);
    // Input capacitance exists only from version 3; the tests expect older records to leave it at
    // 0, flagged CP_NOT_GIVEN.
    if (v >= 3) w.Param(7e-12, 0);
    // A tuning table of two voltage and frequency pairs, so its count is 4.
    w.Doubles({0, 4.2e8, 3, 4.4e8});
    // Version-7 records embed the phase-noise record at its version 3, and older ones at version
    // 2. That is why the old-version test sees adjustment 2.0 and no column keys.
    WriteOldPhaseNoise(w, v >= 7 ? 3 : 2);
    if (v >= 4) w.Doubles(multiband);
    // These read as the lower and upper frequency limits and, last, the nominal external
    // inductance of 4e-9.
    if (v >= 5)
        for (double p : {4.1e8, 4.5e8, 1.0, 4e-9})
            w.Param(p, 0);
    // The single band's name, its lower and upper limits, and its own tuning table.
    if (v >= 6) w.Str("b0").Dbl(4.1e8).Dbl(4.5e8).Doubles({0, 4.1e8, 3, 4.5e8});
    // Five further values, 200 to 204, with flags 0 to 4, so furtherValues[4] reads as 204 with
    // flags 4.
    if (v >= 7)
        for (int i = 0; i < 5; ++i)
            w.Param(200 + i, i);
    return w.Bytes();
}

// A record of the current version written field by field in the order chip
// libraries and design files hold it: stored again, it must come back byte for byte.
TEST(VCOContext, CurrentRecordKeepsTheFileLayout) {
    const auto bytes = WriteVCORecord(7, {1, 2, 3, 4, 5, 6});
    VCOContext c;
    LoadRecord(c, bytes);
    EXPECT_EQ(c.inductorMode, 1);
    EXPECT_EQ(c.maxExtInductance, 9e-9);
    EXPECT_EQ(c.bandOption, 3);
    EXPECT_EQ(c.bandValues[2], 0.75);
    EXPECT_EQ(c.spareCount, 4);
    EXPECT_EQ(c.sensitivity.value, 2e7);
    EXPECT_EQ(c.inputCapacitance.value, 7e-12);
    EXPECT_EQ(Values(c.multibandTable), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(c.phaseNoise.columnKeys), (std::vector<double>{9e8}));
    EXPECT_EQ(c.nominalExtInductance.value, 4e-9);
    ASSERT_EQ(c.bands.count, 1);
    EXPECT_EQ(c.bands[0].upperLimit, 4.5e8);
    EXPECT_EQ(c.furtherValues[4].value, 204.0);
    EXPECT_EQ(c.furtherValues[4].flags, 4);
    // Storing again must reproduce the hand-written bytes exactly, which ties the write order of
    // Serialize to the file layout.
    EXPECT_EQ(StoreRecord(c), bytes);
}

TEST(VCOContext, OlderVersionsReadTheirFields) {
    for (int v = 1; v <= 6; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        VCOContext c;
        // Both fields are preset to 5 so the test proves that reading a version without them
        // resets them to 0 rather than leaving them as they were.
        c.bandOption = 5;
        c.spareCount = 5;
        LoadRecord(c, WriteVCORecord(v, {1, 2, 3}));
        EXPECT_EQ(c.name, "old");
        EXPECT_EQ(c.tuningLaw, VCO_LAW_END_POINTS);
        EXPECT_EQ(c.thirdText, v >= 2 ? "third" : "");
        EXPECT_EQ(c.vcoFlags, v >= 4 ? 0x77 : 0);
        EXPECT_EQ(c.inductorMode, v >= 5 ? 1 : 0);
        EXPECT_EQ(c.bands.count, v >= 6 ? 1 : 0);
        EXPECT_EQ(c.bandOption, 0);
        EXPECT_EQ(c.spareCount, 0);
        EXPECT_EQ(c.F2.value, 4.4e8);
        EXPECT_EQ(c.inputCapacitance.value, v >= 3 ? 7e-12 : 0.0);
        EXPECT_EQ(c.inputCapacitance.flags, v >= 3 ? 0 : CP_NOT_GIVEN);
        EXPECT_EQ(c.tuningTable.count, 4);
        EXPECT_EQ(c.phaseNoise.kind, 1);
        EXPECT_EQ(c.phaseNoise.adjustment, 2.0);
        EXPECT_EQ(c.phaseNoise.carrierFrequency.value, 108.0);
        EXPECT_EQ(c.phaseNoise.columnKeys.count, 0);
        // In versions 4 to 6 each row of three values gains three leading zeros, so {1, 2, 3}
        // reads as {0, 0, 0, 1, 2, 3}. Versions 1 to 3 have no table at all.
        EXPECT_EQ(Values(c.multibandTable),
                  v >= 4 ? (std::vector<double>{0, 0, 0, 1, 2, 3}) : std::vector<double>{});
        EXPECT_EQ(c.lowerFreqLimit.value, v >= 5 ? 4.1e8 : 0.0);
        // A missing frequency limit is flagged both CP_NOT_GIVEN and CP_UNDEFINED, whereas a
        // missing input capacitance is flagged only CP_NOT_GIVEN.
        EXPECT_EQ(c.lowerFreqLimit.flags, v >= 5 ? 0 : CP_NOT_GIVEN | CP_UNDEFINED);
        EXPECT_EQ(c.upperFreqLimit.flags, v >= 5 ? 0 : CP_NOT_GIVEN | CP_UNDEFINED);
        EXPECT_EQ(c.furtherValues[1].flags, CP_UNDEFINED);
    }
}

TEST(VCOContext, OldMultibandRowsGainThreeLeadingZeros) {
    VCOContext c;
    LoadRecord(c, WriteVCORecord(6, {1, 2, 3, 4, 5, 6}));
    // Each old row of three becomes six values with three zeros in front: {1..6} reads as
    // {0,0,0,1,2,3, 0,0,0,4,5,6}.
    EXPECT_EQ(Values(c.multibandTable), (std::vector<double>{0, 0, 0, 1, 2, 3, 0, 0, 0, 4, 5, 6}));
    // An incomplete last row keeps its values in their places.
    LoadRecord(c, WriteVCORecord(6, {1, 2, 3, 4}));
    EXPECT_EQ(Values(c.multibandTable), (std::vector<double>{0, 0, 0, 1, 2, 3, 0, 0, 0, 4}));
    // Current records are taken as they are.
    c.multibandTable.dimension(0);
    SetList(c.multibandTable, {1, 2, 3, 4, 5, 6});
    VCOContext again;
    LoadRecord(again, StoreRecord(c));
    EXPECT_EQ(Values(again.multibandTable), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(VCOPhaseNoiseModel, OlderVersionsDefaultAdjustmentAndColumnKeys) {
    for (int v = 1; v <= 3; ++v) {
        RecordWriter w;
        WriteOldPhaseNoise(w, v);
        VCOPhaseNoiseModel pn;
        // The adjustment and column keys are preset to other values, so the checks prove reading
        // resets them whenever the version lacks them. Version 1 yields adjustment 0, versions 2
        // and 3 yield 2.0 from the data, and only version 3 keeps a column key.
        pn.adjustment = 7;
        SetList(pn.columnKeys, {1});
        LoadRecord(pn, w.Bytes());
        EXPECT_EQ(pn.adjustment, v >= 2 ? 2.0 : 0.0) << v;
        EXPECT_EQ(pn.columnKeys.count, v >= 3 ? 1 : 0) << v;
        EXPECT_EQ(pn.floor.value, -100.0) << v;
        EXPECT_EQ(pn.carrierFrequency.value, 108.0) << v;
    }
}

// Builds a record with bands named band0 to band(n-1), so a test can see which bands an operation
// keeps and in what order.
VCOContext WithBands(int n) {
    VCOContext v;
    v.bands.dimension(n);
    for (int i = 0; i < n; ++i)
        v.bands[i].name = "band" + std::to_string(i);
    return v;
}

TEST(VCOContext, BandOptionOneKeepsTheSecondSet) {
    VCOContext v = WithBands(5);
    v.inductorMode = 2 | VCO_INDUCTOR_TWO_BAND_SETS;
    v.F1 = ChipParam(8e8, 0);
    v.F2 = ChipParam(9e8, CP_FIXED);
    // With the two-set flag, option 1 keeps the second pair of the five bands, band2 and band3.
    // The lower limit takes F1's value, the upper limit takes F2's flags, and inductorMode is
    // cleared entirely.
    v.ApplyBandOption(1);
    ASSERT_EQ(v.bands.count, 2);
    EXPECT_EQ(v.bands[0].name, "band2");
    EXPECT_EQ(v.bands[1].name, "band3");
    EXPECT_EQ(v.FindBandByName("band4"), -1);
    EXPECT_EQ(v.lowerFreqLimit.value, 8e8);
    EXPECT_EQ(v.upperFreqLimit.flags, CP_FIXED);
    EXPECT_EQ(v.inductorMode, 0);
}

TEST(VCOContext, BandOptionZeroKeepsTheFirstSetOnlyWithTwoSets) {
    VCOContext v = WithBands(5);
    v.inductorMode = 2 | VCO_INDUCTOR_TWO_BAND_SETS;
    // Option 0 keeps band0 and band1 and strips only the two-set flag, leaving inductorMode at 2.
    // A record without the flag keeps all its bands and its mode.
    v.ApplyBandOption(0);
    ASSERT_EQ(v.bands.count, 2);
    EXPECT_EQ(v.bands[1].name, "band1");
    EXPECT_EQ(v.inductorMode, 2);

    VCOContext single = WithBands(3);
    single.inductorMode = 1;
    single.ApplyBandOption(0);
    EXPECT_EQ(single.bands.count, 3);
    EXPECT_EQ(single.inductorMode, 1);
}

TEST(VCOContext, FindBandByNameIsExact) {
    VCOContext v = WithBands(3);
    v.bands[2].name = "band1";
    // The first band with the exact name wins: band1 is at index 1, even though index 2 now has
    // the same name. The match is case-sensitive, and an empty name finds nothing.
    EXPECT_EQ(v.FindBandByName("band1"), 1);
    EXPECT_EQ(v.FindBandByName("BAND1"), -1);
    EXPECT_EQ(v.FindBandByName(""), -1);
}

TEST(VCOContext, FrequencyAndVoltageRangeByTuningLaw) {
    VCOContext v;
    v.lowerFreqLimit.flags = CP_UNDEFINED;
    v.upperFreqLimit.flags = CP_UNDEFINED;
    // With both limits undefined under the default law, the range is 0 to 1e12.
    EXPECT_EQ(v.MinFrequency(), 0.0);
    EXPECT_EQ(v.MaxFrequency(), 1e12);
    v.lowerFreqLimit = ChipParam(1.2e8, 0);
    EXPECT_EQ(v.MinFrequency(), 1.2e8);

    v.tuningLaw = VCO_LAW_END_POINTS;
    v.V1 = ChipParam(0.5, 0);
    v.V2 = ChipParam(2.5, 0);
    EXPECT_EQ(v.MinFrequency(), 1.2e8); // limit above F1
    EXPECT_EQ(v.MaxFrequency(), 1.5e8); // F2, no upper limit
    EXPECT_EQ(v.MinVoltage(), 0.5);
    EXPECT_EQ(v.MaxVoltage(), 2.5);

    v.tuningLaw = VCO_LAW_TABLE;
    SetList(v.tuningTable, {0, 1e8, 1, 1.1e8, 3, 1.4e8});
    // Under the table law the range is the table's, 1e8 to 1.4e8, raised at the low end by the
    // 1.2e8 lower limit. The voltages span the table's first entries, 0 to 3.
    EXPECT_EQ(v.MinFrequency(), 1.2e8);
    EXPECT_EQ(v.MaxFrequency(), 1.4e8);
    EXPECT_EQ(v.MinVoltage(), 0.0);
    EXPECT_EQ(v.MaxVoltage(), 3.0);

    v.bands.dimension(2);
    SetList(v.bands[0].table, {0.2, 3e8, 2.8, 3.5e8});
    SetList(v.bands[1].table, {0.1, 2.9e8, 2.9, 3.3e8});
    v.lowerFreqLimit.flags = CP_UNDEFINED;
    // Once bands exist, their tables set the range: the lowest and highest frequencies over both
    // bands. The voltage range, 0.2 to 2.8, is band 0's rather than band 1's wider 0.1 to 2.9.
    EXPECT_EQ(v.MinFrequency(), 2.9e8);
    EXPECT_EQ(v.MaxFrequency(), 3.5e8);
    EXPECT_EQ(v.MinVoltage(), 0.2);
    EXPECT_EQ(v.MaxVoltage(), 2.8);
    v.bands[0].lowerLimit = 3.1e8;
    v.bands[0].upperLimit = 3.2e8;
    v.bands[1].lowerLimit = 2.7e8;
    v.bands[1].upperLimit = 3.0e8;
    // Band limits, once set, are used instead of the tables' frequencies: the lowest lower limit
    // and the highest upper limit.
    EXPECT_EQ(v.MinFrequency(), 2.7e8);
    EXPECT_EQ(v.MaxFrequency(), 3.2e8);

    v.tuningLaw = VCO_LAW_MULTIBAND;
    v.lowerFreqLimit = ChipParam(8e8, 0);
    v.upperFreqLimit = ChipParam(9e8, 0);
    SetList(v.multibandTable, {0, 0, 0, 1, 2, 3.3});
    // The multiband law takes its frequencies from the limits, and its voltages span the table's
    // values, 0 to 3.3.
    EXPECT_EQ(v.MinFrequency(), 8e8);
    EXPECT_EQ(v.MaxFrequency(), 9e8);
    EXPECT_EQ(v.MinVoltage(), 0.0);
    EXPECT_EQ(v.MaxVoltage(), 3.3);

    // An unknown tuning law gives zero for every bound.
    v.tuningLaw = 5;
    EXPECT_EQ(v.MinFrequency(), 0.0);
    EXPECT_EQ(v.MaxFrequency(), 0.0);
    EXPECT_EQ(v.MaxVoltage(), 0.0);
}

TEST(VCOContext, BandCoversRangeThroughTheOutputDivider) {
    VCOContext v;
    v.bands.dimension(1);
    v.bands[0].lowerLimit = 8e8;
    v.bands[0].upperLimit = 9e8;
    // With no output divider the factor is 1. With the list {1, 2, 4}, only factor 2 maps 4.1e8 to
    // 4.4e8 into 8e8 to 9e8. The range 3e8 to 4.4e8 fails at every factor: times 2 it starts at
    // 6e8, and times 4 it ends at 1.76e9.
    EXPECT_EQ(v.BandCoversRange(8.1e8, 8.9e8, 0), 1);
    EXPECT_EQ(v.chosenDivider, 1.0);

    v.outputDivider = ListValue({1, 2, 4}, 1, CP_FIXED);
    EXPECT_EQ(v.BandCoversRange(4.1e8, 4.4e8, 0), 1);
    EXPECT_EQ(v.chosenDivider, 2.0);
    EXPECT_EQ(v.BandCoversRange(3e8, 4.4e8, 0), 0);

    v.outputDivider = ChipParam(4, CP_FIXED);
    // A single fixed divider of 4 maps 2.05e8 to 2.2e8 onto 8.2e8 to 8.8e8.
    EXPECT_EQ(v.BandCoversRange(2.05e8, 2.2e8, 0), 1);
    EXPECT_EQ(v.chosenDivider, 4.0);

    // A band without limits covers its table's frequencies, given two pairs.
    v.outputDivider = ChipParam(0, CP_UNDEFINED);
    v.bands[0].lowerLimit = 0;
    SetList(v.bands[0].table, {0, 8e8, 3, 9e8});
    EXPECT_EQ(v.BandCoversRange(8e8, 9e8, 0), 1);
    // Three entries make only one pair plus a stray value, so not even a single frequency is
    // covered.
    SetList(v.bands[0].table, {0, 8e8, 3});
    EXPECT_EQ(v.BandCoversRange(8e8, 8e8, 0), 0);
}

// Builds one band per initializer list, each with that list as its tuning table, in the order
// given.
VCOContext BandsWithTables(std::initializer_list<std::initializer_list<double>> tables) {
    VCOContext v;
    v.bands.dimension(static_cast<int>(tables.size()));
    int i = 0;
    for (auto t : tables)
        SetList(v.bands[i++].table, t);
    return v;
}

TEST(VCOContext, FindBestBandByVoltageMargin) {
    VCOContext none;
    // A record without bands has no best band.
    EXPECT_EQ(none.FindBestBand(1e8, 1.1e8), -1);

    // For 8.2e8 .. 8.4e8 band 0 tunes from 0.6 V to 1.29 V of 0 .. 3 V (margin
    // 0.6 V), band 1 from 1.5 V to 2.0 V (margin 1.0 V).
    VCOContext v = BandsWithTables({{0, 8e8, 1, 8.333333333333333e8, 3, 8.8e8}, {0, 7.6e8, 3, 8.8e8}});
    // Band 1 is linear from 7.6e8 at 0 V to 8.8e8 at 3 V, so 8.2e8 sits at 1.5 V and 8.4e8 at 2.0
    // V. The smaller of 1.5 and 3 - 2.0 is 1.0. For band 0, 8.2e8 sits at 0.6 V, giving a margin
    // of 0.6.
    EXPECT_NEAR(v.VoltageMargin(0, 8.2e8, 8.4e8), 0.6, 1e-6);
    EXPECT_NEAR(v.VoltageMargin(1, 8.2e8, 8.4e8), 1.0, 1e-6);
    EXPECT_EQ(v.FindBestBand(8.2e8, 8.4e8), 1);

    VCOContext equal = BandsWithTables({{0, 8e8, 3, 9e8}, {0, 8e8, 3, 9e8}});
    // With equal margins, the band with the lower index wins.
    EXPECT_EQ(equal.FindBestBand(8.3e8, 8.6e8), 0);

    // A band whose table is too short has margin -1; none reaches: -1.
    VCOContext shortTable = BandsWithTables({{0, 8e8, 3}, {0, 8e8, 3, 9e8}});
    EXPECT_EQ(shortTable.VoltageMargin(0, 8.3e8, 8.6e8), -1.0);
    EXPECT_EQ(shortTable.FindBestBand(8.3e8, 8.6e8), 1);
    EXPECT_EQ(shortTable.FindBestBand(9.3e8, 9.6e8), -1);
}

TEST(VCOContext, FindBestBandByLimits) {
    VCOContext v;
    v.bands.dimension(3);
    const double limits[3][2] = {{8e8, 8.6e8}, {8.2e8, 9e8}, {8.4e8, 9.2e8}};
    for (int i = 0; i < 3; ++i) {
        v.bands[i].lowerLimit = limits[i][0];
        v.bands[i].upperLimit = limits[i][1];
    }
    // Margins for 8.5e8 .. 8.6e8: 0, 3e7, 1e7.
    EXPECT_EQ(v.FindBestBand(8.5e8, 8.6e8), 1);
    // Equal margins of 2e7 Hz for the two first bands: the first wins.
    v.bands[1] = v.bands[0];
    EXPECT_EQ(v.FindBestBand(8.2e8, 8.4e8), 0);
    // Best margin negative.
    EXPECT_EQ(v.FindBestBand(7e8, 9.5e8), -1);
}

} // namespace
