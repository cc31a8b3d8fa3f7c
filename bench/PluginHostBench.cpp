#include "HostedPlugin.h"
#include "ProAudioProcessorImpl.h"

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
//
// Where the time outside the engine goes, in the same run and with the same
// settings: our LV2 bundle through JUCE's LV2 host (the peers' way), our
// processor called directly (no wrapper, no host), and the engine alone
// behind that processor's model (Core without the processor). With
// SOLAVIN2_PLUGIN_BENCH_BASELINE naming another build's VST3 bundle, that
// bundle runs beside ours too.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* const algorithmTags[] = { "TA_HALL", "TA_PLATE", "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };

// Our state document with another active algorithm: the document names it
// in its "reverb" attribute.
juce::String withAlgorithm (juce::String text, const juce::String& tag)
{
    const auto start = text.indexOf ("reverb=\"") + 8;
    return text.substring (0, start) + tag + text.substring (text.indexOfChar (start, '"'));
}

bool selects (const juce::String& text, const juce::String& tag)
{
    return text.contains ("reverb=\"" + tag + "\"");
}

void setUpHost()
{
    // Never the real home folder.
    static const auto* const environment = new hostedplugin::Environment();
    juce::ignoreUnused (environment);
}

// Noise in, one host block at a time; reports audio seconds per CPU second.
// The noise is made once: copying a block in costs every plug-in the same.
template <typename Processor>
void runBlocks (benchmark::State& state, Processor& plugin, int channels)
{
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

int channelsOf (const juce::AudioPluginInstance& plugin)
{
    return std::max (2, std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()));
}

// Our bundle in the given format (or another build's VST3 bundle) with the
// benchmark's algorithm selected through the host's state.
void hostedBundle (benchmark::State& state, hostedplugin::Format format, const juce::File& otherVst3Bundle = {})
{
    setUpHost();

    juce::String error;
    auto plugin = hostedplugin::load (format, sampleRate, blockSize, error, otherVst3Bundle);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    const juce::String tag = algorithmTags[state.range (0)];
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto text = withAlgorithm (hostedplugin::textOfBlock (hostedplugin::ownStateOf (format, hostState)), tag);
    const auto selected = hostedplugin::withOwnState (format, hostState, hostedplugin::blockOfText (text));
    plugin->setStateInformation (selected.getData(), (int) selected.getSize());

    juce::MemoryBlock check;
    plugin->getStateInformation (check);
    if (! selects (hostedplugin::textOfBlock (hostedplugin::ownStateOf (format, check)), tag))
    {
        state.SkipWithError ("the algorithm was not selected");
        return;
    }
    hostedplugin::render (*plugin, {}, blockSize * 100, blockSize);
    state.SetLabel (algorithmTags[state.range (0)]);
    runBlocks (state, *plugin, channelsOf (*plugin));
}

void wholePlugin (benchmark::State& state)
{
    hostedBundle (state, hostedplugin::Format::vst3);
}

void wholePluginLv2 (benchmark::State& state)
{
    hostedBundle (state, hostedplugin::Format::lv2);
}

const char* baselineBundle()
{
    const char* path = std::getenv ("SOLAVIN2_PLUGIN_BENCH_BASELINE");
    return path != nullptr && *path != 0 ? path : nullptr;
}

void baselinePlugin (benchmark::State& state)
{
    if (baselineBundle() == nullptr)
    {
        state.SkipWithError ("no SOLAVIN2_PLUGIN_BENCH_BASELINE bundle");
        return;
    }
    hostedBundle (state, hostedplugin::Format::vst3, juce::File (baselineBundle()));
}

// Our processor in this program (the same sources as the bundles), with the
// algorithm selected through its state. Either its processBlock, as a host's
// wrapper calls it, or its Core's process without a processor, which runs the
// engine alone (Core only passes the channels on).
void ownProcessor (benchmark::State& state, bool engineOnly)
{
    setUpHost();
    ProAudioProcessorImpl processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::String tag = algorithmTags[state.range (0)];
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto selected = hostedplugin::blockOfText (withAlgorithm (hostedplugin::textOfBlock (own), tag));
    processor.setStateInformation (selected.getData(), (int) selected.getSize());

    juce::MemoryBlock check;
    processor.getStateInformation (check);
    if (! selects (hostedplugin::textOfBlock (check), tag))
    {
        state.SkipWithError ("the algorithm was not selected");
        return;
    }

    struct Direct
    {
        ProAudioProcessorImpl& processor;
        bool engineOnly;

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            if (engineOnly)
                processor.getCore().process (nullptr, buffer);
            else
                processor.processBlock (buffer, midi);
        }
    } direct { processor, engineOnly };

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        buffer.clear();
        direct.processBlock (buffer, midi);
    }
    state.SetLabel (algorithmTags[state.range (0)]);
    runBlocks (state, direct, 2);
}

void processorDirect (benchmark::State& state)
{
    ownProcessor (state, false);
}

void engineDirect (benchmark::State& state)
{
    ownProcessor (state, true);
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
    runBlocks (state, *plugin, channelsOf (*plugin));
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
BENCHMARK (wholePluginLv2)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorDirect)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineDirect)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
BENCHMARK (baselinePlugin)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);

namespace
{
const char* const algorithmNames[] = { "hall", "plate", "room", "inverse", "spaces small", "spaces large", "source" };

void printRatio (double ours, double theirs)
{
    if (ours > 0.0 && theirs > 0.0)
        std::printf (" %.2fx |", ours / theirs);
    else
        std::printf (" - |");
}

void printShare (double part, double whole)
{
    if (part > 0.0 && whole > 0.0)
        std::printf (" %.0f %% |", 100.0 * part / whole);
    else
        std::printf (" - |");
}

void printRate (double rate)
{
    if (rate > 0.0)
        std::printf (" %.0f |", rate);
    else
        std::printf (" - |");
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto rate = [&] (const char* benchmark, size_t row) { return reporter.median (std::string (benchmark) + "/" + std::to_string (row)); };

    std::printf ("\nWhole plug-ins hosted alike, stereo, 48 kHz, 512-sample blocks: times faster than real time\n\n| plug-in | x real time |");
    for (const auto& peer : peers)
        std::printf (" vs %s |", peer.name);
    std::printf ("\n|---|---:|");
    for (size_t i = 0; i < std::size (peers); ++i)
        std::printf ("---:|");
    std::printf ("\n");

    for (const auto* way : { "wholePlugin", "wholePluginLv2" })
    {
        for (size_t type = 0; type < std::size (algorithmNames); ++type)
        {
            const double ours = rate (way, type);
            if (ours == 0.0)
                continue;
            std::printf ("| SOLAVIN 2 %s%s | %.0f |", algorithmNames[type], std::string (way) == "wholePlugin" ? "" : " (LV2)", ours);
            for (size_t i = 0; i < std::size (peers); ++i)
                printRatio (ours, rate ("peerPlugin", i));
            std::printf ("\n");
        }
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

    // The same settings every way: what the wrappers, the hosts and the
    // processor add to the engine.
    std::printf ("\nOur reverb every way, x real time, and each way's share of the VST3's time\n\n"
                 "| algorithm | engine | processor | LV2 | VST3 | engine's share | processor's | LV2's |");
    const bool withBaseline = rate ("baselinePlugin", 0) > 0.0 || rate ("baselinePlugin", 1) > 0.0;
    if (withBaseline)
        std::printf (" baseline VST3 | VST3 vs baseline |");
    std::printf ("\n|---|---:|---:|---:|---:|---:|---:|---:|%s\n", withBaseline ? "---:|---:|" : "");
    for (size_t type = 0; type < std::size (algorithmNames); ++type)
    {
        const double engine = rate ("engineDirect", type), processor = rate ("processorDirect", type);
        const double lv2 = rate ("wholePluginLv2", type), vst3 = rate ("wholePlugin", type);
        if (engine == 0.0 && processor == 0.0 && lv2 == 0.0 && vst3 == 0.0)
            continue;
        std::printf ("| %s |", algorithmNames[type]);
        for (const double figure : { engine, processor, lv2, vst3 })
            printRate (figure);
        // Shares of the VST3's time per block: its rate over each way's.
        for (const double figure : { engine, processor, lv2 })
            printShare (vst3, figure);
        if (withBaseline)
        {
            printRate (rate ("baselinePlugin", type));
            printRatio (vst3, rate ("baselinePlugin", type));
        }
        std::printf ("\n");
    }
    if (const auto* bundle = baselineBundle())
        std::printf ("\nbaseline: %s\n", bundle);

    std::fflush (stdout);
    return 0;
}
