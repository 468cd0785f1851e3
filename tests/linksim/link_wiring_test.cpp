// The link and power budgets read the real transmitter and receiver through
// the design's slots, not only stand-ins.

#include "chipdata/wiz_data.h"
#include "design/design_table.h"
#include "linksim/power_cons.h"
#include "linksim/radio_link.h"
#include "linksim/receiver.h"
#include "linksim/transmitter.h"
#include "synth/channel_frequency.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkWiring, BudgetsReadTheDesignsTransmitterAndReceiver) {
    DesignFixture f;
    f.Add<ELOWizData>(kSlotWizData);
    auto& frequency = f.Add<ELOFrequency>(kSlotFrequency);
    auto& tx = f.Add<ELOTransmitter>(kSlotTransmitter);
    auto& rx = f.Add<ELOReceiver>(kSlotReceiver);
    auto& link = f.Add<ELORadioLink>(kSlotRadioLink);
    ConnectDesignInputs(*f.context, kSlotRadioLink);
    DesignSpec spec;
    spec.chip = "LXQ3683";
    f.NewDesign(spec);
    link.m_propModel.SelectId(kFreeSpace);
    link.m_range.SetValue(1000, true);
    link.m_fadeMargin.SetValue(10, true);
    f.RecalcAll();

    ASSERT_LT(rx.GetSensitivity(), -90.0);
    // The channel object sets the carrier from the design's band.
    ASSERT_GT(frequency.m_frequency.Value(), 800e6);
    const double expected = tx.GetAntennaGain() + tx.GetRadiatedLevel() +
                            FreeSpacePathLoss(frequency.m_frequency.Value(), 1000) + rx.GetAntennaGain() -
                            10.0 - (rx.GetSensitivity() + rx.GetFilterLoss());
    EXPECT_NEAR(link.m_linkMargin.Value(), expected, 1e-9);
}

} // namespace
