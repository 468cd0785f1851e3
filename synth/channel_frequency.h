#pragma once
// The channel (RF) frequency the simulations are made at ("FREQUENCY") and
// its synthesizer words: INT and, for fractional-N designs, FRAC over the
// design's modulus M. With the synthesizer step s = PD frequency / VCO
// divider, the frequency is s x (INT + FRAC / M), or s x INT when M is 0.
// Editing any of the three recomputes the others within the channel range.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "core/parameters/el_double.h"

#include <string>

class ELOFrequency : public ELObject, public IChannelFrequencyDesign {
public:
    enum Item : int { kFrequency = 1, kInt = 2, kFrac = 3 };

    explicit ELOFrequency(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    void Recalculate(NQRecalcManager* manager, int force) override;

    // Brings the other two values in line with the one set (1 frequency,
    // 2 INT, 3 FRAC); false with the reason when the result leaves the range.
    bool SyncParameters(int which, std::string& error);
    void SetModulus(int modulus);
    int GetModulus() const { return m_modulus; }
    // The synthesizer step, Hz: PD frequency / VCO divider of the plan.
    double SynthesizerStep() const;
    // INT and FRAC of f; false (words 0) when the step is not a positive number.
    bool ComputeIntFrac(double f, int* intOut, int* fracOut) override;
    std::string GetFrequencyText() override { return m_frequency.NQStringSource::GetText(); }
    double GetFrequency() const override { return m_frequency.Value(); }
    double GetIntWord() const override { return m_int.Value(); }
    double GetFracWord() const override { return m_frac.Value(); }

    std::int32_t m_modulus = 0;
    ELDouble m_frequency; // Hz
    ELDouble m_int;
    ELDouble m_frac;

protected:
    // The fractional modulus, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;
};
