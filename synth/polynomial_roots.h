#pragma once
// The complex roots of a real polynomial of low degree (a closed loop's
// characteristic polynomial), by the Aberth-Ehrlich iteration on the
// polynomial scaled so that its roots are of size 1.

#include <complex>
#include <vector>

// a[0] + a[1] x + ... + a[n] x^n with a[n] != 0 and n = a.size() - 1 >= 1:
// its n roots. Empty when the coefficients do not make such a polynomial
// (a leading or constant coefficient of 0, a value that is no finite
// number) or the iteration does not settle.
std::vector<std::complex<double>> PolynomialRoots(const std::vector<double>& a);
