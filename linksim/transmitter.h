#pragma once
// The transmitter ("TRANSMITTER"): the power amplifier's output level (one
// level, the peak level for on-off keying, or a high and a low level for
// ASK, the low one derived from the wanted modulation depth), the transmit
// antenna gain and filter loss, and the test data pattern. It answers the
// radiated level for the link budget, the supply current for the power budget
// and the carrier pulling between the two ASK levels for the spectrum
// analyser, and hands the PA level registers to the programmer.

#include "chipdata/chip_tables.h"
#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "chipdata/wiz_data.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "linksim/link_seams.h"

#include <cstdint>
#include <string>

// One point of a piecewise-linear table: x with its y.
using CurvePoint = ChipCurvePoint;

// y of the table at x: the first y below the first point, the last above the
// last, linear between neighbours otherwise. Points have increasing x; n > 0.
double InterpolateClamped(int n, const CurvePoint* points, double x);

class ELOTransmitter : public ELObject, public ITransmitterLink {
public:
    enum Item : int { kPALevel = 1, kAntennaGain = 2, kFilterLoss = 3, kPALevelLow = 4, kDataPattern = 5 };
    // How the PA level is used, from the modulation.
    enum PALevelMode : int { kTwoLevels = 1, kPeakLevel = 2, kSingleLevel = 3 };
    // The PA level steps of the chips: class 1 the fine 96-step PA, class 2 the 63-step one.
    enum ChipClass : int { kFineSteps = 1, kCoarseSteps = 2 };
    // "Data Pattern" option id of the alternating 1010... pattern.
    static constexpr int kAlternatingPattern = 100;
    // Warning bits of a pass.
    static constexpr int kWarnNoAskLevel = 0x1;
    static constexpr int kWarnAlternatingPattern = 0x2;

    explicit ELOTransmitter(QELDesignContext& context);

    void ConfigureParameters() override;
    int ReportWarnings() override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    // "Tx": "PALevel" (and "PALevelLow" for ASK), the indices of the level choices.
    void WriteProgrammingKeys(SimpleIniFile& ini) override;
    // "paLevel" of a new design's template becomes the user's "PA Level".
    void ApplyDesignTemplate(const LibraryObject& designTemplate) override;

    // Mean radiated power at the antenna input, dBm: the PA level(s) averaged
    // over the modulation, less the filter loss.
    double GetRadiatedLevel() const override;
    // Supply current while transmitting at "PA Level", A; 0 for a chip without data.
    double GetTxCurrent() const override;
    // Carrier frequency shift between the low and the high ASK level, Hz
    // (pull at the low level minus pull at the high level).
    double GetAskPulling() const;
    // The texts of "Antenna Gain" and "Filter Loss" as shown, for the link diagram.
    TransmitterLinkTexts GetLinkTexts() const override;
    double GetAntennaGain() const override { return m_antennaGain.Value(); } // dB

    int GetWarnings() const { return m_warnings; }
    int GetPALevelMode() const { return m_paLevelMode; }
    int GetChipClass() const { return m_chipClass; }
    double GetActualDepth() const { return m_actualDepth; }
    double GetCarrierFrequency() const { return m_carrierFrequency; }
    // The PA's conducted level into the filter less the filter's loss, dBm:
    // the carrier the analyser sees at the antenna input.
    double GetConductedCarrierLevel() const { return m_paLevel.Value() - m_filterLoss.Value(); }
    // Whether "Data Pattern" sends 1010..., which the analyser simulates as such.
    bool SendsAlternatingPattern() { return m_dataPattern.GetSelectedId() == kAlternatingPattern; }

    ELDouble m_paLevel;    // dBm (the high level for ASK, the peak for OOK/GOOK)
    ELDouble m_paLevelLow; // dBm, ASK only
    ELDouble m_antennaGain;
    ELDouble m_filterLoss;
    ELModel m_dataPattern;

protected:
    // The PA level mode, the actual depth and the chip class, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;

private:
    // The modulation it sends and the channel it sends on.
    DesignInput<ELOWizData> m_wizData{*this, "Wizard Data"};
    DesignInput<IChannelFrequencyDesign> m_channel{*this, "Channel Frequency"};

    void InstallLevelChoices();
    void ChooseLowLevel();

    std::int32_t m_paLevelMode = kSingleLevel;
    double m_actualDepth = 0.0;      // %
    double m_carrierFrequency = 0.0; // Hz, not stored
    std::int32_t m_chipClass = kCoarseSteps;
    int m_warnings = 0;
};
