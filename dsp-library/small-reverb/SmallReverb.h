#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/ReverbAlgorithm.h"

#include <memory>

// A compact reverb: per channel a band-limiting high-pass and low-pass pair,
// six parallel feedback combs whose feedback gives a 60 dB decay in "Time"
// seconds, two series allpasses, and a dry/wet mix. "Size" scales every comb
// (0.5 to 2 times), "Ringing" the three shorter ones again (0.5 to 2 times),
// "Diffusion" sets the allpass gains and "Color" the filters' corners.
//
// Table: six rows; getParameterInfo reports the first five (flag 1), so
// "Mix" is reachable by index only.
//
// Every value has a construction value (Color 1000 Hz and Ringing 50 %, the
// middle of their ranges), and the constructor prepares for 44.1 kHz in
// stereo, so any call order is defined. Combs are 8192 samples long: above
// about 85 ms at the running rate a comb is held at 8191 samples, and its
// feedback follows the delay it really has, so the decay stays "Time".
// One input feeds both outputs; at most two channels are used.
//
// Threads: as every algorithm (the applying setters, prepare, reset and
// process on the audio thread). Allocates only in the constructor.
class SmallReverb final : public ReverbAlgorithm
{
public:
    enum Parameter { time = 0, size, diffusion, color, ringing, mix, numParameters };

    static const ParameterDescriptor parameters[numParameters];
    static constexpr int reportedParameters = 5;
    static constexpr int lineCapacity = 8192;
    static constexpr int combsPerChannel = 6;
    static constexpr int allpassesPerChannel = 2;

    // Comb lengths in seconds before Size and Ringing; the first three also
    // follow Ringing.
    static const float combSeconds[combsPerChannel];
    static constexpr int ringingCombs = 3;
    static constexpr float allpassSeconds[allpassesPerChannel] = { 0.005f, 0.0017f };

    SmallReverb();

    void reset() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;

    // What the settings have made of the network (the same for both channels).
    float getSampleRate() const noexcept { return sampleRate; }
    float getSizeFactor() const noexcept { return sizeFactor; }
    int getCombDelay (int comb) const noexcept { return combs[0][comb]->getDelay(); }
    float getCombGain (int comb) const noexcept { return combs[0][comb]->getGain(); }
    int getAllpassDelay (int allpass) const noexcept { return allpasses[0][allpass]->getDelay(); }
    float getAllpassGain() const noexcept { return allpasses[0][0]->getGain(); }
    const BiquadFilter& getHighPass() const noexcept { return highPass[0]; }
    const BiquadFilter& getLowPass() const noexcept { return lowPass[0]; }

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    void updateCombs() noexcept;
    void updateFilters() noexcept;
    void setAllpassGains (float gain) noexcept;

    float sampleRate = 0.0f;
    int numInputs = 2, numOutputs = 2;

    BiquadFilter highPass[2] {};
    BiquadFilter lowPass[2] {};
    std::unique_ptr<DelayLine> combs[2][combsPerChannel];
    std::unique_ptr<DelayLine> allpasses[2][allpassesPerChannel];

    float decayTime = 2.1f;
    float sizeFactor = 1.0f;
    float colorFrequency = 1000.0f;
    float ringingNormal = 0.5f;
    SmoothedLevel mixLevel { 0.5f, 0.5f };

    AudioBlock filtered, combSum, combOut, wet;
};

// Null when the heap is exhausted.
std::unique_ptr<ReverbAlgorithm> createSmallReverb();
