#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/GainRamp.h"
#include "engine/dsp/GateSection.h"
#include "engine/dsp/ReducedRateRunner.h"
#include "engine/dsp/ReverbAlgorithm.h"
#include "engine/dsp/WetEq.h"

#include <atomic>
#include <memory>

class HallReverb;
class PlateReverb;
class RoomReverb;

// A small complete effect behind the algorithm interface: input level, a wet
// path through one of up to four embedded reverbs (hall, plate, room,
// inverse), a noise gate and a two-band EQ on the wet signal, dry and wet
// levels with balances, and three envelope controls that let the input's
// level move the wet level ("Level Opt"), the reverb time ("Decay Opt") and a
// high-frequency tilt of the wet signal ("EQ Opt"). Like the effect's engine
// it works in 32-sample blocks, fades between reverbs over 150 ms each way
// and runs the reverb at a half (from 88.2 kHz) or a quarter (from 176.4 kHz)
// of the rate.
//
// Parameters: rows 0..28 are its own (getParameterInfo reports exactly these);
// indices 122..141 are forwarded to the selected reverb through one fixed
// remap row per reverb. Any other index, and a forwarded index that the
// reverb's row leaves unused, is refused: -1 from both setters, nothing
// applied.
//
// Threads: the "Algorithm" value (and selectAlgorithm) may be set from any
// thread: it is handed to the audio thread through an atomic and taken at the
// start of the next block, where the fade starts; the chosen reverb is
// restarted when it takes over at the bottom of the fade. Every other applying setter, prepare, reset, setTempo and process
// belong to the audio thread, as for every algorithm; query-only and
// convert-only calls may come from any thread. Nothing allocates after
// construction.
class MultiReverb final : public ReverbAlgorithm
{
public:
    // The reverbs, in the order of their bits in the mask.
    enum Kind { hall = 0, plate, room, inverse, numKinds };

    enum Parameter
    {
        inLevel = 0, dryLevel, wetLevel, dryLeftPan, dryRightPan, wetLeftPan, wetRightPan,
        algorithm, eqOn, gateOn, threshold, attackTime, releaseTime, holdTime, shape, slope,
        band1Gain, band1Frequency, band1Q, band2Gain, band2Frequency, band2Q,
        releaseSync, releaseNote, holdSync, holdNote, levelOpt, decayOpt, eqOpt,
        numParameters
    };

    static constexpr int firstForwarded = 122;
    static constexpr int numForwarded = 20;
    static constexpr int allAlgorithms = 15;

    // The rows every instance starts from; each instance keeps its own copy,
    // whose "Algorithm" maximum is its own number of reverbs less one.
    static const ParameterDescriptor parameterRows[numParameters];

    // forwardedParameters[kind][i]: the reverb's own index for index 122 + i,
    // or -1 where the row is unused.
    static const int forwardedParameters[numKinds][numForwarded];

    using AlgorithmFactory = std::unique_ptr<ReverbAlgorithm> (*) (int kind);

    // The effect's reverb for a kind (the default factory).
    static std::unique_ptr<ReverbAlgorithm> createAlgorithm (int kind);

    // Mask bits: 1 hall, 2 plate, 4 room, 8 inverse. Throws
    // std::invalid_argument for a mask outside 1..15 or a factory that fails
    // to build a reverb. All four reverbs are built whatever the mask says
    // (the tempo reaches all of them); only the enabled ones can be selected.
    explicit MultiReverb (int algorithmMask, AlgorithmFactory factory = createAlgorithm);
    ~MultiReverb() override;

    void reset() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info) override;
    float setParameterNormalValue (int index, float normalValue, int convertOnly) override;
    float setParameterUserValue (int index, float userValue, int queryOnly) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    float getMeterLevel (int index) override;

    // Any thread: requests the enabled reverb at slot 0..count-1 (ignored
    // outside that range).
    void selectAlgorithm (int slot) noexcept;

    // Observers (audio thread, or any thread for the constant ones).
    int getNumEnabled() const noexcept { return numEnabled; }
    int getEnabledKind (int slot) const noexcept { return slot >= 0 && slot < numEnabled ? enabled[slot] : -1; }
    int getCurrentKind() const noexcept { return currentKind; }
    int getPendingKind() const noexcept { return pendingKind; }
    int getSwitchFadeState() const noexcept { return switchFade.getState(); }
    float getSwitchFadeGain() const noexcept { return switchFade.getLevel(); }
    int getRateFactor() const noexcept { return rateRunner.getFactor(); }
    float getSampleRate() const noexcept { return sampleRate; }
    float getTempo() const noexcept { return gateSection.getTempo(); }
    float getEnvelope() const noexcept { return envelope; }
    const NoiseGate& getGate() const noexcept { return gateSection.getGate(); }
    const BiquadFilter& getEqBand (int band, int channel) const noexcept { return wetEq.getBand (band, channel); }
    const FirstOrderFilter& getTilt (int channel) const noexcept { return tilt[channel & 1]; }
    ReverbAlgorithm* getAlgorithm (int kind) const noexcept { return kind >= 0 && kind < numKinds ? algorithms[kind].get() : nullptr; }

    struct EnvelopeControls
    {
        bool levelOn, decayOn;
        float levelExponent, levelScale;
        float decayExponent, decayScale;
        float eqExponent, eqScale;
    };
    EnvelopeControls getEnvelopeControls() const noexcept;

private:
    enum SmoothedIndex { inputGain, dryGain, wetGain, dryLeftBalance, dryRightBalance, wetLeftBalance, wetRightBalance, numSmoothed };

    void applyOwnParameter (int index, float user, float normal) noexcept;
    void takeSelection() noexcept;
    void designRateDependentState() noexcept;
    void setTimeScale (int kind, float scale) noexcept;
    void runReverb (ReverbAlgorithm* current) noexcept;
    void applyTilt() noexcept;
    void mix (AudioBlock* outputPair) noexcept;
    int forwardKind() const noexcept; // the reverb forwarded values go to

    ParameterDescriptor table[numParameters];

    float sampleRate = 44100.0f;
    int numInputs = 2;
    int numOutputs = 2;

    GateSection gateSection;
    WetEq wetEq;
    FirstOrderFilter tilt[2] {};
    float tiltGain = 0.0f; // the gain the tilt was last designed with

    SmoothedLevel smoothed[numSmoothed];

    AudioBlock scaledInput[2];
    AudioBlock wet[2];

    RebuildFade switchFade;

    int currentKind = -1;
    int pendingKind = -1;
    std::atomic<int> requestedSlot { -1 };
    int takenSlot = -1;

    std::unique_ptr<ReverbAlgorithm> algorithms[numKinds];
    HallReverb* hallReverb = nullptr;
    PlateReverb* plateReverb = nullptr;
    RoomReverb* roomReverb = nullptr;

    int enabled[numKinds] = { -1, -1, -1, -1 };
    int numEnabled = 0;

    PeakMeter meters[4];
    GainRamp wetRamp {};

    int levelOptOn = 0, decayOptOn = 0;
    float levelExponent = 0.0f, levelScale = 1.0f;
    float decayExponent = 1.0f, decayScale = 1.0f;
    float eqExponent = 0.0f, eqScale = 1.0f;
    float envelope = 0.0f;
    float envelopeAttack = 0.0f, envelopeReleaseComplement = 0.0f;
    float lastTimeScale = 1.0f; // what Decay Opt last gave lastScaledKind
    int lastScaledKind = -1;

    ReducedRateRunner rateRunner;
};

// The container's balance law out of line (its mix computes it inline): for
// a position p in 0..1, left 2 - 2p and right 1 from the middle up, left 1
// and right 2p below it.
void balanceGains (float* left, float* right, float position) noexcept;

// A container of the reverbs whose mask bits are set, or null for a mask
// outside 1..15 or when the heap is exhausted.
std::unique_ptr<ReverbAlgorithm> createMultiReverb (int algorithmMask);
std::unique_ptr<ReverbAlgorithm> createMultiReverbAll();
