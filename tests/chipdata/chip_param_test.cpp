/*
 * Tests ChipParam's record format and helpers, and ModType's record. A parameter record is a
 * 14-byte head, and a count plus the doubles follow only when CP_LIST is set. Loading throws
 * ArchiveException on truncated data or an impossible count, and a version 1 record leaves the
 * target's existing list as it was. The tests also check how Max and Min choose between the list
 * and the value, how ToIntVector truncates and saturates, and that copy assignment carries every
 * field.
 */
#include "chipdata/chip_param.h"
#include "record_helpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Sets the flags exactly as given, so the list counts in storing and in Max or Min only when
// CP_LIST is among them.
ChipParam ListParam(std::initializer_list<double> values, double value, int flags) {
    ChipParam p(value, flags);
    p.list.dimension(static_cast<int>(values.size()));
    int i = 0;
    for (double v : values)
        p.list[i++] = v;
    return p;
}

TEST(ChipParam, NewParamIsZeroWithoutFlags) {
    ChipParam p;
    EXPECT_EQ(p.value, 0.0);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.list.count, 0);
    EXPECT_EQ(p.selected, 0.0);
}

// 14 bytes are the 2-byte version word, the 8-byte value and the 4-byte flags; the first two bytes
// hold version 2 with the low byte first. Without a list, the loaded selection equals the value.
TEST(ChipParam, RecordWithoutListIsFourteenBytesAndRoundTrips) {
    ChipParam p(2.5e9, CP_UNDEFINED | CP_NOT_GIVEN | CP_FIXED);
    const auto bytes = StoreRecord(p);
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 0);

    ChipParam loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.value, 2.5e9);
    EXPECT_EQ(loaded.flags, CP_UNDEFINED | CP_NOT_GIVEN | CP_FIXED);
    EXPECT_EQ(loaded.selected, 2.5e9);
    ExpectByteIdenticalRoundTrip<ChipParam>(bytes);
    ExpectEveryTruncationRefused<ChipParam>(bytes);
}

TEST(ChipParam, ListRecordFollowsTheHead) {
    ChipParam p = ListParam({4, 8}, 8, CP_FIXED | CP_LIST | CP_HAS_SELECTION);
    const auto bytes = StoreRecord(p);
    // The list adds a 4-byte count and 8 bytes per entry: 14 + 4 + 2 × 8 = 34 bytes.
    ASSERT_EQ(bytes.size(), 14u + 4u + 2u * 8u);

    ChipParam loaded;
    LoadRecord(loaded, bytes);
    ASSERT_EQ(loaded.list.count, 2);
    EXPECT_EQ(loaded.list[0], 4.0);
    EXPECT_EQ(loaded.list[1], 8.0);
    EXPECT_EQ(loaded.selected, 8.0);
    ExpectByteIdenticalRoundTrip<ChipParam>(bytes);
    ExpectEveryTruncationRefused<ChipParam>(bytes);
}

TEST(ChipParam, ListIsStoredOnlyWithListFlag) {
    // CP_FIXED without CP_LIST stores only the head, and loading that record keeps the target's
    // own one-entry list.
    ChipParam p = ListParam({1, 2, 3}, 7, CP_FIXED);
    EXPECT_EQ(StoreRecord(p).size(), 14u);

    ChipParam target = ListParam({9}, 0, 0);
    LoadRecord(target, StoreRecord(p));
    ASSERT_EQ(target.list.count, 1);
    EXPECT_EQ(target.list[0], 9.0);
}

TEST(ChipParam, VersionOneRecordKeepsTheListItHad) {
    // A version 1 head with CP_LIST is followed by no list data, and the target keeps its list {5,
    // 6}.
    const auto bytes = RecordWriter().Word(1).Dbl(3.0).Int(CP_LIST).Bytes();
    ChipParam target = ListParam({5, 6}, 0, 0);
    LoadRecord(target, bytes);
    EXPECT_EQ(target.value, 3.0);
    EXPECT_EQ(target.flags, CP_LIST);
    ASSERT_EQ(target.list.count, 2);
    EXPECT_EQ(target.list[1], 6.0);
}

TEST(ChipParam, ListCountBeyondTheDataIsRefused) {
    // A count of 0x7fffffff is far more than the one double that follows; a count of -1 must be
    // refused as well.
    const auto bytes = RecordWriter().Param(1.0, CP_LIST).Int(0x7fffffff).Dbl(1.0).Bytes();
    ChipParam p;
    Archive ar(bytes, "chip");
    EXPECT_THROW(p.Serialize(ar), ArchiveException);
    const auto negative = RecordWriter().Param(1.0, CP_LIST).Int(-1).Bytes();
    Archive ar2(negative, "chip");
    EXPECT_THROW(p.Serialize(ar2), ArchiveException);
}

TEST(ChipParam, MaxAndMinFollowTheListFlag) {
    // The unsorted list {8, -3, 5} shows that Max and Min take the largest and smallest of all
    // entries, not the first and last.
    ChipParam p = ListParam({4, 8}, 1, CP_LIST);
    EXPECT_EQ(p.Max(), 8.0);
    EXPECT_EQ(p.Min(), 4.0);
    p.flags = 0;
    EXPECT_EQ(p.Max(), 1.0);
    EXPECT_EQ(p.Min(), 1.0);
    ChipParam descending = ListParam({8, -3, 5}, 0, CP_LIST);
    EXPECT_EQ(descending.Max(), 8.0);
    EXPECT_EQ(descending.Min(), -3.0);
}

TEST(ChipParam, EmptyListAnswersTheValue) {
    // CP_LIST with an empty list makes all four queries fall back to the value.
    ChipParam p(42.0, CP_LIST);
    EXPECT_EQ(p.ListMax(), 42.0);
    EXPECT_EQ(p.ListMin(), 42.0);
    EXPECT_EQ(p.Max(), 42.0);
    EXPECT_EQ(p.Min(), 42.0);
}

TEST(ChipParam, ToIntVectorTruncatesTowardZero) {
    // 2.9 becomes 2 and -1.5 becomes -1; 1e20 becomes the int maximum and NaN becomes 0. The
    // output vector is resized from 7 entries to 4.
    ChipParam p = ListParam({2.9, -1.5, 1e20, std::numeric_limits<double>::quiet_NaN()}, 0, CP_LIST);
    Vector<int> out(7);
    p.ToIntVector(out);
    ASSERT_EQ(out.count, 4);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], -1);
    // Out-of-range entries of a damaged file saturate instead of being undefined.
    EXPECT_EQ(out[2], std::numeric_limits<int>::max());
    EXPECT_EQ(out[3], 0);
}

TEST(ChipParam, AssignmentCopiesEveryField) {
    ChipParam p = ListParam({1, 2}, 2, CP_LIST | CP_HAS_SELECTION);
    p.selected = 2;
    ChipParam q = ListParam({7, 7, 7}, 0, 0);
    q = p;
    EXPECT_EQ(q.value, 2.0);
    EXPECT_EQ(q.flags, CP_LIST | CP_HAS_SELECTION);
    ASSERT_EQ(q.list.count, 2);
    EXPECT_EQ(q.list[1], 2.0);
    EXPECT_EQ(q.selected, 2.0);
    // Assigning q to itself through a reference leaves its two-entry list in place.
    const ChipParam& self = q;
    q = self;
    EXPECT_EQ(q.list.count, 2);
}

TEST(ModType, RecordSizeRoundTripAndTruncation) {
    ModType m;
    EXPECT_EQ(m.modulationIndex, -1);
    m.name = "GFSK";
    m.modulationIndex = 4;
    m.maxDataRate = 100000;
    m.minDataRate = 1200;
    m.demodClockLimit = 8e6;
    m.attribute1 = -7;
    m.attribute2 = 0x12345678;
    const auto bytes = StoreRecord(m);
    // 39 bytes: a 2-byte head, the four-letter name plus one byte, one int, three doubles and two
    // ints.
    EXPECT_EQ(bytes.size(), 2u + (1u + 4u) + 4u + 24u + 8u);

    ModType loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.name, "GFSK");
    EXPECT_EQ(loaded.modulationIndex, 4);
    EXPECT_EQ(loaded.maxDataRate, 100000.0);
    EXPECT_EQ(loaded.minDataRate, 1200.0);
    EXPECT_EQ(loaded.demodClockLimit, 8e6);
    EXPECT_EQ(loaded.attribute1, -7);
    EXPECT_EQ(loaded.attribute2, 0x12345678);
    ExpectByteIdenticalRoundTrip<ModType>(bytes);
    ExpectEveryTruncationRefused<ModType>(bytes);
}

TEST(ModType, ARowAsMadeWithoutAModulationRoundTrips) {
    // A row holds index -1 until a modulation is set: no damage.
    ModType made;
    const auto bytes = StoreRecord(made);
    ModType loaded;
    // The index is preset to 3, so the stored -1 is seen to overwrite it on loading.
    loaded.modulationIndex = 3;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.modulationIndex, -1);
    ExpectByteIdenticalRoundTrip<ModType>(bytes);
}

} // namespace
