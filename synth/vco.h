#pragma once
// The synthesizer's voltage-controlled oscillator ("VCO"): its tuning law
// (constant sensitivity, two points, a voltage-to-frequency table, constant
// sensitivity over a voltage range), tuning bands, output divider and external
// tuning inductor, all from the chip's VCO data; its phase noise through the
// phase-noise object it holds; the "VCO" programming keys; and its step in
// the transient simulation.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "chipdata/vco_context.h"
#include "core/network/interp_table.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "synth/integration_context.h"
#include "synth/osc_phase_noise.h"

#include <memory>
#include <numbers>

class ELO_VCO : public ELObject, public IVCODesign {
public:
    enum Item : int { kDividerN = 1, kLext = 2, kTuningBand = 3 };
    enum ResultIndex : int { kTuningLawResult = 0, kSensitivityResult = 1, kPhaseNoiseResult = 2 };
    // When set in the option flags the VCO's phase noise counts as undefined.
    static constexpr std::int32_t kOptionNoPhaseNoise = 0x20;
    static constexpr int kMaxBands = 20;

    explicit ELO_VCO(QELDesignContext& context);

    double InputCapacitance() override { return m_inputCapacitance; }

    // Shows "Lext" only for a chip with an external tuning inductor and
    // "Tuning Band" only for a VCO with bands.
    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    // "TuningLaw" (0), "TuningSensitivity" (1) and "PhaseNoise" (2).
    int ComputeResult(NQResult* result, int arg) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    void WriteProgrammingKeys(SimpleIniFile& ini) override;

    // Hz at the tuning voltage v; never negative for the straight-line laws.
    double FrequencyAt(double v) {
        double slope = 0.0;
        return FrequencyAt(v, &slope);
    }
    // The same, and the law's slope there (Hz/V; that of the table's
    // segment, 0 where a straight law is held at 0 Hz).
    double FrequencyAt(double v, double* slope) {
        switch (m_kind) {
        case VCO_LAW_TABLE:
            if (m_pTable) return m_pTable->ValueAtSweep(v, slope);
            *slope = 0.0;
            return 0.0;
        case VCO_LAW_CONSTANT_KV:
        case VCO_LAW_END_POINTS:
        case VCO_LAW_KV_OVER_RANGE: {
            const double f = (v - m_vc) * m_kv + m_f0;
            *slope = f < 0 ? 0.0 : m_kv;
            return f < 0 ? 0.0 : f;
        }
        default:
            *slope = 0.0;
            return 0.0;
        }
    }
    bool VoltageAt(double f, double* v) const;
    // IVCODesign: Hz/V at the frequency f (times the gain spread).
    double SensitivityAt(double f) override;
    // One board's tuning gain as a share of the chip's (1: the chip's own;
    // above 0), as a tolerance study draws it. Everything the gain sets
    // follows it: the loop's small-signal sensitivity (bandwidth, margin,
    // noise) and the tuning law a transient run steps along, scaled about
    // the run's target ft: f_g(v) = ft + g (f(v) - ft), the lock voltage
    // kept and every segment's slope g times its own. Not stored.
    void SetGainSpread(double factor) {
        m_gainSpread = factor;
        m_runOnTable = false; // until the next run's start looks again
    }
    // The target of the transient run about to start, about which the gain
    // spread scales the law it steps along (RunFrequencyAt).
    void SetRunTarget(double ft) {
        m_runTarget = ft;
        m_runOnTable = m_kind == VCO_LAW_TABLE && m_pTable && m_gainSpread == 1.0;
    }
    // Hz at the tuning voltage v on the law a transient run steps along,
    // and its slope there (Hz/V).
    double RunFrequencyAt(double v, double* slope) {
        const double f = FrequencyAt(v, slope);
        if (m_gainSpread == 1.0) return f;
        *slope *= m_gainSpread;
        return m_runTarget + m_gainSpread * (f - m_runTarget);
    }
    double RunFrequencyAt(double v) {
        double slope = 0.0;
        return RunFrequencyAt(v, &slope);
    }
    // The tuning voltage at which the run's law gives f; false where it
    // gives no such frequency.
    bool RunVoltageAt(double f, double* v) const {
        return VoltageAt(m_gainSpread == 1.0 ? f : m_runTarget + (f - m_runTarget) / m_gainSpread, v);
    }

    void ApplyChipData();
    void LoadTuning();
    bool FitInductor(int search);
    void ComputeTuning(int newDesign);
    void FillBandChoices(int newDesign, int allBands, double h);
    void CheckTuningLaw();

    // Transient: the starting tuning voltage for f on the run's law (state:
    // phase, voltage, frequency); XRecalc when the law does not reach f.
    double StartTransient(double* state, double f);
    void SetTuningVoltage(const IntegrationContext& record, double* state) {
        SetTuningVoltageAt(record, state, m_voltageState, m_frequencyState);
    }
    // One step to the record's tuning voltage: the frequency there, and the
    // phase advanced over the step at the frequency of the step's mean
    // tuning voltage (for a straight-line tuning law, within one segment of
    // a table, the mean frequency: the phase the VCO gains exactly). Within
    // the end's segment the mean's frequency is read off that segment's
    // line, with no second lookup.
    int StepTransient(IntegrationContext& record, double* state, const double* oldState) {
        return StepTransientAt(record, state, oldState, m_phaseState, m_voltageState, m_frequencyState);
    }
    // The same two on a state whose indices the caller gives: a caller that
    // knows them as constants lets the compiler keep the values it writes.
    void SetTuningVoltageAt(const IntegrationContext& record, double* state, int voltage, int frequency) {
        if (state[voltage] != record.outputVoltage) {
            state[voltage] = record.outputVoltage;
            state[frequency] = RunFrequencyAt(record.outputVoltage);
        }
    }
    int StepTransientAt(IntegrationContext& record, double* state, const double* oldState, int phase,
                        int voltage, int frequency) {
        return StepTransientAt(record, state, oldState, phase, voltage, frequency, record.dt);
    }
    // The same from a state `dt` before the step's end (the record's mean
    // tuning voltage is over that time).
    int StepTransientAt(IntegrationContext& record, double* state, const double* oldState, int phase,
                        int voltage, int frequency, double dt) {
        if (record.stepBlocked) return 0;
        const double v = record.outputVoltage;
        const double meanVoltage = record.meanOutputVoltage;
        double slope = 0.0;
        // On the chip's own table (most runs) the table answers directly.
        const bool onTable = m_runOnTable;
        const double f = onTable ? m_pTable->ValueAtSweep(v, &slope) : RunFrequencyAt(v, &slope);
        // Within the table's segment of the end (most steps) the law is the
        // line through the end; a step across a knot looks the mean up.
        const bool sameSegment =
            (onTable || (m_kind == VCO_LAW_TABLE && m_pTable)) && m_pTable->SweepHolds(meanVoltage);
        const double mean = sameSegment ? f + slope * (meanVoltage - v) : RunFrequencyAt(meanVoltage);
        state[voltage] = v;
        state[frequency] = f;
        state[phase] = 2 * std::numbers::pi * dt * mean + oldState[phase];
        // The phase goes to the record's own field; the output voltage stays the tuning voltage.
        record.vcoPhase = state[phase];
        record.vcoFrequency = f;
        return 1;
    }

    NQInterpolatingTable* GetTuningTable() const { return m_pTable.get(); }
    ELO_OscPhaseNoise& GetPhaseNoise() { return m_phaseNoise; }

    VCOContext m_data;
    std::int32_t m_optionFlags = 0;
    std::int32_t m_kind = VCO_LAW_CONSTANT_KV;
    std::int32_t m_multiband = 0;
    double m_kv = 10e6;  // Hz/V
    double m_f0 = 850e6; // Hz
    double m_vc = 0.0;   // V
    double m_v1 = 0.0;   // V
    double m_f1 = 850e6; // Hz
    double m_v2 = 5.0;   // V
    double m_f2 = 900e6; // Hz
    std::unique_ptr<NQInterpolatingTable> m_pTable;
    double m_inputCapacitance = 0.0; // F
    std::int32_t m_dividerOption = 0;
    std::int32_t m_constant = 1;
    std::int32_t m_inductorMode = 0;
    std::int32_t m_phaseState = 0, m_voltageState = 0, m_frequencyState = 0;
    ELModel m_tuningBand;
    ELDouble m_dividerN;
    ELDouble m_lext; // H
    ELO_OscPhaseNoise m_phaseNoise;

protected:
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;
    // The tuning law (and its table) before the parameters; the chip's VCO
    // data and the phase-noise object's record after them.
    void SerializeLeadingFields(Archive& ar, WORD version) override;
    void SerializeTrailingFields(Archive& ar, WORD version) override;

private:
    double m_gainSpread = 1.0;
    double m_runTarget = 0.0; // Hz
    // The run about to start steps along the chip's own tuning table.
    bool m_runOnTable = false;
    // The chip's sensitivity at f, Hz/V.
    double ChipSensitivityAt(double f);
    // The channel whose phase noise the VCO's curve is taken at.
    DesignInput<IChannelFrequencyDesign> m_channel{*this, "Channel Frequency"};

    double Divider() const;
    // The default sweep of a result: tuning voltage for 0 and 1, offset for 2.
    NQRange* DefaultRange(int index) const;
    void EnsureTable();
    // The selected band's table (by the "Tuning Band" text, else the first band), scaled by h.
    void LoadBandTable(double h);
};
