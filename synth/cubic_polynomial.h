#pragma once
// A real cubic a3 x^3 + a2 x^2 + a1 x + a0 with its roots in closed form
// (Cardano for one real root, the trigonometric form for three), computed
// once and cached.

class CubicPolynomial {
public:
    CubicPolynomial(double a3, double a2, double a1, double a0) : m_a{a0, a1, a2, a3} {}
    virtual ~CubicPolynomial() = default;

    // The number of real roots: 1 or 3; 0 when a3 is 0 or a coefficient is
    // not finite (no cubic, so no root).
    int Prepare();
    // Entry 0..2. Three real roots: the roots. One real root: entry 0 is the
    // real root, entries 1 and 2 the real and imaginary part of the complex pair.
    double Root(int index);
    // The smallest positive real root; false when there is none.
    bool PositiveRoot(double& out);

    double Coefficient(int power) const { return m_a[power]; }
    double P() const { return m_p; }
    double Q() const { return m_q; }
    double Discriminant() const { return m_disc; }

private:
    void ComputeRoots();

    double m_a[4];
    bool m_prepared = false;
    double m_p = 0.0;
    double m_q = 0.0;
    double m_disc = 0.0;
    int m_realRoots = 0;
    bool m_rootsComputed = false;
    double m_roots[3] = {};
};
