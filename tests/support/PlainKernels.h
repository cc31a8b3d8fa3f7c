#pragma once

// The vector kernels' meaning as plain per-sample loops: what the kernel
// tests hold each kernel set to (the baseline bit for bit, the fast set
// within rounding) and what the kernel benchmarks time beside the kernels.
// Each follows its kernel's signature (VectorKernels.h, or the fused tables
// beside their callers: HallKernels.h, SpacesKernels.h, SpineKernels.h,
// SourceKernels.h, TapPatternKernels.h), over one 32-sample block, with the
// operations in the baseline's order.

#include "engine/dsp/VectorKernels.h"
#include "engine/TapPatternKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plainkernels
{
constexpr int blockSize = 32;

// Per sample: y = line - gain x; line = gain y + x; out = y.
inline void allpass (float* buffer, int mask, int read, int write, float gain, const float* in, float* out)
{
    for (int k = 0; k < blockSize; ++k)
    {
        const float x = in[k];
        const float y = buffer[(read + k) & mask] - gain * x;
        buffer[(write + k) & mask] = gain * y + x;
        out[k] = y;
    }
}

// Per sample: y = line; line = y gain + x; out = y.
inline void comb (float* buffer, int mask, int read, int write, float gain, const float* in, float* out)
{
    for (int k = 0; k < blockSize; ++k)
    {
        const float x = in[k];
        const float y = buffer[(read + k) & mask];
        buffer[(write + k) & mask] = y * gain + x;
        out[k] = y;
    }
}

// Catmull-Rom between y0 (t = 0) and y1 (t = 1), as DelayLine::interpolateCubic.
inline float cubic (float ym, float y0, float y1, float y2, float t)
{
    return y0 + t * (0.5f * (y1 - ym) + t * ((ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) + t * (0.5f * (y2 - ym) + 1.5f * (y0 - y1))));
}

// The cubic read offset (16.16) samples behind position p in the line.
inline float cubicRead (const float* buffer, int mask, int p, std::int32_t offset)
{
    const int q = (p - (offset >> 16)) & mask;
    const float t = (float) (offset & 0xffff) * (1.0f / 65536.0f);
    return cubic (buffer[(q + 1) & mask], buffer[q], buffer[(q - 1) & mask], buffer[(q - 2) & mask], t);
}

inline std::int32_t modulatedAllpass (float* buffer, int mask, int read, int write, std::int32_t offset,
                                      std::int32_t step, float gain, const float* in, float* out)
{
    for (int k = 0; k < blockSize; ++k)
    {
        const float y = cubicRead (buffer, mask, read + k, offset) - gain * in[k];
        buffer[(write + k) & mask] = gain * y + in[k];
        out[k] = y;
        offset += step;
    }
    return offset;
}

inline std::int32_t modulatedTap (float* out, const float* buffer, int mask, int base, std::int32_t start,
                                  std::int32_t step, float gain)
{
    for (int k = 0; k < blockSize; ++k)
    {
        out[k] += cubicRead (buffer, mask, base + k, start) * gain;
        start += step;
    }
    return start;
}

// Taps whose gains glide from taps[i].gain by (end - from) / 32 per sample.
// Every tap is read before out is written at each sample.
inline void rampedTaps (float* out, const TapRead* taps, const float* endGains, int count, bool overwrite)
{
    for (int n = 0; n < blockSize; ++n)
        for (int i = 0; i < count; ++i)
        {
            const float from = taps[i].gain;
            const float g = endGains == nullptr || endGains[i] == from
                                ? from
                                : from + (float) n * ((endGains[i] - from) / (float) blockSize);
            const float s = taps[i].buffer[(taps[i].start + n) & taps[i].mask] * g;
            out[n] = overwrite && i == 0 ? s : out[n] + s;
        }
}

// One line's tap pattern: fixed tap 0 over out (with overwrite), the swept
// taps, the other fixed taps, each sample summed in that order.
inline void patternTaps (float* out, const float* buffer, int mask, int base, const int* positions, const float* gains,
                         float gain, int numFixed, const SweptTapRead* swept, int numSwept, bool overwrite)
{
    for (int n = 0; n < blockSize; ++n)
    {
        const auto fixed = [&] (int i) { return buffer[(base - positions[i] + n) & mask] * (gains[i] * gain); };
        float sum = overwrite ? fixed (0) : out[n];
        for (int s = 0; s < numSwept; ++s)
            sum = sum + cubicRead (buffer, mask, base + n, (std::int32_t) ((std::uint32_t) swept[s].start + (std::uint32_t) n * (std::uint32_t) swept[s].step)) * swept[s].gain;
        for (int i = overwrite ? 1 : 0; i < numFixed; ++i)
            sum = sum + fixed (i);
        out[n] = sum;
    }
}

// The decimators' symmetric FIRs: four partial sums (4x) or one (2x) per output.
inline void decimate4xFir (float* out, const float* history, const float* halfCoefficients)
{
    for (int i = 0; i < blockSize; ++i)
    {
        float p[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int j = 0; j < 8; ++j)
            for (int l = 0; l < 4; ++l)
            {
                const int h = 4 * j + l;
                p[l] = p[l] + halfCoefficients[h] * (history[4 * i + h] + history[4 * i + 63 - h]);
            }
        out[i] = (p[0] + p[1]) + (p[2] + p[3]);
    }
}

inline void decimate2xFir (float* out, const float* history, const float* halfCoefficients, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.0f;
        for (int h = 0; h < 12; ++h)
            sum = sum + halfCoefficients[h] * (history[2 * i + h] + history[2 * i + 23 - h]);
        out[i] = sum;
    }
}

// The engine's input pass without the limit: out = (host + noise) x gain,
// each channel's peak and sum of squares (summed in four lanes, as blockSumOfSquares).
inline void spineInput (float* const* out, const float* const* host, const float* noise, float gain, float* peaks,
                        float* sumsOfSquares)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float peak = 0.0f, lanes[4] = {};
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = (host[ch][i] + noise[i]) * gain;
            out[ch][i] = x;
            peak = std::max (peak, std::fabs (x));
            lanes[i % 4] = lanes[i % 4] + x * x;
        }
        peaks[ch] = peak;
        sumsOfSquares[ch] = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
}

// The engine's stereo mix of gains that stay, with each output's peak.
inline void spineMix (float* const* out, const float* const* wet, const float* const* dry, const float* pan,
                      const float* dry4, float wetGain, bool scaleWet, float* peaks)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float peak = 0.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            const float wl = scaleWet ? wet[0][i] * wetGain : wet[0][i];
            const float wr = scaleWet ? wet[1][i] * wetGain : wet[1][i];
            out[ch][i] = wl * pan[ch] + wr * pan[2 + ch] + dry[0][i] * dry4[ch] + dry[1][i] * dry4[2 + ch];
            peak = std::max (peak, std::fabs (out[ch][i]));
        }
        peaks[ch] = peak;
    }
}

// out += the sum of count taps in their order, tap i the 32 samples delays[i]
// behind the block starting at base (wrapping by mask) times gains[i].
inline void lineTaps (float* out, const float* buffer, int mask, int base, const int* delays, const float* gains,
                      int count)
{
    for (int k = 0; k < blockSize; ++k)
        for (int i = 0; i < count; ++i)
            out[k] += buffer[(base - delays[i] + k) & mask] * gains[i];
}

// The spaces' two sums onto their outputs: each output takes its own side's
// sum x near, then the other side's x far.
inline void spacesMix (float* left, float* right, const float* sumLeft, const float* sumRight, float near, float far)
{
    for (int k = 0; k < blockSize; ++k)
    {
        left[k] = left[k] + sumLeft[k] * near + sumRight[k] * far;
        right[k] = right[k] + sumLeft[k] * far + sumRight[k] * near;
    }
}
} // namespace plainkernels
