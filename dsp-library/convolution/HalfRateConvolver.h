#pragma once

#include "engine/dsp/Decimator.h"
#include "engine/dsp/Interpolator.h"
#include "dsp-library/convolution/PartitionedConvolver.h"

// A partitioned convolver fed 32-sample blocks. Above 48 kHz it runs at half
// the rate (16-sample blocks) between a half-block decimator and a 2x
// interpolator, so that a response costs about what it costs at 48 kHz.
//
// Thread contract: setRate and the convolver's configuration and loads while
// nothing processes; process and reset on the audio thread.
class HalfRateConvolver
{
public:
    static constexpr float highestFullRate = 48000.0f;

    void setRate (float rate) noexcept { halfRate = rate > highestFullRate; }
    bool runsAtHalfRate() const noexcept { return halfRate; }
    // The block length the convolver itself is configured for.
    int convolverBlock() const noexcept { return halfRate ? 16 : 32; }
    // The rate the convolver itself runs at.
    float convolverRate (float rate) const noexcept { return halfRate ? rate / 2.0f : rate; }

    PartitionedConvolver& convolver() noexcept { return partitioned; }
    const PartitionedConvolver& convolver() const noexcept { return partitioned; }

    // 32 samples in, 32 out.
    void process (float* out, const float* in) noexcept;
    void reset() noexcept;

private:
    alignas (16) float scratch[32] = {};
    PartitionedConvolver partitioned;
    Interpolator interpolator;
    Decimator decimator;
    bool halfRate = false;
};
