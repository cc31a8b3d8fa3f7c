#include "HostedPlugin.h"

#include <benchmark/benchmark.h>

// How many times faster than real time the whole plug-in runs, per
// algorithm: our VST3 bundle loaded by JUCE's host, stereo, 48 kHz, blocks
// of 512.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* const algorithmTags[] = { "TA_HALL", "TA_PLATE", "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };

// Our state with another active algorithm: the block's text is the preset
// document, which names the algorithm in its "reverb" attribute.
juce::MemoryBlock withAlgorithm (const juce::MemoryBlock& hostState, const juce::String& tag)
{
    auto text = hostedplugin::textOfBlock (hostedplugin::ownStateOf (hostedplugin::Format::vst3, hostState));
    const auto start = text.indexOf ("reverb=\"") + 8;
    text = text.substring (0, start) + tag + text.substring (text.indexOfChar (start, '"'));
    return hostedplugin::withOwnState (hostedplugin::Format::vst3, hostState, hostedplugin::blockOfText (text));
}

void wholePlugin (benchmark::State& state)
{
    // Never the real home folder.
    static const auto* const environment = new hostedplugin::Environment();
    juce::ignoreUnused (environment);

    juce::String error;
    auto plugin = hostedplugin::load (hostedplugin::Format::vst3, sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto selected = withAlgorithm (hostState, algorithmTags[state.range (0)]);
    plugin->setStateInformation (selected.getData(), (int) selected.getSize());

    juce::MemoryBlock check;
    plugin->getStateInformation (check);
    const auto text = hostedplugin::textOfBlock (hostedplugin::ownStateOf (hostedplugin::Format::vst3, check));
    if (! text.contains (juce::String ("reverb=\"") + algorithmTags[state.range (0)] + "\""))
    {
        state.SkipWithError ("the algorithm was not selected");
        return;
    }
    hostedplugin::render (*plugin, {}, blockSize * 100, blockSize);
    state.SetLabel (algorithmTags[state.range (0)]);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);
        state.ResumeTiming();

        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["x_real_time"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                        benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (wholePlugin)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
