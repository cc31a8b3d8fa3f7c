#pragma once

#include <algorithm>

// The spring reverb's three stored impulse responses: single-channel, 12,288
// samples each at 44.1 kHz, in model order (model m starts at sample
// 12,288 m). They are ours, synthesised by tools/springresponses/generate.py
// (dispersive chirps of a few springs with frequency-dependent decay; how each
// model is made and should sound is in tools/springresponses/README.md).
// A convolver reads at most the first 10,240 samples (8,192 stretched by 1.25).
constexpr int springModelCount = 3;
constexpr int springResponseLength = 12288;

extern const float springResponseData[springModelCount * springResponseLength];

// The response of a model; models outside 0..2 read the nearest one.
inline const float* springResponse (int model) noexcept
{
    return springResponseData + std::clamp (model, 0, springModelCount - 1) * springResponseLength;
}
