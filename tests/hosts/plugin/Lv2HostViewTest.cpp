// What an LV2 host learns of the parameters. The LV2 format has no call in
// which a host reads a value: it knows only what the plug-in sends (patch:Set).
// After instantiation, after every state restore and whenever the host asks
// (patch:Get), every parameter it is offered arrives with the value the
// plug-in plays, which the VST3 bundle with the same state reports.

#include "tests/hosts/plugin/HostTestEnvironment.h"
#include "tests/hosts/plugin/HostedPlugin.h"
#include "tests/hosts/plugin/Lv2TestHost.h"

#include <gtest/gtest.h>

using hostedplugin::Format;

namespace
{
[[maybe_unused]] auto& environment = HostTestEnvironment::instance();

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The values of every host index as the VST3 bundle reports them, fresh or
// with the plug-in's own state block.
std::map<int, float> vst3Values (const juce::MemoryBlock& ownState = {})
{
    juce::String error;
    auto plugin = hostedplugin::load (Format::vst3, sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return {};

    if (ownState.getSize() > 0)
    {
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto state = hostedplugin::withOwnState (Format::vst3, hostState, ownState);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    std::map<int, float> values;
    const auto parameters = plugin->getParameters();
    for (const auto& [index, label] : Lv2TestHost::offeredParameters())
    {
        EXPECT_EQ (parameters[index]->getName (1024), label);
        values[index] = parameters[index]->getValue();
    }
    return values;
}

int indexOf (const juce::String& label)
{
    for (const auto& [index, offered] : Lv2TestHost::offeredParameters())
        if (offered == label)
            return index;
    return -1;
}

bool hasEveryOffered (const Lv2TestHost& host)
{
    for (const auto& entry : Lv2TestHost::offeredParameters())
        if (host.values.count (entry.first) == 0)
            return false;
    return true;
}

void expectValuesOf (const Lv2TestHost& host, const std::map<int, float>& expected)
{
    const auto offered = Lv2TestHost::offeredParameters();
    ASSERT_EQ (expected.size(), offered.size());
    for (const auto& [index, value] : expected)
    {
        const auto received = host.values.find (index);
        ASSERT_NE (received, host.values.end()) << offered.at (index) << " was not sent";
        EXPECT_NEAR (received->second, value, 1.0e-6f) << offered.at (index);
    }

    // Nothing but the offered parameters.
    for (const auto& entry : host.values)
        EXPECT_EQ (offered.count (entry.first), 1u) << "p" << entry.first;
}
} // namespace

// 123 section parameters and the six faders, and none of the free indices.
TEST (Lv2HostView, TheBundleOffersTheRealParametersOnly)
{
    const auto offered = Lv2TestHost::offeredParameters();
    EXPECT_EQ (offered.size(), 129u);
    for (const auto& [index, label] : offered)
        EXPECT_TRUE (label.isNotEmpty()) << index;
    EXPECT_EQ (offered.at (0), "MASTER:Dry Level");
    EXPECT_EQ (offered.at (2), "Fader 1");
}

// The host's output buffer is only as large as the Turtle asks (rsz:minimumSize):
// every value still arrives in it.
TEST (Lv2HostView, EveryValueArrivesAfterInstantiation)
{
    Lv2TestHost host (sampleRate, blockSize);
    ASSERT_TRUE (host.isValid());

    EXPECT_TRUE (host.runUntil ([&] { return hasEveryOffered (host); }, blockSize));
    expectValuesOf (host, vst3Values());
}

TEST (Lv2HostView, EveryValueArrivesWhenTheHostAsks)
{
    Lv2TestHost host (sampleRate, blockSize);
    ASSERT_TRUE (host.isValid());
    ASSERT_TRUE (host.runUntil ([&] { return hasEveryOffered (host); }, blockSize));

    // Values the host set itself come back too (a fader, and the parameter
    // it moves with it).
    const auto fresh = host.saveState();
    host.queueSet (indexOf ("MASTER:Wet Level"), 0.25f);
    host.queueSet (indexOf ("Fader 2"), 0.125f);
    ASSERT_TRUE (host.runUntil ([&] { return host.saveState() != fresh; }, blockSize));
    host.forgetReceived();

    host.queueGet();
    EXPECT_TRUE (host.runUntil ([&] { return hasEveryOffered (host); }, blockSize));
    const auto expected = vst3Values (host.saveState());
    EXPECT_FLOAT_EQ (expected.at (indexOf ("MASTER:Wet Level")), 0.25f);
    EXPECT_FLOAT_EQ (expected.at (indexOf ("Fader 2")), 0.125f);
    expectValuesOf (host, expected);
}

// A restored state (a saved session, or a preset of the host's) changes what
// the host must show: every value arrives again, as the state sets it.
TEST (Lv2HostView, EveryValueArrivesAfterAStateRestore)
{
    juce::MemoryBlock changed;
    {
        Lv2TestHost source (sampleRate, blockSize);
        ASSERT_TRUE (source.isValid());
        const auto fresh = source.saveState();
        source.queueSet (indexOf ("MASTER:Wet Level"), 0.25f);
        source.queueSet (indexOf ("HALL:Time"), 0.9f);
        ASSERT_TRUE (source.runUntil ([&] { return (changed = source.saveState()) != fresh; }, blockSize));
    }

    Lv2TestHost host (sampleRate, blockSize);
    ASSERT_TRUE (host.isValid());
    ASSERT_TRUE (host.runUntil ([&] { return hasEveryOffered (host); }, blockSize));
    host.forgetReceived();

    ASSERT_TRUE (host.restoreState (changed));
    EXPECT_TRUE (host.runUntil ([&] { return hasEveryOffered (host); }, blockSize));
    const auto expected = vst3Values (changed);
    EXPECT_FLOAT_EQ (expected.at (indexOf ("MASTER:Wet Level")), 0.25f);
    EXPECT_FLOAT_EQ (expected.at (indexOf ("HALL:Time")), 0.9f);
    expectValuesOf (host, expected);
}

// The plug-in makes no MIDI: what the host sends it (controllers it reads,
// others it ignores) does not come back on its output.
TEST (Lv2HostView, MidiInIsNotEchoed)
{
    Lv2TestHost host (sampleRate, blockSize);
    ASSERT_TRUE (host.isValid());

    for (juce::uint8 controller : { 7, 31, 91 })
        host.queueMidi ({ 0xb0, controller, 64 });
    host.queueMidi ({ 0x90, 60, 100 });
    host.run (blockSize);
    host.run (blockSize);
    EXPECT_EQ (host.midiEventsReceived, 0);
}
