#include "bench/CounterMedians.h"
#include "bench/HostedReverbs.h"
#include "bench/PluginInstanceBench.h"
#include "hosts/product/ProAudioProcessorImpl.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// How many times faster than real time the whole plug-in runs, per
// algorithm: our VST3 and LV2 bundles loaded by JUCE's hosts, stereo, 48 kHz,
// blocks of 512; and, hosted the same way in the same run, reverbs of other
// makers when they are installed (Debian's dragonfly-reverb-lv2 and
// calf-plugins, LV2, at their default settings).
//
// Two loops. Hot: the same plug-in's blocks back to back, nothing between
// them. Host-like: between two blocks the host waits for the next period (a
// system call: a byte through a pipe) and runs the session's other plug-ins
// (a pass over 8 MB of other memory); each block's thread CPU time is read
// around it, less what the two clock readings themselves cost. The wake and
// the pass also run alone, so that what each costs shows.
//
// Where the time outside the engine goes, in the same run: our processor
// called directly (no wrapper, no host) and the engine alone behind its
// model (Core without the processor). With SOLAVIN2_PLUGIN_BENCH_BASELINE
// naming another build's VST3 bundle, that bundle runs beside ours too. Then
// each instance's cost: construction and memory (PluginInstanceBench).
// Tables of medians follow the benchmark's own output.

namespace
{
using namespace hostedreverbs;

enum class Loop
{
    hot,
    hostLike,
    wakeOnly,
    otherMemoryOnly
};

const char* nameOf (Loop loop)
{
    switch (loop)
    {
        case Loop::hot: return "hot";
        case Loop::hostLike: return "host-like";
        case Loop::wakeOnly: return "wake-only";
        case Loop::otherMemoryOnly: return "other-memory-only";
    }
    return "";
}

// What the other plug-ins of a session touch between two blocks of one.
constexpr std::size_t otherPluginsBytes = std::size_t { 8 } << 20;
constexpr std::size_t cacheLineBytes = 64;

// Blocks timed per repetition of a loop with something between blocks (its
// pass over other memory makes each block dear in wall time): 16 s of audio.
constexpr int periodicBlocks = 1500;
// The clock readings' own cost is measured this many times before the blocks.
constexpr int clockCalibrations = 201;

double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// What a host does between two blocks of one plug-in: it waits for the next
// period, which wakes it through the kernel (here a byte written to a pipe
// and read back), and runs the session's other plug-ins, which read and
// write their own memory.
class HostPeriod
{
public:
    HostPeriod (bool wakes, bool othersRun)
    {
        if (wakes && pipe2 (pipeEnds, O_NONBLOCK) != 0)
            pipeEnds[0] = pipeEnds[1] = -1;
        if (othersRun)
            otherMemory.assign (otherPluginsBytes / sizeof (std::uint64_t), 0);
    }

    ~HostPeriod()
    {
        for (int end : pipeEnds)
            if (end >= 0)
                close (end);
    }

    HostPeriod (const HostPeriod&) = delete;
    HostPeriod& operator= (const HostPeriod&) = delete;

    void pass() noexcept
    {
        constexpr std::size_t stride = cacheLineBytes / sizeof (std::uint64_t);
        for (std::size_t i = 0; i < otherMemory.size(); i += stride)
            ++otherMemory[i];
        benchmark::DoNotOptimize (otherMemory.data());

        if (pipeEnds[1] >= 0)
        {
            char byte = 1;
            benchmark::DoNotOptimize (write (pipeEnds[1], &byte, 1));
            benchmark::DoNotOptimize (read (pipeEnds[0], &byte, 1));
        }
    }

private:
    int pipeEnds[2] = { -1, -1 };
    std::vector<std::uint64_t> otherMemory;
};

// Noise in, one host block at a time; reports audio seconds per CPU second
// (x_real_time). The noise is made once: copying a block in costs every
// plug-in the same.
template <typename Processor>
void runBlocks (benchmark::State& state, Processor& plugin, int channels, Loop loop)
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
    const auto fill = [&]
    {
        for (int channel = 0; channel < channels; ++channel)
            buffer.copyFrom (channel, 0, noise, channel, next * blockSize, blockSize);
        next = (next + 1) % noiseBlocks;
    };

    double seconds = 0.0;
    if (loop == Loop::hot)
    {
        const double start = threadSeconds();
        for (auto _ : state)
        {
            fill();
            plugin.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        seconds = threadSeconds() - start;
    }
    else
    {
        HostPeriod period (loop != Loop::otherMemoryOnly, loop != Loop::wakeOnly);

        // The two clock readings are system calls too: their cost in the
        // same conditions is taken off each block.
        std::vector<double> empty;
        for (int i = 0; i < clockCalibrations; ++i)
        {
            period.pass();
            const double start = threadSeconds();
            empty.push_back (threadSeconds() - start);
        }
        std::nth_element (empty.begin(), empty.begin() + clockCalibrations / 2, empty.end());
        const double clockCost = empty[clockCalibrations / 2];

        std::vector<double> blocks;
        blocks.reserve ((std::size_t) state.max_iterations);
        for (auto _ : state)
        {
            period.pass();
            fill(); // the host's buffer, as its device filled it
            const double start = threadSeconds();
            plugin.processBlock (buffer, midi);
            blocks.push_back (threadSeconds() - start - clockCost);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        for (const double block : blocks)
            seconds += block;
        std::nth_element (blocks.begin(), blocks.begin() + (std::ptrdiff_t) blocks.size() / 2, blocks.end());
        state.counters["us_block_median"] = blocks.empty() ? 0.0 : 1.0e6 * blocks[blocks.size() / 2];
        state.counters["us_clock"] = 1.0e6 * clockCost;
    }

    if (seconds > 0.0)
        state.counters["x_real_time"] = (double) state.iterations() * blockSize / sampleRate / seconds;
}

// Our bundle in the given format (or another build's VST3 bundle) with the
// algorithm selected through the host's state.
void hostedBundle (benchmark::State& state, hostedplugin::Format format, int algorithm, Loop loop,
                   const juce::File& otherVst3Bundle = {})
{
    setUpHost();

    juce::String error;
    auto plugin = hostedplugin::load (format, sampleRate, blockSize, error, otherVst3Bundle);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    const auto selected = stateSelecting (*plugin, format, algorithm);
    plugin->setStateInformation (selected.getData(), (int) selected.getSize());
    if (! selects (*plugin, format, algorithm))
    {
        state.SkipWithError ("the algorithm was not selected");
        return;
    }
    hostedplugin::render (*plugin, {}, blockSize * 100, blockSize);
    runBlocks (state, *plugin, channelsOf (*plugin), loop);
}

const char* baselineBundle()
{
    const char* path = std::getenv ("SOLAVIN2_PLUGIN_BENCH_BASELINE");
    return path != nullptr && *path != 0 ? path : nullptr;
}

// Our processor in this program (the same sources as the bundles), with the
// algorithm selected through its state. Either its processBlock, as a host's
// wrapper calls it, or its Core's process without a processor, which runs the
// engine alone (Core only passes the channels on).
void ownProcessor (benchmark::State& state, int algorithm, bool engineOnly, Loop loop)
{
    setUpHost();
    ProAudioProcessorImpl processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto selected = ownStateSelecting (own, algorithm);
    processor.setStateInformation (selected.getData(), (int) selected.getSize());

    juce::MemoryBlock check;
    processor.getStateInformation (check);
    if (! ownStateSelects (check, algorithm))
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
    runBlocks (state, direct, 2, loop);
}

void peerPlugin (benchmark::State& state, int index, Loop loop)
{
    juce::String error;
    auto plugin = create (findPeer (peers[index], error), error);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    hostedplugin::render (*plugin, {}, blockSize * 100, blockSize);
    runBlocks (state, *plugin, channelsOf (*plugin), loop);
}

// Benchmark names: way/what/loop.
std::string slug (const char* text)
{
    std::string result;
    for (const char* c = text; *c != 0; ++c)
        result += *c == ' ' ? '-' : (char) std::tolower ((unsigned char) *c);
    return result;
}

std::string nameOf (const std::string& way, const std::string& what, Loop loop)
{
    return way + "/" + slug (what.c_str()) + "/" + nameOf (loop);
}

const char* const ourWays[] = { "vst3", "lv2", "processor", "engine", "baseline-vst3" };
const Loop allLoops[] = { Loop::hot, Loop::hostLike, Loop::wakeOnly, Loop::otherMemoryOnly };

template <typename Function>
void add (const std::string& name, Loop loop, Function&& function)
{
    auto* benchmark = benchmark::RegisterBenchmark (name.c_str(), std::forward<Function> (function));
    benchmark->Unit (benchmark::kMicrosecond);
    if (loop != Loop::hot)
        benchmark->Iterations (periodicBlocks);
}

void registerLoops()
{
    for (const auto* way : ourWays)
    {
        const std::string wayName (way);
        // The processor, the engine and another build need no loop but the
        // two that are compared.
        const bool everyLoop = wayName == "vst3" || wayName == "lv2";
        for (const Loop loop : allLoops)
        {
            if (! everyLoop && loop != Loop::hot && loop != Loop::hostLike)
                continue;
            for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
            {
                add (nameOf (wayName, algorithmNames[algorithm], loop), loop, [wayName, algorithm, loop] (benchmark::State& state)
                     {
                         if (wayName == "vst3")
                             hostedBundle (state, hostedplugin::Format::vst3, algorithm, loop);
                         else if (wayName == "lv2")
                             hostedBundle (state, hostedplugin::Format::lv2, algorithm, loop);
                         else if (wayName == "processor" || wayName == "engine")
                             ownProcessor (state, algorithm, wayName == "engine", loop);
                         else if (baselineBundle() == nullptr)
                             state.SkipWithError ("no SOLAVIN2_PLUGIN_BENCH_BASELINE bundle");
                         else
                             hostedBundle (state, hostedplugin::Format::vst3, algorithm, loop, juce::File (baselineBundle()));
                     });
            }
        }
    }

    for (const Loop loop : allLoops)
        for (int index = 0; index < numPeers; ++index)
            add (nameOf ("peer", peers[index].name, loop), loop, [index, loop] (benchmark::State& state) { peerPlugin (state, index, loop); });
}

//==============================================================================
void printFigure (double value, const char* format = " %.0f |")
{
    if (value > 0.0)
        std::printf (format, value);
    else
        std::printf (" - |");
}

void printRatio (double ours, double theirs)
{
    if (ours > 0.0 && theirs > 0.0)
        std::printf (" %.2fx |", ours / theirs);
    else
        std::printf (" - |");
}

struct Row
{
    std::string label, way, what;
};

std::vector<Row> pluginRows()
{
    std::vector<Row> rows;
    for (const auto* way : { "vst3", "lv2" })
        for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
            rows.push_back ({ std::string ("SOLAVIN 2 ") + algorithmNames[algorithm] + (std::string (way) == "vst3" ? "" : " (LV2)"),
                              way, algorithmNames[algorithm] });
    for (const auto& peer : peers)
        rows.push_back ({ peer.name, "peer", peer.name });
    return rows;
}

void printTables (const CounterMedians& reporter)
{
    const auto rate = [&] (const std::string& way, const std::string& what, Loop loop)
    { return reporter.median (nameOf (way, what, loop), "x_real_time"); };

    // Hot against host-like, and what the wake and the other memory cost alone.
    std::printf ("\nWhole plug-ins hosted alike, stereo, 48 kHz, 512-sample blocks: times faster than real time in each loop,"
                 "\nand the host-like loop's cost per block relative to the hot loop's\n\n"
                 "| plug-in | hot | host-like | host-like cost vs hot | wake only | other memory only |\n"
                 "|---|---:|---:|---:|---:|---:|\n");
    for (const auto& row : pluginRows())
    {
        const double hot = rate (row.way, row.what, Loop::hot), hostLike = rate (row.way, row.what, Loop::hostLike);
        if (hot == 0.0 && hostLike == 0.0)
            continue;
        std::printf ("| %s |", row.label.c_str());
        printFigure (hot);
        printFigure (hostLike);
        printRatio (hot, hostLike); // cost is the inverse of speed
        printFigure (rate (row.way, row.what, Loop::wakeOnly));
        printFigure (rate (row.way, row.what, Loop::otherMemoryOnly));
        std::printf ("\n");
    }
    for (const auto& peer : peers)
    {
        const auto reason = reporter.skipReason (nameOf ("peer", peer.name, Loop::hot));
        if (! reason.empty())
            std::printf ("\nnote: %s skipped: %s\n", peer.name, reason.c_str());
    }

    // Ours against the peers, loop by loop.
    for (const Loop loop : { Loop::hostLike, Loop::hot })
    {
        std::printf ("\n%s loop: ratios to the peers (x real time over theirs)\n\n| plug-in | x real time |", nameOf (loop));
        for (const auto& peer : peers)
            std::printf (" vs %s |", peer.name);
        std::printf ("\n|---|---:|");
        for (int i = 0; i < numPeers; ++i)
            std::printf ("---:|");
        std::printf ("\n");
        for (const auto& row : pluginRows())
        {
            if (row.way == "peer")
                continue;
            const double ours = rate (row.way, row.what, loop);
            if (ours == 0.0)
                continue;
            std::printf ("| %s | %.0f |", row.label.c_str(), ours);
            for (const auto& peer : peers)
                printRatio (ours, rate ("peer", peer.name, loop));
            std::printf ("\n");
        }
    }

    // The same settings every way: what the wrappers, the hosts and the
    // processor add to the engine, in both loops.
    std::printf ("\nOur reverb every way, x real time, hot / host-like\n\n"
                 "| algorithm | engine | processor | LV2 | VST3 |");
    const bool withBaseline = baselineBundle() != nullptr;
    if (withBaseline)
        std::printf (" baseline VST3 | VST3 vs baseline |");
    std::printf ("\n|---|---:|---:|---:|---:|%s\n", withBaseline ? "---:|---:|" : "");
    for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
    {
        const std::string what = algorithmNames[algorithm];
        if (rate ("engine", what, Loop::hot) == 0.0 && rate ("vst3", what, Loop::hot) == 0.0 && rate ("lv2", what, Loop::hot) == 0.0)
            continue;
        std::printf ("| %s |", what.c_str());
        for (const auto* way : { "engine", "processor", "lv2", "vst3" })
            std::printf (" %.0f / %.0f |", rate (way, what, Loop::hot), rate (way, what, Loop::hostLike));
        if (withBaseline)
        {
            std::printf (" %.0f / %.0f |", rate ("baseline-vst3", what, Loop::hot), rate ("baseline-vst3", what, Loop::hostLike));
            printRatio (rate ("vst3", what, Loop::hostLike), rate ("baseline-vst3", what, Loop::hostLike));
        }
        std::printf ("\n");
    }
    if (const auto* bundle = baselineBundle())
        std::printf ("\nbaseline: %s\n", bundle);
}
} // namespace

int main (int argc, char** argv)
{
    // A child that measures one way's memory per instance in a fresh process.
    if (const int status = pluginbench::runInstanceMemoryChild (argc, argv); status >= 0)
        return status;

    registerLoops();
    pluginbench::registerInstanceBenchmarks();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    CounterMedians reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    printTables (reporter);
    pluginbench::printInstanceTable (reporter);
    std::fflush (stdout);
    removeHostFolders();
    return 0;
}
