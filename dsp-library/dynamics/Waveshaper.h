#pragma once

// A static non-linearity with hard or soft knees: between the knee starts d
// (below) and c (above) the signal passes unchanged; beyond them it bends
// towards the limits b and a.
//
//   hardClip (0):         clipped to b..a.
//   quadraticKnees (1, 4): above c, y = x - (x - c)^2 / (4 (a - c)), which
//                         leaves the identity with slope 1 at c and reaches a
//                         with slope 0 at 2a - c, then stays at a; below d the
//                         mirror image towards b, flat from 2b - d.
//   sineKnees (2):        above c, y = c + (a - c) sin ((x - c) / (a - c)),
//                         reaching a at c + (a - c) pi / 2, then a; the mirror
//                         image below d.
//   upperKnee (3):        the quadratic knee above c alone; below c the signal
//                         passes unchanged, so b and d are not used.
//
// A knee that has no width (a <= c, or b >= d) clips hard at its limit.
// Drive multiplies each sample first; for hardClip the clipped, driven sample
// is added to the dry one instead of replacing it.
//
// The buffer operation is what derived shapers replace; the block operation
// runs it over 32 samples. Plain value; no allocation.
class Waveshaper
{
public:
    enum Curve
    {
        hardClip = 0,
        quadraticKnees = 1,
        sineKnees = 2,
        upperKnee = 3,
        quadraticKneesAlt = 4 // the same curve as 1
    };

    static constexpr int blockSize = 32;

    Waveshaper() noexcept { configure (hardClip, 1.0f, -1.0f, 1.0f, -1.0f); }
    virtual ~Waveshaper() = default;

    // Curve type (any other value counts as hardClip), upper limit a, lower
    // limit b, upper knee start c, lower knee start d.
    void configure (int type, float a, float b, float c, float d) noexcept;

    virtual float shape (float x) const noexcept;
    virtual void process (float* samples, int count) noexcept;
    virtual void process (float* samples, int count, float drive) noexcept;
    virtual void processBlock (float* samples) noexcept { process (samples, blockSize); }

    int getType() const noexcept { return type; }

private:
    int type = hardClip;
    float limitHigh = 1.0f, limitLow = -1.0f, kneeHigh = 1.0f, kneeLow = -1.0f;
    float endHigh = 1.0f, endLow = -1.0f;         // where the knees reach the limits
    float widthHigh = 0.0f, widthLow = 0.0f;     // a - c, b - d
};
