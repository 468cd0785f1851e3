#pragma once
// The receiver ("RECEIVER"): for the transceiver chips, the receiver operating
// mode (LNA mode and gain, mixer linearity) with its input IP3 and supply
// current, the sensitivity that mode reaches for the design's modulation and
// data rate, the recommended IF bandwidth and the demodulator. The link and
// power budgets read its parameters; the programmer gets its register choices.
//
// Sensitivity follows kTC noise over the detection bandwidth:
//   S = -174 dBm/Hz + 10 log10 B + NF + SNR
// with B the data rate (plus the chip's frequency-offset allowance for FSK),
// NF the receiver noise figure and SNR the detector's required ratio,
// shifted by the selected mode's offset from the most sensitive mode.

#include "chipdata/design_object.h"
#include "chipdata/wiz_data.h"
#include "core/containers.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "linksim/link_seams.h"

#include <cstdint>
#include <string>

// One receiver operating mode of a chip.
struct RxMode {
    std::string name;
    std::int32_t lnaMode = 0;        // option index of "LNA Mode"
    std::int32_t lnaGain = 0;        // option index of "LNA Gain"
    std::int32_t mixerLinearity = 0; // option index of "Mixer Linearity"
    double sensitivity = 0.0;        // dBm
    double ip3 = 0.0;                // dBm
    double current = 0.0;            // A

    void Serialize(Archive& ar);
};

class ELOReceiver : public ELObject, public IReceiverLink {
public:
    enum Item : int {
        kAntennaGain = 1,
        kFilterLoss = 2,
        kIFFrequency = 3,
        kIFBandwidth = 4,
        kRxMode = 5,
        kLNAMode = 6,
        kLNAGain = 7,
        kMixerLinearity = 8,
        kSensitivity = 9,
        kInputIP3 = 10,
        kRxCurrent = 11,
        kDemodulator = 12,
        kReceiver = 13,
    };
    // The table code of the first transceiver; each chip source states its
    // receiver's code (data/chips/<model>.yaml, design.receiver.table_code).
    static constexpr int kFirstChipTable = 1;
    // Object flag bits.
    static constexpr int kFlagShowLNAGain = 0x1;
    static constexpr int kFlagDisabled = 0x1000000;
    // Warning bits of a pass.
    static constexpr int kWarnLowModulationIndex = 0x1;
    static constexpr int kWarnNarrowIFBandwidth = 0x2;
    // Receiver noise figure, dB, and thermal noise density, dBm/Hz.
    static constexpr double kNoiseFigure = 10.9;
    static constexpr double kThermalNoise = -174.0;
    // The modulation index the sensitivity figures of the FSK modes are valid down to.
    static constexpr double kMinModulationIndex = 0.3;

    explicit ELOReceiver(QELDesignContext& context);

    void ConfigureParameters() override;
    void OnSettingsChanged() override;
    int OnUpdate(int itemId) override;
    int ReportWarnings() override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    // "Rx": "LNA_MODE", "LNA_GAIN", "MIXER_LINEARITY", "IF_BW", "DEMOD".
    void WriteProgrammingKeys(SimpleIniFile& ini) override;

    // The texts of "Antenna Gain", "Rx Mode", "Sensitivity" and "Filter Loss" as shown.
    ReceiverLinkTexts GetLinkTexts() const override;
    // The figures the link and power budgets read.
    double GetAntennaGain() const override { return m_antennaGain.Value(); } // dB
    double GetSensitivity() const override { return m_sensitivity.Value(); } // dBm
    double GetFilterLoss() const override { return m_filterLoss.Value(); }   // dB
    double GetRxCurrent() const override { return m_rxCurrent.Value(); }     // A

    // Sensitivity penalty of an FSK modulation index h (clamped up to 0.3), dB;
    // 0 at the reference index 0.7.
    static double ModulationIndexPenalty(double h);
    // Sensitivity penalty of an ASK depth (percent, above 0) against on-off
    // keying, dB: the average power a signal of the same on-off amplitude
    // difference needs, 10 log10((1 + (1 - d)^2) / d^2) with d = depth / 100;
    // 0 at 100 %.
    static double AskDepthPenalty(double depth);

    int GetWarnings() const { return m_warnings; }
    int GetFlags() const { return m_flags; }
    int GetChipTable() const { return m_chipTable; }
    double GetBaseSensitivity() const { return m_baseSensitivity; }
    const Vector<RxMode>& GetModes() const { return m_modes; }
    bool IsDisabled() const { return (m_flags & kFlagDisabled) != 0; }

    ELModel m_receiver;
    ELDouble m_antennaGain; // dB
    ELDouble m_filterLoss;  // dB
    ELDouble m_ifFrequency; // Hz
    ELDouble m_ifBandwidth; // Hz
    ELModel m_rxMode;
    ELModel m_lnaMode;
    ELModel m_lnaGain;
    ELModel m_mixerLinearity;
    ELDouble m_sensitivity; // dBm
    ELDouble m_inputIP3;    // dBm
    ELDouble m_rxCurrent;   // A
    ELModel m_demodulator;

protected:
    // The chip's table of modes before the parameters; loading picks up the
    // selected mode and demodulator after them.
    void SerializeLeadingFields(Archive& ar, WORD version) override;
    void SerializeTrailingFields(Archive& ar, WORD version) override;

private:
    // The modulation the receiver demodulates.
    DesignInput<ELOWizData> m_wizData{*this, "Wizard Data"};

    // Rows, terms, IF choices and demodulators of the design's chip; the
    // selected mode and a user sensitivity survive unless the chip changed.
    void LoadChipTable();
    // Takes the selected row's settings and recomputes the base sensitivity;
    // with relink, "Sensitivity" returns to its calculated value.
    void ApplySelectedMode(bool relink);
    // Selects the row's LNA and mixer settings and takes its IP3 and current.
    void ApplyModeSettings();
    void ShowLNAGainRow();
    void RememberDemodulator();
    // Installs the chip's demodulators for the design's modulation; the
    // remembered choice stays selected while it is offered.
    void InstallDemodulators();

    std::int32_t m_flags = 0;
    std::int32_t m_chipTable = kFirstChipTable;
    std::int32_t m_defaultDemodulator = -1;
    double m_filler = 0.0;
    double m_baseSensitivity = 0.0;    // dBm
    double m_fskSnr = 0.0;             // dB
    double m_fskBandwidthOffset = 0.0; // Hz
    double m_askSnr = 0.0;             // dB
    Vector<RxMode> m_modes;
    int m_warnings = 0;
    // The choices last made, for a new binding of the template to restore.
    int m_selectedRow = 0;
    std::string m_demodulatorText;
    bool m_demodulatorUser = false;
};
