/*
 * Checks the chip record: its defaults, the counter limits that MaxNCounter and MaxRCounter derive
 * from bit widths, prescalers and explicit limits, and its serialisation. Records are written with
 * StoreRecord and read with LoadRecord, so a second store that gives identical bytes shows every
 * field was both written and read. WriteChipRecord builds records of versions 1 to 11 field by
 * field, and the version tests load them to see which fields each version carries and which keep
 * their defaults. Hostile counts must raise ArchiveException, and every cut record must be
 * refused.
 */
#include "chip_fixtures.h"
#include "chipdata/chip_data.h"
#include "record_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Flags of a parameter that is both undefined and not given, the state the prescaler starts in and
// returns to after Reset.
constexpr int UN = CP_UNDEFINED | CP_NOT_GIVEN;

TEST(ChipData, NewRecordHasTheGivenDefaults) {
    ChipData c;
    // 1073741823 is 2^30 - 1, from the default 30 counter bits behind a prescaler of 1; the R
    // limit, 2^31 - 1, is the same value the counter cases below clamp to.
    EXPECT_EQ(c.MaxNCounter(), 1073741823.0);
    EXPECT_EQ(c.MaxRCounter(), 2147483647.0);
    EXPECT_EQ(c.prescaler.value, 1.0);
    EXPECT_EQ(c.prescaler.flags, UN);
    EXPECT_EQ(c.nCounterBits.value, 30.0);
    EXPECT_EQ(c.maxN.value, 0.0);
    EXPECT_EQ(c.maxN.flags, CP_UNDEFINED);
    EXPECT_EQ(c.maxR.flags, CP_UNDEFINED);
    EXPECT_EQ(c.fixedChannels.flags, CP_UNDEFINED);
    EXPECT_EQ(c.values4To8[1].value, -310.0);
    EXPECT_EQ(c.values4To8[1].flags, CP_UNDEFINED);
    EXPECT_EQ(c.icp.value, 0.001);
    EXPECT_EQ(c.icp.flags, CP_NOT_GIVEN);
    EXPECT_EQ(c.value18.flags, 0);
    EXPECT_EQ(c.values19To26[5].value, 63.0);
    EXPECT_EQ(c.values19To26[5].flags, 0);
    EXPECT_EQ(c.phaseNoiseFOM.value, -210.0);
    EXPECT_EQ(c.words1To5[3], 1);
    EXPECT_EQ(c.words12To13[1], 4096);
    EXPECT_FALSE(c.vco);
    EXPECT_EQ(c.modTypes.count, 0);
}

// One MaxNCounter case: the N counter width, the prescaler, and the limit expected from them.
struct CounterCase {
    const char* what;
    double bits;
    ChipParam prescaler;
    double expected;
};

TEST(ChipData, MaxNCounterFromBitsAndPrescaler) {
    // The limit is 2^bits times the prescaler, minus 1. With 8 bits behind the list's largest
    // entry 8 it is 256 x 8 - 1 = 2047, though the list's value is 4; 10 bits behind 16 give
    // 16383. An undefined prescaler counts as 1, so 12 bits give 4095; results above 2147483647
    // are clamped to it, and negative bits give 0.
    const CounterCase cases[] = {
        {"list {4, 8}, 8 bits", 8, ListValue({4, 8}, 4, 0), 2047},
        {"single prescaler", 10, ChipParam(16, 0), 16383},
        {"prescaler undefined", 12, ChipParam(64, CP_UNDEFINED), 4095},
        // 2^30 x 8 - 1 does not fit a 32-bit counter limit: it is clamped, not wrapped.
        {"30 bits behind 8", 30, ChipParam(8, 0), 2147483647},
        {"40 bits", 40, ChipParam(1, CP_UNDEFINED), 2147483647},
        {"31 bits", 31, ChipParam(1, CP_UNDEFINED), 2147483647},
        {"negative bits", -3, ChipParam(1, CP_UNDEFINED), 0},
    };
    for (const auto& k : cases) {
        ChipData c;
        c.nCounterBits = ChipParam(k.bits, 0);
        c.prescaler = k.prescaler;
        EXPECT_EQ(c.MaxNCounter(), k.expected) << k.what;
    }
    // A defined maxN list overrides the bit count, and its largest entry, 5000, is the limit
    // rather than its first or last.
    ChipData c;
    c.maxN = ListValue({1000, 5000, 3000}, 0, 0);
    EXPECT_EQ(c.MaxNCounter(), 5000.0);
}

// Without maxR the limit comes from the R bits, so 14 bits give 16383 and 40 are clamped. A
// defined maxR replaces it, and setting its flags to CP_NOT_GIVEN alone drops it again. With
// CHIP_FIXED_R set the limit is minR.
TEST(ChipData, MaxRCounterRules) {
    ChipData c;
    c.rCounterBits = ChipParam(14, 0);
    EXPECT_EQ(c.MaxRCounter(), 16383.0);
    c.rCounterBits = ChipParam(40, 0);
    EXPECT_EQ(c.MaxRCounter(), 2147483647.0);
    c.maxR = ChipParam(1023, 0);
    EXPECT_EQ(c.MaxRCounter(), 1023.0);
    c.maxR.flags = CP_NOT_GIVEN;
    EXPECT_EQ(c.MaxRCounter(), 2147483647.0);
    c.chipFlags = CHIP_FIXED_R;
    c.minR = ChipParam(4, 0);
    EXPECT_EQ(c.MaxRCounter(), 4.0);
}

// Store, load and store again: equal bytes show that every field FillChip set is both written and
// read, in the same order.
TEST(ChipData, FullRecordRoundTripsByteIdentically) {
    ChipData c;
    FillChip(c);
    const auto bytes = StoreRecord(c);
    // The record opens with its version, 11, in the low byte.
    EXPECT_EQ(bytes[0], 11);

    ChipData loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.chipName, "LXQ3100");
    // The empty middle entry keeps its place between the other two.
    EXPECT_EQ(loaded.extraTexts, (std::vector<std::string>{"x1", "", "x3"}));
    ASSERT_TRUE(loaded.vco);
    EXPECT_EQ(loaded.vco->bands.count, 2);
    ASSERT_EQ(loaded.modTypes.count, 2);
    EXPECT_EQ(loaded.modTypes[1].name, "4GFSK");
    EXPECT_EQ(loaded.icp.list.count, 3);
    EXPECT_EQ(StoreRecord(loaded), bytes);

    ChipData plain;
    // A default record, with no VCO and empty lists, must round-trip as well.
    ExpectByteIdenticalRoundTrip<ChipData>(StoreRecord(plain));
}

TEST(ChipData, EveryTruncationIsRefused) {
    ChipData c;
    FillChip(c);
    ExpectEveryTruncationRefused<ChipData>(StoreRecord(c));
}

// A record with exactly one extra text and one modulation type, so that both counts sit at offsets
// computed from the layout and read as 1.
TEST(ChipData, HostileCountsAreRefused) {
    ChipData c;
    c.modTypes.dimension(1);
    c.extraTexts = {"x"};
    const auto bytes = StoreRecord(c);
    // Offsets in a record whose texts are empty but the one extra text: the
    // version, eight empty texts, fourteen words, three empty texts, four
    // values, the VCO word.
    const std::size_t extraCountAt = 2 + 8 + 14 * 4 + 3 + 4 * 8 + 4;
    // Then the extra text, text F, word 11, transceiver, data rate, words 12 and 13.
    const std::size_t modCountAt = extraCountAt + 4 + 2 + 1 + 4 + 4 + 8 + 2 * 4;
    // 2 + 8 + 56 + 3 + 32 + 4 puts the extra-text count at byte 105, and 31 further bytes put the
    // modulation count at 136; these asserts confirm both offsets before anything is overwritten.
    ASSERT_EQ(bytes[extraCountAt], 1);
    ASSERT_EQ(bytes[modCountAt], 1);
    for (std::size_t at : {extraCountAt, modCountAt}) {
        // A huge count and a negative one, written over the four count bytes, must each raise
        // ArchiveException rather than size a list.
        for (std::int32_t bad : {0x7fffffff, -1}) {
            auto damaged = bytes;
            std::memcpy(damaged.data() + at, &bad, 4);
            ChipData target;
            Archive ar(damaged, "lxq.chip");
            EXPECT_THROW(target.Serialize(ar), ArchiveException) << "count " << bad << " at " << at;
        }
    }
}

// Clone gives the copy a VCO of its own: a different pointer with the same stored bytes, and
// renaming the copy's VCO leaves the original's name as FillChip set it.
TEST(ChipData, CloneOwnsItsOwnVCO) {
    ChipData c;
    FillChip(c);
    auto copy = c.Clone();
    ASSERT_TRUE(copy->vco);
    EXPECT_NE(copy->vco.get(), c.vco.get());
    EXPECT_EQ(StoreRecord(*copy), StoreRecord(c));
    copy->vco->name = "changed";
    EXPECT_EQ(c.vco->name, "VCO-A");
}

// Reset clears texts, lists and the VCO and restores the default words and prescaler. It keeps the
// names, the shortform word and values, and the modulation types.
TEST(ChipData, ResetKeepsNamesShortformValuesAndModulations) {
    ChipData c;
    FillChip(c);
    c.Reset();
    EXPECT_EQ(c.schematicPartName, "LXQ3100_SYM");
    EXPECT_EQ(c.chipName, "LXQ3100");
    EXPECT_EQ(c.shortformWord, 30);
    EXPECT_EQ(c.shortformValues[2], 2.5);
    EXPECT_EQ(c.modTypes.count, 2);
    EXPECT_TRUE(c.textA.empty());
    EXPECT_TRUE(c.shortformTexts[1].empty());
    EXPECT_TRUE(c.extraTexts.empty());
    EXPECT_EQ(c.list1.count, 0);
    EXPECT_FALSE(c.vco);
    EXPECT_EQ(c.words1To5[4], 1);
    EXPECT_EQ(c.words12To13[0], 4096);
    EXPECT_EQ(c.prescaler.flags, UN);
    EXPECT_EQ(c.prescaler.list.count, 0);
    // The explicit limits are only marked absent.
    EXPECT_EQ(c.maxN.value, 1014.0);
    EXPECT_EQ(c.maxN.flags, CP_FIXED | CP_UNDEFINED);
    EXPECT_EQ(c.fixedChannels.list.count, 3);
    EXPECT_TRUE(c.fixedChannels.Has(CP_UNDEFINED));
    EXPECT_TRUE(c.maxR.Has(CP_UNDEFINED));
}

// A record whose VCO word is 0 loads over a filled chip without removing its VCO.
TEST(ChipData, RecordWithoutVCOLeavesAnExistingVCO) {
    ChipData plain;
    const auto bytes = StoreRecord(plain);
    ChipData target;
    FillChip(target);
    LoadRecord(target, bytes);
    ASSERT_TRUE(target.vco);
    EXPECT_EQ(target.vco->name, "VCO-A");
}

// A record of an older version, written field by field in that version's
// layout. Every chip parameter gets its own running value, remembered by name.
struct OldRecord {
    // The record's bytes as written.
    std::vector<BYTE> bytes;
    // Parameter name to the value written for it, compared with what the loaded chip holds.
    std::map<std::string, double> values;
};

// Writes a version-v record, where each if adds the fields that version introduced at their place
// in the layout. Word writes the two-byte version, Int four-byte words, Str texts and Dbl values.
// param writes a chip parameter with flags 0 and a value one above the last, starting at 500.
OldRecord WriteChipRecord(int v) {
    RecordWriter w;
    OldRecord r;
    double next = 500;
    auto param = [&](const std::string& name) {
        r.values[name] = next;
        w.Param(next++, 0);
    };
    w.Word(v).Str("part").Str("chip").Str("A");
    if (v >= 4) w.Str("B");
    if (v >= 5) w.Str("web");
    w.Str("C");
    if (v >= 2) w.Str("D");
    if (v >= 6) w.Str("E");
    for (int i = 0; i < 5; ++i)
        w.Int(11 + i);
    if (v >= 3) w.Int(16);
    if (v >= 4) w.Int(1);
    w.Int(7);
    for (int i = 0; i < 4; ++i)
        w.Int(21 + i);
    // From version 6: shortform word, chip flags 0x40000, three shortform texts and four shortform
    // values.
    if (v >= 6) w.Int(31).Int(0x40000).Str("t1").Str("t2").Str("t3").Dbl(1).Dbl(2).Dbl(3).Dbl(4);
    // Version 8 adds the VCO word. Only version 11 writes a VCO record, so only it sets the word
    // to 1.
    if (v >= 8) w.Int(v >= 11 ? 1 : 0);
    // From version 10: an extra-text count of 1 with its text, text F and word 11.
    if (v >= 10) w.Int(1).Str("x").Str("F").Int(41);
    // From version 11: transceiver, data rate, words 12 and 13, then a modulation count of 1 whose
    // entry is written after the VCO record.
    if (v >= 11) w.Int(1).Dbl(2e5).Int(1).Int(2).Int(1);
    param("prescaler");
    // An empty list follows the prescaler.
    w.Doubles({});
    for (auto n : {"minNA", "nCounterBits", "minNB"})
        param(n);
    // The highest RF frequency above the lowest, read after it.
    r.values["maxRF"] = next + 1;
    w.Param(next + 1, 0);
    r.values["minRF"] = next;
    w.Param(next, 0);
    next += 2;
    if (v >= 3)
        for (auto n :
             {"prescalerFreqLimit", "value1", "icpScale", "icpResOffset", "value2", "value3", "setRes"})
            param(n);
    if (v >= 4) param("fractionalValue"), param("fracModulus");
    if (v >= 5)
        for (auto n : {"value4", "value5", "value6", "value7", "value8"})
            param(n);
    if (v >= 6) param("maxN");
    if (v >= 7) param("value9"), param("nModulus"), param("value10");
    if (v >= 9) param("value11"), param("value12");
    if (v >= 10) param("fixedChannels"), param("value13"), param("maxR");
    for (auto n : {"rCounterBits", "minR", "maxRef", "value14", "value15", "value16", "value17", "maxPD",
                   "icp", "value18", "fom"})
        param(n);
    // Two lists of one and two values; the second is the one the tests read back as list3.
    w.Doubles({1}).Doubles({2, 3});
    for (int i = 19; i <= 26; ++i)
        param("value" + std::to_string(i));
    if (v >= 11) {
        VCOContext vco;
        FillVCO(vco);
        w.Raw(StoreRecord(vco));
        // One modulation entry: the test reads GFSK back as its name, 8e6 as demodClockLimit and 9
        // as attribute2.
        w.Word(1).Str("GFSK").Int(4).Dbl(1e5).Dbl(1.2e3).Dbl(8e6).Int(-7).Int(9);
    }
    r.bytes = w.Bytes();
    return r;
}

// Versions 1 to 10 carry no VCO and no modulations. Fields a version lacks come back with a new
// ChipData's defaults: word6 0, icpScale 26, nModulus 1, and maxN, maxR and fixedChannels still
// CP_UNDEFINED.
TEST(ChipData, OlderVersionsReadTheirFields) {
    for (int v = 1; v <= 10; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        const OldRecord r = WriteChipRecord(v);
        ChipData c;
        LoadRecord(c, r.bytes);
        EXPECT_EQ(c.chipName, "chip");
        EXPECT_EQ(c.textC, "C");
        EXPECT_EQ(c.lockDetectKinds, 7);
        EXPECT_EQ(c.words7To10[3], 24);
        EXPECT_EQ(c.prescaler.value, r.values.at("prescaler"));
        EXPECT_EQ(c.minRFFrequency.value, r.values.at("minRF"));
        EXPECT_EQ(c.minR.value, r.values.at("minR"));
        EXPECT_EQ(c.phaseNoiseFOM.value, r.values.at("fom"));
        EXPECT_EQ(c.values19To26[7].value, r.values.at("value26"));
        EXPECT_EQ(c.list3.count, 2);
        EXPECT_EQ(c.word6, v >= 3 ? 16 : 0);
        EXPECT_EQ(c.fractionalN, v >= 4 ? 1 : 0);
        EXPECT_EQ(c.webPage, v >= 5 ? "web" : "");
        EXPECT_EQ(c.chipFlags, v >= 6 ? 0x40000 : 0);
        EXPECT_EQ(c.icpScale.value, v >= 3 ? r.values.at("icpScale") : 26.0);
        EXPECT_EQ(c.values4To8[4].value, v >= 5 ? r.values.at("value8") : 0.0);
        EXPECT_EQ(c.nModulus.value, v >= 7 ? r.values.at("nModulus") : 1.0);
        EXPECT_EQ(c.value12.value, v >= 9 ? r.values.at("value12") : 0.0);
        EXPECT_EQ(c.maxN.flags, v >= 6 ? 0 : CP_UNDEFINED);
        EXPECT_EQ(c.maxR.flags, v >= 10 ? 0 : CP_UNDEFINED);
        EXPECT_EQ(c.fixedChannels.flags, v >= 10 ? 0 : CP_UNDEFINED);
        EXPECT_EQ(c.extraTexts.size(), v >= 10 ? 1u : 0u);
        EXPECT_EQ(c.word11, v >= 10 ? 41 : 0);
        EXPECT_FALSE(c.vco);
        EXPECT_EQ(c.modTypes.count, 0);
        EXPECT_EQ(c.transceiver, 0);
    }
}

// The current version written field by field in the order of the files the
// chip library and design files hold: stored again, it comes back byte for byte.
TEST(ChipData, CurrentRecordKeepsTheFileLayout) {
    const OldRecord r = WriteChipRecord(11);
    ChipData c;
    LoadRecord(c, r.bytes);
    EXPECT_EQ(c.textE, "E");
    EXPECT_EQ(c.shortformTexts[2], "t3");
    EXPECT_EQ(c.shortformValues[3], 4.0);
    EXPECT_EQ(c.textF, "F");
    EXPECT_EQ(c.transceiver, 1);
    EXPECT_EQ(c.maxDataRate, 2e5);
    EXPECT_EQ(c.words12To13[1], 2);
    EXPECT_EQ(c.maxR.value, r.values.at("maxR"));
    EXPECT_EQ(c.value13.value, r.values.at("value13"));
    EXPECT_EQ(c.rCounterBits.value, r.values.at("rCounterBits"));
    ASSERT_TRUE(c.vco);
    EXPECT_EQ(c.vco->bands[1].name, "high");
    ASSERT_EQ(c.modTypes.count, 1);
    EXPECT_EQ(c.modTypes[0].name, "GFSK");
    EXPECT_EQ(c.modTypes[0].demodClockLimit, 8e6);
    EXPECT_EQ(c.modTypes[0].attribute2, 9);
    // Storing the loaded version-11 record reproduces the writer's bytes exactly, so StoreRecord
    // keeps the same layout field for field.
    EXPECT_EQ(StoreRecord(c), r.bytes);
}

TEST(ChipData, OlderRecordOverAnExistingObjectKeepsWhatItDoesNotCarry) {
    ChipData c;
    FillChip(c);
    LoadRecord(c, WriteChipRecord(5).bytes);
    // The caller resets first when it wants a clean record; without that the
    // fields a version-5 record lacks stay as they were.
    EXPECT_EQ(c.shortformTexts[0], "t1");
    EXPECT_EQ(c.textE, "E");
    EXPECT_EQ(c.transceiver, 1);
    EXPECT_EQ(c.modTypes.count, 2);
    // Some absent fields are not kept. The shortform word, chip flags and extra texts, which a
    // version-5 record also lacks, come back as 0 and empty, while the fields checked above keep
    // FillChip's values.
    EXPECT_EQ(c.shortformWord, 0);
    EXPECT_EQ(c.chipFlags, 0);
    EXPECT_TRUE(c.extraTexts.empty());
}

} // namespace
