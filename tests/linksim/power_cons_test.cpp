/*
 * Checks the power consumption block, starting with battery life formatting and chip sleep
 * currents. The design tests use a packet format whose length sets the transmit time. Each picks a
 * duty-cycle model by its text, gives periods and currents as user values and runs RecalcAll. It
 * then reads the PowerBudget: cycle length, charge per period, each period's share of the total
 * charge, average current and battery life. The report page and the diagram text follow the chosen
 * model, and a transmitter-only design forces and locks the transmit-only model.
 */
#include "linksim/power_cons.h"

#include "linksim/packet_format.h"
#include "linksim/sync.h"
#include "tests/common/record_round_trip.h"
#include "tests/linksim/link_fixture.h"

#include <cmath>

namespace {

TEST(BatteryLife, UnitsChangeAtTheirBoundaries) {
    // 3.6e8 s / 3.1536e7 s per year = 11.42 yrs; seconds carry no blank before the unit.
    const std::pair<double, const char*> cases[] = {
        {3.6e8, "11.42 yrs"}, {60, "1.00 min"},     {59.99, "59.99sec"},    {3600, "1.00 hrs"},
        {3599, "59.98 min"},  {86400, "1.00 days"}, {3.1536e7, "1.00 yrs"}, {0, "0.00sec"},
    };
    // Each boundary already takes the larger unit: 60 s is 1.00 min, 3600 s is 1.00 hrs, 86400 s
    // is 1.00 days and 365 days is 1.00 yrs, while 3599 s stays 59.98 min.
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatBatteryLife(seconds), text) << seconds;
    EXPECT_EQ(ChipSleepCurrent("LXQ3643"), 2e-7);
    EXPECT_EQ(ChipSleepCurrent("LXQ3683-1"), 1e-7);
    // A chip name absent from the table gives zero sleep current.
    EXPECT_EQ(ChipSleepCurrent("LXQ9999"), 0);
}

struct PowerDesign : ::testing::Test {
    // The member initializers add the packet format and power blocks before this body adds these
    // three.
    PowerDesign() {
        // What the packet format reads, whose length sets the transmit time.
        d.f.Add<ELOCrystalOsc>(kSlotCrystal);
        d.f.Add<ELOFrequency>(kSlotFrequency);
        d.f.Add<ELOSync>(kSlotSync);
    }
    // Periods and currents given by the user.
    void Cycle(double sleep, double sleepCurrent, double tx, double txCurrent, double rx, double rxA,
               double rxCurrent, double capacity) {
        // ApplyUserValue makes each the user's, so RecalcAll keeps these instead of the figures it
        // would take from the transmitter, receiver, packet and chip.
        power.m_sleepTime.ApplyUserValue(sleep, true, false);
        power.m_sleepCurrent.ApplyUserValue(sleepCurrent, true, false);
        power.m_transmitTime.ApplyUserValue(tx, true, false);
        power.m_transmitCurrent.ApplyUserValue(txCurrent, true, false);
        power.m_rxTime.ApplyUserValue(rx, true, false);
        power.m_rxATime.ApplyUserValue(rxA, true, false);
        power.m_rxCurrent.ApplyUserValue(rxCurrent, true, false);
        power.m_batteryCap.ApplyUserValue(capacity, true, false);
    }
    // The user's choice of duty cycle, as the edit list commits it.
    void ChooseModel(const char* text) {
        // The text must name one of the model's options, or the assert stops the test.
        ASSERT_EQ(power.m_model.ApplyUserText(text, true), 1) << text;
        power.m_model.ModifyFlags(0, ELM_USER_CHOICE);
    }
    std::vector<std::string> Report() { return LinkDesign::Lines(power.m_results); }

    LinkDesign d;
    ELOPacketFormat& packet = d.f.Add<ELOPacketFormat>(kSlotPacketFormat);
    ELOPowerCons& power = d.f.Add<ELOPowerCons>(kSlotPowerCons);
};

TEST_F(PowerDesign, TransmitOnlyCycleOfTheWorkedExample) {
    d.f.NewDesign(DesignSpec{});
    ChooseModel("Tx only");
    // 25 mA for 10 ms, then 60 s asleep at 1 uA, from 220 mA h.
    Cycle(60, 1e-6, 10e-3, 25e-3, 5, 5, 1, 0.22);
    d.f.RecalcAll();
    const PowerBudget& b = power.GetBudget();
    // The receive periods are left out of the time and the charge.
    EXPECT_DOUBLE_EQ(b.cycle, 60.01);
    EXPECT_DOUBLE_EQ(b.charge[PowerBudget::kSleep], 60e-6);
    // 0.01 s × 25 mA = 250 uC, against 60 s × 1 uA = 60 uC for sleep.
    EXPECT_DOUBLE_EQ(b.charge[PowerBudget::kTx], 250e-6);
    EXPECT_EQ(b.charge[PowerBudget::kRx], 0);
    EXPECT_EQ(b.charge[PowerBudget::kRxA], 0);
    // Shares are percentages of the 310 uC total: 80.6 % transmit, 19.4 % sleep.
    EXPECT_NEAR(b.share[PowerBudget::kTx], 100 * 250.0 / 310.0, 1e-9);
    EXPECT_NEAR(b.share[PowerBudget::kSleep], 100 * 60.0 / 310.0, 1e-9);
    // Average = sum(I t) / T; life = capacity / average.
    ASSERT_TRUE(b.average && b.batteryLife);
    EXPECT_NEAR(*b.average, 310e-6 / 60.01, 1e-15);
    EXPECT_NEAR(*b.average, 5.166e-6, 0.0005e-6);
    // Capacity in A h times 3600 gives 792 C; 792 / 5.166 uA is about 1.53e8 s, or 4.86 years.
    EXPECT_NEAR(*b.batteryLife, 0.22 * 3600 / (310e-6 / 60.01), 1e-3);
    EXPECT_NEAR(*b.batteryLife / 3.1536e7, 4.86, 0.005);

    // The page shows the record: no receive line for a transmit-only cycle.
    const std::vector<std::string> lines = Report();
    EXPECT_EQ(lines[0], "Current Consumption");
    EXPECT_EQ(lines[2].rfind("Sleep     \t ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Tx        \t ", 0), 0u);
    // The receive line is blanked rather than removed, so later lines keep their places.
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5].rfind("Average Current = ", 0), 0u) << lines[5];
    // A value within a sentence stands after one blank, whatever its field's width (" 220mAh").
    std::string capacity = power.m_batteryCap.NQStringSource::GetText();
    // Strips the field's leading padding before building the expected sentence.
    capacity.erase(0, capacity.find_first_not_of(' '));
    EXPECT_EQ(lines[6], "Battery Life for " + capacity + " capacity is " + FormatBatteryLife(*b.batteryLife));
    EXPECT_EQ(lines[6].find("  "), std::string::npos) << lines[6];
    // The diagram's text names the drawing for the chosen model.
    EXPECT_EQ(power.m_schematic.m_text, "PC_Tx");
}

TEST_F(PowerDesign, SecondReceivePeriodDrawsTheReceiveCurrent) {
    d.f.NewDesign(DesignSpec{});
    ChooseModel("Rx, Tx and Rx");
    // Only the receive current is non-zero: 3 mA through receive periods of 1 s and 2 s, in a
    // cycle of 5 s.
    Cycle(1, 0, 1, 0, 1, 2, 3e-3, 1);
    d.f.RecalcAll();
    // Charges 0, 3 mC, 0, 6 mC over 5 s: 1.8 mA.
    const PowerBudget& b = power.GetBudget();
    EXPECT_DOUBLE_EQ(b.cycle, 5);
    EXPECT_DOUBLE_EQ(b.charge[PowerBudget::kRx], 3e-3);
    // The second receive period draws the same receive current: 2 s × 3 mA = 6 mC.
    EXPECT_DOUBLE_EQ(b.charge[PowerBudget::kRxA], 6e-3);
    EXPECT_NEAR(b.share[PowerBudget::kRx], 100.0 / 3, 1e-9);
    EXPECT_NEAR(b.share[PowerBudget::kRxA], 200.0 / 3, 1e-9);
    ASSERT_TRUE(b.average);
    // 9 mC over 5 s = 1.8 mA; with 1 A h, life is 3600 / 1.8e-3 = 2e6 s.
    EXPECT_NEAR(*b.average, 1.8e-3, 1e-15);
    ASSERT_TRUE(b.batteryLife);
    EXPECT_NEAR(*b.batteryLife, 3600 / 1.8e-3, 1e-6);
    const std::vector<std::string> lines = Report();
    // With both receive periods the report gains two lines, which moves the average to index 7.
    EXPECT_EQ(lines[3].rfind("Idle / Rx \t ", 0), 0u);
    EXPECT_EQ(lines[5].rfind("Idle / RxA \t ", 0), 0u);
    EXPECT_EQ(lines[7].rfind("Average Current = ", 0), 0u) << lines[7];
}

TEST_F(PowerDesign, EmptyCycleOrNoCurrentGiveNoFigureAndNoNaN) {
    d.f.NewDesign(DesignSpec{});
    ChooseModel("Tx and Rx");
    for (double time : {0.0, 1.0}) {
        // All currents are zero; on the first pass every period is zero as well.
        Cycle(time, 0, time, 0, time, time, 0, 1);
        d.f.RecalcAll();
        const PowerBudget& b = power.GetBudget();
        // A zero total charge leaves every share at zero instead of being divided by.
        for (double share : b.share)
            EXPECT_EQ(share, 0.0);
        // A zero-length cycle has no average; a one-second cycle has an average of zero.
        EXPECT_EQ(b.average.has_value(), time > 0) << "average current only for a cycle of some time";
        EXPECT_EQ(b.average.value_or(0.0), 0.0);
        EXPECT_FALSE(b.batteryLife) << "no current drains no battery";
        for (const std::string& line : Report()) {
            EXPECT_EQ(line.find("nan"), std::string::npos) << line;
            EXPECT_EQ(line.find("inf"), std::string::npos) << line;
            EXPECT_EQ(line.find("Battery Life"), std::string::npos) << line;
        }
        // The report line at index 6 holds text only when the cycle has some time.
        EXPECT_EQ(Report()[6].empty(), time == 0);
    }
}

TEST_F(PowerDesign, CalculatedFiguresComeFromTheTransmitterReceiverPacketAndChip) {
    d.f.NewDesign(DesignSpec{.chip = "LXQ3643"});
    // Without user values, the currents come from the design's transmitter and receiver and the
    // chip's sleep current.
    EXPECT_EQ(power.m_transmitCurrent.Value(), d.tx->current);
    EXPECT_EQ(power.m_rxCurrent.Value(), d.rx->current);
    EXPECT_EQ(power.m_sleepCurrent.Value(), 2e-7);
    // Transmit time is the packet's total bits at the 9600 bit/s data rate.
    EXPECT_DOUBLE_EQ(power.m_transmitTime.Value(), packet.TotalBits() / 9600);
    EXPECT_EQ(power.m_model.GetSelectedId(), kTxAndRx);

    // A transmitter-only design takes model 3 and locks it; its receive current stays.
    d.rx->current = 1;
    d.f.NewDesign(DesignSpec{.chip = "LXQ3643", .extraFlags = DS_TRANSMITTER_ONLY});
    EXPECT_EQ(power.m_model.GetSelectedId(), kTxOnly);
    EXPECT_FALSE(power.m_model.HasFlag(ELM_EDITABLE));
    // The receiver's new current of 1 is not taken up: m_rxCurrent still reads 15 mA under the
    // locked model.
    EXPECT_EQ(power.m_rxCurrent.Value(), 15e-3);
}

TEST_F(PowerDesign, DiagramFollowsTheModelWithItsOwnLabels) {
    d.f.NewDesign(DesignSpec{});
    auto mode = [&](const char* name) { return DiagramLabel(power, power.m_schematic, name).mode; };
    EXPECT_EQ(power.m_schematic.m_text, "PC_TxRx");
    EXPECT_EQ(DiagramLabel(power, power.m_schematic, "Tx").text, &power.m_transmitTime);
    EXPECT_EQ(mode("Tx"), kLabelShown);
    EXPECT_EQ(mode("Sleep Time"), kLabelShown);
    EXPECT_EQ(mode("Idle / Rx"), kLabelShown);
    EXPECT_EQ(mode("RxA"), kLabelLeftAlone) << "model 1 has no second receive period";

    // The views are told that the drawing changed.
    const int told = d.f.views.LabelChanges(power);
    ChooseModel("Rx, Tx and Rx");
    // ChooseModel alone, before any RecalcAll, switches the drawing and notifies the views.
    EXPECT_EQ(power.m_schematic.m_text, "PC_RxTxRx");
    EXPECT_GT(d.f.views.LabelChanges(power), told);
    d.f.RecalcAll();
    EXPECT_EQ(mode("RxA"), kLabelShown);
    EXPECT_EQ(mode("Idle / Rx"), kLabelShown);

    ChooseModel("Tx only");
    d.f.RecalcAll();
    EXPECT_EQ(power.m_schematic.m_text, "PC_Tx");
    // Transmit-only leaves both receive labels alone but keeps the sleep label shown.
    EXPECT_EQ(mode("Idle / Rx"), kLabelLeftAlone);
    EXPECT_EQ(mode("RxA"), kLabelLeftAlone);
    EXPECT_EQ(mode("Sleep Time"), kLabelShown);
}

TEST_F(PowerDesign, EditsAndRecord) {
    // Edits 1 to 8, 10 and 0x10001 are handled; 0, 9 and 11 are not.
    for (int item : {1, 2, 3, 4, 5, 6, 7, 8, 10, 0x10001})
        EXPECT_EQ(power.OnUpdate(item), 1) << item;
    for (int item : {0, 9, 11})
        EXPECT_EQ(power.OnUpdate(item), 0) << item;
    d.f.NewDesign(DesignSpec{});
    ExpectRecordRoundTrips(power, [&] { return std::make_unique<ELOPowerCons>(*d.f.context); });
}

} // namespace
