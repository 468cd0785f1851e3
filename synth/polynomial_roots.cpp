#include "synth/polynomial_roots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using C = std::complex<double>;

// The iteration's arithmetic written out on real and imaginary parts, as the
// library's operators give them for finite values, without their checks for
// infinities, which the scaled values cannot reach and which cost more than
// the iteration's own work.
C Product(C a, C b) {
    return C(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}
C Quotient(C a, C b) {
    const double n = 1 / (b.real() * b.real() + b.imag() * b.imag());
    return C((a.real() * b.real() + a.imag() * b.imag()) * n,
             (a.imag() * b.real() - a.real() * b.imag()) * n);
}
double Size(C a) {
    return std::sqrt(a.real() * a.real() + a.imag() * a.imag());
}

// The starting points of degree n, on the unit circle.
C Start(int n, int j) {
    return std::polar(1.0, 0.4 + 2 * std::numbers::pi * j / n);
}

// The iteration on the monic scaled polynomial b (degree n) from the
// starting points in y; false when it does not settle.
bool Iterate(const double* b, int n, C* y) {
    // p(y) and p'(y) by Horner's rule.
    auto value = [b, n](C at, C* slope) {
        C p = b[n], d = 0.0;
        for (int k = n - 1; k >= 0; --k) {
            d = Product(d, at) + p;
            p = Product(p, at);
            p = C(p.real() + b[k], p.imag());
        }
        *slope = d;
        return p;
    };
    // Rounding keeps the last steps at a few units of the last place: the
    // iteration ends there, or after its limit once the steps are small.
    double largest = 0.0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        largest = 0.0;
        for (int j = 0; j < n; ++j) {
            C slope;
            const C p = value(y[j], &slope);
            if (p.real() == 0.0 && p.imag() == 0.0) continue;
            const C w = Quotient(p, slope);
            C sum = 0.0;
            for (int k = 0; k < n; ++k)
                if (k != j) sum += Quotient(1.0, y[j] - y[k]);
            const C ws = Product(w, sum);
            const C step = Quotient(w, C(1.0 - ws.real(), 0.0 - ws.imag()));
            if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) return false;
            y[j] -= step;
            largest = std::max(largest, Size(step) / std::max(1.0, Size(y[j])));
        }
        if (largest < 1e-14) break;
    }
    return largest < 1e-9;
}

} // namespace

std::vector<std::complex<double>> PolynomialRoots(const std::vector<double>& a) {
    const int n = static_cast<int>(a.size()) - 1;
    if (n < 1) return {};
    for (double x : a)
        if (!std::isfinite(x)) return {};
    if (a[n] == 0.0 || a[0] == 0.0) return {};
    // x = sigma y with sigma^n = |a0 / an|: the monic polynomial in y has
    // roots whose product is of size 1, which keeps its coefficients in range.
    const double sigma = std::pow(std::abs(a[0] / a[n]), 1.0 / n);
    const double leading = a[n] * std::pow(sigma, n);
    // The low degrees of a closed loop work in place, any other in vectors.
    constexpr int kInPlace = 8;
    std::array<double, kInPlace + 1> placeB;
    std::vector<double> heapB;
    double* b = placeB.data();
    if (n > kInPlace) {
        heapB.resize(n + 1);
        b = heapB.data();
    }
    double power = 1.0;
    for (int k = 0; k <= n; ++k, power *= sigma)
        b[k] = a[k] * power / leading;
    std::vector<C> y(n);
    for (int j = 0; j < n; ++j)
        y[j] = Start(n, j);
    if (!Iterate(b, n, y.data())) return {};
    for (C& root : y)
        root *= sigma;
    return y;
}
