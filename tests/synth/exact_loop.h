#pragma once
// An exact event-driven model of the charge-pump loop, for the lock-time
// tests: the three-state phase-frequency detector and its pump, the passive
// third-order filter, the VCO's piecewise-straight tuning law and the
// divider. Between two events (a reference edge, a divider edge, the tuning
// voltage crossing a knot of the tuning law) the pump current and the
// tuning law's slope are constant, and the node voltages and the VCO phase
// follow a linear system z' = M z whose solution the model sums as the
// Taylor series of exp(M t) z to rounding, over stretches short enough
// (|M| t <= 2) that each term is at most half the one before from the
// fourth on: the series ends where a term falls below 1e-19 of the node
// voltages (at most forty terms: 2^40 / 40! is 1e-36). Divider edges are found by
// Newton's method on the phase, knots by bisection, both on that series: the
// edges fall where the phase reaches them, to a femtosecond.
//
//   pump -> node 1 --+-- C1 -- gnd
//                    +-- R1 -- node 2 -- C2 -- gnd
//                    +-- R2 -- node 3 (VCO) -- C3 (with the VCO's input) -- gnd
//
// It knows nothing of the program's step, its factors or its edge search.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

struct ExactLoopParts {
    double c1 = 0, c2 = 0, c3 = 0; // F, C3 with the VCO's input capacitance
    double r1 = 0, r2 = 0;         // ohm
    double icp = 0, leakage = 0;   // A
    double fpd = 0;                // Hz
    double n = 0;                  // the divider ratio, target / fpd
    // The tuning law: voltages (rising) and frequencies, straight beyond the
    // ends with the end segments' slopes.
    std::vector<double> lawV, lawF;
};

class ExactLoop {
public:
    static constexpr double kTwoPi = 2 * std::numbers::pi;

    // The loop at rest at the tuning voltage v0 (every node), the VCO's and
    // the reference's phase 0, the pump off.
    ExactLoop(const ExactLoopParts& parts, double v0) : m_p(parts) {
        m_z = {v0, v0, v0};
        // The stretch between two looks: an eighth of a reference period,
        // and short against the filter's fastest rate (the largest row sum
        // of M bounds it), so that |M| t <= 2.
        const double g1 = 1 / m_p.r1, g2 = 1 / m_p.r2;
        const double rate = std::max({2 * (g1 + g2) / m_p.c1, 2 * g1 / m_p.c2, 2 * g2 / m_p.c3, 1.0});
        m_stretch = std::min(1 / (8 * m_p.fpd), 2 / rate);
    }

    double Time() const { return m_t; }
    double Voltage(int node) const { return m_z[node]; }
    double Frequency() const { return LawAt(m_z[2]); }
    // The tuning law's frequency at the tuning voltage v (Hz).
    double LawAt(double v) const {
        const int s = Segment(v);
        return m_p.lawF[s] + Slope(s) * (v - m_p.lawV[s]);
    }
    // The detector's phase error times N, in degrees within +-180 N: the
    // error at the VCO output.
    double OutputPhaseError() const {
        double e = m_phase / m_p.n - kTwoPi * m_p.fpd * (m_t - m_lastReference);
        e = std::remainder(e, kTwoPi);
        return e * 180 / std::numbers::pi * m_p.n;
    }
    int Pump() const { return m_pump; }
    // The VCO's phase since the start, rad.
    double Phase() const { return m_phase + kTwoPi * m_p.n * static_cast<double>(m_dividerEdges); }

    // Runs to time t; `look` (if any) is called at every event and at the
    // end of every stretch on the way, and at t.
    void AdvanceTo(double t, const std::function<void(const ExactLoop&)>& look = {}) {
        while (m_t < t) {
            const double reference = static_cast<double>(m_nextReference) / m_p.fpd;
            const double end = std::min({t, reference, m_t + m_stretch});
            Stretch(end, look);
            if (m_t == reference) {
                // Reference edge: the up current starts or a down pulse ends.
                m_pump = m_pump == -1 ? 0 : 1;
                m_lastReference = reference;
                ++m_nextReference;
            }
            if (look) look(*this);
        }
    }

private:
    using State = std::array<double, 4>; // v1, v2, v3 and the integral of v3

    int Segment(double v) const {
        const auto& x = m_p.lawV;
        int s = 0;
        while (s + 2 < static_cast<int>(x.size()) && v >= x[s + 1])
            ++s;
        return s;
    }
    double Slope(int s) const { return (m_p.lawF[s + 1] - m_p.lawF[s]) / (m_p.lawV[s + 1] - m_p.lawV[s]); }

    // The terms (M^k z / k!) of the series from z, as many as a stretch
    // needs: z' = M z is the node equations for the pump current i (the
    // constant current as part of M, its own row 1) and the integral of v3.
    // (On plain arrays: the terms are most of the model's work.)
    void Terms(const State& z, double i) {
        const double g1 = 1 / m_p.r1, g2 = 1 / m_p.r2, k1 = 1 / m_p.c1, k2 = 1 / m_p.c2, k3 = 1 / m_p.c3;
        double* t = m_terms[0];
        for (int j = 0; j < 4; ++j)
            t[j] = z[j];
        const double scale = std::max({std::abs(t[0]), std::abs(t[1]), std::abs(t[2]), 1e-3});
        double current = i;
        double power = 1.0; // the stretch to the k-th
        m_count = kTerms;
        for (int k = 1; k < kTerms; ++k) {
            const double* p = m_terms[k - 1];
            double* q = m_terms[k];
            const double a = (p[0] - p[1]) * g1, b = (p[0] - p[2]) * g2;
            q[0] = (current - a - b) * k1 / k;
            q[1] = a * k2 / k;
            q[2] = b * k3 / k;
            q[3] = p[2] / k;
            // The next derivative has no current term: the current is constant.
            current = 0.0;
            power *= m_stretch;
            const double size = std::max({std::abs(q[0]), std::abs(q[1]), std::abs(q[2])}) * power;
            if (k >= 4 && size < 1e-19 * scale) {
                m_count = k + 1;
                break;
            }
        }
    }
    State At(double tau) const {
        double z[4] = {};
        for (int k = m_count - 1; k >= 0; --k) {
            const double* t = m_terms[k];
            for (int j = 0; j < 4; ++j)
                z[j] = z[j] * tau + t[j];
        }
        return {z[0], z[1], z[2], z[3]};
    }
    // The VCO phase gained over tau on segment s.
    double PhaseGain(const State& z, double tau, int s) const {
        return kTwoPi * ((m_p.lawF[s] - Slope(s) * m_p.lawV[s]) * tau + Slope(s) * z[3]);
    }

    // From now to `end`, which no reference edge lies before; divider edges
    // and knots on the way are events.
    void Stretch(double end, const std::function<void(const ExactLoop&)>& look) {
        const double cycle = kTwoPi * m_p.n;
        while (m_t < end) {
            const double current = m_pump * m_p.icp + m_p.leakage;
            Terms(State{m_z[0], m_z[1], m_z[2], 0.0}, current);
            const int s = Segment(m_z[2]);
            double tau = end - m_t;
            State z = At(tau);
            bool knot = false;
            if (Segment(z[2]) != s) {
                // The tuning voltage leaves the segment: where, by bisection.
                const double v = z[2] > m_z[2] ? m_p.lawV[s + 1] : m_p.lawV[s];
                double lo = 0.0, hi = tau;
                for (int k = 0; k < 200 && hi - lo > 1e-18; ++k) {
                    const double mid = (lo + hi) / 2;
                    ((At(mid)[2] - v) * (z[2] - m_z[2]) < 0 ? lo : hi) = mid;
                }
                tau = hi;
                z = At(tau);
                knot = true;
            }
            bool divider = false;
            if (m_phase + PhaseGain(z, tau, s) >= cycle) {
                // The divider edge: Newton's method on the phase, whose
                // slope is 2 pi f, from the straight line between the ends.
                double x = tau * (cycle - m_phase) / PhaseGain(z, tau, s);
                for (int k = 0; k < 50; ++k) {
                    const State y = At(x);
                    const double step = (m_phase + PhaseGain(y, x, s) - cycle) / (kTwoPi * LawAt(y[2]));
                    x = std::clamp(x - step, 0.0, tau);
                    if (std::abs(step) < 1e-19) break;
                }
                tau = x;
                z = At(tau);
                divider = true;
                knot = false;
            }
            m_phase += PhaseGain(z, tau, s);
            m_z = {z[0], z[1], z[2]};
            m_t = tau == end - m_t ? end : m_t + tau;
            if (divider) {
                // Divider edge: the down current starts or an up pulse ends.
                m_phase -= cycle;
                ++m_dividerEdges;
                m_pump = m_pump == 1 ? 0 : -1;
            }
            if ((divider || knot) && look && m_t < end) look(*this);
        }
    }

    static constexpr int kTerms = 40;
    ExactLoopParts m_p;
    std::array<double, 3> m_z{};
    double m_phase = 0.0; // rad, the VCO phase since the last divider edge
    double m_t = 0.0;
    double m_lastReference = 0.0;
    long long m_nextReference = 1;
    long long m_dividerEdges = 0;
    int m_pump = 0;
    double m_stretch = 0.0;
    double m_terms[kTerms][4] = {};
    int m_count = kTerms; // the terms in use
};
