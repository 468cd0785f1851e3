#pragma once
// The power budget ("POWER_CONS"): one repeating duty cycle of the radio
// (sleep, transmit, and for transceivers one or two receive or idle
// periods) with the current of each; the average current, each period's
// share of the charge and the battery life; and the timing diagram to show.

#include "chipdata/design_object.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "linksim/link_seams.h"
#include "linksim/packet_format.h"

#include <cstdint>
#include <optional>
#include <string>

// Duty-cycle models ("Model" option ids).
enum DutyCycleModel : int { kTxAndRx = 1, kRxTxRx = 2, kTxOnly = 3 };

// The figures of one duty cycle, as the report shows them.
struct PowerBudget {
    // The periods of the cycle; a period the model leaves out counts nothing.
    enum Period : int { kSleep, kRx, kTx, kRxA, kPeriods };
    double cycle = 0.0;                // s, the sum of the periods the model holds
    double charge[kPeriods] = {};      // C drawn in each period per cycle
    double share[kPeriods] = {};       // percent of the cycle's charge; 0 of no charge
    std::optional<double> average;     // A, the cycle's charge over its time; none for no time
    std::optional<double> batteryLife; // s, the capacity at the average; none while nothing is drawn
};

// A battery life in seconds as the report shows it: "%.2fsec" below a
// minute, then minutes, hours, days and years of 365 days.
std::string FormatBatteryLife(double seconds);
// The sleep current of a chip model, A (0 for a chip without a figure).
double ChipSleepCurrent(const std::string& chip);

class ELOPowerCons : public ELObject {
public:
    enum Item : int {
        kSleepTime = 1,
        kSleepCurrent = 2,
        kRxTime = 3,
        kRxCurrent = 4,
        kRxATime = 5,
        kTransmitTime = 6,
        kTransmitCurrent = 7,
        kBatteryCap = 8,
        kPowerCons = 9,
        kModel = 10
    };
    enum Option : int { kSchematic = 1, kResults = 2 };
    static constexpr int kTextLines = 12;

    explicit ELOPowerCons(QELDesignContext& context);

    void ConfigureParameters() override;
    void OnSettingsChanged() override;
    int OnUpdate(int itemId) override;
    int ComputeResult(NQResult* result, int arg) override;
    void Recalculate(NQRecalcManager* manager, int force) override;

    // The timing diagram for the selected model replaces the text of
    // "Schematic" when it differs, and the views that show it follow.
    void ChooseSchematic();
    // The budget of the cycle as the last recalculation left it.
    const PowerBudget& GetBudget() const { return m_budget; }

    ELModel m_powerCons;
    ELModel m_model;
    ELDouble m_sleepTime;       // s
    ELDouble m_sleepCurrent;    // A
    ELDouble m_rxTime;          // s
    ELDouble m_rxATime;         // s
    ELDouble m_rxCurrent;       // A
    ELDouble m_transmitTime;    // s
    ELDouble m_transmitCurrent; // A
    ELDouble m_batteryCap;      // A h
    NQStringResult m_schematic;
    NQFormattedTextResult m_results;

protected:
    // The object's flags, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;

private:
    // The currents of the transmitter and the receiver, and the packet whose
    // length sets the time on air.
    DesignInput<ITransmitterLink> m_transmitter{*this, "Transmitter"};
    DesignInput<IReceiverLink> m_receiver{*this, "Receiver"};
    DesignInput<ELOPacketFormat> m_packet{*this, "Packet Format"};

    // The modes of the timing diagram's labels for the selected model.
    void ShowLabels();
    // The budget of the periods, currents and capacity as they stand.
    PowerBudget ComputeBudget();
    int WriteReport();

    std::int32_t m_flags = 0;
    PowerBudget m_budget;
};
