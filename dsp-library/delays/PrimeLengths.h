#pragma once

// Lengths for delay lines and buffers (powers of two: Levels.h): odd
// lengths without small prime factors so that lines sharing a network do not
// line up their echoes.

// The 24 odd primes from 3 to 97.
extern const int smallPrimes[24];

// 1 when one of the 24 small primes divides n (a small prime itself counts), else 0.
int hasSmallPrimeFactor (int n) noexcept;

// From n made odd (n | 1), the first odd value without a small prime factor,
// searching while the value is below 10000; a value that reaches 10000 is
// returned untested (so 9998 gives 10001 = 73 x 137). n <= 1 gives 1.
int nextCoprimeLength (int n) noexcept;
