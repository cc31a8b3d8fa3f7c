#include "HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// How many times faster than real time the whole plug-in runs, per
// algorithm: our VST3 bundle loaded by JUCE's host, stereo, 48 kHz, blocks
// of 512; and, hosted the same way in the same run, reverbs of other makers
// when they are installed (Debian's dragonfly-reverb-lv2 and calf-plugins,
// LV2, at their default settings). A table of the ratios follows the
// benchmark's own output.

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

void setUpHost()
{
    // Never the real home folder.
    static const auto* const environment = new hostedplugin::Environment();
    juce::ignoreUnused (environment);
}

// Noise in, one host block at a time; reports audio seconds per CPU second.
// The noise is made once: copying a block in costs every plug-in the same.
void runBlocks (benchmark::State& state, juce::AudioPluginInstance& plugin)
{
    const int channels = std::max (2, std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()));
    constexpr int noiseBlocks = 16;
    juce::AudioBuffer<float> noise (channels, blockSize * noiseBlocks);
    juce::Random random (3);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    int next = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < channels; ++channel)
            buffer.copyFrom (channel, 0, noise, channel, next * blockSize, blockSize);
        next = (next + 1) % noiseBlocks;

        plugin.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["x_real_time"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                        benchmark::Counter::kIsRate);
}

void wholePlugin (benchmark::State& state)
{
    setUpHost();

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
    runBlocks (state, *plugin);
}

// Other makers' reverbs, found by their LV2 URIs in the system's LV2 folders.
struct Peer
{
    const char* name;
    const char* uri;
    const char* package;
};

const Peer peers[] = {
    { "Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb", "dragonfly-reverb-lv2" },
    { "Dragonfly Room", "urn:dragonfly:room", "dragonfly-reverb-lv2" },
    { "Dragonfly Plate", "urn:dragonfly:plate", "dragonfly-reverb-lv2" },
    { "Calf Reverb", "http://calf.sourceforge.net/plugins/Reverb", "calf-plugins" },
};

std::unique_ptr<juce::AudioPluginInstance> loadPeer (const Peer& peer, juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    for (int i = 0; i < formats.getNumFormats(); ++i)
    {
        auto* format = formats.getFormat (i);
        if (format->getName() != "LV2")
            continue;

        const auto found = format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true, false);
        if (! found.contains (peer.uri))
        {
            error = juce::String (peer.name) + " is not installed (Debian package " + peer.package + ")";
            return {};
        }

        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, peer.uri);
        if (types.isEmpty())
        {
            error = juce::String ("cannot describe ") + peer.name;
            return {};
        }

        auto plugin = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
        if (plugin == nullptr)
            return {};

        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        plugin->setBusesLayout (stereo);
        plugin->prepareToPlay (sampleRate, blockSize);
        return plugin;
    }

    error = "no LV2 host format";
    return {};
}

void peerPlugin (benchmark::State& state)
{
    setUpHost();
    const auto& peer = peers[state.range (0)];

    juce::String error;
    auto plugin = loadPeer (peer, error);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    hostedplugin::render (*plugin, {}, blockSize * 100, blockSize);
    state.SetLabel (peer.name);
    runBlocks (state, *plugin);
}

// Keeps the rates of the plain runs while the console shows them.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration)
                continue;
            if (run.error_occurred)
            {
                skipped[run.benchmark_name()] = run.error_message;
                continue;
            }
            const auto found = run.counters.find ("x_real_time");
            if (found != run.counters.end())
                rates[run.benchmark_name()].push_back (found->second);
        }
    }

    double median (const std::string& name) const
    {
        const auto found = rates.find (name);
        if (found == rates.end() || found->second.empty())
            return 0.0;
        auto values = found->second;
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, std::vector<double>> rates;
    std::map<std::string, std::string> skipped;
};
} // namespace

BENCHMARK (wholePlugin)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
BENCHMARK (peerPlugin)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const char* const names[] = { "hall", "plate", "room", "inverse", "spaces small", "spaces large", "source" };
    std::printf ("\nWhole plug-ins hosted alike, stereo, 48 kHz, 512-sample blocks: times faster than real time\n\n| plug-in | x real time |");
    for (const auto& peer : peers)
        std::printf (" vs %s |", peer.name);
    std::printf ("\n|---|---:|");
    for (size_t i = 0; i < std::size (peers); ++i)
        std::printf ("---:|");
    std::printf ("\n");

    for (int type = 0; type < 7; ++type)
    {
        const double ours = reporter.median ("wholePlugin/" + std::to_string (type));
        if (ours == 0.0)
            continue;
        std::printf ("| SOLAVIN 2 %s | %.0f |", names[type], ours);
        for (size_t i = 0; i < std::size (peers); ++i)
        {
            const double theirs = reporter.median ("peerPlugin/" + std::to_string (i));
            if (theirs > 0.0)
                std::printf (" %.1fx |", ours / theirs);
            else
                std::printf (" - |");
        }
        std::printf ("\n");
    }
    for (size_t i = 0; i < std::size (peers); ++i)
    {
        const auto name = "peerPlugin/" + std::to_string (i);
        const double theirs = reporter.median (name);
        if (theirs > 0.0)
            std::printf ("| %s | %.0f |\n", peers[i].name, theirs);
        else if (reporter.skipped.count (name) != 0)
            std::printf ("\nnote: %s skipped: %s\n", peers[i].name, reporter.skipped[name].c_str());
    }
    std::fflush (stdout);
    return 0;
}
