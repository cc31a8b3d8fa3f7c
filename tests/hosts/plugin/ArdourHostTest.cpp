// The plug-in in Ardour, a real host from Debian: its Lua session program
// (ardour-lua, Ardour 7) with the "None (Dummy)" backend drives both bundles
// (tests/hosts/plugin/ardour/session.lua) and prints what the host reads.
// Ardour runs with a configuration and a home folder of the test's own: the
// home's ~/.lv2 and ~/.vst3 hold links to the bundles just built, and the
// plug-in's data folders are the test's. Nothing is exported: Ardour 7.3 now
// and then crashes in its export's teardown. The reverb's own values come
// from the VST3 bundle, hosted by this program, with the same state.

#include "tests/hosts/plugin/HostTestEnvironment.h"
#include "tests/hosts/plugin/HostedPlugin.h"
#include "tests/hosts/plugin/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <map>

using hostedplugin::Format;

namespace
{
[[maybe_unused]] auto& environment = HostTestEnvironment::instance();

const juce::File ardourLua ("/usr/bin/ardour7-lua");
const juce::File vst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
const juce::File scripts = juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/hosts/plugin/ardour");
constexpr auto vst3PluginName = "SOLAVIN 2";

// One program run: its exit status (-1 when it had to be ended) and output.
struct ProgramRun
{
    int status = -1;
    juce::String output;
};

ProgramRun run (const juce::StringArray& arguments, int timeoutMs)
{
    ProgramRun result;
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    char buffer[4096];
    for (;;)
    {
        const int read = process.readProcessOutput (buffer, sizeof buffer);
        if (read > 0)
        {
            result.output += juce::String::fromUTF8 (buffer, read);
            continue;
        }
        if (! process.isRunning())
            break;
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            process.kill();
            result.output << "\n(ended after " << timeoutMs << " ms)";
            return result;
        }
        juce::Thread::sleep (20);
    }
    result.status = (int) process.getExitCode();
    return result;
}

// Ardour set up for the test: its configuration (the dummy backend is hidden
// unless it says otherwise, and the two test processors of the session
// script), the VST3 bundle linked into ~/.vst3 and scanned into Ardour's
// cache there (Ardour's Lua program does not scan by itself).
class ArdourHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ardourLua.existsAsFile() || ! vst3Scanner.existsAsFile())
            GTEST_SKIP() << "needs Debian's Ardour 7 (scripts/setup.sh installs it)";

        const auto root = HostTestEnvironment::getRoot().getChildFile ("ardour-" + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()).replaceCharacter ('/', '-'));
        config = root.getChildFile ("config");
        sessions = root.getChildFile ("sessions");
        ASSERT_TRUE (config.getChildFile ("ardour7/scripts").createDirectory());
        ASSERT_TRUE (sessions.createDirectory());
        ASSERT_TRUE (config.getChildFile ("ardour7/config").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
            "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n"));
        for (const auto* script : { "impulse.lua", "capture.lua" })
            ASSERT_TRUE (scripts.getChildFile (script).copyFileTo (config.getChildFile ("ardour7/scripts").getChildFile (script)));

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto vst3 = home.getChildFile (".vst3").getChildFile (juce::File (SOLAVIN2_VST3_BUNDLE).getFileName());
        ASSERT_TRUE (vst3.getParentDirectory().createDirectory());
        if (! vst3.exists())
        {
            ASSERT_TRUE (juce::File (SOLAVIN2_VST3_BUNDLE).createSymbolicLink (vst3, true));
        }
        const auto scan = run ({ "env", "LD_LIBRARY_PATH=" + vst3Scanner.getParentDirectory().getFullPathName(),
                                 vst3Scanner.getFullPathName(), "-f", vst3.getFullPathName() }, 60000);
        ASSERT_EQ (scan.status, 0) << scan.output;
    }

    // The session script in a new Ardour process.
    ProgramRun ardour (const juce::StringArray& arguments)
    {
        juce::StringArray command { "env", "XDG_CONFIG_HOME=" + config.getFullPathName(), ardourLua.getFullPathName(),
                                    scripts.getChildFile ("session.lua").getFullPathName() };
        command.addArray (arguments);
        auto result = run (command, 150000);
        EXPECT_EQ (result.status, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("\nDONE")) << result.output;
        return result;
    }

    juce::File config, sessions;
};

// "VALUE <when> <format> <name> <value>" lines of one moment and format, by
// name (a VST3 parameter's label with underscores for spaces, an LV2
// property's symbol).
std::map<juce::String, double> valuesIn (const juce::String& output, const juce::String& when, const juce::String& format)
{
    std::map<juce::String, double> values;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        juce::StringArray fields;
        fields.addTokens (line, " ", "");
        if (fields.size() == 5 && fields[0] == "VALUE" && fields[1] == when && fields[2] == format)
            values[fields[3]] = fields[4].getDoubleValue();
    }
    return values;
}

juce::String vst3Name (const juce::String& label)
{
    return label.replaceCharacter (' ', '_');
}

// What the reverb itself holds: the VST3 bundle after the same edits through
// its host, or with the plug-in's own state block; by label.
std::map<juce::String, float> pluginValues (const std::vector<std::pair<juce::String, float>>& edits,
                                            const juce::MemoryBlock& ownState = {})
{
    juce::String error;
    auto plugin = hostedplugin::load (Format::vst3, 48000.0, 1024, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return {};

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    if (ownState.getSize() > 0)
    {
        const auto restored = hostedplugin::withOwnState (Format::vst3, state, ownState);
        plugin->setStateInformation (restored.getData(), (int) restored.getSize());
    }

    // The plug-in applies host edits on its message thread.
    for (const auto& [label, value] : edits)
    {
        const auto before = state;
        hostedplugin::findParameter (*plugin, label)->setValueNotifyingHost (value);
        hostedplugin::render (*plugin, {}, 1024, 1024);
        EXPECT_TRUE (hostedplugin::pumpUntil ([&] { plugin->getStateInformation (state); return state != before; })) << label;
    }

    std::map<juce::String, float> values;
    for (const auto& [index, label] : Lv2TestHost::offeredParameters())
        values[label] = plugin->getParameters()[index]->getValue();
    return values;
}

// Every parameter of the reverb as the host read it (the host adds a bypass
// of its own).
void expectHostReads (const std::map<juce::String, double>& read, const std::map<juce::String, float>& plugin, const char* when)
{
    EXPECT_EQ (plugin.size(), 129u);
    for (const auto& [label, value] : plugin)
    {
        const auto found = read.find (vst3Name (label));
        ASSERT_NE (found, read.end()) << label << " " << when;
        EXPECT_NEAR (found->second, value, 1.0e-6) << label << " " << when;
    }
}

// The plug-in's own state block that Ardour saved last for its LV2 instance.
juce::MemoryBlock savedLv2State (const juce::File& session)
{
    juce::File newest;
    for (const auto& entry : juce::RangedDirectoryIterator (session.getChildFile ("plugins"), true, "state.ttl"))
        if (newest == juce::File() || entry.getFile().getLastModificationTime() > newest.getLastModificationTime())
            newest = entry.getFile();

    juce::MemoryBlock text;
    newest.loadFileAsData (text);
    return hostedplugin::ownStateOf (Format::lv2, text);
}
} // namespace

// Ardour reads every VST3 parameter as the reverb holds it after a roll,
// after values set through the host and after the session is saved and opened
// again in a new process; the LV2 instance holds the values set through the
// host after the reopening too. (Ardour 7.3 keeps its own copy of an LV2
// plug-in's parameters, which only its own edits change: the values the
// plug-in sends it reach its generic editor, not what its Lua API reads.)
TEST_F (ArdourHost, ValuesSurviveRollsEditsAndASavedSession)
{
    const std::vector<std::pair<juce::String, float>> edits { { "MASTER:Wet Level", 0.25f }, { "Fader 3", 0.125f },
                                                              { "SOURCE:High Soften", 0.75f } };
    juce::StringArray settings;
    for (const auto& [label, value] : edits)
    {
        int index = -1;
        for (const auto& [i, offered] : Lv2TestHost::offeredParameters())
            if (offered == label)
                index = i;
        ASSERT_GE (index, 0) << label;
        settings.add ("LV2:p" + juce::String (index) + "=" + juce::String (value));
        settings.add ("VST3:" + vst3Name (label) + "=" + juce::String (value));
    }

    const auto session = sessions.getChildFile ("values");
    const auto created = ardour ({ "values", session.getFullPathName(), SOLAVIN2_LV2_URI, vst3PluginName, settings.joinIntoString (",") });
    const auto reopened = ardour ({ "reopen", session.getFullPathName() });

    const auto fresh = pluginValues ({});
    const auto edited = pluginValues (edits);
    for (const auto& [label, value] : edits)
        EXPECT_FLOAT_EQ (edited.at (label), value) << label;

    expectHostReads (valuesIn (created.output, "rolled", "VST3"), fresh, "after a roll");
    expectHostReads (valuesIn (created.output, "set", "VST3"), edited, "after the edits");
    expectHostReads (valuesIn (reopened.output, "reopened", "VST3"), edited, "after the reopening");

    // Ardour reads the LV2 values it set itself, and the LV2 instance plays
    // them after the reopening.
    const auto lv2Read = valuesIn (created.output, "set", "LV2");
    EXPECT_EQ (lv2Read.size(), 129u);
    for (const auto& [index, label] : Lv2TestHost::offeredParameters())
        for (const auto& [name, value] : edits)
        {
            if (name == label)
            {
                EXPECT_NEAR (lv2Read.at ("p" + juce::String (index)), value, 1.0e-6) << label;
            }
        }

    const auto lv2State = savedLv2State (session);
    ASSERT_GT (lv2State.getSize(), 0u);
    const auto lv2Values = pluginValues ({}, lv2State);
    for (const auto& [label, value] : edited)
        EXPECT_NEAR (lv2Values.at (label), value, 1.0e-6f) << label;
}

// The latency Ardour reports for each format equals where an impulse's dry
// sound comes out of it, at 44.1 to 192 kHz with buffers of 1000 and 1024
// (one Ardour process for each buffer size, side by side): the block FIFO's
// 32 samples, and at 96 and 192 kHz the reduced-rate reverb's delay. Counted
// from it, the reverb's first sound comes when it comes at 48 kHz: no delay
// is left unreported.
class ArdourLatency : public ArdourHost, public ::testing::WithParamInterface<int>
{
};

TEST_P (ArdourLatency, ReportedLatencyIsTheMeasuredDelay)
{
    const auto result = ardour ({ "latency", sessions.getFullPathName(), SOLAVIN2_LV2_URI, vst3PluginName, juce::String (GetParam()) });

    std::map<juce::String, int> reported; // by "<format> <rate> <buffer>"
    std::map<juce::String, double> reverbSeconds;
    for (const auto& line : juce::StringArray::fromLines (result.output))
    {
        juce::StringArray fields;
        fields.addTokens (line, " ", "");
        const auto key = fields[1] + " " + fields[2] + " " + fields[3];
        if (fields.size() == 6 && fields[0] == "LATENCY")
        {
            reported[key] = fields[4].getIntValue();
            EXPECT_EQ (reported[key], fields[5].getIntValue()) << line;
            EXPECT_GE (reported[key], 32) << line;
        }
        else if (fields.size() == 5 && fields[0] == "WET" && reported.count (key) > 0)
        {
            reverbSeconds[key] = (fields[4].getIntValue() - reported[key]) / fields[2].getDoubleValue();
        }
    }
    EXPECT_EQ (reported.size(), 2u * 4u) << result.output;
    ASSERT_EQ (reverbSeconds.size(), reported.size()) << result.output;

    for (const auto& [key, seconds] : reverbSeconds)
    {
        juce::StringArray fields;
        fields.addTokens (key, " ", "");
        const auto at48kHz = reverbSeconds.find (fields[0] + " 48000 " + fields[2]);
        ASSERT_NE (at48kHz, reverbSeconds.end()) << key;
        EXPECT_NEAR (seconds, at48kHz->second, 0.05e-3) << key;
    }
}

INSTANTIATE_TEST_SUITE_P (Buffers, ArdourLatency, ::testing::Values (1000, 1024));

// The bundle as this home folder has it installed validates.
TEST (ArdourHostBundle, InstalledLv2BundleValidates)
{
    const auto check = run ({ "bash", juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/hosts/plugin/check_lv2_bundle.sh").getFullPathName(),
                              hostedplugin::Environment::installedLv2Bundle().getFullPathName(), SOLAVIN2_LV2_URI }, 60000);
    EXPECT_EQ (check.status, 0) << check.output;
}
