#pragma once

#include "engine/dsp/AudioBlock.h"
#include "dsp-library/convolution/HalfRateConvolver.h"

#include <atomic>
#include <memory>

// One channel of the convolution engine: a partitioned convolver at the full
// rate (mode 1, 32-sample blocks) or, above 48 kHz, at half the rate (mode 2,
// 16-sample blocks between a half-block decimator and a 2x interpolator).
class ConvolutionEngineChannel
{
public:
    // Loading thread: the response of count samples at 44.1 kHz, resampled to
    // rate. False (nothing usable) when it cannot be laid out.
    bool build (const float* samples, int count, float rate);

    // Audio thread: 32 samples in, 32 out.
    void process (float* out, const float* in) noexcept;
    void reset() noexcept;

    int mode() const noexcept { return core.runsAtHalfRate() ? 2 : 1; }
    const PartitionedConvolver& convolver() const noexcept { return core.convolver(); }

private:
    HalfRateConvolver core;
};

// A one- or two-channel impulse-response player that crossfades between
// responses over 0.2 s without interrupting the audio. A load while a
// crossfade runs waits as the queued response (a later one replaces it); a
// load shorter than 32 samples empties the player, which then passes its
// input through.
//
// Thread contract: setFormat while nothing loads or processes. loadImpulse
// and freeRetired on one loading thread; process and reset on the audio
// thread. Loaded channels reach the audio thread through one atomic pointer
// (a newer load replaces one not yet taken, freed by the loader); channels the
// audio thread is done with go back through a bounded lock-free list that the
// loader frees, so the audio thread never allocates, frees or waits. The
// destructor (nothing loading or processing) frees everything.
class ConvolutionEngine
{
public:
    static constexpr int maxRetiredPairs = 8;
    // Longest response after resampling: about 190 s at 44.1 kHz.
    static constexpr int maxResponseLength = 1 << 23;

    ConvolutionEngine() noexcept = default;
    ~ConvolutionEngine();
    ConvolutionEngine (const ConvolutionEngine&) = delete;
    ConvolutionEngine& operator= (const ConvolutionEngine&) = delete;

    void setFormat (float rate, int channels) noexcept;

    // Loading thread: samples[0] (and samples[1] with two channels), count
    // samples at 44.1 kHz. Below 32 samples: empty from the next block on.
    // False, and nothing changed, when samples are missing or the response
    // is longer than maxResponseLength at the running rate.
    bool loadImpulse (const float* const* samples, int count);

    // Audio thread: the output and input pairs (left, then right).
    void process (AudioBlock* outputPair, const AudioBlock* inputPair) noexcept;
    void reset() noexcept;

    // Loading thread: frees the channels the audio thread has finished with
    // (every load does this too).
    void freeRetired() noexcept;

    // Audio thread (and tests): -1 empty, 0 playing, 1 crossfading.
    int state() const noexcept { return playState; }
    float crossfadeGain() const noexcept { return gain; }
    int retiredCount() const noexcept;

private:
    struct Pair
    {
        std::unique_ptr<ConvolutionEngineChannel> channel[2];
    };

    bool retire (Pair* pair) noexcept;
    int freeRetiredSlots() const noexcept;
    void takeCommands() noexcept;
    static void processChannel (Pair& pair, int c, const float* in, float* out) noexcept;

    float sampleRate = 1.0f;
    int channelCount = 1;
    int playState = -1;
    float gain = 0.0f;
    float gainStep = 0.0f;
    AudioBlock scratch;
    std::atomic<bool> clearRequested { false };
    Pair* current = nullptr;
    Pair* next = nullptr;
    Pair* queued = nullptr;

    // Loader to audio thread: the newest loaded pair not yet taken.
    std::atomic<Pair*> pending { nullptr };

    // Audio thread to loader: single-producer single-consumer ring.
    Pair* retired[maxRetiredPairs] = {};
    std::atomic<int> retiredWrite { 0 };
    std::atomic<int> retiredRead { 0 };
};
