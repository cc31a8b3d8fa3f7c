#pragma once

#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/AlgorithmControls.h"
#include "dsp-library/convolution/ConvolverChannel.h"
#include "dsp-library/delays/EchoTapLine.h"
#include "engine/PlateReverb.h"
#include "engine/dsp/ReducedRateRunner.h"
#include "engine/dsp/ReverbAlgorithm.h"
#include "dsp-library/dynamics/Waveshaper.h"

#include <atomic>
#include <memory>

// A spring tank: the input is driven into a soft clipper, convolved with one
// of three stored spring responses (stretched by "Tension"), given a train
// of echoes by a ten-tap echo line ("Boingy"), smoothed into a tail by one
// plate per channel ("Time"), scaled by "Mix" and "Drive", and shaped by a
// high shelf ("Bright"). With the wet-only flag 0 the input is added; "Level"
// scales the sum.
//
// A change of Model or Tension loads the new response into the standby pair
// of convolvers and fades the convolved signal out over about 73 ms (100
// blocks at 44.1 kHz, at every rate the same time); at silence the pairs
// swap and the new pair fades in from an empty state. The fade sits before
// the echo line and the plates, whose memories would otherwise keep the
// switch's step and play it back as clicks up to 0.87 s later; for the same
// reason the new model's echo taps and shelf take over from the old ones
// over 100 blocks from the swap (the new shelf starting from the old one's
// state). A change during a fade restarts the fade-out
// from where it is; the next swap waits until the taps and shelf have
// finished taking over.
//
// Rates: from 88.2 kHz everything but the dry path runs at a half, from
// 176.4 kHz at a quarter and from 352.8 kHz at an eighth of the rate (the
// engine's scheme), so the echo taps and plates keep their times and every
// rate sounds like 44.1 kHz. The echo lines hold 131,072 samples, more than
// the longest tap (0.8723 s) at any rate the spring runs at.
//
// Channels: one input feeds both outputs; at most two are used, and with one
// output only the left block is written.
//
// Table: eight rows; getParameterInfo reports the first seven (flag 0), so
// "Level" is reachable by index only.
//
// Threads: "Model" and "Tension" may be applied from one thread at a time
// other than the audio thread (the loader): the response is resampled and
// transformed there, into the standby pair, which the audio thread does not
// touch until the loader hands it over complete (an atomic state with
// acquire and release), so a half-loaded response is never heard and neither
// side waits on the other except for the few microseconds of a swap. Every
// other applying setter, process, reset and getMeterLevel's reads belong to
// the audio thread; prepare (which lays the convolvers out for a new rate)
// and reset never run while a load does. Allocates in the constructor and
// in prepare at a new rate only.
class SpringReverb final : public ReverbAlgorithm
{
public:
    enum Parameter { model = 0, time, boingy, bright, mix, tension, drive, level, numParameters };

    static const ParameterDescriptor parameters[numParameters];
    static constexpr int reportedParameters = 7;

    static constexpr int echoLineSize = 131072;
    static constexpr int echoTaps = 10;
    static constexpr int responseMaxLength = 8192;
    static constexpr float crossfadeStepRate = 441.0f; // the fade step is this over the rate

    // Echo delays in seconds per model, and the plates' settings that every
    // echo recompute applies (name, user value, in this order).
    static const float echoSeconds[3][echoTaps];
    struct PlateSetting
    {
        const char* name;
        float value;
    };
    static const PlateSetting plateSettings[15];

    // wetOnly 1 leaves the input out of the output.
    explicit SpringReverb (int wetOnly = 0);
    ~SpringReverb() override;

    void reset() override;
    void prepare (float sampleRate, int numInputs, int numOutputs) override;
    const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;

    // 0: the left driven-input peak, any other: the right one, in dB (-10000
    // below 0.0001); reading clears it.
    float getMeterLevel (int index) override;

    // Audio thread (and tests): what is heard.
    enum class Crossfade { idle = 0, fadingOut = 1, fadingIn = 2 };
    int getModel() const noexcept { return activeModel; }
    Crossfade getCrossfade() const noexcept { return crossfade; }
    // The gain of the convolved signal.
    float getCrossfadeGain() const noexcept { return (float) fadePosition / (float) fadeBlocks; }
    // How far the new model's echo taps and shelf have taken over (1: done).
    float getTakeOver() const noexcept { return (float) takeOverPosition / (float) fadeBlocks; }
    int getCrossfadeBlocks() const noexcept { return fadeBlocks; }
    int getRateFactor() const noexcept { return runner.getFactor(); }
    float getInnerRate() const noexcept { return innerRate; }
    float getDriveGain() const noexcept { return driveLevel.current; }
    float getWetScale() const noexcept { return wetScale; }
    float getPlateWet() const noexcept { return plateWet; }
    const EchoTapLine& getEchoLine (int channel) const noexcept { return *echoLines[channel & 1]; }
    // Where tap 0..9 of the current (or the old) model's set sits in the echo lines.
    int echoTapIndex (int tap, bool oldSet = false) const noexcept
    {
        return (oldSet ? 1 - currentSet : currentSet) * echoTaps + tap;
    }
    const BiquadFilter& getBrightShelf (int channel) const noexcept { return brightShelf[currentSet][channel & 1]; }

private:
    // One channel of convolution per side, left then right.
    struct ConvolverPair
    {
        std::unique_ptr<ConvolverChannel> channel[2];
    };

    // Who owns the standby pair: the loader (free, writing) or, once it is
    // ready, the audio thread (taking, while it swaps).
    enum StandbyState { standbyFree = 0, standbyWriting, standbyReady, standbyTaking };

    void applyParameter (int index, float userValue, float normalValue) override;

    void loadStandby();
    void advanceCrossfade() noexcept;
    void finishCrossfade() noexcept;
    void updateEchoPattern() noexcept;
    void applyEchoTaps() noexcept;
    void updateBrightShelf() noexcept;
    void swapPairs() noexcept;

    // One block of the wet path at the inner rate: numOutputs channels of output.
    void processWet (AudioBlock* output, const AudioBlock* input) noexcept;

    AudioBlock scratch;
    AudioBlock shelved[2];

    float hostRate = 0.0f;
    float innerRate = 0.0f;
    int numInputs = 1, numOutputs = 1;

    ConvolverPair pairs[2];
    int activePair = 0; // written by the audio thread only while it holds the standby
    std::atomic<int> standbyState { standbyFree };

    std::unique_ptr<EchoTapLine> echoLines[2];
    PlateReverb plates[2];
    BiquadFilter brightShelf[2][2] {}; // [set][channel]
    ReducedRateRunner runner;

    // Audio thread.
    int activeModel = 0;
    Crossfade crossfade = Crossfade::idle;
    int fadePosition = 1; // of fadeBlocks: the gain is their ratio
    int fadeBlocks = 1;
    int takeOverPosition = 1; // of fadeBlocks, from the last swap

    // Echo taps and shelf: the current model's set, and the one it takes over from.
    int currentSet = 0;
    int echoDelays[2][echoTaps] = {};
    float echoGains[2][echoTaps] = {};
    SmoothedLevel mixLevel { 0.5f, 0.5f };
    SmoothedLevel driveLevel { 1.0f, 1.0f };
    SmoothedLevel outputLevel { 1.0f, 1.0f };
    float brightNormal = 0.5f;
    float boingyNormal = 0.4f;
    float plateWet = 30.0f;
    float wetScale = 0.0f;
    float convolvedGain = 1.0f;
    float previousConvolvedGain = 1.0f;
    float shelfShare = 1.0f; // the current shelf's share in the last block

    // Loader: the response the standby pair gets next, and what it holds.
    int loaderModel = 0;
    float loaderTension = 1.0f;
    int loadedModel = 0;

    const int wetOnly;
    Waveshaper shaper;
    PeakMeter meters[2];
};
