#pragma once
// The poles of the charge-pump loop with the passive third-order filter,
// for the tests of the settling span, found apart from the program: the
// characteristic polynomial of the linear loop's state matrix (nodes 1 to 3
// and the detector's phase error) by Faddeev-LeVerrier, its roots by
// Durand-Kerner.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

struct LinearLoop {
    double c1 = 0, c2 = 0, c3 = 0; // F, C3 with the VCO's input capacitance
    double r1 = 0, r2 = 0;         // ohm
    double icp = 0;                // A
    double kv = 0;                 // Hz/V
    double n = 0;                  // the divider ratio
};

inline std::array<std::complex<double>, 4> ClosedLoopPoles(const LinearLoop& l) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    const double kpd = l.icp / kTwoPi;
    const double a[4][4] = {
        {-(1 / l.r1 + 1 / l.r2) / l.c1, 1 / (l.r1 * l.c1), 1 / (l.r2 * l.c1), kpd / l.c1},
        {1 / (l.r1 * l.c2), -1 / (l.r1 * l.c2), 0, 0},
        {1 / (l.r2 * l.c3), 0, -1 / (l.r2 * l.c3), 0},
        {0, 0, -kTwoPi * l.kv / l.n, 0},
    };
    double c[5] = {0, 0, 0, 0, 1}; // x^4 + c[3] x^3 + ... + c[0]
    double m[4][4] = {};
    for (int k = 1; k <= 4; ++k) {
        double next[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double sum = i == j ? c[5 - k] : 0.0;
                for (int p = 0; p < 4; ++p)
                    sum += a[i][p] * m[p][j];
                next[i][j] = sum;
            }
        double trace = 0;
        for (int i = 0; i < 4; ++i)
            for (int p = 0; p < 4; ++p)
                trace += a[i][p] * next[p][i];
        c[4 - k] = -trace / k;
        std::copy(&next[0][0], &next[0][0] + 16, &m[0][0]);
    }
    const double scale = std::pow(std::abs(c[0]), 0.25);
    std::array<std::complex<double>, 4> roots;
    for (int i = 0; i < 4; ++i)
        roots[i] = std::polar(1.0, 0.4 + 1.5 * i);
    auto poly = [&](std::complex<double> x) {
        std::complex<double> y = 1.0;
        for (int k = 3; k >= 0; --k)
            y = y * x + c[k] / std::pow(scale, 4 - k);
        return y;
    };
    for (int iteration = 0; iteration < 500; ++iteration)
        for (int i = 0; i < 4; ++i) {
            std::complex<double> d = 1.0;
            for (int j = 0; j < 4; ++j)
                if (j != i) d *= roots[i] - roots[j];
            roots[i] -= poly(roots[i]) / d;
        }
    for (std::complex<double>& x : roots)
        x *= scale;
    return roots;
}

// Whether a pole is one of a complex pair (not a real pole with rounding
// for its imaginary part).
inline bool Rings(std::complex<double> pole) {
    return std::abs(pole.imag()) > 1e-6 * std::abs(pole);
}
