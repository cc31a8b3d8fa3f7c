#include "tests/hosts/plugin/HostTestEnvironment.h"
#include "tests/hosts/plugin/HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// This program is linked with its symbols exported (-rdynamic), like hosts
// that carry a JUCE of their own and export it. A plug-in that exported its
// JUCE symbols would have its calls bound to the host's copies, with the
// host's and its own message managers each waiting for the other. The plug-in
// must keep to its own JUCE: it loads, plays, restores state from a
// background thread as hosts do, and unloads, within a time limit.

using hostedplugin::Format;

namespace
{
[[maybe_unused]] auto& environment = HostTestEnvironment::instance();

// Ends the program with a message when a test outlives its time limit: a hang
// fails instead of waiting for the test driver's timeout.
class Watchdog
{
public:
    explicit Watchdog (std::chrono::seconds limit)
        : thread ([this, limit]
                  {
                      std::unique_lock<std::mutex> lock (mutex);
                      if (! finished.wait_for (lock, limit, [this] { return done; }))
                      {
                          std::fprintf (stderr, "The plug-in hung in a host with its own JUCE (no progress for %d s)\n", (int) limit.count());
                          std::_Exit (1);
                      }
                  })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

class ForeignJuceHost : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (ForeignJuceHost, LoadsPlaysRestoresStateAndUnloads)
{
    const Watchdog watchdog (std::chrono::seconds (60));

    juce::String error;
    auto plugin = hostedplugin::load (GetParam(), 44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::vector<float> impulse (441, 0.0f);
    impulse[0] = 1.0f;
    const auto output = hostedplugin::render (*plugin, impulse, 44100, 512);
    EXPECT_GT (hostedplugin::energyFrom (output, 4410), 1.0e-3);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // Hosts restore sessions from a worker thread while their message thread
    // runs; the plug-in then holds its own message thread off.
    std::atomic<bool> restored { false };
    std::thread worker ([&]
                        {
                            plugin->setStateInformation (state.getData(), (int) state.getSize());
                            restored = true;
                        });
    while (! restored)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    worker.join();

    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    EXPECT_EQ (again, state);

    plugin.reset();
}

INSTANTIATE_TEST_SUITE_P (Bundles, ForeignJuceHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hostedplugin::nameOf (info.param)); });
