#include "CoreBase.h"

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

void CoreBase::updateConfiguration (int newNumOutputs, int newNumInputs, float newSampleRate)
{
    const bool inputsChanged = numInputs.exchange (newNumInputs) != newNumInputs;
    const bool outputsChanged = numOutputs.exchange (newNumOutputs) != newNumOutputs;
    const bool rateChanged = sampleRate.exchange (newSampleRate) != newSampleRate;

    if (inputsChanged || outputsChanged || rateChanged)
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

void CoreBase::setTempo (float bpm)
{
    if (tempo.exchange (bpm) != bpm)
        tempoChanged (bpm);
}
} // namespace kq
