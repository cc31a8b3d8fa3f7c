#pragma once

// The library of early-reflection patterns of the spaces reverb, one per
// value of Early Type. The data is generated (tools/erpatterns).

struct EarlyReflectionTap
{
    int delay;   // samples at 44.1 kHz plus earlyReflectionTapOffset
    float gain;  // signed
    int kind;    // 1, 2 or 3; a label only, it plays no part in the sound
};

struct EarlyReflectionPattern
{
    const EarlyReflectionTap* leftTaps;
    int leftCount;
    float leftDecibels;
    const EarlyReflectionTap* rightTaps;
    int rightCount;
    float rightDecibels;
    float scaleAtSize0;
    float scaleAtSize2;
    float colourFrequency;
};

constexpr int numEarlyReflectionPatterns = 35;
constexpr int earlyReflectionTapOffset = 4410;
constexpr int maxEarlyReflectionTaps = 64;

extern const EarlyReflectionPattern earlyReflectionTable[numEarlyReflectionPatterns];
