/*
 * Tests how a ChipParam and an ELDouble property convert into each other. AssignFromELDouble turns
 * a property's value, choices and unused state into chip flags and a list. LoadChipParam writes a
 * chip value or list back into a property and sets its editable, from-library, choices and unused
 * flags. The last test chains both directions: it loads chip currents, reads them back, scales the
 * list and loads it again as a fixed list.
 */
#include "chip_fixtures.h"
#include "chipdata/chip_param_conversion.h"
#include "core/parameters/el_double.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the property's choice values into a std::vector so that whole lists can be compared with
// one EXPECT_EQ.
std::vector<double> Choices(const ELDouble& d) {
    const Vector<double>& c = d.GetChoiceValues();
    return std::vector<double>(c.begin(), c.end());
}

TEST(ChipParamConversion, AssignFromParameterWithChoices) {
    ELDouble d;
    d.Init("Icp", nullptr, 1, ELD_EDITABLE, 0, "A");
    const double currents[] = {1e-4, 2e-4, 4e-4};
    d.SetChoices(3, currents);
    d.SetValue(2e-4, false);

    // The parameter starts with several flags set, which shows that the conversion rewrites the
    // flags: of these only CP_FIXED is still in the result.
    ChipParam p(0, CP_NOT_GIVEN | CP_RESERVED | CP_FIXED | CP_UNDEFINED);
    p.AssignFromELDouble(d);
    EXPECT_EQ(p.value, 2e-4);
    EXPECT_EQ(p.selected, 2e-4);
    EXPECT_EQ(p.flags, CP_FIXED | CP_LIST | CP_HAS_SELECTION);
    ASSERT_EQ(p.list.count, 3);
    EXPECT_EQ(p.list[2], 4e-4);
}

TEST(ChipParamConversion, AssignFromPlainOrUnusedParameter) {
    ELDouble d;
    d.Init("Lext", nullptr, 1, ELD_EDITABLE | ELD_MAY_BE_UNUSED, 3.3e-9, "H");
    // The parameter starts with a two-entry list and a selection, but the property has no choices,
    // so the flags come out as 0.
    ChipParam p = ListValue({1, 2}, 1, CP_HAS_SELECTION);
    p.AssignFromELDouble(d);
    EXPECT_EQ(p.value, 3.3e-9);
    EXPECT_EQ(p.flags, 0);
    // The list stays, but is no longer the property's list.
    EXPECT_EQ(p.list.count, 2);

    // Once the property is marked unused, the conversion gives CP_UNDEFINED alone.
    d.SetUnused(true, false, false);
    ASSERT_TRUE(d.HasFlag(ELD_UNUSED));
    p.AssignFromELDouble(d);
    EXPECT_EQ(p.flags, CP_UNDEFINED);
}

TEST(ChipParamConversion, FixedListBecomesChoicesWithTheSelectedEntry) {
    ELDouble d;
    d.Init("Icp", nullptr, 1, 0, 0, "A");
    LoadChipParam(d, ListValue({1e-4, 2e-4, 4e-4}, 0, CP_FIXED));
    EXPECT_EQ(Choices(d), (std::vector<double>{1e-4, 2e-4, 4e-4}));
    EXPECT_EQ(d.Value(), 1e-4); // no selection: the first entry
    EXPECT_TRUE(d.HasFlag(ELD_CHOICES));
    EXPECT_TRUE(d.HasFlag(ELD_FROM_LIBRARY));
    EXPECT_TRUE(d.HasFlag(ELD_EDITABLE));

    // The selection 3.9e-4 is not one of the entries, yet both the property's value and its
    // reference value end up as the entry 4e-4.
    ChipParam selected = ListValue({1e-4, 2e-4, 4e-4}, 0, CP_FIXED | CP_HAS_SELECTION);
    selected.selected = 3.9e-4;
    LoadChipParam(d, selected);
    EXPECT_EQ(d.Value(), 4e-4);
    EXPECT_EQ(d.GetReferenceValue(), 4e-4);
}

TEST(ChipParamConversion, FixedValueIsReadOnlyAndFreeValueEditable) {
    ELDouble d;
    d.Init("Fmax", nullptr, 1, ELD_EDITABLE, 0, "Hz");
    const double old[] = {1, 2};
    d.SetChoices(2, old);
    // Loading a fixed plain value drops the choices set just before and makes the property
    // read-only; loading a CP_NOT_GIVEN value afterwards makes it editable and not from the
    // library again.
    LoadChipParam(d, ChipParam(2.4e9, CP_FIXED));
    EXPECT_EQ(d.Value(), 2.4e9);
    EXPECT_FALSE(d.HasFlag(ELD_EDITABLE));
    EXPECT_TRUE(d.HasFlag(ELD_FROM_LIBRARY));
    EXPECT_FALSE(d.HasFlag(ELD_CHOICES));
    EXPECT_TRUE(Choices(d).empty());

    LoadChipParam(d, ChipParam(1e9, CP_NOT_GIVEN));
    EXPECT_EQ(d.Value(), 1e9);
    EXPECT_TRUE(d.HasFlag(ELD_EDITABLE));
    EXPECT_FALSE(d.HasFlag(ELD_FROM_LIBRARY));
}

TEST(ChipParamConversion, UnusedStateFollowsUndefinedWhenAllowed) {
    ELDouble d;
    d.Init("Lext", nullptr, 1, ELD_MAY_BE_UNUSED, 0, "H");
    LoadChipParam(d, ChipParam(0, CP_UNDEFINED));
    EXPECT_TRUE(d.HasFlag(ELD_UNUSED));
    LoadChipParam(d, ChipParam(1e-9, 0));
    EXPECT_FALSE(d.HasFlag(ELD_UNUSED));

    // This property is initialised without ELD_MAY_BE_UNUSED, so an undefined chip value does not
    // mark it unused.
    ELDouble always;
    always.Init("Fref", nullptr, 2, 0, 0, "Hz");
    LoadChipParam(always, ChipParam(0, CP_UNDEFINED));
    EXPECT_FALSE(always.HasFlag(ELD_UNUSED));
}

TEST(ChipParamConversion, ScaledChargePumpCurrentsComeBackAsChoices) {
    // The PLL loads the chip's currents, scales them by the set resistance and
    // loads the scaled list back as a chip-dictated list.
    ChipData chip;
    chip.icp = ListValue({1, 2, 4}, 1, 0);
    ELDouble icp;
    icp.Init("Icp", nullptr, 1, ELD_EDITABLE, 0, "A");
    LoadChipParam(icp, chip.icp);
    ChipParam scaled;
    scaled.AssignFromELDouble(icp);
    EXPECT_FALSE(scaled.Has(CP_LIST)); // not fixed: loaded as a plain value

    chip.icp.flags |= CP_FIXED;
    LoadChipParam(icp, chip.icp);
    scaled.AssignFromELDouble(icp);
    ASSERT_TRUE(scaled.Has(CP_LIST));
    // The factor k is the scale over the sum of the offset and the set resistance, all taken from
    // a default ChipData; the chip currents 1, 2 and 4 should come back as k, 2k and 4k.
    const double k = chip.icpScale.value / (chip.icpResistanceOffset.value + chip.setResistance.value);
    for (double& x : scaled.list)
        x *= k;
    // Without CP_FIXED the scaled list would load as a plain value, as the first load in this test
    // shows.
    scaled.flags |= CP_FIXED;
    LoadChipParam(icp, scaled);
    EXPECT_EQ(Choices(icp), (std::vector<double>{k, 2 * k, 4 * k}));
}

} // namespace
