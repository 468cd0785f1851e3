#pragma once
// The PLL loop filter ("LF_CPP_3C"). ELO_LoopFilter holds the loop-level
// design (bandwidth, phase margin, zero, pole, last pole), decides by its
// "Specify" mode which of them are typed and which computed, synthesizes
// zero and pole from bandwidth and margin, finds the loop bandwidth of given
// parts and runs "Build". ELO_LoopFilterP3C is the passive third-order
// filter driven by the charge pump:
//
//   pump -> node 1 --+-- C1 -- gnd
//                    +-- R1 -- node 2 -- C2 -- gnd
//                    +-- R2 -- node 3 (VCO tuning input) -- C3 || Cvco -- gnd
//
// Frequencies are in Hz, angles in degrees, parts in ohms and farads.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "core/containers.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "synth/integration_context.h"

#include <complex>
#include <cstdint>
#include <limits>

class NQRange;

// The loop-level design values as the frequency-domain analysis reads them.
struct LoopFilterDesign {
    double loopBandwidth = 0.0; // Hz
    std::int32_t mode = 1;      // "Specify" option id
    double phaseMargin = 0.0;   // degrees
    double zero = 0.0;          // Hz
    double pole = 0.0;          // Hz
    double lastPole = 0.0;      // Hz; only with a last pole
    std::int32_t hasLastPole = 0;
};

class ELO_LoopFilter : public ELObject {
public:
    enum Item : int {
        kSpecify = 1,
        kLoopBandwidth = 2,
        kPhaseMargin = 3,
        kZero = 4,
        kPole = 5,
        kLastPole = 6,
    };
    // "Specify" option ids: bandwidth and margin typed; zero and poles typed; parts typed.
    static constexpr int kModeBandwidth = 1;
    static constexpr int kModeZeroPole = 2;
    static constexpr int kModeParts = 3;
    // Highest phase margin an edit may leave, degrees.
    static constexpr double kMaxPhaseMargin = 90.0;

    explicit ELO_LoopFilter(QELDesignContext& context);

    // --- Operations of a concrete filter.
    virtual void ApplySpecifyMode() = 0;
    // Transimpedance from pump current to tuning voltage at f (Hz), ohms.
    virtual std::complex<double> Impedance(double f) const = 0;
    virtual void ImpedanceSweep(const NQRange& range, Vector<std::complex<double>>& out) const = 0;
    // Noise power density at the VCO input, V^2/Hz.
    virtual double NoiseDensity(double f) const;
    // Sign applied to the loop gain before its phase is taken.
    virtual int GainSign() const { return 1; }
    // Current the filter itself draws from the pump node, A.
    virtual double LeakageCurrent() const { return 0.0; }
    virtual void AssignStateIndices(int* next) = 0;
    virtual double InitializeStates(IntegrationContext& record, double* state, double v) = 0;
    virtual void StoreOutput(IntegrationContext& record, const double* state) const = 0;
    virtual void PrepareTransient(IntegrationContext&) {}
    // 1 accepts the step, 0 refuses it.
    virtual int StepTransient(IntegrationContext& record, double* state, const double* oldState) = 0;
    virtual double OutputVoltage(const double* state) const = 0;
    // "loopBW" of a new design's template becomes the user's "Loop Bandwidth".
    void ApplyDesignTemplate(const LibraryObject& designTemplate) override;
    virtual void GetDesign(LoopFilterDesign& out) const;
    virtual void SynthesizeZeroPole(NQRecalcManager* manager);
    virtual void SynthesizeComponents(NQRecalcManager* manager) = 0;

    // --- The object.
    void ConfigureParameters() override;
    void UpdateParameterModes(int redraw);
    int OnUpdate(int itemId) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    // "Build": moves the design to typed parts on preferred values, once.
    void OnBuild();
    // The loop bandwidth of the current parts (Hz); 1 Hz and no margin after
    // a failed search, which is a warning.
    double SearchLoopBandwidth(NQRecalcManager* manager, double* phaseMargin);

    int Mode() { return m_specify.GetSelectedId(); }

    std::int32_t m_hasLastPole = 0;
    ELModel m_specify;
    ELDouble m_loopBandwidth;
    ELDouble m_phaseMargin;
    ELDouble m_zero;
    ELDouble m_pole;
    ELDouble m_lastPole;
    SimpleList<NQSymbol> m_createdResults;

protected:
    // The loop gain without the filter at f (Hz), from the PLL and VCO the
    // filter reads (QELDesignContext::LoopGainFactor).
    std::complex<double> LoopGainFactor(double f) const;

    // The VCO whose tuning input loads the filter's last node, and which with
    // the PLL sets the gain of the loop the filter closes.
    DesignInput<IVCODesign> m_vco{*this, "VCO"};
    DesignInput<IPLLDesign> m_pll{*this, "PLL"};
    // Whether the filter has a last pole, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;
};

class ELO_LoopFilterP3C : public ELO_LoopFilter {
public:
    enum PartItem : int { kC1 = 10, kC2 = 11, kC3 = 12, kR1 = 13, kR2 = 14 };
    // The value C3 takes when the VCO's input capacitance alone exceeds the C3' needed, F.
    static constexpr double kMinimumC3 = 1e-15;
    // 4kT at 290 K, J.
    static constexpr double kFourKT = 1.6008e-20;

    explicit ELO_LoopFilterP3C(QELDesignContext& context);

    void ApplySpecifyMode() override;
    std::complex<double> Impedance(double f) const override;
    void ImpedanceSweep(const NQRange& range, Vector<std::complex<double>>& out) const override;
    double NoiseDensity(double f) const override;
    void AssignStateIndices(int* next) override;
    double InitializeStates(IntegrationContext& record, double* state, double v) override;
    void StoreOutput(IntegrationContext& record, const double* state) const final {
        record.outputVoltage = state[m_node3];
    }
    // Defined below: the transient simulation calls it for every step.
    int StepTransient(IntegrationContext& record, double* state, const double* oldState) final {
        return StepTransientAt(record, state, oldState, m_node1, m_node2, m_node3);
    }
    // The same on a state whose node indices the caller gives: a caller that
    // knows them as constants lets the compiler keep the values it writes.
    int StepTransientAt(IntegrationContext& record, double* state, const double* oldState, int node1,
                        int node2, int node3);
    double OutputVoltage(const double* state) const override;
    void SynthesizeComponents(NQRecalcManager* manager) override;

    void OnBroadcast(int code, int arg) override;

    // Coefficients of impedance and noise from C1', C2, C3', R1, R2.
    void UpdateCoefficients();
    // The VCO's input capacitance, in parallel with C3, F; 0 without a VCO.
    double VcoInputCapacitance() const;

    ELDouble m_c1;
    ELDouble m_c2;
    ELDouble m_c3;
    ELDouble m_r1;
    ELDouble m_r2;
    double m_c3Total = 0.0; // C3 + Cvco
    double m_c1Total = 0.0; // C1
    double m_a0 = 0.0, m_a1 = 0.0, m_b1 = 0.0, m_b2 = 0.0;
    double m_n1 = 0.0, m_n2 = 0.0, m_s = 0.0;
    double m_r1Copy = 0.0;
    std::int32_t m_node1 = 0, m_node2 = 0, m_node3 = 0;

private:
    void AnalyseParts(NQRecalcManager* manager);

    // Backward-Euler factors of one step length of a transient run.
    struct StepFactors {
        double dt = std::numeric_limits<double>::quiet_NaN();
        double a1 = 0, a2 = 0, a3 = 0, a4 = 0, l = 0, t = 0, invM = 0, dtOverC1 = 0;
        // The node updates with the factors multiplied out: node 1 as
        // m (v1 + a2 l v2 + a3 t v3 + dt/C1 i), nodes 2 and 3 as
        // l v2 + l a1 v1 and t v3 + t a4 v1. Node 1 of the next step waits
        // on nodes 2 and 3 of this one, and they on node 1: the products
        // leave two multiplications and three additions in that chain.
        double m1 = 0, m2 = 0, m3 = 0, mi = 0, la1 = 0, ta4 = 0;
    };
    // The factors for dt. Most steps of a run have the longest length (the
    // largest step); once the loop is near lock the steps of each reference
    // cycle repeat a few other lengths (the halves of the last stretch before
    // an edge, the event steps of edges that nearly coincide), while the
    // others rarely repeat. Slot 0 keeps the longest length met in the run,
    // the other slots the last few other ones, the oldest replaced first.
    // The default design, once locked, repeats three other lengths: four keep
    // them with one to spare, and a new length costs four comparisons.
    static constexpr int kFactorSlots = 5;
    // The kept factors for dt, or null. The largest step is looked up first;
    // the other slots are compared without a branch each, as which of them
    // holds a length changes from step to step and would be guessed wrong.
    const StepFactors* KeptFactors(double dt) const {
        if (dt == m_factors[0].dt) return &m_factors[0];
        int hit = 0;
        for (int i = 1; i < kFactorSlots; ++i)
            hit = dt == m_factors[i].dt ? i : hit;
        return hit > 0 ? &m_factors[hit] : nullptr;
    }
    // New factors for dt, kept in a slot.
    const StepFactors& ComputeFactors(double dt);
    // A step length the equations have no solution for.
    [[noreturn, gnu::cold]] static void TimestepFailure();

    StepFactors m_factors[kFactorSlots];
    int m_nextFactorSlot = 1; // the slot the next other length goes into
    // Node conductances over capacitances (1/s) and 1 / C1, set at the start of a run.
    double m_g1 = 0, m_g2 = 0, m_g3 = 0, m_g4 = 0, m_invC1 = 0;
    double m_r2Copy = 0.0;
};

// Inlined into the step: an edge step waits for the factors of its new length.
inline const ELO_LoopFilterP3C::StepFactors& ELO_LoopFilterP3C::ComputeFactors(double dt) {
    const bool longest = !(dt < m_factors[0].dt) || std::isnan(m_factors[0].dt);
    int slot = 0;
    if (!longest) {
        slot = m_nextFactorSlot;
        m_nextFactorSlot = slot + 1 < kFactorSlots ? slot + 1 : 1;
    }
    StepFactors& k = m_factors[slot];
    k.a1 = dt * m_g1;
    k.a2 = dt * m_g2;
    k.a3 = dt * m_g3;
    k.a4 = dt * m_g4;
    // Node 1's own factor m = 1 + a2 + a3 - a1 a2 l - a3 a4 t equals
    // 1 + a2 l + a3 t; over the common denominator (1 + a1)(1 + a4) its
    // inverse takes one division that need not wait for l and t: a step
    // whose length was just found (an edge) waits for it.
    const double p1 = 1 + k.a1, p4 = 1 + k.a4;
    k.l = 1 / p1;
    k.t = 1 / p4;
    const double p = p1 * p4;
    const double q = p + k.a2 * p4 + k.a3 * p1;
    if (q == 0.0) [[unlikely]] {
        k.dt = std::numeric_limits<double>::quiet_NaN();
        TimestepFailure();
    }
    k.invM = p / q;
    k.dtOverC1 = dt * m_invC1;
    k.m1 = k.invM;
    k.m2 = k.invM * (k.a2 * k.l);
    k.m3 = k.invM * (k.a3 * k.t);
    k.mi = k.invM * k.dtOverC1;
    k.la1 = k.l * k.a1;
    k.ta4 = k.t * k.a4;
    k.dt = dt;
    return k;
}

inline int ELO_LoopFilterP3C::StepTransientAt(IntegrationContext& record, double* state,
                                              const double* oldState, int node1, int node2, int node3) {
    const double v2Old = oldState[node2];
    const double v3Old = oldState[node3];
    if (record.rangeState != IntegrationContext::kInRange) {
        const double vb = record.boundaryVoltage;
        record.CheckLeave(record.pumpCurrent - (vb - v2Old) / m_r1Copy - (vb - v3Old) / m_r2Copy);
    }
    if (record.stepBlocked) return 0;
    // The factors a step in range uses, as values: new ones (an edge step's)
    // go on from the registers they were computed in rather than being read
    // back from their slot.
    const StepFactors* kept = KeptFactors(record.dt);
    const StepFactors* used = kept;
    double m1, m2, m3, mi, l, la1, t, ta4;
    if (kept) {
        m1 = kept->m1, m2 = kept->m2, m3 = kept->m3, mi = kept->mi;
        l = kept->l, la1 = kept->la1, t = kept->t, ta4 = kept->ta4;
    } else {
        const StepFactors& k = ComputeFactors(record.dt);
        m1 = k.m1, m2 = k.m2, m3 = k.m3, mi = k.mi;
        l = k.l, la1 = k.la1, t = k.t, ta4 = k.ta4;
        used = &k;
    }
    if (record.rangeState == IntegrationContext::kInRange) {
        const double v1 = (m2 * v2Old + m3 * v3Old) + (m1 * oldState[node1] + mi * record.pumpCurrent);
        state[node1] = v1;
        state[node2] = l * v2Old + la1 * v1;
        state[node3] = t * v3Old + ta4 * v1;
        record.outputVoltage = state[node3];
        return record.CheckVoltage(v1);
    }
    const StepFactors& k = *used;
    const double vb = record.boundaryVoltage;
    state[node1] = vb;
    state[node2] = k.l * (v2Old + k.a1 * vb);
    state[node3] = k.t * (v3Old + k.a4 * vb);
    record.outputVoltage = state[node3];
    return 1;
}
