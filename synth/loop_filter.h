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

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <iterator>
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
    // How long (s) the closed loop this filter makes with the loop gain
    // k = Icp Kv / N (A/V/s, Kv in Hz/V) takes to settle once its error is
    // small: for each complex pair of its poles, s = -sigma +- j omega, the
    // shorter of its period 2 pi / omega and 20 / sigma (in which its
    // envelope falls by e^-20), the longest of these; 0 when its poles are
    // real or unknown.
    virtual double ClosedLoopSettlingSpan(double) const { return 0.0; }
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
    // Why a value the present Specify mode computes is no input, asked when
    // it is asked for (the mode's name as the row shows it then).
    std::function<std::string()> CalculatedReason() const;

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
    // The exponents (a rate times a step) up to which the transient step
    // is taken by a series, to rounding.
    static constexpr double kShortExponent = 1e-2;
    // The short step's series: the number of terms (powers of the step) for
    // w = |A| |s|, A's largest row sum times the step, below each bound: the
    // first term left out, w^(n+1) / (n+1)! of the node voltages' scale, is
    // then below 1e-16 of it, less than the rounding of the voltages.
    static constexpr double kTaylorBound[] = {1.41e-8, 8.4e-6, 2.2e-4, 1.6e-3, 6.4e-3, 1.7e-2};
    static_assert(kTaylorBound[std::size(kTaylorBound) - 1] > kShortExponent);
    static constexpr double kTaylorInverse[] = {0,       1.0,     1.0 / 2, 1.0 / 3, 1.0 / 4,
                                                1.0 / 5, 1.0 / 6, 1.0 / 7, 1.0 / 8, 1.0 / 9};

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
    [[gnu::always_inline]] int StepTransientAt(IntegrationContext& record, double* state,
                                               const double* oldState, int node1, int node2, int node3);
    double OutputVoltage(const double* state) const override;
    // Whether a step of `rest` (either sign) is short enough to be taken by
    // its Taylor series alone.
    bool InShortReach(double rest) const { return std::abs(rest) <= m_shortReach; }
    // A step's end taken on from `from`, a state `rest` before it (of
    // either sign, in short reach), by the series alone, with the record's
    // pump current; the record's mean tuning voltage is over `rest`. In
    // range only. Answers as the step (record.dt its whole length).
    int StepOnAt(IntegrationContext& record, double* state, const double* from, int node1, int node2,
                 int node3, double rest) {
        return ComposedStep(record, state, from, node1, node2, node3, nullptr, rest, rest);
    }
    // The tuning voltage over a step of h from the node voltages `from`, with
    // the pump current i held (in range):
    //
    //   v3(t)  = v3 + (i / Ct) t - sum_k (c_k / mu_k) expm1(-mu_k t)
    //   v3'(t) = i / Ct + sum_k c_k e^(-mu_k t),  c_k = (u_k)3 (p_k i - mu_k a_k)
    //
    // which is also (v1 - v3) / (R2 C3'). The rate turns at most once, so v3
    // turns at most twice in a step, and at most once with the pump off,
    // where the rate is the two decaying modes alone. TuningTurns gives v3 at
    // its turns within (0, h) (the turns of the VCO frequency, whose law is
    // monotone) and answers how many.
    int TuningTurns(const double* from, int node1, int node2, int node3, double i, double h,
                    double turns[2]) const;
    // With less work, for the step of h from `from` to `to`: how far from its
    // start v3 can be at a turn (the step's length times the largest rate on
    // it, the rate being largest at an end or where it turns, which its
    // slopes at the ends show); below 0 where v3 does not turn.
    double TurnReach(const double* from, const double* to, int node1, int node2, int node3, double i,
                     double h) const {
        // The rate (v1 - v3) / (R2 C3') and its slope from the node
        // equations, at the step's two ends.
        auto slope = [&](const double* v) {
            const double through1 = (v[node1] - v[node2]) * m_g1, through2 = (v[node1] - v[node3]) * m_g2;
            return m_settle3 * ((i - through1 - through2) * m_invC1 - through2 * m_invC3);
        };
        const double r0 = TuningRate(from[node1] - from[node3]), r1 = TuningRate(to[node1] - to[node3]);
        double largest = std::max(std::abs(r0), std::abs(r1));
        bool turns = (r0 < 0 && r1 > 0) || (r0 > 0 && r1 < 0);
        const double s0 = slope(from), s1 = slope(to);
        if ((s0 < 0 && s1 > 0) || (s0 > 0 && s1 < 0)) {
            // The rate itself turns within the step.
            if (double rt = 0.0; RateAtItsTurn(from, node1, node2, node3, i, &rt)) {
                largest = std::max(largest, std::abs(rt));
                turns = turns || (rt < 0) != (r0 < 0) || (rt < 0) != (r1 < 0);
            }
        }
        return turns ? largest * h : -1.0;
    }
    // The tuning voltage's rate where v1 - v3 is `difference`, V/s.
    double TuningRate(double difference) const { return difference * m_settle3; }
    // Of the transient steps taken in range since the filter was made: those
    // whose factors were computed (two exponentials each), and those taken
    // on from a kept step (or from their start) by a short series step.
    std::int64_t FactorsComputed() const { return m_factorsComputed; }
    std::int64_t ShortSteps() const { return m_shortSteps; }
    // The poles are the roots of the loop's characteristic polynomial
    // r1 r2 c1 c2 c3 s^4 + (r1 c2 (c1 + c3) + r2 c3 (c1 + c2)) s^3 + Ct s^2
    // + k r1 c2 s + k (1 + G(s) = 0 with G = k Z(s) / s, Z the filter's
    // transimpedance).
    double ClosedLoopSettlingSpan(double k) const override;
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

    // The transient step solves the filter's node equations exactly for the
    // pump current held over the step (the current only changes on the
    // detector's edges, where steps end):
    //
    //   C dv/dt = -G v + e1 i,  v(h) = Phi(h) v(0) + Gamma(h) i
    //
    // with C the node capacitances and G the conductances of R1 (nodes 1-2)
    // and R2 (nodes 1-3). C^-1/2 G C^-1/2 is symmetric: its modes are the
    // equal voltages of the three nodes (rate 0, the charge the pump brings
    // spreads over Ct) and two decaying ones, rates mu_k, each with the
    // projector P_k = C^-1/2 q_k q_k' C^1/2 (P_0 + P_1 + P_2 = I). Then
    //
    //   Phi(h)   = I + sum_k expm1(-mu_k h) P_k
    //   Gamma(h) = h / Ct + sum_k h phi1(-mu_k h) P_k e1 / C1
    //
    // and the VCO's phase takes the tuning voltage averaged over the step,
    // v3 = rho(h) v(0) + gammaMean(h) i, with
    //
    //   rho(h)       = e3' (I + sum_k (phi1(-mu_k h) - 1) P_k)
    //   gammaMean(h) = h / (2 Ct) + sum_k h phi2(-mu_k h) (P_k)31 / C1
    //
    // (phi1(z) = (e^z - 1) / z, phi2(z) = (e^z - 1 - z) / z^2): a step's
    // length changes nothing but where the waveforms are sampled.
    struct StepFactors {
        double dt = std::numeric_limits<double>::quiet_NaN();
        double phi[3][3] = {};
        double gamma[3] = {};
        double rho[3] = {};
        double gammaMean = 0.0;
    };
    // Most steps of a run have the longest length met in it (the largest
    // step), whose factors are kept. The other lengths (the halves of the
    // last stretch before an edge, the edge steps, the gaps between two
    // edges) seldom repeat: one near the longest (or near 0) is taken on
    // from it by a short series; any other is solved on the modes from its
    // own exponentials and kept nowhere.
    // The factors of a length longer than the longest kept (or of the first).
    const StepFactors& ComputeFactors(double dt);
    // A step whose length lies within the short reach of the longest (or of
    // 0): the longest's factors, or null for 0, and the rest (dt less that
    // length, of either sign). False when neither is that near.
    bool NearKeptLength(double dt, const StepFactors** kept, double* rest) const {
        if (!(dt > 0)) return false;
        if (const double d = dt - m_longest.dt; std::abs(d) <= m_shortReach) {
            *kept = &m_longest;
            *rest = d;
            return true;
        }
        if (dt <= m_shortReach) {
            *kept = nullptr;
            *rest = dt;
            return true;
        }
        return false;
    }
    // A step of a length met once, shorter than the longest and beyond the
    // short reach of it and of 0: with the amplitudes a_k = l_k v of the
    // node voltages in the two decaying modes (the mode's node voltages are
    // u_k per unit of it, so that P_k = u_k l_k'),
    //
    //   v(h)   = v + (h / Ct) i 1 + sum_k u_k (expm1(-mu_k h) a_k + h phi1_k p_k i)
    //   mean v3 = v3 + (h / 2 Ct) i + sum_k (u_k)3 (-mu_k h phi2_k a_k + h phi2_k p_k i)
    //
    // with p_k = (l_k)1 / C1, the pump current's share of the mode: two
    // exponentials and no 3 x 3 factors. Answers as the step.
    int OneOffStep(IntegrationContext& record, double* state, const double* oldState, int node1, int node2,
                   int node3);
    // The kept step (none for null) followed by a short one of `rest`: the
    // same solution of the node equations, taken on from the kept step's
    // end by its Taylor series, with no exponential to compute; the tuning
    // voltage is averaged over both (`length`, the kept length and the
    // rest). Answers as the step. (Inlined: its call, with nine arguments,
    // cost a fifth of it.)
    [[gnu::always_inline]] int ComposedStep(IntegrationContext& record, double* state, const double* oldState,
                                            int node1, int node2, int node3, const StepFactors* kept,
                                            double rest, double length);
    // The tuning voltage's rate where it turns (its slope 0, the rate's
    // exponentials' slopes cancelling) over a step from `from` with the pump
    // current i held; false where it has no such turn.
    [[gnu::cold]] bool RateAtItsTurn(const double* from, int node1, int node2, int node3, double i,
                                     double* rate) const;
    // c_k of the tuning voltage's rate (TuningTurns) for mode m.
    double TuningRateShare(const double* from, int node1, int node2, int node3, double i, int m) const {
        const double a =
            m_modeIn[m][0] * from[node1] + m_modeIn[m][1] * from[node2] + m_modeIn[m][2] * from[node3];
        return m_meanRate[m] * a + m_meanPumpRate[m] * i;
    }
    // The modes of the node equations for the parts of a run.
    void PrepareModes();
    // The step while node 1 is held at a limit of the detector's range:
    // nodes 2 and 3 settle toward it through R1 and R2 (rare: the pump pulls
    // hard at a power-on). Answers 1.
    [[gnu::cold]] int SaturatedStep(IntegrationContext& record, double* state, double v2Old, double v3Old,
                                    int node1, int node2, int node3) const;
    // A step the equations have no solution for (a length that is no number).
    [[noreturn, gnu::cold]] static void TimestepFailure();

    StepFactors m_longest;
    // The node equations v' = C^-1 (e1 i - G v) as a short step takes
    // them: the conductances of R1 and R2, 1 / C1, 1 / C2, 1 / C3', and the
    // largest row sum of C^-1 G (1/s, at least the faster mode's rate).
    double m_g1 = 0, m_g2 = 0, m_invC1 = 0, m_invC2 = 0, m_invC3 = 0, m_rowSum = 0;
    // The longest short step (s): the row sum times it is kShortExponent.
    double m_shortReach = 0.0;
    // FactorsComputed and ShortSteps.
    std::int64_t m_factorsComputed = 0, m_shortSteps = 0;
    // The modes of a run: the decay rates mu_1, mu_2 (1/s), their projectors,
    // 1 / Ct and 1 / C1 (1/F).
    double m_modeRate[2] = {};
    double m_projector[2][3][3] = {};
    double m_invCt = 0;
    // Of each mode's projector: its first column over C1 (the pump's
    // charge) and its last row (the tuning voltage).
    double m_pumpColumn[2][3] = {}, m_tuningRow[2][3] = {};
    // Each mode as a step on it takes it: l_k, u_k, p_k, -mu_k (u_k)3 and
    // (u_k)3 p_k.
    double m_modeIn[2][3] = {}, m_modeOut[2][3] = {}, m_pumpShare[2] = {}, m_meanRate[2] = {},
           m_meanPumpRate[2] = {};
    // The rates at which nodes 2 and 3 settle to a node 1 held at a limit
    // of the detector's range, 1/(R1 C2) and 1/(R2 C3), 1/s.
    double m_settle2 = 0, m_settle3 = 0;
    double m_r2Copy = 0.0;
};

inline int ELO_LoopFilterP3C::StepTransientAt(IntegrationContext& record, double* state,
                                              const double* oldState, int node1, int node2, int node3) {
    const double v1Old = oldState[node1];
    const double v2Old = oldState[node2];
    const double v3Old = oldState[node3];
    if (record.rangeState != IntegrationContext::kInRange) {
        const double vb = record.boundaryVoltage;
        record.CheckLeave(record.pumpCurrent - (vb - v2Old) / m_r1Copy - (vb - v3Old) / m_r2Copy);
    }
    if (record.stepBlocked) return 0;
    const double dt = record.dt;
    if (record.rangeState == IntegrationContext::kInRange) {
        if (dt != m_longest.dt) [[unlikely]] {
            const StepFactors* near = nullptr;
            double rest = 0.0;
            if (NearKeptLength(dt, &near, &rest))
                return ComposedStep(record, state, oldState, node1, node2, node3, near, rest, dt);
            if (dt < m_longest.dt) return OneOffStep(record, state, oldState, node1, node2, node3);
            ComputeFactors(dt);
        }
        const StepFactors& k = m_longest;
        const double i = record.pumpCurrent;
        double v1 = k.phi[0][0] * v1Old + k.phi[0][1] * v2Old + k.phi[0][2] * v3Old;
        double v2 = k.phi[1][0] * v1Old + k.phi[1][1] * v2Old + k.phi[1][2] * v3Old;
        double v3 = k.phi[2][0] * v1Old + k.phi[2][1] * v2Old + k.phi[2][2] * v3Old;
        double mean = k.rho[0] * v1Old + k.rho[1] * v2Old + k.rho[2] * v3Old;
        // With the pump off (most steps of a locked loop) nothing is charged.
        if (i != 0) {
            v1 += k.gamma[0] * i;
            v2 += k.gamma[1] * i;
            v3 += k.gamma[2] * i;
            mean += k.gammaMean * i;
        }
        state[node1] = v1;
        state[node2] = v2;
        state[node3] = v3;
        record.outputVoltage = v3;
        record.meanOutputVoltage = mean;
        return record.CheckVoltage(v1);
    }
    return SaturatedStep(record, state, v2Old, v3Old, node1, node2, node3);
}

inline int ELO_LoopFilterP3C::ComposedStep(IntegrationContext& record, double* state, const double* oldState,
                                           int node1, int node2, int node3, const StepFactors* kept,
                                           double rest, double length) {
    ++m_shortSteps;
    const double i = record.pumpCurrent;
    // (A rest of 0 from the trial's end leaves the state as it is; the
    // reciprocal is taken first, apart from the state's own work.)
    const double perLength = length != 0 ? 1 / length : 0.0;
    double v0 = oldState[node1], v1 = oldState[node2], v2 = oldState[node3];
    // The integral of the tuning voltage over the step, V s.
    double area = 0.0;
    if (kept) {
        const StepFactors& k = *kept;
        const double w0 = k.phi[0][0] * v0 + k.phi[0][1] * v1 + k.phi[0][2] * v2 + k.gamma[0] * i;
        const double w1 = k.phi[1][0] * v0 + k.phi[1][1] * v1 + k.phi[1][2] * v2 + k.gamma[1] * i;
        const double w2 = k.phi[2][0] * v0 + k.phi[2][1] * v1 + k.phi[2][2] * v2 + k.gamma[2] * i;
        area = k.dt * (k.rho[0] * v0 + k.rho[1] * v1 + k.rho[2] * v2 + k.gammaMean * i);
        v0 = w0, v1 = w1, v2 = w2;
    }
    // The short step of `rest` from the kept step's end v: the Taylor
    // series of the solution, v(s) = v + sum s^k / k! d_k with d_1 = C^-1
    // (e1 i - G v) and d_k+1 = -C^-1 G d_k, to as many terms as the step's
    // length needs; the tuning voltage's mean over it is v3 + sum s^k /
    // (k + 1)! (d_k)3. (The differences of v in d_1 lose a few digits, which
    // the short step multiplies by a rate times its length, at most
    // kShortExponent.)
    const double through1 = (v0 - v1) * m_g1, through2 = (v0 - v2) * m_g2; // the currents in R1 and R2
    double d0 = (i - through1 - through2) * m_invC1, d1 = through1 * m_invC2, d2 = through2 * m_invC3;
    const double s = rest;
    const double w = std::abs(s) * m_rowSum;
    int terms = 1;
    while (terms < static_cast<int>(std::size(kTaylorBound)) && w > kTaylorBound[terms - 1])
        ++terms;
    // The terms themselves, s^k / k! d_k, each from the last.
    const double g1 = m_g1, g2 = m_g2, invC1 = m_invC1, invC2 = m_invC2, invC3 = m_invC3;
    double e0 = s * d0, e1 = s * d1, e2 = s * d2;
    double mean = v2;
    for (int k = 1;; ++k) {
        v0 += e0;
        v1 += e1;
        v2 += e2;
        mean += kTaylorInverse[k + 1] * e2;
        if (k == terms) break;
        const double h = s * kTaylorInverse[k + 1];
        const double a = (e0 - e1) * g1 * h, b = (e0 - e2) * g2 * h;
        e0 = -(a + b) * invC1, e1 = a * invC2, e2 = b * invC3;
    }
    area += s * mean;
    state[node1] = v0;
    state[node2] = v1;
    state[node3] = v2;
    record.outputVoltage = v2;
    record.meanOutputVoltage = length != 0 ? area * perLength : v2;
    return record.CheckVoltage(v0);
}
