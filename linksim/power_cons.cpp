/*
 * Works out a power budget over one duty cycle. The duty-cycle model chooses between transmit
 * only, transmit and receive, or a second receive period; it picks the drawing and decides which
 * periods count. Recalculate forces or resets the model when the design changes, marks unused
 * parameters as ignored, and fills in any time and current the user has not typed: these come from
 * the transmitter, the packet format, the receiver and the chip tables. ComputeBudget then turns
 * the periods into charges, shares, an average current and a battery life, and WriteReport formats
 * these.
 */
#include "linksim/power_cons.h"

#include "chipdata/chip_tables.h"
#include "chipdata/design_context.h"
#include "core/exceptions.h"
#include "core/numbers/eng_numbers.h"
#include "linksim/link_common.h"
#include "linksim/packet_format.h"
#include "platform/format.h"

#include <cmath>

namespace {
// 365 × 86400 = 31,536,000 seconds.
constexpr double kYear = 3.1536e7; // s, 365 days

// An unknown model gives null, which leaves the current drawing in place.
const char* SchematicFor(int model) {
    switch (model) {
    case kTxAndRx:
        return "PC_TxRx";
    case kRxTxRx:
        return "PC_RxTxRx";
    case kTxOnly:
        return "PC_Tx";
    default:
        return nullptr;
    }
}

// Percent of the total charge; no share of no charge.
double Share(double part, double total) {
    // Example: a charge of 2 in a total of 8 gives 25; a total of 0 gives 0 rather than a division
    // by zero.
    return total > 0 ? 100 * part / total : 0.0;
}
} // namespace

std::string FormatBatteryLife(double s) {
    if (s < 60) return Format("%.2fsec", s);
    if (s < 3600) return Format("%.2f min", s / 60);
    if (s < 86400) return Format("%.2f hrs", s / 3600);
    if (s < kYear) return Format("%.2f days", s / 86400);
    return Format("%.2f yrs", s / kYear);
}

// A chip missing from the tables gives a sleep current of 0 A.
double ChipSleepCurrent(const std::string& chip) {
    const ChipTables* tables = FindChipTables(chip);
    return tables ? tables->sleepCurrent : 0.0;
}

// The drawing starts as the Tx-and-Rx one. Its labels are left alone until ShowLabels sets their
// modes.
ELOPowerCons::ELOPowerCons(QELDesignContext& context)
    : ELObject(context, "POWER_CONS"), m_schematic(this, "Schematic", kSchematic),
      m_results("Results", this, kResults) {
    AddParameter(m_powerCons, "Power Cons", kPowerCons, 0, kNotStored);
    AddParameter(m_model, "Model", kModel, 1);
    AddParameter(m_sleepTime, "Sleep Time", kSleepTime, 1);
    AddParameter(m_sleepCurrent, "Sleep Current", kSleepCurrent, 1);
    AddParameter(m_rxTime, "Idle/Rx Time", kRxTime, 1);
    AddParameter(m_rxATime, "Idle/RxA Time", kRxATime, 1);
    AddParameter(m_rxCurrent, "Idle/Rx Current", kRxCurrent, 1);
    AddParameter(m_transmitTime, "Transmit Time", kTransmitTime, 1);
    AddParameter(m_transmitCurrent, "Transmit Current", kTransmitCurrent, 1);
    AddParameter(m_batteryCap, "Battery Cap.", kBatteryCap, 1);
    SetTemplateVariableChangeFlag(1);
    AddChildReference(&m_schematic);
    AddChildReference(&m_results);
    m_schematic.m_text = "PC_TxRx";
    AddLabel(m_schematic, "Idle / Rx", &m_rxTime, kLabelLeftAlone);
    AddLabel(m_schematic, "RxA", &m_rxATime, kLabelLeftAlone);
    AddLabel(m_schematic, "Sleep Time", &m_sleepTime, kLabelLeftAlone);
    AddLabel(m_schematic, "Tx", &m_transmitTime, kLabelLeftAlone);
}

void ELOPowerCons::ConfigureParameters() {
    // Only these four can be linked; each one's icon is refreshed after the flag changes.
    for (ELDouble* p : {&m_rxCurrent, &m_sleepCurrent, &m_transmitCurrent, &m_transmitTime}) {
        p->ModifyFlags(0, ELD_LINKABLE);
        p->SetIconFlags(p->GetIconFlags() | ELD_ICON_LINK);
        p->UpdateIcon();
    }
    // The model's editability is set from the current settings at configuration, before any
    // recalculation.
    OnSettingsChanged();
}

void ELOPowerCons::OnSettingsChanged() {
    // A transmit-only design has one duty cycle; the pass selects it.
    m_model.SetEditable(!GetContext().GetSettings().IsTransmitterOnly());
}

int ELOPowerCons::OnUpdate(int itemId) {
    // Changing the model switches the drawing before the base class handles the update.
    if (itemId == kModel) ChooseSchematic();
    return ELObject::OnUpdate(itemId);
}

void ELOPowerCons::ChooseSchematic() {
    const char* name = SchematicFor(m_model.GetSelectedId());
    // Nothing happens when the name is unchanged, so LabelsChanged is only raised for a real
    // switch.
    if (!name || m_schematic.m_text == name) return;
    m_schematic.m_text = name;
    LabelsChanged();
}

void ELOPowerCons::ShowLabels() {
    // Each model's drawing carries the labels of its own periods.
    const int model = m_model.GetSelectedId();
    SetLabelModes([&](const ELLabelRow& row) {
        // The Rx label belongs to every model except Tx only, and the RxA label only to the
        // Rx-Tx-Rx model. Labels not shown are left alone rather than hidden.
        if (row.text == &m_rxTime) return model != kTxOnly ? kLabelShown : kLabelLeftAlone;
        if (row.text == &m_rxATime) return model == kRxTxRx ? kLabelShown : kLabelLeftAlone;
        return kLabelShown;
    });
}

void ELOPowerCons::Recalculate(NQRecalcManager*, int) {
    QELDesignContext& c = GetContext();
    const DesignSettings& s = c.GetSettings();
    const bool txOnly = s.IsTransmitterOnly();
    if (DesignChanged()) {
        // A transmit-only design is forced to Tx only. Otherwise, a model the user did not choose
        // goes back to Tx and Rx, while a user's choice is kept.
        if (txOnly) {
            if (m_model.GetSelectedId() != kTxOnly) m_model.SelectId(kTxOnly);
        } else if (!m_model.HasFlag(ELM_USER_CHOICE)) {
            m_model.SelectId(kTxAndRx);
        }
        m_model.SetEditable(!txOnly);
        ChooseSchematic();
    }
    ShowLabels();
    const int model = m_model.GetSelectedId();
    // An empty reason clears the ignored mark; Rx time and Rx current are ignored only under Tx
    // only.
    for (ELDouble* p : {&m_rxTime, &m_rxCurrent})
        p->SetIgnoredBecause(model != kTxOnly ? ""
                                              : "Used only when Duty Cycle is \"Tx and Rx\" or "
                                                "\"Rx, Tx and Rx\" (a design that receives).");
    m_rxATime.SetIgnoredBecause(model == kRxTxRx ? "" : "Used only when Duty Cycle is \"Rx, Tx and Rx\".");

    if (!m_transmitCurrent.HasFlag(ELD_USER_VALUE))
        m_transmitCurrent.SetCalculatedValue(m_transmitter.Get().GetTxCurrent());
    if (!m_transmitTime.HasFlag(ELD_USER_VALUE)) {
        // The data-rate check is reached only when Transmit Time has to be figured, so a typed
        // Transmit Time lets a zero rate pass. The figured time uses the packet's TotalBits, sync
        // bits included.
        if (!(s.dataRate > 0)) throw XRecalc(0, "\"Data Rate\" must be greater than 0");
        m_transmitTime.SetCalculatedValue(PacketDuration(m_packet.Get().TotalBits(), s.dataRate));
    }
    // In a transmit-only design Rx Current is not recalculated; it keeps its value, which the
    // Tx-only budget does not use.
    if (!txOnly && !m_rxCurrent.HasFlag(ELD_USER_VALUE))
        m_rxCurrent.SetCalculatedValue(m_receiver.Get().GetRxCurrent());
    if (!m_sleepCurrent.HasFlag(ELD_USER_VALUE))
        m_sleepCurrent.SetCalculatedValue(ChipSleepCurrent(s.chipName));
    m_budget = ComputeBudget();
}

PowerBudget ELOPowerCons::ComputeBudget() {
    const int model = m_model.GetSelectedId();
    const bool rx = model != kTxOnly;
    const bool rxa = model == kRxTxRx;
    const double ts = m_sleepTime.Value(), tr = m_rxTime.Value(), tra = m_rxATime.Value(),
                 tt = m_transmitTime.Value();
    const double is = m_sleepCurrent.Value(), ir = m_rxCurrent.Value(), it = m_transmitCurrent.Value();

    PowerBudget b;
    // Example under Tx and Rx: sleep 10 s at 1 µA, Rx 0.05 s at 15 mA and Tx 0.01 s at 20 mA give
    // a 10.06 s cycle and charges of 1e-5, 7.5e-4 and 2e-4 C. That makes a total of 9.6e-4 C, with
    // shares of 1.0, 78.1 and 20.8 %.
    b.cycle = ts + tt + (rx ? tr : 0) + (rxa ? tra : 0);
    double* q = b.charge;
    q[PowerBudget::kSleep] = ts * is;
    q[PowerBudget::kRx] = rx ? tr * ir : 0;
    q[PowerBudget::kRxA] = rxa ? tra * ir : 0; // the second receive period draws the same current
    q[PowerBudget::kTx] = tt * it;
    const double total =
        q[PowerBudget::kSleep] + q[PowerBudget::kRx] + q[PowerBudget::kTx] + q[PowerBudget::kRxA];
    for (int p = 0; p < PowerBudget::kPeriods; ++p)
        b.share[p] = Share(q[p], total);
    // A cycle of no time has no average; no current drains no battery.
    const double average = b.cycle > 0 ? total / b.cycle : 0.0;
    // Continuing the example, the average is 9.6e-4 / 10.06 ≈ 95.4 µA. An empty cycle or a
    // non-finite average leaves b.average unset, and the report skips its line.
    if (b.cycle > 0 && std::isfinite(average)) b.average = average;
    // A capacity in A·h times 3600 gives coulombs. With 0.22 A·h, 792 / 95.4e-6 ≈ 8.30e6 s, which
    // prints as 96.06 days.
    const double life = average > 0 ? m_batteryCap.Value() * 3600 / average : 0.0;
    if (average > 0 && std::isfinite(life)) b.batteryLife = life;
    return b;
}

int ELOPowerCons::ComputeResult(NQResult* result, int) {
    switch (result->m_index) {
    case kSchematic:
        // The drawing's name is already set by ChooseSchematic, so there is nothing more to
        // produce here.
        return 1;
    case kResults:
        return WriteReport();
    default:
        return 0;
    }
}

int ELOPowerCons::WriteReport() {
    NQFormattedTextResult& t = m_results;
    t.m_lines.dimension(kTextLines);
    for (NQTextLine& line : t.m_lines)
        line.text.clear();
    const int model = m_model.GetSelectedId();
    const PowerBudget& b = m_budget;
    // Each period's line holds its name, the displayed texts of its time and current, and its
    // share of the charge to one decimal, separated by tabs.
    auto period = [&](int line, const char* name, ELDouble& time, ELDouble& current, int p) {
        t.SetLine(line,
                  Format("%s\t %s \t %s \t %.1f%%", name, time.NQStringSource::GetText().c_str(),
                         current.NQStringSource::GetText().c_str(), b.share[p])
                      .c_str(),
                  0);
    };
    t.SetBoldLine(0, "Current Consumption", 0.5);
    t.SetBoldLine(1, "Period\tTime\tCurrent\tEnergy", 0.5);
    int line = 2;
    period(line++, "Sleep     ", m_sleepTime, m_sleepCurrent, PowerBudget::kSleep);
    if (model != kTxOnly) period(line++, "Idle / Rx ", m_rxTime, m_rxCurrent, PowerBudget::kRx);
    period(line++, "Tx        ", m_transmitTime, m_transmitCurrent, PowerBudget::kTx);
    // The second receive period is listed after Tx, following the order of the Rx-Tx-Rx cycle, and
    // reuses Rx Current.
    if (model == kRxTxRx) period(line++, "Idle / RxA ", m_rxATime, m_rxCurrent, PowerBudget::kRxA);
    t.SetLine(line++, "", 0);
    // Values within a sentence, without the blanks a short number's field
    // width puts before it (" 220mAh").
    auto inSentence = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        return text;
    };
    if (b.average) {
        std::string current;
        FormatEngineering(current, "A", FE_SI_PREFIX, *b.average, 3);
        t.SetLine(line, Format("Average Current = %s", inSentence(current).c_str()).c_str(), 0);
    }
    // The line number advances even without an average, so the battery-life line stays in the same
    // place.
    ++line;
    if (b.batteryLife)
        t.SetBoldLine(line,
                      Format("Battery Life for %s capacity is %s",
                             inSentence(m_batteryCap.NQStringSource::GetText()).c_str(),
                             FormatBatteryLife(*b.batteryLife).c_str())
                          .c_str(),
                      0);
    return 1;
}

// The version is not used; the flags are read and written ahead of the parameters.
void ELOPowerCons::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring())
        ar << m_flags;
    else
        ar >> m_flags;
}
