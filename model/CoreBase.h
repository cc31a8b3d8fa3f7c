#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kq
{
// What a model learns from its host: channel counts, sample rate and tempo.
// A fresh instance assumes 2 inputs, 2 outputs, 44100 Hz and 120 bpm. The
// update calls run on the host's audio thread (and in prepareToPlay); the
// values are atomics because the editor reads them on the message thread.
class CoreBase
{
public:
    virtual ~CoreBase() = default;

    virtual void configurationChanged (bool inputsChanged, int numInputs,
                                       bool outputsChanged, int numOutputs,
                                       bool rateChanged, float sampleRate) = 0;
    virtual void tempoChanged (float bpm);
    virtual int getLatencySamples (int blockSize);

    void updateFromProcessor (const juce::AudioProcessor& processor);

    // Note the order: outputs first.
    void updateConfiguration (int numOutputs, int numInputs, float sampleRate);

    // Before playback: notes the latency and tells the processor at once.
    void updateLatency (int blockSize, juce::AudioProcessor& processor);

    // Audio thread: notes the latency that blocks of this length need. The
    // processor learns it on the message thread (reportLatency), because
    // JUCE's setLatencySamples calls the wrapper's listeners, which lock and
    // post messages.
    void noteLatency (int blockSize) noexcept { neededLatency.store (getLatencySamples (blockSize), std::memory_order_relaxed); }

    // Message thread: tells the processor the latency noted last, if it changed.
    void reportLatency (juce::AudioProcessor& processor);

    // A play head that gives no tempo leaves the last one in place.
    void updatePlayHead (const juce::AudioProcessor& processor);

    void setTempo (float bpm);

    int getNumInputs() const noexcept { return numInputs.load(); }
    int getNumOutputs() const noexcept { return numOutputs.load(); }
    float getSampleRate() const noexcept { return sampleRate.load(); }
    float getTempo() const noexcept { return tempo.load(); }

private:
    std::atomic<int> numInputs { 2 };
    std::atomic<int> numOutputs { 2 };
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<float> tempo { 120.0f };
    std::atomic<int> neededLatency { 0 };
};
} // namespace kq
