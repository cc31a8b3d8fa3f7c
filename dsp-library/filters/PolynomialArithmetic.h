#pragma once

#include "engine/dsp/Polynomial.h"

// Arithmetic on the engine's Polynomial (up to eight float coefficients,
// lowest degree first). Every result is trimmed. Free functions, so that the
// engine's type keeps only what the effect uses.

// Divides by the leading coefficient, sets it to exactly 1 and returns the old
// one. A zero polynomial is left as it is and gives 0 (nothing to divide by).
float makeMonic (Polynomial& p) noexcept;

// a + b and a - b; the longer operand's tail is kept (negated for a longer
// subtrahend).
Polynomial sum (const Polynomial& a, const Polynomial& b) noexcept;
Polynomial difference (const Polynomial& a, const Polynomial& b) noexcept;

// In place: a += b, a -= b.
void add (Polynomial& a, const Polynomial& b) noexcept;
void subtract (Polynomial& a, const Polynomial& b) noexcept;

// result = a b (the convolution of the coefficients, of the trimmed
// operands). Returns false, leaving result untouched, when the product has
// more than eight coefficients: it does not fit, and must not pass for the
// zero polynomial.
bool product (const Polynomial& a, const Polynomial& b, Polynomial& result) noexcept;

// p(x) in double.
double evaluate (const Polynomial& p, double x) noexcept;
