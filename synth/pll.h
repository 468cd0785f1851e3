#pragma once
// The phase-locked loop's own settings ("PLL_VCO"): design frequency,
// reference divider and doubler and PD frequency (from the frequency plan),
// the charge-pump current with the chip's scaled choices, the chip's
// phase-noise figure of merit and the charge-pump leakage.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "core/containers.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"

class ChipConfig;

class ELO_PLL : public ELObject, public IPLLDesign {
public:
    enum Item : int {
        kDesignFreq = 1,
        kRCounter = 2,
        kRefDoubler = 3,
        kPDFreq = 4,
        kIcp = 5,
        kBand = 8,
        kVCOAdjust = 9,
        kPhaseNoiseFOM = 10,
    };
    // "Ref Doubler" option ids.
    static constexpr int kDoublerOff = 0;
    static constexpr int kDoublerOn = 1;
    // The prescaler every chip but the LXQ3687 is programmed with.
    static constexpr int kPrescaler = 4;

    explicit ELO_PLL(QELDesignContext& context);

    // Charge-pump current / 2 pi, A/rad.
    double PhaseDetectorGain() override;
    // One board's charge-pump current as a share of the chip's (1: the
    // chip's own), as a tolerance study draws it. It moves the current the
    // loop runs with, not the setting the row shows or the keys program;
    // it is not stored.
    void SetCurrentSpread(double factor) { m_currentSpread = factor; }
    void ApplyChipConfig(const ChipConfig& config) override;
    double DesignFrequency() const override { return m_designFreq.Value(); }
    double PDFrequency() const override { return m_pdFreq.Value(); }
    double ChargePumpCurrent() const override { return ChargePumpCurrentAt(m_currentSpread); }
    // The current the loop runs with at a spread of the chip's.
    double ChargePumpCurrentAt(double spread) const { return m_icp.Value() * spread; }
    double LeakageCurrent() const override { return m_leakage.Value(); }
    double PhaseNoiseFOM() const override { return m_phaseNoiseFOM.Value(); }
    // Charge-pump currents and figure of merit from the chip, scaled by the
    // chip's Icp scale over its resistance sum.
    void ApplyChipData();

    void ConfigureParameters() override;
    int OnItemEvent(int itemId, int kind, int key) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    void WriteProgrammingKeys(SimpleIniFile& ini) override;

    std::int32_t m_constant = 0;
    double m_setResistance = 1000.0; // ohm
    double m_currentSpread = 1.0;
    Vector<double> m_baseCurrents;
    ELDouble m_designFreq;
    ELDouble m_rCounter;
    ELModel m_refDoubler;
    ELDouble m_pdFreq;
    ELDouble m_icp;
    ELDouble m_phaseNoiseFOM;
    ELDouble m_leakage; // A; no row
    ELModel m_unnamedChoice;
    ELModel m_band;
    ELModel m_vcoAdjust;

protected:
    // The chip constant and set resistance before the parameters, the
    // chip's base charge-pump currents after them.
    void SerializeLeadingFields(Archive& ar, WORD version) override;
    void SerializeTrailingFields(Archive& ar, WORD version) override;
    void CheckStoredParameter(const Archive& ar, const ELParameterRow& row, std::size_t recordByte) override;
};
