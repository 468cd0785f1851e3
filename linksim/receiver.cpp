#include "linksim/receiver.h"

#include "chipdata/chip_tables.h"
#include "chipdata/design_context.h"
#include "chipdata/simple_ini_file.h"
#include "chipdata/wiz_data.h"
#include "core/exceptions.h"
#include "core/parameters/edit_list_model.h"
#include "linksim/link_common.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

constexpr WORD kModeRecordVersion = 1;
// Smallest stored receiver mode: version, empty name, three int32 and three float64.
constexpr std::size_t kMinModeRecordBytes = 2 + 1 + 3 * 4 + 3 * 8;
constexpr int kModeCount = 6;

// The receiver's tables of a stored table code; the first chip's for a code
// no chip has (the chip sources give each transceiver its code).
const ChipReceiverTables& TableOf(int code) {
    const ChipTables* tables = FindReceiverTables(code);
    if (!tables) tables = FindReceiverTables(ELOReceiver::kFirstChipTable);
    static const ChipReceiverTables none;
    return tables ? tables->receiver : none;
}

bool IsFskKind(int modulation) {
    return modulation >= MOD_FSK && modulation <= MOD_4RCFSK;
}
bool IsTwoLevelFsk(int modulation) {
    return modulation >= MOD_FSK && modulation <= MOD_RCFSK;
}

// The demodulators a chip offers for a modulation, with the default id;
// empty when the chip has no choice for it (the options stay as they are).
struct DemodulatorChoice {
    std::vector<CStringWithID> options;
    int defaultId = -1;
};
DemodulatorChoice DemodulatorsFor(int code, int modulation) {
    DemodulatorChoice c;
    const ChipTables* tables = FindReceiverTables(code);
    if (!tables) return c;
    for (const ChipDemodulatorChoice& d : tables->receiver.demodulators) {
        if (std::find(d.modulations.begin(), d.modulations.end(), modulation) == d.modulations.end())
            continue;
        for (const ChipDemodulatorOption& o : d.options)
            c.options.emplace_back(o.name.c_str(), o.id);
        c.defaultId = d.defaultId;
        break;
    }
    return c;
}

} // namespace

void RxMode::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kModeRecordVersion << name << lnaMode << lnaGain << mixerLinearity << sensitivity << ip3
           << current;
    } else {
        WORD version = 0;
        ar >> version >> name >> lnaMode >> lnaGain >> mixerLinearity >> sensitivity >> ip3 >> current;
    }
}

double ELOReceiver::ModulationIndexPenalty(double h) {
    // Loss of the FSK detector against its reference index 0.7: a small
    // index leaves too little frequency separation, a large one widens the
    // spectrum beyond the IF filter.
    const double a = std::max(h, kMinModulationIndex) / 0.7;
    return 10.0 * std::log10((1.0 / (4.0 * a * a * a * a) + 4.0 * a / (a + 1.0)) / 2.25);
}

double ELOReceiver::AskDepthPenalty(double depth) {
    // The detector tells the two levels apart by their amplitude difference.
    // On-off keying of amplitude A has the difference A and the average power
    // A^2 / 2; a depth d with the same difference has the levels A / d and
    // A (1 - d) / d and the average power A^2 (1 + (1 - d)^2) / (2 d^2). The
    // budget's transmitter level is an average power: the ratio is the penalty.
    const double d = depth / 100.0;
    return 10.0 * std::log10((1.0 + (1.0 - d) * (1.0 - d)) / (d * d));
}

ELOReceiver::ELOReceiver(QELDesignContext& context) : ELObject(context, "RECEIVER") {
    AddParameter(m_receiver, "Receiver", kReceiver, 0, kNotStored);
    AddParameter(m_antennaGain, "Antenna Gain", kAntennaGain, 1);
    AddParameter(m_filterLoss, "Filter Loss", kFilterLoss, 1);
    AddParameter(m_ifFrequency, "IF Frequency", kIFFrequency, 1);
    AddParameter(m_ifBandwidth, "IF Bandwidth", kIFBandwidth, 1);
    AddParameter(m_rxMode, "Rx Mode", kRxMode, 1);
    // The mode's settings follow the "Rx Mode" row.
    AddParameter(m_lnaMode, "LNA Mode", kLNAMode, 0);
    AddParameter(m_lnaGain, "LNA Gain", kLNAGain, 0);
    AddParameter(m_mixerLinearity, "Mixer Linearity", kMixerLinearity, 0);
    AddParameter(m_sensitivity, "Sensitivity", kSensitivity, 1);
    AddParameter(m_inputIP3, "Input IP3", kInputIP3, 0);
    AddParameter(m_rxCurrent, "Rx Current", kRxCurrent, 0);
    AddParameter(m_demodulator, "Demodulator", kDemodulator, 1);
    SetTemplateVariableChangeFlag(1);
}

void ELOReceiver::ConfigureParameters() {
    for (ELModel* p : {&m_lnaMode, &m_lnaGain, &m_mixerLinearity})
        p->SetEditable(false);
    for (ELDouble* p : {&m_ifFrequency, &m_inputIP3, &m_rxCurrent}) {
        p->SetEditable(false);
        p->ModifyFlags(ELD_LINKABLE, 0);
        p->UpdateIcon();
    }
    m_rxMode.SetEditable(true);
    for (ELDouble* p : {&m_sensitivity, &m_ifBandwidth}) {
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
    m_sensitivity.SetPrecisionWord(ELD_PREC_FIXED | 1);
    m_demodulator.ModifyFlags(0, ELM_LINKABLE);
    m_demodulator.UpdateIcon();
    // A binding takes the template's (empty) lists: the chip's rows and
    // demodulators are the program's and are put back, keeping the choices.
    if (m_modes.count > 0) {
        std::vector<CStringWithID> names;
        for (int i = 0; i < m_modes.count; ++i)
            names.emplace_back(m_modes[i].name.c_str(), i);
        // The mode the user chose stays the user's.
        const KeptChoice mode(m_rxMode);
        m_rxMode.SetOptions(static_cast<int>(names.size()), names.data());
        m_rxMode.SelectIndex(m_selectedRow, true);
        if (m_rxMode.GetText() == mode.Text()) mode.Restore(m_rxMode);
        InstallDemodulators();
        ApplyModeSettings();
    }
    ShowLNAGainRow();
}

void ELOReceiver::OnSettingsChanged() {
    // The demodulators the chip offers for the design's modulation, as an
    // opening lists them; the rest of the change waits for the pass.
    if (m_modes.count > 0) InstallDemodulators();
}

int ELOReceiver::OnUpdate(int itemId) {
    if (itemId == kDemodulator) RememberDemodulator();
    if (itemId == kRxMode) ApplySelectedMode(true);
    return ELObject::OnUpdate(itemId);
}

int ELOReceiver::ReportWarnings() {
    const int standing = ELObject::ReportWarnings();
    if (m_warnings & kWarnLowModulationIndex) ReportWarning(MessageId{229});
    if (m_warnings & kWarnNarrowIFBandwidth) ReportWarning(MessageId{230});
    return standing | (m_warnings != 0 ? 1 : 0);
}

void ELOReceiver::RememberDemodulator() {
    m_demodulatorText = m_demodulator.NQStringSource::GetText();
    m_demodulatorUser = m_demodulator.HasFlag(ELM_USER_CHOICE);
}

void ELOReceiver::InstallDemodulators() {
    DemodulatorChoice d = DemodulatorsFor(m_chipTable, GetContext().GetSettings().modulationIndex);
    if (d.options.empty()) return;
    m_defaultDemodulator = d.defaultId;
    m_demodulator.SetOptions(static_cast<int>(d.options.size()), d.options.data());
    m_demodulator.ModifyFlags(ELM_USER_CHOICE, 0);
    // A user's demodulator stays chosen while the chip still offers it.
    if (m_demodulator.SelectText(m_demodulatorText.c_str(), true) && m_demodulatorUser)
        m_demodulator.ModifyFlags(0, ELM_USER_CHOICE);
    m_demodulator.UpdateIcon();
}

void ELOReceiver::ShowLNAGainRow() {
    if (m_lnaGain.ShowRow((m_flags & kFlagShowLNAGain) != 0) && GetEditList()) GetEditList()->UpdateLayout();
}

void ELOReceiver::LoadChipTable() {
    const std::string chip = GetContext().GetChipName();
    int code = FindReceiverTables(m_chipTable) ? m_chipTable : ELOReceiver::kFirstChipTable;
    if (const ChipTables* tables = FindChipTables(chip); tables && tables->receiver.tableCode > 0)
        code = tables->receiver.tableCode;
    // The selected mode and a user sensitivity belong to the chip: they
    // survive a reload of the same chip's table (after opening a design, on
    // "Recalc All") and start over for another chip.
    const bool sameChip = m_modes.count > 0 && code == m_chipTable;
    int row = 0;
    if (sameChip) {
        row = m_rxMode.GetSelectedIndex();
        const std::string selected = m_rxMode.NQStringSource::GetText();
        for (int i = 0; i < m_modes.count; ++i)
            if (m_modes[i].name == selected) row = i;
        if (row < 0 || row >= kModeCount) row = 0;
    }
    m_chipTable = code;

    const ChipReceiverTables& t = TableOf(code);
    m_modes.dimension(kModeCount);
    std::vector<CStringWithID> names;
    for (int i = 0; i < kModeCount && i < static_cast<int>(t.modes.size()); ++i) {
        const ChipRxMode& r = t.modes[i];
        m_modes[i] = RxMode{r.name, r.lnaMode, r.lnaGain, r.mixerLinearity, r.sensitivity, r.ip3, r.current};
        names.emplace_back(r.name.c_str(), i);
    }
    m_fskSnr = t.fskSnr;
    m_fskBandwidthOffset = t.fskBandwidthOffset;
    m_askSnr = t.askSnr;
    m_flags = t.showLNAGain ? (m_flags | kFlagShowLNAGain) : (m_flags & ~kFlagShowLNAGain);
    const KeptChoice mode(m_rxMode);
    m_rxMode.SetOptions(static_cast<int>(names.size()), names.data());
    m_rxMode.SelectIndex(row, true);
    // The same chip's mode the user chose stays the user's.
    if (sameChip && m_rxMode.GetText() == mode.Text()) mode.Restore(m_rxMode);
    ApplySelectedMode(!sameChip);
    m_ifBandwidth.SetChoices(static_cast<int>(t.ifBandwidths.size()), t.ifBandwidths.data());
    m_ifFrequency.SetValue(t.ifFrequency, true);
    if (!sameChip) m_demodulatorUser = false;
    InstallDemodulators();
}

void ELOReceiver::ApplyModeSettings() {
    if ((m_modes.count == 0)) return;
    int k = m_rxMode.GetSelectedIndex();
    if (k < 0 || k >= m_modes.count) k = 0;
    m_selectedRow = k;
    const RxMode& mode = m_modes[k];
    m_lnaMode.SelectIndex(mode.lnaMode, true);
    m_lnaGain.SelectIndex(mode.lnaGain, true);
    m_mixerLinearity.SelectIndex(mode.mixerLinearity, true);
    m_inputIP3.SetValue(mode.ip3, true);
    m_rxCurrent.SetValue(mode.current, true);
}

void ELOReceiver::ApplySelectedMode(bool relink) {
    if ((m_modes.count == 0)) return;
    int k = m_rxMode.GetSelectedIndex();
    if (k < 0 || k >= m_modes.count) k = 0;
    ApplyModeSettings();

    QELDesignContext& context = GetContext();
    const DesignSettings& s = context.GetSettings();
    const double rate = s.dataRate;
    // Thermal noise in the detection bandwidth, the receiver's noise figure,
    // then the detector's required signal-to-noise ratio.
    const double floor = kThermalNoise + kNoiseFigure;
    const int modulation = s.modulationIndex;
    double base = 0.0;
    if (modulation == MOD_ASK) {
        base = 10.0 * std::log10(rate) + floor + m_askSnr;
        // No depth term without a positive depth: the pass reports the depth as an error.
        const double d = m_wizData.Get().GetDesiredDepth();
        if (d > 0.0) base += AskDepthPenalty(d);
    } else if (modulation == MOD_OOK) {
        base = 10.0 * std::log10(rate) + floor + m_askSnr;
    } else if (modulation == MOD_GOOK) {
        base = 10.0 * std::log10(rate) + floor + m_askSnr + 3.0;
    } else if (IsFskKind(modulation)) {
        base = 10.0 * std::log10(rate + m_fskBandwidthOffset) + floor + m_fskSnr;
    }
    base += m_modes[k].sensitivity - m_modes[0].sensitivity;
    if (IsFskKind(modulation)) base += ModulationIndexPenalty(m_wizData.Get().GetModulationIndex());
    m_baseSensitivity = base;

    if (relink && m_sensitivity.HasFlag(ELD_LINKABLE) && m_sensitivity.HasFlag(ELD_USER_VALUE)) {
        m_sensitivity.RevertToLinked(false);
        m_sensitivity.UpdateIcon();
    }
    ShowLNAGainRow();
}

void ELOReceiver::Recalculate(NQRecalcManager* manager, int force) {
    m_warnings = 0;
    QELDesignContext& context = GetContext();
    const DesignSettings& s = context.GetSettings();
    bool full = force != 0;
    if (DesignChanged()) {
        if (IsLeftOutOfDesign()) {
            m_flags |= kFlagDisabled;
            if (m_receiver.ShowRow(false) && GetEditList()) GetEditList()->UpdateLayout();
            // The left-out receiver still offers the demodulators of the
            // design's modulation, as it does when the design is opened, so
            // that its kept record is the same either way.
            if (m_modes.count > 0) {
                InstallDemodulators();
                RememberDemodulator();
            }
            return;
        }
        m_flags &= ~kFlagDisabled;
        if (m_receiver.ShowRow(true) && GetEditList()) GetEditList()->UpdateLayout();
        full = true;
    }
    if (m_flags & kFlagDisabled) return;
    // A receiver that never read its chip has no mode to apply.
    if (full || (m_modes.count == 0)) LoadChipTable();

    const int modulation = s.modulationIndex;
    if (modulation == MOD_ASK) {
        const double d = m_wizData.Get().GetDesiredDepth();
        if (!(d > 0.0)) throw XRecalc(0, "\"Desired Depth\" must be above 0 % for the ASK sensitivity");
    }

    const double minimum = context.MinimumIFBandwidth(m_wizData.Get().GetCodingFactor());
    if (m_ifBandwidth.HasFlag(ELD_USER_VALUE)) {
        if (minimum > m_ifBandwidth.Value()) m_warnings |= kWarnNarrowIFBandwidth;
    } else {
        double choice = 0.0;
        if (!m_ifBandwidth.GetAdjacentChoice(&choice, minimum, 1)) choice = m_ifBandwidth.GetMaxChoice();
        m_ifBandwidth.SetCalculatedValue(choice);
    }

    if (!m_demodulator.HasFlag(ELM_USER_CHOICE)) m_demodulator.SetCalculatedId(m_defaultDemodulator);
    RememberDemodulator();

    double sensitivity = m_baseSensitivity;
    if (IsTwoLevelFsk(modulation) && m_demodulator.GetSelectedId() == 0) sensitivity += 3.0;
    if (!m_sensitivity.HasFlag(ELD_USER_VALUE)) m_sensitivity.SetCalculatedValue(sensitivity);

    if (IsFskKind(modulation) && m_wizData.Get().GetModulationIndex() < kMinModulationIndex)
        m_warnings |= kWarnLowModulationIndex;
    if (m_warnings) {
        if (NQRecalcManager* m = manager ? manager : GetRecalcManager()) m->AddBusySource(this);
    }
}

ReceiverLinkTexts ELOReceiver::GetLinkTexts() const {
    return {m_antennaGain.NQStringSource::GetText(), m_rxMode.NQStringSource::GetText(),
            m_sensitivity.NQStringSource::GetText(), m_filterLoss.NQStringSource::GetText()};
}

void ELOReceiver::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring()) {
        ar << m_flags << m_chipTable << m_filler << m_baseSensitivity
           << static_cast<std::int32_t>(m_modes.count);
        for (int i = 0; i < m_modes.count; ++i)
            m_modes[i].Serialize(ar);
        return;
    }
    std::int32_t n = 0;
    ar >> m_flags >> m_chipTable >> m_filler >> m_baseSensitivity >> n;
    if (n < 0) ar.ThrowCorrupt("negative count of receiver modes");
    ar.CheckAvailable(static_cast<std::size_t>(n), kMinModeRecordBytes);
    m_modes.dimension(n);
    for (int i = 0; i < n; ++i)
        m_modes[i].Serialize(ar);
}

void ELOReceiver::SerializeTrailingFields(Archive& ar, WORD) {
    if (ar.IsStoring()) return;
    m_selectedRow = m_rxMode.GetSelectedIndex();
    RememberDemodulator();
}

void ELOReceiver::WriteProgrammingKeys(SimpleIniFile& ini) {
    // A transmitter-only design has no receiver to program.
    if (IsDisabled()) return;
    ini.SetSection("Rx");
    ini.SetInt("LNA_MODE", m_lnaMode.GetSelectedId());
    ini.SetInt("LNA_GAIN", m_lnaGain.GetSelectedId());
    ini.SetInt("MIXER_LINEARITY", m_mixerLinearity.GetSelectedId());
    ini.SetInt("IF_BW", m_ifBandwidth.GetChoiceIndex());
    ini.SetInt("DEMOD", m_demodulator.GetSelectedId());
    ini.ClearSection();
}
