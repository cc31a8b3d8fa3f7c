#pragma once

#include <cstdint>

// Further kernels of the engine's family (AudioBlock.h): 32 samples at 16-byte
// boundaries, "io" read and written, safe in place wherever the output is one
// of the inputs. The engine already offers the peak meter's reset
// (PeakMeter::reset) and the master section's balance law
// (linearBalanceGains in BalanceTable.h).

void blockSubtract (float* out, const float* a, const float* b) noexcept;        // out = a - b
void blockMultiply (float* out, const float* a, const float* b) noexcept;        // out = a * b
void blockCrossfadeInPlace (float* io, const float* in, float fraction) noexcept; // io += (in - io) * fraction
void blockMaxAbs (float* out, const float* a, const float* b) noexcept;          // out = max (|a|, |b|)
void blockMaxAbsInPlace (float* io, const float* in) noexcept;                   // io = max (|io|, |in|)
void blockAbsInPlace (float* io) noexcept;                                       // io = |io|
void blockAddConstant (float* io, float constant) noexcept;                      // io += constant

// io[n] *= from + n (to - from) / 32: a gain ramp that reaches "to" one sample
// after the block, where the next block's ramp starts.
void blockRampScale (float* io, float from, float to) noexcept;
// The same ramp with its ends given the other way round.
void blockRampScaleEndFirst (float* io, float to, float from) noexcept;

// Samples beyond +-0.99995 become +-0.99995.
constexpr float blockClipLevel = 0.99995f;
void blockClip (float* io) noexcept;

// 1 when a sample is non-zero with a zero exponent (a denormal), else 0.
int blockHasDenormal (const float* in) noexcept;

// Integer samples to float, each times 2^-15: 16-bit values (in 16 or 32 bits)
// become -1..1. A full-scale 32-bit value becomes 65536.
void blockFromInt32 (void* io) noexcept; // in place: 32 int32 in, 32 float out
void blockFromInt16 (float* out, const std::int16_t* in) noexcept;
