// A chip is data: a chip that only its source file describes
// (tests/data/chips/LXQ3699.yaml) joins the family at run time, as the build
// adds the shipped ones, and a whole design is made with it.

#include "chipdata/chip_data.h"
#include "chipdata/chip_tables.h"
#include "chipdata/design_context.h"
#include "chipdata/simple_ini_file.h"
#include "design/design_table.h"
#include "linksim/power_cons.h"
#include "linksim/receiver.h"
#include "linksim/transmitter.h"
#include "tests/common/design_fixture.h"
#include "tools/chiplib/chip_tables_yaml.h"
#include "tools/chiplib/chip_yaml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kSource = std::string(QEL_TEST_DATA_DIR) + "/chips/LXQ3699.yaml";

// The value of a key of the hand-off; empty when it is not written.
std::string Key(const SimpleIniFile& ini, const char* section, const char* key) {
    if (const auto* s = ini.FindSection(section))
        for (const auto& e : s->entries)
            if (e.key == key) return e.value;
    return {};
}

TEST(ChipFromData, AChipAddedFromItsSourceAloneMakesAWholeDesign) {
    ChipData chip;
    ReadChipSourceFile(kSource, chip);
    const ChipTables tables = ReadChipTablesSourceFile(kSource);
    ASSERT_TRUE(AddChipTables(tables));
    // Once known, neither its model nor its codes can be given again.
    EXPECT_FALSE(AddChipTables(tables));
    EXPECT_EQ(ChipTypeCodeOf("LXQ3699"), 8);
    EXPECT_STREQ(ChipModelName(8), "LXQ3699");

    DesignFixture f;
    CreateDesignObjects(f.doc, *f.context);
    ConnectDesign(*f.context);
    DesignSpec spec;
    spec.chip = "LXQ3699";
    f.NewDesign(WizardDesignSettings(chip, spec.chip, ChoiceFor(spec)));
    QELDesignContext& c = *f.context;
    EXPECT_EQ(c.GetSettings().chipTypeCode, 8);
    EXPECT_EQ(c.GetChipConfig().fskDemodClockLimit, 12e6); // its register limits
    for (const auto& shown : f.box.Boxes())
        ADD_FAILURE() << shown.text;

    // The receiver loads the chip's own table and offers its demodulators.
    auto& rx = dynamic_cast<ELOReceiver&>(*c.GetObject(kSlotReceiver));
    EXPECT_EQ(rx.GetChipTable(), 5);
    EXPECT_EQ(rx.m_rxMode.NQStringSource::GetText(), "Test Mode A");
    EXPECT_DOUBLE_EQ(rx.GetRxCurrent(), 0.0123);
    EXPECT_EQ(rx.m_demodulator.GetSelectedId(), 1); // "Correlator" for FSK

    // The transmitter's current follows the chip's curve: 10 mA at 0 dBm to
    // 30 mA at 10 dBm.
    auto& tx = dynamic_cast<ELOTransmitter&>(*c.GetObject(kSlotTransmitter));
    tx.m_paLevel.ApplyUserValue(5.0, true, false);
    f.RecalcAll();
    EXPECT_NEAR(tx.GetTxCurrent(), 1e-3 * (10 + 20 * tx.m_paLevel.Value() / 10), 1e-12);

    // The sleep current is the last of its short-form values.
    auto& power = dynamic_cast<ELOPowerCons&>(*c.GetObject(kSlotPowerCons));
    EXPECT_DOUBLE_EQ(power.m_sleepCurrent.Value(), 3e-7);

    // The hand-off names the chip, and its receiver's LO sits 150 kHz below
    // the channel.
    SimpleIniFile ini;
    WriteDesignProgrammingKeys(c, ini);
    EXPECT_EQ(Key(ini, "Phy", "Chip"), "LXQ3699");
    const double channel = std::stod(Key(ini, "Tx", "Frequency"));
    EXPECT_NEAR(std::stod(Key(ini, "Rx", "LO_Frequency")), channel - 0.15, 1e-9);
}

} // namespace
