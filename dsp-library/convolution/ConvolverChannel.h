#pragma once

#include "engine/dsp/AlignedMemory.h"
#include "dsp-library/convolution/HalfRateConvolver.h"

// One channel of the spring reverb's convolution: a stored response of up to
// 16800 samples at 44.1 kHz, stretched and resampled to the running rate into
// 512 .. 8192 samples (the length parameter), its last quarter faded out, and
// convolved without latency. Above 48 kHz the channel runs at half the rate
// (16-sample blocks) between a half-block decimator and a 2x interpolator,
// which adds about 16 samples of delay.
//
// The resampling reads only the stored response (two zeros, then the
// samples, then zeros up to 16802 floats), whatever the rate and stretch.
//
// Thread contract: construction, setSampleRate, reset and any load that
// changes the length parameter run while nothing processes (they lay the
// convolver out anew). A load with the length parameter unchanged may run on
// one other thread while the audio thread processes: the new response reaches
// the convolver through its lock-free hand-off, from one block on.
class ConvolverChannel
{
public:
    static constexpr int maxStoredSamples = 16800;
    static constexpr int maxLength = 8192;

    ConvolverChannel();
    ConvolverChannel (const ConvolverChannel&) = delete;
    ConvolverChannel& operator= (const ConvolverChannel&) = delete;

    // count samples at 44.1 kHz (at most 16800 are kept), stretched by
    // stretch, into maxLength samples (limited to 8192). False, and nothing
    // changed, for a length other than 512, 1024, 2048, 4096 or 8192, or
    // samples missing.
    bool loadImpulse (const float* samples, int count, float stretch, int maxLength);

    // Nothing within 1 Hz of the rate in use; otherwise the convolver is laid
    // out for the rate (block 16 above 48 kHz, else 32) and the response rebuilt.
    void setSampleRate (float rate);

    // Audio thread: 32 samples in, 32 out. Silence until a response is loaded.
    void process (float* out, const float* in) noexcept;
    void reset() noexcept;

    int lengthParameter() const noexcept { return length; }
    bool runsAtHalfRate() const noexcept { return core.runsAtHalfRate(); }
    const PartitionedConvolver& convolver() const noexcept { return core.convolver(); }

private:
    static bool isSupportedLength (int length) noexcept;
    bool configureForRate();
    void rebuild();

    HalfRateConvolver core;
    AlignedBuffer<float> fadeWindow;
    AlignedBuffer<float> stored;
    AlignedBuffer<float> resampled;
    float stretch = 1.0f;
    float sampleRate = 1.0f;
    int length = 0;
};
