#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/ChannelLines.h"
#include "engine/SpacesKernels.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/DelayLine.h"
#include "engine/EarlyReflectionTable.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/ReverbAlgorithm.h"

// The small and large spaces reverbs. A mono sum of the input runs into one
// long line; early reflections are tapped from it by a pattern of the
// early-reflection library, and the diffuse reverb is read later, toned,
// diffused by three allpasses per side and fed into seven feedback channels
// per side, each an allpass, a delay and a four-band decay filter. The output
// holds no dry signal. A new Reverb Algorithm (the network's lengths) fades
// the reverb out, rebuilds and clears it, and fades it in again.
class SpacesReverb : public ReverbAlgorithm
{
public:
    static constexpr int numParameters = 32;
    static constexpr int numReportedParameters = 17;
    static constexpr int numChannels = 7;
    static constexpr int numInputAllpasses = 3;
    static constexpr int inputLineLength = 65536;

    struct EarlyTap
    {
        int delay;   // samples at the running rate, behind the early start
        float gain;  // pattern gain times row level times 0.7
        int kind;
    };

    // large: 0 for the small instance, 1 for the large one (fixed for life).
    explicit SpacesReverb (int large);
    ~SpacesReverb() override;

    void reset() override;
    void restart() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;

    bool isLarge() const noexcept { return large != 0; }
    int getEarlyStart() const noexcept { return earlyStart; }
    int getReverbStart() const noexcept { return reverbStart; }
    int getEarlyTapCount (int side) const noexcept { return sides[side].tapCount; }
    const EarlyTap& getEarlyTap (int side, int index) const noexcept { return sides[side].taps[index]; }

    // Decay times (seconds) of the low, low-mid, high-mid and high bands after
    // the large instance's factor and the 20 s limit.
    float getBandTime (int band) const noexcept { return bandTimes[band]; }

    // Crossovers in rad/s as the band-decay design uses them (kept monotone).
    float getCrossover (int index) const noexcept { return crossovers[index]; }

    // The band-decay sections every channel runs.
    const BiquadFilter& getBandBiquad() const noexcept { return sides[0].channels[0].bandBiquad; }
    const FirstOrderFilter& getBandFirstOrder() const noexcept { return sides[0].channels[0].bandFirstOrder; }
    const FirstOrderFilter& getHiSoften() const noexcept { return sides[0].channels[0].hiSoften; }

    void prefetch (int samples) noexcept override;

    // A channel's allpass line (side 0 left, 1 right; channel 0..6).
    const ModulatedDelayLine& getChannelAllpass (int side, int channel) const noexcept
    {
        return sides[side].channels[channel].allpass;
    }

protected:
    void applyParameter (int index, float userValue, float normalValue) override;

private:
    struct Channel
    {
        ChannelAllpass allpass { 4096 };
        ChannelDelay delay { 4096 };
        AudioBlock loop;
        BiquadFilter bandBiquad;
        FirstOrderFilter bandFirstOrder;
        FirstOrderFilter hiSoften;
    };

    struct Side
    {
        ChannelAllpass inputAllpasses[numInputAllpasses] { ChannelAllpass (DelayLine::defaultLength),
                                                           ChannelAllpass (DelayLine::defaultLength),
                                                           ChannelAllpass (DelayLine::defaultLength) };
        Channel channels[numChannels];
        BiquadFilter colour;
        EarlyTap taps[maxEarlyReflectionTaps];
        int tapCount = 0;
        SmoothedLevel early { 0.0f, 0.0f };

        // The taps as a block reads them (those the line reaches: delays
        // behind the block last written, gains with the early level in),
        // made again when the start, the level or the taps change.
        int readDelays[maxEarlyReflectionTaps] {};
        float readGains[maxEarlyReflectionTaps] {};
        int readCount = 0;
        int readReach = 0;   // the longest of readDelays
        int readsStart = -1; // the early start they were made for; -1 while they are to be made
        float readsLevel = 0.0f;

        // The input allpasses and the channels as the passes take them,
        // kept from block to block (ChannelLines.h).
        KeptSideBlocks<numInputAllpasses, numChannels> lineBlocks;
    };

    void setupNetwork() noexcept;
    // The lines' kept blocks are made again before the next passes, the
    // lines first where the blocks moved them: before anything changes the
    // lines.
    void forgetLineBlocks() noexcept;
    auto channelLinesOf (Side& side) noexcept;
    void updateDelays() noexcept;
    void updateDiffusion() noexcept;
    void updateReverbTone() noexcept;
    void updateHiSoften() noexcept;
    void updateBandDecay() noexcept;
    const EarlyReflectionPattern& currentPattern() const noexcept;
    void setupEarlyReflections() noexcept;
    void updateEarlyColour() noexcept;
    void updateEarlyGains() noexcept;
    void setFixedModulation() noexcept;

    // The channels' decay and soften filters run side by side in lanes
    // (a side's channels from lane lanesPerSide x side on, left then
    // right); these filter objects keep the designs.
    void updateChannelFilterLanes() noexcept;

    // Each side's early colour runs in the lane after its channels; its
    // later sections pass the samples.
    void updateColourLanes() noexcept;

    void renderEarly (Side& side, AudioBlock& out) noexcept;
    void runDiffuseSide (Side& side, const AudioBlock& in, AudioBlock& sum) noexcept;

    const int large;
    float sampleRate = 0.0f;
    int numInputs = 2;
    int numOutputs = 2;

    float time = 1.0f;
    float reverbDelay = 0.0f;
    PredelayTime predelayTime;
    int earlyStart = 32;
    int reverbStart = 32;

    float earlyLevel = 0.0f;
    int earlyType = 0;
    int earlySize = 1;
    float earlyColour = 0.0f;
    float earlyLoCut = 40.0f;
    float earlyBalance = 0.5f;

    float diffusion = 0.5f;
    float loCut = 40.0f;
    float loDump = 0.0f;
    float hiCut = 10000.0f;
    float hiSoften = 10000.0f;
    float decayFactors[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    float crossoverFrequencies[3] = { 200.0f, 1000.0f, 4000.0f };
    int algorithm = 0;

    float bandTimes[4] = {};
    float crossovers[3] = {};

    SmoothedLevel reverbLevel, width;
    RebuildFade fade;

    DelayLine inputLine { inputLineLength };
    Side sides[2];
    BiquadFilter tone;
    ToneBlockForm toneForm; // the tone's design in eights (SpacesKernels.h)
    FilterLanes channelFilters;
    static constexpr int lanesPerSide = numChannels + 1;
    static constexpr int colourLane = numChannels;

    AudioBlock work;
};
