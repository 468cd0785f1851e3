/*
 * Solves a3 x^3 + a2 x^2 + a1 x + a0 = 0 in two cached steps. Prepare reduces the cubic to its
 * depressed form and counts the real roots from the discriminant. ComputeRoots, reached through
 * Root and PositiveRoot, evaluates the roots once.
 */
#include "synth/cubic_polynomial.h"

#include <cmath>
#include <numbers>

int CubicPolynomial::Prepare() {
    if (m_prepared) return m_realRoots;
    m_prepared = true;
    const double a3 = m_a[3], a2 = m_a[2], a1 = m_a[1], a0 = m_a[0];
    if (a3 == 0.0 || !std::isfinite(a3) || !std::isfinite(a2) || !std::isfinite(a1) || !std::isfinite(a0)) {
        m_realRoots = 0;
        return 0;
    }
    // Depressed cubic t^3 + 3 p t + q = 0 with x = t - a2 / (3 a3).
    m_p = (3 * a3 * a1 - a2 * a2) / (9 * a3 * a3);
    m_q = (2 * a2 * a2 * a2 - 9 * a3 * a2 * a1 + 27 * a3 * a3 * a0) / (27 * a3 * a3 * a3);
    m_disc = 4 * m_p * m_p * m_p + m_q * m_q;
    // A zero discriminant counts as three real roots, so a double root takes the trigonometric
    // branch.
    m_realRoots = m_disc > 0 ? 1 : 3;
    return m_realRoots;
}

void CubicPolynomial::ComputeRoots() {
    if (m_rootsComputed) return;
    m_rootsComputed = true;
    if (Prepare() == 0) {
        m_roots[0] = m_roots[1] = m_roots[2] = std::nan("");
        return;
    }
    const double m = m_a[2] / (3 * m_a[3]);
    if (m_realRoots == 3) {
        // p = 0 together with a non-positive discriminant forces q = 0: a triple root at -a2 / (3
        // a3).
        if (m_p == 0.0) {
            m_roots[0] = m_roots[1] = m_roots[2] = -m;
            return;
        }
        const double r = std::sqrt(-m_p * m_p * m_p);
        // Rounding may put the cosine a hair outside [-1, 1] at a double root.
        const double c = std::fmax(-1.0, std::fmin(1.0, -m_q / (2 * r)));
        const double theta = std::acos(c);
        const double s = 2 * std::cbrt(r);
        // Example x^3 - 6x^2 + 11x - 6: p = -1/3, q = 0, theta = pi/2, s = 1.1547 and m = -2 give
        // the roots 3, 1 and 2.
        for (int k = 0; k < 3; ++k)
            m_roots[k] = s * std::cos(theta / 3 + 2 * std::numbers::pi * k / 3) - m;
        return;
    }
    const double d = std::sqrt(m_disc);
    const double u = std::cbrt((d - m_q) / 2);
    const double v = std::cbrt((-d - m_q) / 2);
    m_roots[0] = u + v - m;
    m_roots[1] = -(u + v) / 2 - m;
    m_roots[2] = std::numbers::sqrt3 / 2 * (u - v);
}

double CubicPolynomial::Root(int index) {
    ComputeRoots();
    return (index >= 0 && index < 3) ? m_roots[index] : std::nan("");
}

bool CubicPolynomial::PositiveRoot(double& out) {
    ComputeRoots();
    // Entry 0 is the only real root in the one-root case; with three roots the smallest positive
    // one replaces it, so the example above gives 1.
    out = m_roots[0];
    if (m_realRoots == 3) {
        for (int k = 1; k < 3; ++k)
            if (m_roots[k] > 0 && (!(out > 0) || out > m_roots[k])) out = m_roots[k];
    }
    return out > 0;
}
