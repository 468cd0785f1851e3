#include "synth/polynomial_roots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::vector<std::complex<double>> PolynomialRoots(const std::vector<double>& a) {
    using C = std::complex<double>;
    const int n = static_cast<int>(a.size()) - 1;
    if (n < 1) return {};
    for (double x : a)
        if (!std::isfinite(x)) return {};
    if (a[n] == 0.0 || a[0] == 0.0) return {};
    // x = sigma y with sigma^n = |a0 / an|: the monic polynomial in y has
    // roots whose product is of size 1, which keeps its coefficients in range.
    const double sigma = std::pow(std::abs(a[0] / a[n]), 1.0 / n);
    std::vector<double> b(n + 1);
    double power = 1.0;
    for (int k = 0; k <= n; ++k, power *= sigma)
        b[k] = a[k] * power / (a[n] * std::pow(sigma, n));
    // Quotients and sizes written out: the library's complex division
    // guards against overflow the scaled values cannot reach, at many times
    // the cost, and the iteration takes some hundreds of them.
    auto quotient = [](C a, C b) {
        const double n = 1 / (b.real() * b.real() + b.imag() * b.imag());
        return C((a.real() * b.real() + a.imag() * b.imag()) * n,
                 (a.imag() * b.real() - a.real() * b.imag()) * n);
    };
    auto size = [](C a) { return std::sqrt(a.real() * a.real() + a.imag() * a.imag()); };
    auto value = [&](C y, C* slope) {
        C p = b[n], d = 0.0;
        for (int k = n - 1; k >= 0; --k) {
            d = d * y + p;
            p = p * y + b[k];
        }
        *slope = d;
        return p;
    };
    std::vector<C> y(n);
    for (int j = 0; j < n; ++j)
        y[j] = std::polar(1.0, 0.4 + 2 * std::numbers::pi * j / n);
    // Rounding keeps the last steps at a few units of the last place: the
    // iteration ends there, or after its limit once the steps are small.
    double largest = 0.0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        largest = 0.0;
        for (int j = 0; j < n; ++j) {
            C slope;
            const C p = value(y[j], &slope);
            if (p == 0.0) continue;
            const C w = quotient(p, slope);
            C sum = 0.0;
            for (int k = 0; k < n; ++k)
                if (k != j) sum += quotient(1.0, y[j] - y[k]);
            const C step = quotient(w, 1.0 - w * sum);
            if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) return {};
            y[j] -= step;
            largest = std::max(largest, size(step) / std::max(1.0, size(y[j])));
        }
        if (largest < 1e-14) break;
    }
    if (!(largest < 1e-9)) return {};
    for (C& root : y)
        root *= sigma;
    return y;
}
