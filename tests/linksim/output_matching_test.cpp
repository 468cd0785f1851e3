/*
 * Tests the output matching object's part values, label modes and edit-list rows, and how they
 * follow the design's band. The ten values come from the band's row of a table, and a value of 0
 * stands for a part left out. The MatchingDesign fixture places one object in a design fixture.
 * Band writes the band edges and flags into the settings and recalculates with DS_EDITING set,
 * then clears it, so each call is seen as a design change. Other tests cover when values change,
 * the transmitter-only network and the record round trip.
 */
#include "linksim/output_matching.h"

#include "core/parameters/edit_list_model.h"
#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <string>

namespace {

// Part names in the order of Value(0) to Value(9): indices 0 to 3 are the inductors and 4 to 9 the
// capacitors, so C34 is 7, C35 is 8 and C36 is 9.
const char* const kNames[] = {"L31", "L32", "L33", "L34", "C31", "C32", "C33", "C34", "C35", "C36"};

struct MatchingDesign : ::testing::Test {
    DesignFixture f;
    ELO_OutputMatching& matching = f.Add<ELO_OutputMatching>(kSlotOutputMatching);

    // The mode of a declared label of the antenna part.
    int Mode(const std::string& component) const {
        const ELLabelRow* label = matching.FindLabel(component);
        EXPECT_NE(label, nullptr) << component;
        EXPECT_EQ(label ? label->schematicPart : 0, kSchematicAntennaPart) << component;
        return label ? label->mode : -99;
    }
    // The design's band edges changed through "Design Properties".
    void Band(double low, double high, bool transmitterOnly = false) {
        DesignSettings& s = f.context->GetSettings();
        s.lowerBandEdge = low;
        s.upperBandEdge = high;
        // DS_TRANSMITTER_ONLY is cleared and then set from the argument, and other flags are kept.
        // DS_EDITING is on only for this one recalculation, so later passes do not see a design
        // change.
        s.flags = (s.flags & ~DS_TRANSMITTER_ONLY) | DS_EDITING | (transmitterOnly ? DS_TRANSMITTER_ONLY : 0);
        matching.Recalculate(nullptr, 0);
        s.flags &= ~DS_EDITING;
    }
};

TEST_F(MatchingDesign, ValuesOfTheBandRow) {
    struct Case {
        double low;
        double high;
        double values[10];
    } cases[] = {
        {433.05e6,
         434.79e6,
         {18e-9, 36e-9, 30e-9, 27e-9, 4.7e-12, 8.2e-12, 4.7e-12, 5.6e-12, 5.6e-12, 5.6e-12}},
        // Both the 400-440 and the 440-470 MHz rows hold it: the later row wins.
        {440e6, 440e6, {15e-9, 33e-9, 27e-9, 24e-9, 3.9e-12, 8.2e-12, 4.7e-12, 5.6e-12, 5.6e-12, 5.6e-12}},
        {868e6, 868.6e6, {4.3e-9, 8.7e-9, 6.8e-9, 5.1e-9, 2.7e-12, 8.2e-12, 3.0e-12, 0, 3.9e-12, 0}},
        {902e6, 928e6, {4.3e-9, 8.7e-9, 6.8e-9, 5.1e-9, 2.7e-12, 8.2e-12, 3.0e-12, 0, 3.9e-12, 0}},
        {120e6, 150e6, {100e-9, 200e-9, 130e-9, 150e-9, 12e-12, 18e-12, 10e-12, 15e-12, 15e-12, 15e-12}},
        {315e6, 315e6, {30e-9, 56e-9, 47e-9, 51e-9, 5.6e-12, 10e-12, 6.8e-12, 6.8e-12, 6.8e-12, 6.8e-12}},
        {480e6, 500e6, {13e-9, 30e-9, 20e-9, 18e-9, 3.9e-12, 8.2e-12, 3.9e-12, 5.6e-12, 5.6e-12, 5.6e-12}},
    };
    for (const Case& c : cases) {
        Band(c.low, c.high);
        EXPECT_TRUE(matching.IsMatched()) << c.low;
        EXPECT_EQ(matching.m_type.GetSelectedId(), ELO_OutputMatching::kTypeTransceiver);
        for (int i = 0; i < 10; ++i) {
            // The tolerance of 1e-15 is far below the smallest nonzero value in the table,
            // 2.7e-12, so the values must match the row.
            EXPECT_NEAR(matching.Value(i).Value(), c.values[i], 1e-15) << c.low << " " << kNames[i];
            // A value of 0 is a part left out: no symbol, and its ground goes with it.
            const bool fitted = c.values[i] != 0;
            EXPECT_EQ(Mode(kNames[i]), fitted ? kLabelShownWithValue : kLabelHidden)
                << c.low << " " << kNames[i];
            // Only the shunt capacitors have a ground symbol; the inductors and C35 are in series.
            const std::string ground = std::string(kNames[i]) + " ground";
            // i != 8 leaves out C35, which is in series. At 868 MHz, C34 (i = 7) is 0, so both its
            // label and its ground are hidden.
            if (kNames[i][0] == 'C' && i != 8)
                EXPECT_EQ(Mode(ground), fitted ? kLabelShown : kLabelHidden) << c.low << " " << kNames[i];
            else
                EXPECT_EQ(matching.FindLabel(ground), nullptr) << ground;
        }
    }
}

TEST_F(MatchingDesign, BandInNoRowGivesZerosAndComponentsWithoutValues) {
    Band(433.05e6, 434.79e6);
    // Going from a matched band to one in no row shows that the values found earlier are cleared,
    // not kept.
    Band(430e6, 450e6);
    EXPECT_FALSE(matching.IsMatched());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(matching.Value(i).Value(), 0.0) << kNames[i];
        EXPECT_EQ(Mode(kNames[i]), kLabelShownWithoutValue) << kNames[i];
    }
}

TEST_F(MatchingDesign, RowsHideWithoutAMatchAndForPartsLeftOut) {
    // Rows as the edit list shows them; they let go of their parameters when deleted.
    EdListModel list;
    std::vector<std::unique_ptr<EdListRow>> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(std::make_unique<EdListRow>(&list, i + 1, 0, 16));
        matching.Value(i).AttachRow(rows.back().get());
    }
    Band(430e6, 450e6);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(rows[i]->IsVisible()) << kNames[i];
    Band(433.05e6, 434.79e6);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(rows[i]->IsVisible()) << kNames[i];
    // The 868 MHz network leaves C34 and C36 out.
    Band(868e6, 868.6e6);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rows[i]->IsVisible(), i != 7 && i != 9) << kNames[i];
}

TEST_F(MatchingDesign, TransmitterOnlyNetworkShowsFourLabels) {
    Band(433.05e6, 434.79e6);
    // The count is taken before the switch, so the check below sees exactly one new notification.
    const int told = f.views.LabelChanges(matching);
    // A value typed into L31 shows that the transmitter-only network also sets it back to 0.
    matching.m_l31.SetValue(1e-9, false);
    Band(433.05e6, 434.79e6, true);
    EXPECT_EQ(matching.m_type.GetSelectedId(), ELO_OutputMatching::kTypeTransmitter);
    EXPECT_FALSE(matching.IsMatched());
    // The views follow the new modes once.
    EXPECT_EQ(f.views.LabelChanges(matching), told + 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(matching.Value(i).Value(), 0.0) << kNames[i];
        const bool used = i == 0 || i == 1 || i == 4 || i == 5;
        // Indices 0, 1, 4 and 5 are L31, L32, C31 and C32; the other labels are left alone rather
        // than hidden, and every label still points at its value.
        EXPECT_EQ(Mode(kNames[i]), used ? kLabelShownWithoutValue : kLabelLeftAlone) << kNames[i];
        EXPECT_EQ(matching.FindLabel(kNames[i])->text, &matching.Value(i)) << kNames[i];
    }
    // Nothing changed: the views are not told again.
    Band(433.05e6, 434.79e6, true);
    EXPECT_EQ(f.views.LabelChanges(matching), told + 1);
}

TEST_F(MatchingDesign, ValuesChangeOnlyWithTheDesign) {
    Band(433.05e6, 434.79e6);
    // Ids 1 to 10 return 0. The type and the first template variable id return 1, and only the
    // latter marks the document modified.
    for (int id = 1; id <= 10; ++id)
        EXPECT_EQ(matching.OnUpdate(id), 0) << id;
    EXPECT_EQ(matching.OnUpdate(ELO_OutputMatching::kType), 1);
    EXPECT_FALSE(f.doc.IsModified());
    EXPECT_EQ(matching.OnUpdate(kFirstTemplateVariableId), 1);
    EXPECT_TRUE(f.doc.IsModified());

    // A pass without a design change keeps the values.
    f.context->GetSettings().lowerBandEdge = 120e6;
    f.context->GetSettings().upperBandEdge = 150e6;
    // Without DS_EDITING this pass is no design change, so L31 keeps its 433 MHz value of 18 nH
    // even though the band is now 120 to 150 MHz.
    matching.Recalculate(nullptr, 1);
    EXPECT_DOUBLE_EQ(matching.m_l31.Value(), 18e-9);
}

TEST_F(MatchingDesign, RecordRoundTripsAndRefusesTruncation) {
    Band(868e6, 868.6e6);
    // The factory makes a fresh object in the same context, and the stored record is read back
    // into it.
    ExpectRecordRoundTrips(matching, [&] { return std::make_unique<ELO_OutputMatching>(*f.context); });
}

} // namespace
