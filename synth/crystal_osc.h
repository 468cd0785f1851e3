#pragma once
// The synthesizer's reference crystal ("CRYSTAL_OSC"): its frequency (from
// the frequency plan), stability and start-up time; its frequency is shown on
// the block schematic's crystal label and handed to the programmer.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "core/parameters/el_double.h"

class ELOCrystalOsc : public ELObject, public ICrystalDesign {
public:
    enum Item : int { kFrequency = 1, kStability = 2, kStartupTime = 3 };

    explicit ELOCrystalOsc(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnItemEvent(int itemId, int kind, int key) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    // "PLL": "CrystalFreq" in MHz, the section's first key.
    void WriteProgrammingKeys(SimpleIniFile& ini) override;
    double GetFrequency() const override { return m_frequency.Value(); }
    void SetFrequency(double hz) override { m_frequency.SetValue(hz, true); }
    // "Stability", ppm.
    double GetStability() const { return m_stability.Value(); }

    ELDouble m_frequency;   // Hz
    ELDouble m_stability;   // ppm
    ELDouble m_startupTime; // s
};
