#include "HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// How many times faster than real time the whole plug-in runs, per
// algorithm: our VST3 bundle loaded by JUCE's host, stereo, 48 kHz, blocks
// of 512.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* const algorithmTags[] = { "TA_HALL", "TA_PLATE", "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };

// Our state block with another active algorithm: the block's text is the
// preset document, which names the algorithm in its "reverb" attribute.
juce::MemoryBlock blockWithAlgorithm (const juce::MemoryBlock& state, const juce::String& tag)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    auto text = juce::String::fromUTF8 (bytes + 8, (int) length);
    const auto start = text.indexOf ("reverb=\"") + 8;
    text = text.substring (0, start) + tag + text.substring (text.indexOfChar (start, '"'));

    juce::MemoryBlock result;
    const auto utf8 = text.toStdString();
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto size = juce::ByteOrder::swapIfBigEndian ((juce::uint32) utf8.size());
    result.append (&magic, 4);
    result.append (&size, 4);
    result.append (utf8.data(), utf8.size());
    result.append ("\0\0", 2);
    return result;
}

// The plug-in's own block inside JUCE's host state.
juce::MemoryBlock ownBlock (const juce::XmlElement* component)
{
    juce::MemoryBlock block;
    if (component != nullptr)
        block.fromBase64Encoding (component->getAllSubText());
    return block;
}

// JUCE's VST3 host keeps the plug-in's own state as Base64 text in an XML
// wrapper of its own.
juce::MemoryBlock withAlgorithm (const juce::MemoryBlock& hostState, const juce::String& tag)
{
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};

    const auto block = ownBlock (component);
    component->deleteAllTextElements();
    component->addTextElement (blockWithAlgorithm (block, tag).toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, result);
    return result;
}

void wholePlugin (benchmark::State& state)
{
    static const auto* const environment = []
    {
        // Never the real home folder.
        char pattern[] = "/tmp/solavin2-plugin-bench-XXXXXX";
        const juce::File root (mkdtemp (pattern));
        setenv ("SOLAVIN2_USER_DATA", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        return new juce::ScopedJuceInitialiser_GUI();
    }();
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
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (check.getData(), (int) check.getSize());
    const auto block = ownBlock (wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr);
    if (block.getSize() <= 8 || ! juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8).contains (juce::String ("reverb=\"") + algorithmTags[state.range (0)] + "\""))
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
