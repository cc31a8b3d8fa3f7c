#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

using hostedplugin::Format;

namespace
{
// The plug-in's data folders live in a temporary folder, never the real home
// folder; they must be moved before the first instance is made.
class HostEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/solavin2-plugin-host-XXXXXX";
        if (const char* made = mkdtemp (pattern))
            root = juce::File (made);
        setenv ("SOLAVIN2_USER_DATA", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        gui.reset();
        root.deleteRecursively();
    }

private:
    juce::File root;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new HostEnvironment());

constexpr int blockSize = 512;

struct Setup
{
    Format format;
    double sampleRate;
};

std::string nameOf (const ::testing::TestParamInfo<Setup>& info)
{
    return std::string (hostedplugin::nameOf (info.param.format)) + "_" + std::to_string ((int) info.param.sampleRate);
}

class HostedPlugin : public ::testing::TestWithParam<Setup>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = hostedplugin::load (GetParam().format, GetParam().sampleRate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    int samples (double seconds) const { return (int) std::lround (seconds * GetParam().sampleRate); }

    std::vector<float> impulse() const
    {
        std::vector<float> signal ((size_t) samples (0.01), 0.0f);
        signal[0] = 1.0f;
        return signal;
    }

    std::vector<float> noise() const
    {
        juce::Random random (11);
        std::vector<float> signal ((size_t) samples (0.25));
        for (auto& s : signal)
            s = random.nextFloat() - 0.5f;
        return signal;
    }

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }
};
} // namespace

TEST_P (HostedPlugin, LoadsWithItsIdentityAndParameters)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "SOLAVIN 2");
    EXPECT_EQ (plugin->getPluginDescription().manufacturerName, "Kestrane");
    if (GetParam().format == Format::vst3)
    {
        EXPECT_EQ (plugin->getPluginDescription().version, "2.1.8");
    }
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    for (const auto* name : { "MASTER:Dry Level", "MASTER:Wet Level", "Fader 1", "Fader 6", "HALL:Time", "SOURCE:High Soften" })
        EXPECT_NE (hostedplugin::findParameter (*plugin, name), nullptr) << name;
}

// The library's load routine ran: its first instance recorded where it was
// installed (this test's data folders stand in for the user's).
TEST_P (HostedPlugin, RecordsTheFolderItWasLoadedFrom)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto store = juce::File (juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_USER_DATA", {}))
                           .getChildFile ("Kestrane/registry.xml");
    const auto text = store.loadFileAsString();
    EXPECT_TRUE (text.contains ("VSTRunPath64")) << store.getFullPathName() << "\n" << text;

    const auto bundle = juce::File (GetParam().format == Format::vst3 ? SOLAVIN2_VST3_BUNDLE : SOLAVIN2_LV2_BUNDLE);
    EXPECT_TRUE (text.contains (bundle.getFileName())) << text;
}

TEST_P (HostedPlugin, AnImpulseAndNoiseLeaveAReverbTail)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const auto& input : { impulse(), noise() })
    {
        const auto output = hostedplugin::render (*plugin, input, samples (1.0), blockSize);
        for (auto s : output)
            ASSERT_TRUE (std::isfinite (s));

        // Energy well after the input has stopped is the reverb's.
        const auto tailStart = input.size() + (size_t) samples (0.1);
        EXPECT_GT (hostedplugin::energyFrom (output, tailStart), 1.0e-3) << input.size();
    }
}

TEST_P (HostedPlugin, ParametersSetThroughTheHostTravelWithTheState)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* time = hostedplugin::findParameter (*plugin, "HALL:Time");
    auto* wet = hostedplugin::findParameter (*plugin, "MASTER:Wet Level");
    ASSERT_NE (time, nullptr);
    ASSERT_NE (wet, nullptr);

    // The plug-in applies host changes on its message thread.
    auto changed = stateOf (*plugin);
    for (auto [parameter, value] : { std::pair { time, 0.9f }, std::pair { wet, 0.4f } })
    {
        const auto before = changed;
        parameter->setValueNotifyingHost (value);
        hostedplugin::render (*plugin, {}, blockSize, blockSize);
        ASSERT_TRUE (hostedplugin::pumpUntil ([&] { return (changed = stateOf (*plugin)) != before; }));
    }

    // Two fresh instances given that state read the values back and sound alike.
    auto first = load();
    auto second = load();
    auto fresh = load();
    ASSERT_TRUE (first != nullptr && second != nullptr && fresh != nullptr);
    first->setStateInformation (changed.getData(), (int) changed.getSize());
    second->setStateInformation (changed.getData(), (int) changed.getSize());

    // A VST3 host reads the values back from the restored plug-in. (JUCE's LV2
    // host keeps its own view: a restored host state announces nothing.)
    if (GetParam().format == Format::vst3)
    {
        EXPECT_NEAR (hostedplugin::findParameter (*first, "HALL:Time")->getValue(), 0.9f, 1.0e-4f);
        EXPECT_NEAR (hostedplugin::findParameter (*first, "MASTER:Wet Level")->getValue(), 0.4f, 1.0e-4f);
    }
    EXPECT_EQ (stateOf (*first), changed);

    // A longer time rebuilds the network, fading it out and in again.
    for (auto* plugin : { first.get(), second.get(), fresh.get() })
        hostedplugin::render (*plugin, {}, blockSize * 100, blockSize);

    // The modulation differs from instance to instance, so the tails are
    // compared by their energy over time.
    const auto a = hostedplugin::windowedEnergy (hostedplugin::render (*first, impulse(), samples (1.5), blockSize), samples (0.1));
    const auto b = hostedplugin::windowedEnergy (hostedplugin::render (*second, impulse(), samples (1.5), blockSize), samples (0.1));
    const auto c = hostedplugin::windowedEnergy (hostedplugin::render (*fresh, impulse(), samples (1.5), blockSize), samples (0.1));
    ASSERT_EQ (a.size(), b.size());
    ASSERT_GT (a.size(), 10u);
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_NEAR (b[i] / a[i], 1.0, 0.1) << i;

    // The longer time of the restored state keeps its tail up where the
    // default one has decayed.
    EXPECT_GT (a.back() / a[1], 4.0 * c.back() / c[1]);
}

TEST_P (HostedPlugin, ReportsLatencyAfterABlockThatIsNotAMultipleOf32)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    hostedplugin::render (*plugin, {}, blockSize, blockSize);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    hostedplugin::render (*plugin, {}, 500, 500);
    EXPECT_TRUE (hostedplugin::pumpUntil ([&] { return plugin->getLatencySamples() == 32; }))
        << plugin->getLatencySamples();
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin,
                          ::testing::Values (Setup { Format::vst3, 44100.0 }, Setup { Format::vst3, 96000.0 },
                                             Setup { Format::lv2, 44100.0 }, Setup { Format::lv2, 96000.0 }),
                          nameOf);
