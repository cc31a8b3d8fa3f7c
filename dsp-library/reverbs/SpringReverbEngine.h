#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/ReverbAlgorithm.h"
#include "dsp-library/reverbs/SpringReverb.h"
#include "engine/dsp/WetEq.h"

#include <memory>

// A complete spring-reverb effect: one SpringReverb (wet only, Mix 100 %) as
// the wet path, a two-band EQ on the wet signal, dry and wet levels, and a
// balance for each input in the dry mix and each wet channel.
//
// Five parameters go on to the spring as normal values ("Drive", "Time",
// "Boingy", "Bright", "Tension"), so the spring's own rows decide what each
// position means; "Model" goes on as a user value (0, 1, 2). The levels start
// at silence: nothing is heard until "Dry Level" and "Wet Level" are set.
// Band 1 is a low shelf and band 2 a high shelf while their Q is below
// 0.2001 (its minimum), else both are peaks; with the EQ off (the
// construction value) both are flat.
//
// Inactive (setActive (0)) the output is the input, bit for bit, while the
// spring runs on and keeps its state.
//
// Channels: one input feeds both sides, at most two are used; with one output
// only the left block is written, from the left input.
//
// Meters: 0 the spring's driven input (the louder side in stereo), 1 the
// output in dB (the louder side); reading clears them.
//
// Threads: "Model" and "Tension" may be applied from one thread at a time
// other than the audio thread, as the spring allows; everything else as for
// every algorithm. The constructor prepares for 44.1 kHz in stereo, so every
// call order is defined.
class SpringReverbEngine final : public ReverbAlgorithm
{
public:
    enum Parameter
    {
        drive = 0, dryLevel, wetLevel, dryLeftPan, dryRightPan, wetLeftPan, wetRightPan,
        model, time, boingy, bright, tension, eqOn,
        band1Gain, band1Frequency, band1Q, band2Gain, band2Frequency, band2Q,
        numParameters
    };

    static const ParameterDescriptor parameters[numParameters];

    // Below this Q a band is a shelf.
    static constexpr float shelfQ = 0.2001f;

    SpringReverbEngine();
    ~SpringReverbEngine() override;

    void reset() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    float getMeterLevel (int index) override;

    // Stores the flag only: turning off does not reset the spring.
    void setActive (int flag) override;

    const SpringReverb& getSpring() const noexcept { return *spring; }
    const BiquadFilter& getBand (int band, int channel) const noexcept { return wetEq.getBand (band, channel); }
    int getEqSwitch() const noexcept { return wetEq.isOn() ? 1 : 0; }

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    void mixStereo (AudioBlock* output, const float* inLeft, const float* inRight, float wetGain, float dryGain) noexcept;

    float sampleRate = 0.0f;
    int numInputs = 2, numOutputs = 2;

    // Its Q rows end at 10: no band becomes a pass filter.
    WetEq wetEq { { shelfQ, WetEq::noPass } };

    SmoothedLevel dryGain { 0.0f, 0.0f };
    SmoothedLevel wetGain { 0.0f, 0.0f };
    SmoothedLevel dryLeftBalance { 0.0f, 0.0f };
    SmoothedLevel dryRightBalance { 0.0f, 0.0f };
    SmoothedLevel wetLeftBalance { 0.0f, 0.0f };
    SmoothedLevel wetRightBalance { 0.0f, 0.0f };

    AudioBlock wet[2];
    std::unique_ptr<SpringReverb> spring;
    PeakMeter outputMeters[2];
};
