#pragma once

// Expands a reduced-rate signal back to the full rate with a four-point
// cubic. Every input sample reappears exactly, two input samples late; the
// points between follow the cubic through its four neighbours.
class Interpolator
{
public:
    // Silence before the next input.
    void reset() noexcept { history[0] = history[1] = history[2] = 0; }

    // 2n outputs from n inputs: the kernel -1/16, 9/16, 9/16, -1/16 between
    // each pair of neighbours.
    void upsample2x (float* out, const float* in, int n) noexcept;

    // 128 outputs from 32 inputs: Catmull-Rom at quarter steps.
    void upsample4x (float* out128, const float* in32) noexcept;

private:
    // The last three inputs of the previous call, oldest first.
    float history[3] = { 0, 0, 0 };
};
