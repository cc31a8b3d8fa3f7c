/*
 * Measures what one more plug-in instance costs a host, for every way listed by ways(): the time
 * to construct it, in this process, and the resident memory it keeps, in a spawned child. makerFor
 * turns a way's name into a Maker that creates, prepares and sets the state of one instance.
 * construction calls the Maker for a session of instances and records wall and thread CPU times.
 * instanceMemory re-runs this program with --instance-memory=<way>, so that runInstanceMemoryChild
 * builds the session in a fresh process and prints its resident growth. printInstanceTable reads
 * the counters back under the same benchmark names.
 */
#include "bench/PluginInstanceBench.h"

#include "bench/CounterMedians.h"
#include "bench/HostedReverbs.h"
#include "hosts/product/ProAudioProcessorImpl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that the child starts with this process's environment.
extern char** environ;

namespace pluginbench
{
namespace
{
using namespace hostedreverbs;

// A host session of this many instances of one plug-in.
constexpr int sessionInstances = 32;
// Audio run through each instance before its memory is counted.
constexpr double secondsPlayed = 2.0;

using Instance = std::unique_ptr<juce::AudioProcessor>;
using Maker = std::function<Instance (juce::String& error)>;

// The ways an instance is made, each as a host makes one: created,
// prepared, its state set (ours: a session's, the hall selected under a
// name; a peer: the state its first instance saved). The first instance, which loads the library, is
// made here and not counted.
struct Way
{
    // The key used in benchmark names, in the child's flag and by makerFor; label is only what the
    // table prints.
    std::string name;
    std::string label;
};

std::vector<Way> ways()
{
    // Each peer's name comes from its index in peers, found by pointer difference: the third peer
    // becomes "peer-2". makerFor maps that name back by comparing every index below numPeers.
    std::vector<Way> all { { "vst3", "SOLAVIN 2 (VST3)" }, { "lv2", "SOLAVIN 2 (LV2)" },
                           { "processor", "SOLAVIN 2 processor, no wrapper" } };
    for (const auto& peer : peers)
        all.push_back ({ std::string ("peer-") + std::to_string (&peer - peers), peer.name });
    return all;
}

// A session's state: the hall selected, under a name. A fresh instance has
// the hall already, and a state it has already is not loaded again, so the
// name makes this a load as a session's would be.
juce::MemoryBlock sessionState (const juce::MemoryBlock& own)
{
    // The processor's own state with entry 0 selected, as text, so that the name attribute can be
    // edited as a string.
    const auto text = hostedplugin::textOfBlock (ownStateSelecting (own, 0));
    // A state without an empty name yields an empty block, which callers report as "no state to
    // set".
    const juce::String unnamed ("_statename=\"\"");
    if (! text.contains (unnamed))
        return {};
    return hostedplugin::blockOfText (text.replace (unnamed, "_statename=\"A session\""));
}

juce::MemoryBlock hostedSessionState (juce::AudioPluginInstance& plugin, hostedplugin::Format format)
{
    // The host's block wraps the processor's own state. The session state is put back into that
    // block, so the format's wrapper is kept. An empty own state or session state gives an empty
    // result.
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto own = hostedplugin::ownStateOf (format, hostState);
    const auto session = own.isEmpty() ? juce::MemoryBlock() : sessionState (own);
    return session.isEmpty() ? juce::MemoryBlock() : hostedplugin::withOwnState (format, hostState, session);
}

Maker hostedMaker (const Found& found, juce::String& error, const std::function<juce::MemoryBlock (juce::AudioPluginInstance&)>& stateOf)
{
    // This instance loads the library and supplies the state to copy. It is destroyed when this
    // function returns, so the session never counts it.
    auto first = create (found, error);
    if (first == nullptr)
        return {};
    const auto stateBlock = stateOf (*first);
    if (stateBlock.isEmpty())
    {
        error = "no state to set";
        return {};
    }

    // found and stateBlock are captured by value because the Maker outlives this call. A failed
    // create returns null without setting any state, and leaves its reason in the caller's string.
    return [found, stateBlock] (juce::String& failure) -> Instance
    {
        auto plugin = create (found, failure);
        if (plugin != nullptr)
            plugin->setStateInformation (stateBlock.getData(), (int) stateBlock.getSize());
        return plugin;
    };
}

Maker makerFor (const std::string& way, juce::String& error)
{
    // Called on every makerFor call, in the benchmark process and in the memory child alike.
    setUpHost();
    if (way == "vst3" || way == "lv2")
    {
        const auto format = way == "vst3" ? hostedplugin::Format::vst3 : hostedplugin::Format::lv2;
        return hostedMaker (findOurs (format, error), error,
                            [format] (juce::AudioPluginInstance& plugin) { return hostedSessionState (plugin, format); });
    }

    if (way == "processor")
    {
        juce::MemoryBlock own;
        // A default-constructed processor supplies the state that gets renamed.
        ProAudioProcessorImpl().getStateInformation (own);
        const auto stateBlock = sessionState (own);
        if (stateBlock.isEmpty())
        {
            error = "no state to set";
            return {};
        }
        return [stateBlock] (juce::String&) -> Instance
        {
            // Prepared as a host would: rate and block size are set before prepareToPlay, then the
            // state is set. This Maker cannot fail, so it ignores the error string.
            auto processor = std::make_unique<ProAudioProcessorImpl>();
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            processor->setStateInformation (stateBlock.getData(), (int) stateBlock.getSize());
            return processor;
        };
    }

    // A peer gets back exactly the state its first instance saved, since only our state is
    // renamed.
    for (int index = 0; index < numPeers; ++index)
        if (way == "peer-" + std::to_string (index))
            return hostedMaker (findPeer (peers[index], error), error,
                                [] (juce::AudioPluginInstance& plugin)
                                {
                                    juce::MemoryBlock saved;
                                    plugin.getStateInformation (saved);
                                    return saved;
                                });

    // An unknown name gives an empty Maker. construction skips with this error, and the memory
    // child prints it.
    error = "no way named " + juce::String (way);
    return {};
}

double threadMilliseconds() noexcept
{
    // Thread CPU time excludes time spent waiting for other threads or processes. For example, 1 s
    // plus 500000 ns gives 1000.5 ms.
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return 1.0e3 * (double) now.tv_sec + 1.0e-6 * (double) now.tv_nsec;
}

void play (juce::AudioProcessor& plugin, double seconds)
{
    // One buffer, sized to the plug-in's channels, is refilled and processed in place for every
    // block.
    juce::AudioBuffer<float> buffer (channelsOf (plugin), blockSize);
    juce::MidiBuffer midi;
    // The fixed seed gives every instance the same noise.
    juce::Random random (5);
    // The block count truncates. If sampleRate were 48000 and blockSize 512, 2 s would give 187
    // blocks rather than 187.5.
    for (int block = 0; block < (int) (seconds * sampleRate / blockSize); ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);
        plugin.processBlock (buffer, midi);
    }
}

// Construction of a session's instances one after the other, each kept (a
// host keeps them): wall time of each, median and slowest.
void construction (benchmark::State& state, const std::string& way)
{
    juce::String error;
    // The Maker is built before the timed loop, so loading the library is not part of any
    // instance's time.
    const auto make = makerFor (way, error);
    if (! make)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    // Samples gather across every iteration; with Iterations(1) that is one sample for each of the
    // 32 instances.
    std::vector<double> milliseconds, cpuMilliseconds;
    for (auto _ : state)
    {
        std::vector<Instance> session;
        for (int i = 0; i < sessionInstances; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadMilliseconds();
            // Both clocks bracket only the Maker's call.
            session.push_back (make (error));
            cpuMilliseconds.push_back (threadMilliseconds() - cpuStart);
            milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            // A failed instance ends the benchmark without setting any counter.
            if (session.back() == nullptr)
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
        }
        // The session's destruction is kept out of the benchmark's own timing.
        state.PauseTiming();
        session.clear();
        state.ResumeTiming();
    }

    std::sort (milliseconds.begin(), milliseconds.end());
    std::sort (cpuMilliseconds.begin(), cpuMilliseconds.end());
    // Index size/2 is the upper of the two middle values: of 32 samples, the 17th smallest.
    state.counters["ms_median"] = milliseconds[milliseconds.size() / 2];
    state.counters["ms_slowest"] = milliseconds.back();
    // On a loaded machine the wall time waits for other processes too.
    state.counters["cpu_ms_median"] = cpuMilliseconds[cpuMilliseconds.size() / 2];
}

// The resident memory a session's instances add, each after two seconds of
// audio, measured in a child process of its own (nothing freed by the other
// benchmarks is reused): the growth from the first instance to the last,
// per instance.
void instanceMemory (benchmark::State& state, const std::string& way)
{
    for (auto _ : state)
    {
        // output[0] is the read end and output[1] the write end of the child's stdout.
        int output[2];
        if (pipe (output) != 0)
        {
            state.SkipWithError ("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The child writes its stdout into the pipe and closes its copy of the read end.
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, output[0]);

        const std::string argument = "--instance-memory=" + way;
        // On Linux this path re-runs the same program, which then takes the child branch because
        // of its flag.
        char program[] = "/proc/self/exe";
        char* const arguments[] = { program, const_cast<char*> (argument.c_str()), nullptr };
        pid_t child = -1;
        const int spawned = posix_spawn (&child, program, &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy (&actions);
        // The parent must close its write end, or read never sees end-of-file and blocks after the
        // child exits.
        close (output[1]);

        std::string text;
        char chunk[256];
        for (ssize_t got; (got = read (output[0], chunk, sizeof (chunk))) > 0;)
            text.append (chunk, (size_t) got);
        close (output[0]);
        int status = 0;
        // child is set only when the spawn succeeded.
        if (spawned == 0)
            waitpid (child, &status, 0);

        double first = 0.0, perInstance = 0.0;
        // A failed spawn, an abnormal or nonzero exit, or output that does not parse all skip the
        // benchmark. The child's printed error becomes part of the message.
        if (spawned != 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0
            || std::sscanf (text.c_str(), "first %lf per-instance %lf", &first, &perInstance) != 2)
        {
            state.SkipWithError (("the measurement failed: " + text).c_str());
            return;
        }
        // Bytes to decimal megabytes: 52000000 bytes becomes 52.
        state.counters["MB_per_instance"] = perInstance / 1.0e6;
        state.counters["MB_first"] = first / 1.0e6;
    }
}

std::string constructionName (const Way& way) { return "instance/" + way.name + "/construction"; }
std::string memoryName (const Way& way) { return "instance/" + way.name + "/memory"; }
} // namespace

void registerInstanceBenchmarks()
{
    for (const auto& way : ways())
    {
        // The name is copied into the lambda because the vector from ways() is gone by the time
        // the benchmark runs. Each benchmark runs once, timed on the wall clock.
        benchmark::RegisterBenchmark (constructionName (way).c_str(), [name = way.name] (benchmark::State& state) { construction (state, name); })
            ->Iterations (1)
            ->UseRealTime()
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (memoryName (way).c_str(), [name = way.name] (benchmark::State& state) { instanceMemory (state, name); })
            ->Iterations (1)
            ->UseRealTime()
            ->Unit (benchmark::kMillisecond);
    }
}

int runInstanceMemoryChild (int argc, char** argv)
{
    constexpr const char* flag = "--instance-memory=";
    // Any other command line returns -1 without side effects, so the normal benchmark run goes on.
    if (argc != 2 || std::strncmp (argv[1], flag, std::strlen (flag)) != 0)
        return -1;

    juce::String error;
    const auto make = makerFor (argv[1] + std::strlen (flag), error);
    if (! make)
    {
        // The error goes to stdout, which the parent reads into its skip message. _exit ends the
        // process without static destructors, so the host folders are removed first.
        std::printf ("%s\n", error.toRawUTF8());
        std::fflush (stdout);
        removeHostFolders();
        _exit (1);
    }

    std::vector<Instance> session;
    // before is read after makerFor, whose first hosted instance is already gone. MB_first is
    // therefore the first counted instance plus the audio it played.
    std::size_t before = residentBytes(), afterFirst = 0;
    for (int i = 0; i < sessionInstances; ++i)
    {
        session.push_back (make (error));
        if (session.back() == nullptr)
        {
            std::printf ("%s\n", error.toRawUTF8());
            std::fflush (stdout);
            removeHostFolders();
            _exit (1);
        }
        // Memory is read only after the instance has played, so buffers allocated while processing
        // are counted.
        play (*session.back(), secondsPlayed);
        if (i == 0)
            afterFirst = residentBytes();
    }
    const auto last = residentBytes();
    // The growth after the first instance is shared over the other 31. For example, 310 MB of
    // growth gives 10 MB each. Doubles keep a shrinking resident size negative rather than
    // wrapping.
    std::printf ("first %.0f per-instance %.0f\n", (double) afterFirst - (double) before,
                 ((double) last - (double) afterFirst) / (sessionInstances - 1));
    std::fflush (stdout);
    // The session ends with the process; JUCE's shut-down is not measured.
    removeHostFolders();
    _exit (0);
}

void printInstanceTable (const CounterMedians& reporter)
{
    std::printf ("\nOne more instance in a host: construction (create, prepare, state; %d instances kept) and memory"
                 "\n(resident growth per instance from 1 to %d, each after %.0f s of audio)\n\n"
                 "| plug-in | construction, median ms | its CPU time, ms | slowest ms | MB per instance | MB with the first |\n"
                 "|---|---:|---:|---:|---:|---:|\n",
                 sessionInstances, sessionInstances, secondsPlayed);
    for (const auto& way : ways())
    {
        const double median = reporter.median (constructionName (way), "ms_median");
        const double memory = reporter.median (memoryName (way), "MB_per_instance");
        // A way with both medians zero gets no row.
        if (median == 0.0 && memory == 0.0)
            continue;
        std::printf ("| %s | %.2f | %.2f | %.1f | %.2f | %.2f |\n", way.label.c_str(), median,
                     reporter.median (constructionName (way), "cpu_ms_median"), reporter.median (constructionName (way), "ms_slowest"),
                     memory, reporter.median (memoryName (way), "MB_first"));
    }
}
} // namespace pluginbench
