#include "model/CoreBase.h"

namespace kq
{
void CoreBase::tempoChanged (float) {}

int CoreBase::getLatencySamples (int)
{
    return 0;
}

void CoreBase::updateFromProcessor (const juce::AudioProcessor& processor)
{
    updateConfiguration (processor.getTotalNumOutputChannels(), processor.getTotalNumInputChannels(),
                         (float) processor.getSampleRate());
}

// Runs every block: only the audio thread (or prepareToPlay, never beside
// it) writes these values, so a plain read finds a change, and a block that
// changes nothing writes nothing and takes no locked instruction.
void CoreBase::updateConfiguration (int newNumOutputs, int newNumInputs, float newSampleRate)
{
    const bool inputsChanged = numInputs.load (std::memory_order_relaxed) != newNumInputs;
    const bool outputsChanged = numOutputs.load (std::memory_order_relaxed) != newNumOutputs;
    const bool rateChanged = sampleRate.load (std::memory_order_relaxed) != newSampleRate;

    if (! (inputsChanged || outputsChanged || rateChanged))
        return;

    numInputs.store (newNumInputs);
    numOutputs.store (newNumOutputs);
    sampleRate.store (newSampleRate);
    configurationChanged (inputsChanged, newNumInputs, outputsChanged, newNumOutputs, rateChanged, newSampleRate);
}

void CoreBase::updateLatency (int blockSize, juce::AudioProcessor& processor)
{
    noteLatency (blockSize);
    reportLatency (processor);
}

void CoreBase::reportLatency (juce::AudioProcessor& processor)
{
    const int latency = neededLatency.load (std::memory_order_relaxed);

    if (latency != processor.getLatencySamples())
        processor.setLatencySamples (latency);
}

void CoreBase::updatePlayHead (const juce::AudioProcessor& processor)
{
    auto* playHead = processor.getPlayHead();

    if (playHead == nullptr)
        return;

    if (const auto position = playHead->getPosition())
        if (const auto bpm = position->getBpm())
            setTempo ((float) *bpm);
}

// Every block with a play head; written on the audio thread only, as above.
void CoreBase::setTempo (float bpm)
{
    if (tempo.load (std::memory_order_relaxed) == bpm)
        return;

    tempo.store (bpm);
    tempoChanged (bpm);
}
} // namespace kq
