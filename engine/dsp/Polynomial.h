#pragma once

class BiquadFilter;
class FirstOrderFilter;

// A real polynomial of degree 0 to 7: coefficients lowest degree first, of
// which the first `count` are in use. Plain value; copies are cheap.
struct Polynomial
{
    static constexpr int maxCoefficients = 8;

    float coefficients[maxCoefficients] = {};
    int count = 1;

    int degree() const noexcept { return count - 1; }
    float leading() const noexcept { return coefficients[count - 1]; }

    // Drops leading zero coefficients; a zero polynomial keeps one coefficient.
    void trim() noexcept;

    // Writes the roots (real parts to re, imaginary parts to im, conjugate
    // pairs adjacent, +i first) and returns how many were written: the degree.
    // Degrees 1 to 3 are solved in closed form, higher ones as the eigenvalues
    // of the companion matrix; a constant has no roots.
    int findRoots (double* re, double* im) const noexcept;
};

// Roots of x^2 + a1 x + a0: the larger real root first, or +i before -i.
void solveQuadratic (double a1, double a0, double* re, double* im) noexcept;

// Roots of x^3 + a2 x^2 + a1 x + a0 in closed form (trigonometric or Cardano).
void solveCubic (double a2, double a1, double a0, double* re, double* im) noexcept;

// The same roots by Newton's method from -30 and deflation; falls back to the
// closed form when ten steps do not reach the tolerance.
void solveCubicNewton (double a2, double a1, double a0, double* re, double* im) noexcept;

// Eigenvalues of a real n x n matrix (n up to 8), stored column-major with a
// leading dimension of 8 and overwritten: balanced by powers of 16, reduced
// to Hessenberg form and solved by shifted QR, as the classic EISPACK
// routines do. Returns 0, or 10 n when n is out of range, or the index
// (from 1) of the last eigenvalue QR could not reach within 30 n steps; the
// unreached entries are then 0.
int realEigenvalues (int n, double* matrix, double* re, double* im) noexcept;

// A third-order analog transfer function split into a second-order section
// (a s^2 + b s + c) / (d s^2 + e s + f) and a first-order one (a s + b) / (c s + d).
struct ThirdOrderSplit
{
    double biquad[6];
    double firstOrder[4];
};

// num1 num2 / (den1 den2), with a denominator of degree 3 in total and a
// numerator of degree 0 to 3, all leading coefficients non-zero (trim first).
// A complex pole pair goes to the second-order section; with a constant
// numerator the first-order section has unity gain at DC.
ThirdOrderSplit splitThirdOrder (const Polynomial& num1, const Polynomial& num2,
                                 const Polynomial& den1, const Polynomial& den2) noexcept;

// Designs both sections from splitThirdOrder at their own sample rates, so
// that together they realise num1 num2 / (den1 den2).
void splitToBiquadAndFirstOrder (BiquadFilter* biquad, FirstOrderFilter* firstOrder,
                                 const Polynomial* num1, const Polynomial* num2,
                                 const Polynomial* den1, const Polynomial* den2) noexcept;
