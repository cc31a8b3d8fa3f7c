#include "tests/hosts/plugin/HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

// A host automation storm: every host parameter of the plug-in moves in every
// block, as when a host plays back dense automation. Our VST3 bundle is loaded
// by JUCE's host; an audio thread renders each block with all parameters
// changed (the wrapper hands them to the plug-in there), and the message
// thread runs its loop for the rest of the block's real duration, so the
// plug-in's hand-off and its message-thread drain (undo, model, engine
// mailbox, the processor's copy of the values) are all counted. One
// iteration is one block; the figure is the process's CPU time per block.
//
// SOLAVIN2_AUTOMATION_BENCH_VST3 names another build's bundle, so that two
// builds can be compared with the same program.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
const int blockMilliseconds = (int) std::ceil (1000.0 * blockSize / sampleRate);

// Renders blocks on its own thread, one per request.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToUse)
        : plugin (pluginToUse), buffer (2, blockSize)
    {
        // The plug-in's own parameters come first; JUCE's wrapper adds a
        // bypass and MIDI controller parameters after them.
        for (auto* parameter : plugin.getParameters())
        {
            if (parameter == plugin.getBypassParameter() || parameter->getName (100).startsWith ("MIDI CC"))
                break;
            parameters.push_back (parameter);
        }

        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        quit = true;
        startBlock.signal();
        thread.join();
    }

    void renderOneBlock() { startBlock.signal(); }
    void waitForBlock() { blockDone.wait(); }

    int getNumParameters() const { return (int) parameters.size(); }

    // Mean time the audio thread took per block (the parameter changes
    // handed over and the block processed), in microseconds.
    double getMeanBlockMicroseconds() const { return block > 0 ? blockSeconds * 1.0e6 / (double) block : 0.0; }

private:
    void run()
    {
        juce::MidiBuffer midi;
        juce::Random random (3);

        for (;;)
        {
            startBlock.wait();
            if (quit)
                return;

            // Every parameter takes a new value: a slow ramp, offset per parameter.
            for (size_t i = 0; i < parameters.size(); ++i)
                parameters[i]->setValue ((float) std::fmod (0.137 * (double) i + 0.0031 * (double) block, 1.0));

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);

            const auto start = std::chrono::steady_clock::now();
            plugin.processBlock (buffer, midi);
            blockSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            ++block;
            blockDone.signal();
        }
    }

    juce::AudioPluginInstance& plugin;
    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::AudioBuffer<float> buffer;
    juce::WaitableEvent startBlock, blockDone;
    std::atomic<bool> quit { false };
    long block = 0;
    double blockSeconds = 0.0;
    std::thread thread;
};

void automationStorm (benchmark::State& state)
{
    // Never the real home folder.
    static const auto* const environment = new hostedplugin::Environment();
    juce::ignoreUnused (environment);

    const auto other = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_AUTOMATION_BENCH_VST3", {});
    juce::String error;
    auto plugin = hostedplugin::load (hostedplugin::Format::vst3, sampleRate, blockSize, error,
                                      other.isNotEmpty() ? juce::File (other) : juce::File());
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    auto* messageManager = juce::MessageManager::getInstance();
    int changesPerBlock = 0;
    double audioMicroseconds = 0.0;

    {
        AudioThread audio (*plugin);
        changesPerBlock = audio.getNumParameters();
        state.SetLabel ((juce::String (audio.getNumParameters()) + " parameters" + (other.isNotEmpty() ? ", other build" : "")).toStdString());

        for (auto _ : state)
        {
            audio.renderOneBlock();
            messageManager->runDispatchLoopUntil (blockMilliseconds);
            audio.waitForBlock();
        }

        audioMicroseconds = audio.getMeanBlockMicroseconds();
    }

    state.counters["changes_per_block"] = (double) changesPerBlock;
    state.counters["audio_thread_us"] = audioMicroseconds;
}
} // namespace

// 300 blocks (3.2 s) unless SOLAVIN2_AUTOMATION_BENCH_BLOCKS says otherwise.
[[maybe_unused]] const auto* const registered = []
{
    const auto* blocks = std::getenv ("SOLAVIN2_AUTOMATION_BENCH_BLOCKS");
    const long count = blocks != nullptr && std::atol (blocks) > 0 ? std::atol (blocks) : 300;
    return benchmark::RegisterBenchmark ("automationStorm", automationStorm)
        ->MeasureProcessCPUTime()
        ->Iterations (count)
        ->Unit (benchmark::kMicrosecond);
}();
