#include "ui/widgets/EditorLayout.h"
#include "tests/hosts/plugin/HostTestEnvironment.h"
#include "tests/hosts/plugin/HostedPlugin.h"
#include "model/presets/PresetManager.h"
#include "tests/support/ScreenChecks.h"
#include "tests/support/XInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <optional>

// GCC tells of AddressSanitizer by a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
 #define SOLAVIN2_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define SOLAVIN2_ADDRESS_SANITIZED 1
 #endif
#endif
#ifndef SOLAVIN2_ADDRESS_SANITIZED
 #define SOLAVIN2_ADDRESS_SANITIZED 0
#endif

extern char** environ;

using hostedplugin::Format;
namespace layout = solavin2::layout;
using testsupport::redPixelsIn;
using testsupport::waitUntil;

namespace
{
[[maybe_unused]] auto& environment = HostTestEnvironment::instance();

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

// The free host indices (no name, no target) keep their place, so that every
// index means the same in every session. LV2 lets a plug-in leave them out of
// what a host offers; JUCE's VST3 wrapper has no way to hide a parameter, so
// there they stay as nameless parameters that cannot be automated.
TEST_P (HostedPlugin, HostsOfferNoNamelessParameterWhereTheFormatCanHideIt)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    int named = 0;
    int nameless = 0;
    for (auto* parameter : plugin->getParameters())
    {
        const auto name = parameter->getName (1024);
        // JUCE's wrappers add a bypass and (VST3) MIDI controller parameters of their own.
        if (name == "Bypass" || name.startsWith ("MIDI CC "))
            continue;

        if (name.isNotEmpty())
        {
            ++named;
        }
        else
        {
            ++nameless;
            EXPECT_FALSE (parameter->isAutomatable()) << parameter->getParameterIndex();
        }
    }

    // 123 section parameters and the six faders.
    EXPECT_EQ (named, 129);
    EXPECT_EQ (nameless, GetParam().format == Format::lv2 ? 0 : 227 - 129);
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

    // The host reads the values back from the restored plug-in: a VST3 host
    // asks for them, an LV2 host hears them from the plug-in's next block.
    EXPECT_TRUE (hostedplugin::pumpUntil ([&]
    {
        hostedplugin::render (*first, {}, blockSize, blockSize);
        return std::abs (hostedplugin::findParameter (*first, "HALL:Time")->getValue() - 0.9f) < 1.0e-4f
            && std::abs (hostedplugin::findParameter (*first, "MASTER:Wet Level")->getValue() - 0.4f) < 1.0e-4f;
    }));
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

// Control changes 31, 91 and 32..37 move the dry and wet levels and the six
// faders as the host's own parameters would, and 30 the input level, on any
// channel, as each format delivers them: a VST3 host through the
// controllers' mapping, an LV2 host as MIDI.
TEST_P (HostedPlugin, ControlChangesMoveTheLevelsAndFaders)
{
    auto plugin = load();
    auto reference = load();
    ASSERT_TRUE (plugin != nullptr && reference != nullptr);

    struct Change { int controller, value, channel; const char* parameter; };
    const Change changes[] = {
        { 31, 64, 1, "MASTER:Dry Level" }, { 91, 32, 5, "MASTER:Wet Level" }, { 32, 10, 16, "Fader 1" },
        { 33, 20, 2, "Fader 2" }, { 34, 127, 3, "Fader 3" }, { 35, 0, 4, "Fader 4" }, { 36, 50, 9, "Fader 5" },
        { 37, 60, 11, "Fader 6" }, { 30, 127, 7, nullptr },
    };

    // The plug-in's document, and its input level's element there.
    const auto document = [this] (juce::AudioPluginInstance& instance)
    {
        return juce::parseXML (hostedplugin::textOfBlock (hostedplugin::ownStateOf (GetParam().format, stateOf (instance))));
    };
    const auto inputLevelOf = [] (juce::XmlElement& xml) -> juce::XmlElement*
    {
        for (auto* effect : xml.getChildWithTagNameIterator ("effect"))
            if (auto* list = effect->getChildByName ("parameters"))
                for (auto* parameter : list->getChildWithTagNameIterator ("parameter"))
                    if (parameter->getStringAttribute ("name") == "in_level")
                        return parameter;
        return nullptr;
    };

    // Fader 1 moves the wet level in every algorithm, so it goes in a block
    // of its own after the others have landed: set in one block, which of
    // the two the value ends on would hang on the order in which the
    // plug-in's announcements of each reach the host and come back.
    const auto send = [&] (bool isFaderOne)
    {
        juce::MidiBuffer midi;
        for (const auto& change : changes)
        {
            const bool faderOne = change.parameter != nullptr && juce::String (change.parameter) == "Fader 1";
            if (faderOne != isFaderOne)
                continue;
            midi.addEvent (juce::MidiMessage::controllerEvent (change.channel, change.controller, change.value), 0);
            if (change.parameter != nullptr)
            {
                auto* parameter = hostedplugin::findParameter (*reference, change.parameter);
                ASSERT_NE (parameter, nullptr) << change.parameter;
                parameter->setValueNotifyingHost ((float) change.value / 127.0f);
            }
        }
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        juce::MidiBuffer none;
        reference->processBlock (buffer, none);

        // The plug-in applies both on its message thread. The input level has
        // no host parameter: 127 takes it to its top, +12 dB; the rest is as the
        // reference's host parameters left it.
        juce::String mine, theirs;
        EXPECT_TRUE (hostedplugin::pumpUntil ([&]
        {
            const auto a = document (*plugin), b = document (*reference);
            auto* level = a != nullptr ? inputLevelOf (*a) : nullptr;
            auto* referenceLevel = b != nullptr ? inputLevelOf (*b) : nullptr;
            if (level == nullptr || referenceLevel == nullptr || level->getStringAttribute ("user_value") != "12"
                || referenceLevel->getStringAttribute ("user_value") != "0")
                return false;
            level->setAttribute ("user_value", "0");
            mine = a->toString();
            theirs = b->toString();
            return mine == theirs;
        })) << mine << "\n" << theirs;
    };
    send (false);
    send (true);
}

// Plug-in hosts may send shorter blocks than they prepared for, so the
// latency is told at prepare and holds: 32 samples of the block FIFO, and at
// 96 kHz the reduced-rate reverb's delay, which the dry path waits for. An
// impulse's dry sound comes out exactly that late, whatever the blocks.
TEST_P (HostedPlugin, ReportsFromPrepareTheLatencyItKeeps)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const int expected = 32 + (GetParam().sampleRate > 88000.0 ? 48 : 0);
    // JUCE's VST3 host asks before it activates the plug-in, which tells it
    // again (restartComponent) on the host's message thread.
    EXPECT_TRUE (hostedplugin::pumpUntil ([&] { return plugin->getLatencySamples() == expected; }))
        << plugin->getLatencySamples();

    for (int block : { blockSize, 500, 32 })
    {
        const auto output = hostedplugin::render (*plugin, impulse(), samples (0.05), block);
        const auto loudest = std::max_element (output.begin(), output.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (loudest - output.begin(), expected) << block;
        EXPECT_EQ (plugin->getLatencySamples(), expected) << block;
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin,
                          ::testing::Values (Setup { Format::vst3, 44100.0 }, Setup { Format::vst3, 96000.0 },
                                             Setup { Format::lv2, 44100.0 }, Setup { Format::lv2, 96000.0 }),
                          nameOf);

// A copy of the plug-in installed where LV2 hosts look (~/.lv2) is found
// before the fresh build; a test that loaded it would test the copy. The
// hosted plug-in must be the bundle built here, or the load is refused.
TEST (HostedPluginOrigin, AnInstalledLv2CopyIsNeverTestedInPlaceOfTheBuild)
{
    const auto installed = hostedplugin::Environment::installedLv2Bundle();
    ASSERT_TRUE (installed.isAChildOf (HostTestEnvironment::getRoot())) << "the tests must never see the real home folder";

    // A real copy in place of the link to the build.
    ASSERT_TRUE (installed.deleteFile());
    ASSERT_TRUE (installed.createDirectory());
    ASSERT_TRUE (juce::File (SOLAVIN2_LV2_BUNDLE).copyDirectoryTo (installed));

    {
        // A fresh host format searches ~/.lv2, as every host start does.
        juce::LV2PluginFormat freshHost;
        juce::String error;
        auto plugin = hostedplugin::load (freshHost, Format::lv2, 44100.0, 512, error);
        EXPECT_EQ (plugin, nullptr);
        EXPECT_TRUE (error.contains (installed.getFullPathName())) << error;
    }

    EXPECT_TRUE (installed.deleteRecursively());
    ASSERT_TRUE (hostedplugin::Environment::installBuiltLv2Bundle());

    // With the link back, the build itself loads.
    juce::LV2PluginFormat freshHost;
    juce::String error;
    EXPECT_NE (hostedplugin::load (freshHost, Format::lv2, 44100.0, 512, error), nullptr) << error;
}

namespace
{
juce::File screenshotFolder() { return juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("host-screenshots"); }

// The longest run of one colour in any row of the picture.
int longestRunOf (const juce::Image& image, juce::Colour colour)
{
    int longest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0, run = 0; x < image.getWidth(); ++x)
        {
            run = image.getPixelAt (x, y).getARGB() == colour.getARGB() ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }
    return longest;
}

bool writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return image.isValid() && out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// A value field's red outline (61 x 20): well over a hundred pixels more than
// the value text that shows once it has closed.
constexpr int fieldOutlinePixels = 100;

// Places in the editor (its top-left corner at 0, 0, browser shown, drawer
// open): the hall's Time value text (the first cell of its first tab), the
// size of its value field, the browser's dot, a row of its preset list and
// its Save button (the browser's own layout at the window's height).
namespace place
{
namespace layout = solavin2::layout;
constexpr int editorHeight = layout::windowHeightDrawerOpen;
constexpr int browserDivide = (21 * editorHeight - 735) / 50 + 35;
constexpr int listRowHeight = 22;

constexpr juce::Point<int> hallTimeValue { layout::browserWidth + layout::tabPanel.x + layout::cellValue.x + layout::cellValue.w / 2,
                                           layout::corePanelTop + layout::tabPanel.y + layout::cellValue.y + layout::cellValue.h / 2 };
constexpr juce::Point<int> valueFieldSize { layout::cellEditor.w, layout::cellEditor.h };
const juce::Rectangle<int> hallTimeField { layout::browserWidth + layout::tabPanel.x + layout::cellEditor.x,
                                           layout::corePanelTop + layout::tabPanel.y + layout::cellEditor.y,
                                           layout::cellEditor.w, layout::cellEditor.h };
const juce::Rectangle<int> dirtyDot { 200, 12, 10, 10 };
constexpr juce::Point<int> presetRow (int row) { return { 7 + 100, browserDivide + 18 + listRowHeight * row + listRowHeight / 2 }; }
constexpr juce::Point<int> saveButton { 97 + 46, editorHeight - 31 + 12 };
constexpr int visiblePresetRows = (editorHeight - browserDivide - 53) / listRowHeight;
} // namespace place

void doubleClickAt (testsupport::XInput& input, juce::Point<int> at)
{
    input.moveTo (at.x, at.y);
    for (int i = 0; i < 2; ++i)
    {
        input.press (testsupport::XInput::left);
        input.release (testsupport::XInput::left);
    }
    input.sync();
}

void clickAt (testsupport::XInput& input, juce::Point<int> at)
{
    input.moveTo (at.x, at.y);
    input.press (testsupport::XInput::left);
    input.release (testsupport::XInput::left);
    input.sync();
}

juce::String runForOutput (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (! process.start (arguments))
        return {};
    return process.readAllProcessOutput().trim();
}

// The windows of a process on the screen (xdotool), with their places, or
// only those with a title.
juce::Array<juce::Rectangle<int>> windowsOf (pid_t processId, const juce::String& title = {})
{
    juce::StringArray arguments { "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (processId) };
    if (title.isNotEmpty())
        arguments.addArray ({ "--name", title });

    juce::Array<juce::Rectangle<int>> windows;
    for (const auto& id : juce::StringArray::fromLines (runForOutput (arguments)))
    {
        int x = 0, y = 0, w = 0, h = 0;
        for (const auto& line : juce::StringArray::fromLines (runForOutput ({ "xdotool", "getwindowgeometry", "--shell", id })))
        {
            const auto v = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            if (line.startsWith ("X=")) x = v;
            if (line.startsWith ("Y=")) y = v;
            if (line.startsWith ("WIDTH=")) w = v;
            if (line.startsWith ("HEIGHT=")) h = v;
        }
        if (id.isNotEmpty())
            windows.add ({ x, y, w, h });
    }
    return windows;
}

// A value field that lifted itself onto the desktop: a window of the
// process at the field's size.
bool hasLiftedValueField (pid_t processId)
{
    for (const auto& window : windowsOf (processId))
        if (window.getWidth() == place::valueFieldSize.x && window.getHeight() == place::valueFieldSize.y)
            return true;
    return false;
}

class HostedEditor : public ::testing::TestWithParam<Format>
{
};

std::string formatName (const ::testing::TestParamInfo<Format>& info) { return hostedplugin::nameOf (info.param); }
} // namespace

// The bundle's editor opens in a window of this host, draws its frame there,
// and closes again; then the plug-in is removed. A screenshot of the window
// stays in the build folder (host-screenshots/).
TEST_P (HostedEditor, OpensInAHostWindowAndCloses)
{
    testsupport::XInput screen;
    if (! screen.isAvailable())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    juce::String error;
    auto plugin = hostedplugin::load (GetParam(), 48000.0, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_TRUE (plugin->hasEditor());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        hostedplugin::HostWindow window (*editor);

        // The plug-in draws into its own embedded window; wait until the
        // screen shows the editor's dark frame band along the bottom.
        juce::Image shot;
        const auto drawn = hostedplugin::pumpUntil ([&]
        {
            shot = screen.grab (window.getScreenBounds());
            return shot.isValid() && longestRunOf (shot, juce::Colour (31, 31, 31)) >= 600;
        });
        ASSERT_TRUE (shot.isValid());
        juce::File file = screenshotFolder().getChildFile (juce::String (hostedplugin::nameOf (GetParam())) + "-editor.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
        EXPECT_TRUE (drawn) << "the editor's frame did not appear; see " << file.getFullPathName();
        EXPECT_GE (editor->getWidth(), 667);
        EXPECT_GE (editor->getHeight(), 509);
    }

    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    plugin.reset();
}

// The LV2 bundle's editor is shown in jalv below. In this JUCE host it draws
// as a rule, but now and then (mostly on a busy machine, and more often after
// the VST3 bundle's editor was open in the same process) its window stays
// black until the pointer crosses it: its first paint waits on window-system
// events that are not read until new ones arrive. An open fault, kept out
// until it is mended.
// A value typed into the Time knob's field as a person types it in this
// host, where the field lifts itself onto the desktop: the host's parameter
// takes it, and the unsaved-changes dot shows. Screenshot: host-screenshots/.
TEST_P (HostedEditor, ATypedValueReachesTheHost)
{
    testsupport::XInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    juce::String error;
    auto plugin = hostedplugin::load (GetParam(), 48000.0, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* time = hostedplugin::findParameter (*plugin, "HALL:Time");
    ASSERT_NE (time, nullptr);
    const auto before = time->getCurrentValueAsText();

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        hostedplugin::HostWindow window (*editor);
        const auto origin = window.getScreenPosition();
        ASSERT_TRUE (hostedplugin::pumpUntil ([&] { return longestRunOf (input.grab (window.getScreenBounds()), juce::Colour (31, 31, 31)) >= 600; }))
            << "the editor was not drawn";

        // A double-click that the window missed leaves no field: again.
        const auto fieldArea = place::hallTimeField + origin;
        const int redBefore = redPixelsIn (input.grab (fieldArea));
        bool typed = false;
        for (int attempt = 0; attempt < 3 && ! typed; ++attempt)
        {
            doubleClickAt (input, origin + place::hallTimeValue);
            if (! hostedplugin::pumpUntil ([&] { return hasLiftedValueField (getpid()); }))
                continue;
            input.type ("3");
            input.pressKey ("Return");
            input.sync();
            typed = hostedplugin::pumpUntil ([&] { return time->getCurrentValueAsText() != before; });
        }
        EXPECT_TRUE (typed) << "no field took the typed value";
        EXPECT_EQ (time->getCurrentValueAsText(), "3.00 s");
        EXPECT_TRUE (hostedplugin::pumpUntil ([&] { return ! hasLiftedValueField (getpid()); })) << "the field stays on the desktop";
        EXPECT_TRUE (hostedplugin::pumpUntil ([&] { return redPixelsIn (input.grab (fieldArea)) < redBefore + fieldOutlinePixels; }))
            << "the closed field's picture stays on the screen";
        EXPECT_TRUE (hostedplugin::pumpUntil ([&] { return redPixelsIn (input.grab (place::dirtyDot + origin)) > 20; }))
            << "no unsaved-changes dot";
        EXPECT_TRUE (writeScreenshot (input.grab (window.getScreenBounds()),
                                      juce::String (hostedplugin::nameOf (GetParam())) + "-typed-value.png"));
    }

    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    plugin.reset();
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedEditor, ::testing::Values (Format::vst3), formatName);

namespace
{
// A program started with the test's environment and its output in a file;
// ended with a signal like a user ending it.
class Program
{
public:
    Program (const std::vector<std::string>& arguments, const juce::File& log)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        std::vector<std::string> copies (arguments);
        std::vector<char*> argv;
        for (auto& a : copies)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Program() { stop (SIGKILL); }

    bool isRunning() { return pid > 0 && waitpid (pid, &status, WNOHANG) == 0; }
    pid_t processId() const noexcept { return pid; }

    // The exit status after the signal, or -1 when it had to be killed.
    int stop (int signal, int timeoutMs = 10000)
    {
        if (pid <= 0)
            return status;
        kill (pid, signal);
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                pid = -1;
                return -1;
            }
            juce::Thread::sleep (20);
        }
        pid = -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

private:
    pid_t pid = -1;
    int status = 0;
};

bool onPath (const char* program)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile ("/usr/bin").getChildFile (program).existsAsFile();
}

// Where an X window lies on the screen (xdotool's "X=..", "Y=..", "WIDTH=..",
// "HEIGHT=.." lines).
juce::Rectangle<int> screenAreaOf (const juce::String& window)
{
    int x = 0, y = 0, w = 0, h = 0;
    for (const auto& line : juce::StringArray::fromLines (runForOutput ({ "xdotool", "getwindowgeometry", "--shell", window })))
    {
        const auto v = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        if (line.startsWith ("X=")) x = v;
        if (line.startsWith ("Y=")) y = v;
        if (line.startsWith ("WIDTH=")) w = v;
        if (line.startsWith ("HEIGHT=")) h = v;
    }
    return { x, y, w, h };
}

// The screen areas of the window's descendants (xwininfo's tree lines end
// with "WxH+x+y  +X+Y": the size, and the place on the screen).
juce::Array<juce::Rectangle<int>> descendantAreasOf (const juce::String& window)
{
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& line : juce::StringArray::fromLines (runForOutput ({ "xwininfo", "-tree", "-id", window })))
    {
        juce::StringArray tokens;
        tokens.addTokens (line, " ", "");
        tokens.removeEmptyStrings();
        if (tokens.size() < 2 || ! tokens[tokens.size() - 1].startsWith ("+") || ! tokens[tokens.size() - 2].containsChar ('x'))
            continue;
        const auto size = tokens[tokens.size() - 2];
        const auto place = tokens[tokens.size() - 1].substring (1);
        areas.add ({ place.upToFirstOccurrenceOf ("+", false, false).getIntValue(),
                     place.fromFirstOccurrenceOf ("+", false, false).getIntValue(),
                     size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                     size.fromFirstOccurrenceOf ("x", false, false).upToFirstOccurrenceOf ("+", false, false).getIntValue() });
    }
    return areas;
}

} // namespace

// jalv, an LV2 host of the system, with the LV2 bundle under a JACK server of
// the test's own (dummy backend, no sound card), its plug-in <=> UI traffic
// dumped into its log; the editor found on the screen once it is drawn.
class JalvHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! screen.isAvailable() || ! onPath ("jalv.gtk3") || ! onPath ("jackd") || ! onPath ("xdotool"))
            GTEST_SKIP() << "needs an X display, jalv.gtk3, jackd and xdotool (scripts/setup.sh installs them)";
#if SOLAVIN2_ADDRESS_SANITIZED
        // jalv is not built with the sanitizer runtime, which an instrumented
        // bundle needs loaded first; the plain build runs these tests.
        GTEST_SKIP() << "an address-sanitized bundle cannot be loaded by an uninstrumented jalv";
#endif
        folder.createDirectory();
        const auto server = "solavin2-test-" + std::to_string (getpid());
        setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
        setenv ("JACK_NO_START_SERVER", "1", 1);
        setenv ("LV2_PATH", juce::File (SOLAVIN2_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);

        jack = std::make_unique<Program> (std::vector<std::string> { "jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024" },
                                          folder.getChildFile ("jackd.log"));
        // Until the server takes clients (jack_wait asks it).
        ASSERT_TRUE (runForOutput ({ "jack_wait", "--wait", "--timeout", "20", "--server", server }).contains ("available"))
            << folder.getChildFile ("jackd.log").loadFileAsString();

        // Its dump line by line, as it happens (stdbuf), not when it ends.
        jalv = std::make_unique<Program> (std::vector<std::string> { "stdbuf", "--output=L", "jalv.gtk3", "--dump", SOLAVIN2_LV2_URI }, jalvLog);

        // The editor's window, of the editor's size (the first editor of a
        // process reads the databases and the artwork: on a busy machine that
        // takes a while), until its frame is drawn there.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        bool drawn = false;
        while (! drawn && jalv->isRunning() && juce::Time::getMillisecondCounter() < deadline)
        {
            for (const auto& window : windowsOf (jalv->processId()))
                if (window.getWidth() == solavin2::layout::windowWidthWithPresets && window.getHeight() == place::editorHeight)
                    editor = window;
            if (! editor.isEmpty())
                drawn = longestRunOf (screen.grab (editor), juce::Colour (31, 31, 31)) >= 600;
            else
                juce::Thread::sleep (50); // xdotool asks again
        }
        writeScreenshot (screen.grab (editor.isEmpty() ? juce::Rectangle<int> (0, 0, 890, 767) : editor), "jalv-editor.png");
        ASSERT_TRUE (drawn) << "the editor did not appear drawn in jalv's window\n" << log();
        // jalv's own window (named after the plug-in), around the editor.
        window = runForOutput ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (jalv->processId()), "--name", "SOLAVIN 2" })
                     .upToFirstOccurrenceOf ("\n", false, false);
    }

    void TearDown() override
    {
        if (jalv != nullptr)
        {
            EXPECT_EQ (jalv->stop (SIGINT), 0) << log();
            EXPECT_FALSE (log().contains ("JUCE Assertion")) << log();
        }
        if (jack != nullptr)
            jack->stop (SIGTERM);
    }

    juce::String log() const { return jalvLog.loadFileAsString(); }

    // The last value that the plug-in told jalv of a parameter (a patch:Set of
    // its index), or nothing.
    std::optional<float> lastValueTold (int index) const
    {
        const auto text = log();
        const auto at = text.lastIndexOf (juce::String (SOLAVIN2_LV2_URI) + ":p" + juce::String (index) + ">");
        if (at < 0)
            return {};
        const auto value = text.substring (at).fromFirstOccurrenceOf ("patch:value \"", false, false);
        return value.isEmpty() ? std::optional<float>() : value.getFloatValue();
    }

    juce::Image editorOnScreen() { return screen.grab (editor); }
    int dotPixels() { return redPixelsIn (screen.grab (place::dirtyDot + editor.getPosition())); }

    // The editor's window inside jalv's: the deepest descendant of one of
    // the editor's sizes (the tree lists parents first; jalv's own windows
    // around the editor have its size when they follow it).
    juce::Rectangle<int> editorArea()
    {
        juce::Rectangle<int> found;
        for (const auto& area : descendantAreasOf (window))
            if ((area.getWidth() == layout::windowWidthWithPresets || area.getWidth() == layout::windowWidthWithoutPresets)
                && (area.getHeight() == layout::windowHeightDrawerOpen || area.getHeight() == layout::windowHeightDrawerClosed))
                found = area;
        return found;
    }

    // Waits (about 30 s at most: a busy machine) until what the screen shows
    // of jalv's window meets the condition.
    bool waitForWindow (const std::function<bool (const juce::Image&)>& condition)
    {
        return waitUntil ([&]
        {
            shot = screen.grab (screenAreaOf (window));
            return shot.isValid() && condition (shot);
        }, 30000);
    }

    testsupport::XInput screen;
    const juce::File folder = screenshotFolder();
    const juce::File jalvLog = folder.getChildFile ("jalv.log");
    std::unique_ptr<Program> jack, jalv;
    juce::Rectangle<int> editor; // on the screen
    juce::String window; // jalv's own
    juce::Image shot;
};

namespace
{
// The editor's dark frame band along its bottom, as it draws.
bool showsTheEditorsFrame (const juce::Image& image)
{
    return longestRunOf (image, juce::Colour (31, 31, 31)) >= 600;
}

// The deepest band of rows with a long run of black in each: the editor
// draws black edge lines of its own, one row each; a part of a window that
// nobody painted shows as a band of such rows.
int blackBand (const juce::Image& image)
{
    int deepest = 0;
    for (int y = 0, band = 0; y < image.getHeight(); ++y)
    {
        band = longestRunOf (image.getClippedImage ({ 0, y, image.getWidth(), 1 }), juce::Colours::black) >= 100 ? band + 1 : 0;
        deepest = juce::jmax (deepest, band);
    }
    return deepest;
}
} // namespace

// jalv shows the editor and quits cleanly when told to (as on Ctrl+C),
// removing the plug-in while the editor is open. A screenshot stays in the
// build folder (host-screenshots/jalv-editor.png). Before anything was
// changed, jalv heard every named parameter's value, as a fresh instance of
// the VST3 bundle holds it.
TEST_F (JalvHost, ShowsTheEditorAndQuitsWithItOpen)
{
    EXPECT_TRUE (jalv->isRunning());

    juce::String error;
    auto reference = hostedplugin::load (Format::vst3, 48000.0, blockSize, error);
    ASSERT_NE (reference, nullptr) << error;
    int heard = 0;
    for (auto* parameter : reference->getParameters())
    {
        const auto name = parameter->getName (1024);
        if (name.isEmpty() || name == "Bypass" || name.startsWith ("MIDI CC "))
            continue;
        const auto told = lastValueTold (parameter->getParameterIndex());
        ASSERT_TRUE (told.has_value()) << name << " was never told\n" << log();
        EXPECT_NEAR (*told, parameter->getValue(), 1.0e-5f) << name;
        ++heard;
    }
    EXPECT_EQ (heard, 129);
}

// As a person works the editor in jalv: the Time knob's value typed into its
// field (lifted onto the desktop) applies and jalv hears the new value; the
// unsaved-changes dot shows; the preset saved into an empty slot under a name
// typed into the name box is stored under that name, and the dot goes.
// Screenshots: host-screenshots/jalv-typed-value.png, jalv-saved.png.
TEST_F (JalvHost, ATypedValueTheDotAndATypedPresetName)
{
    // The host index of the Time knob, and the texts of values, as the
    // plug-in gives them (an instance of the VST3 bundle in this process).
    juce::String error;
    auto reference = hostedplugin::load (Format::vst3, 48000.0, blockSize, error);
    ASSERT_NE (reference, nullptr) << error;
    auto* time = hostedplugin::findParameter (*reference, "HALL:Time");
    ASSERT_NE (time, nullptr);
    const auto before = lastValueTold (time->getParameterIndex());
    const auto fieldArea = place::hallTimeField + editor.getPosition();
    const int redBefore = redPixelsIn (screen.grab (fieldArea));
    EXPECT_EQ (dotPixels(), 0) << "a fresh instance shows the unsaved-changes dot";

    bool told = false;
    for (int attempt = 0; attempt < 3 && ! told; ++attempt)
    {
        doubleClickAt (screen, editor.getPosition() + place::hallTimeValue);
        if (! waitUntil ([&] { return hasLiftedValueField (jalv->processId()); }))
            continue;
        screen.type ("3");
        screen.pressKey ("Return");
        screen.sync();
        told = waitUntil ([&] { return lastValueTold (time->getParameterIndex()) != before; });
    }
    ASSERT_TRUE (told) << "jalv heard no new Time value\n" << log();
    // What jalv heard, given to the reference instance (it takes it with
    // the next block), reads as the typed value.
    time->setValueNotifyingHost (*lastValueTold (time->getParameterIndex()));
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    reference->processBlock (block, midi);
    EXPECT_TRUE (hostedplugin::pumpUntil ([&] { return time->getCurrentValueAsText() == "3.00 s"; }))
        << time->getCurrentValueAsText() << " for " << *lastValueTold (time->getParameterIndex()) << " " << time->getValue();
    EXPECT_TRUE (waitUntil ([&] { return ! hasLiftedValueField (jalv->processId()); })) << "the field stays on the desktop";
    EXPECT_TRUE (waitUntil ([&] { return redPixelsIn (screen.grab (fieldArea)) < redBefore + fieldOutlinePixels; }))
        << "the closed field's picture stays on the screen";
    EXPECT_TRUE (waitUntil ([&] { return dotPixels() > 20; })) << "no unsaved-changes dot";
    writeScreenshot (editorOnScreen(), "jalv-typed-value.png");

    // The first empty slot of the first bank (the one shown), then Save:
    // the name typed into the box, then Return.
    const auto userDatabase = HostTestEnvironment::getRoot().getChildFile ("user/Kestrane/SOLAVIN 2/presets.db");
    const auto nameAt = [&] (int slot)
    {
        kq::PresetManager database ("SOLAVIN 2", userDatabase);
        return database.openDatabase (false) ? database.getPresetName (0, slot) : juce::String ("(no database)");
    };
    int slot = -1;
    {
        kq::PresetManager database ("SOLAVIN 2", userDatabase);
        ASSERT_TRUE (database.openDatabase (false));
        for (int p = 0; p < database.getNumPresets (0) && slot < 0; ++p)
            if (database.isPresetEmpty (0, p))
                slot = p;
    }
    ASSERT_TRUE (slot >= 0 && slot < place::visiblePresetRows) << "no empty slot in sight: " << slot;

    juce::Rectangle<int> nameBox;
    for (int attempt = 0; attempt < 3 && nameBox.isEmpty(); ++attempt)
    {
        clickAt (screen, editor.getPosition() + place::presetRow (slot));
        clickAt (screen, editor.getPosition() + place::saveButton);
        waitUntil ([&]
        {
            const auto boxes = windowsOf (jalv->processId(), "Enter preset name");
            nameBox = boxes.isEmpty() ? juce::Rectangle<int>() : boxes[0];
            return ! nameBox.isEmpty();
        });
    }
    ASSERT_FALSE (nameBox.isEmpty()) << "no name box came up";
    screen.moveTo (nameBox.getCentreX(), nameBox.getCentreY());
    screen.type ("jalv take");
    screen.pressKey ("Return");
    screen.sync();
    EXPECT_TRUE (waitUntil ([&] { return windowsOf (jalv->processId(), "Enter preset name").isEmpty(); })) << "the name box stays";
    EXPECT_TRUE (waitUntil ([&] { return nameAt (slot) == "jalv take"; })) << "saved as \"" << nameAt (slot) << "\"";
    EXPECT_TRUE (waitUntil ([&] { return dotPixels() == 0; })) << "the dot stays after the save";
    writeScreenshot (editorOnScreen(), "jalv-saved.png");
}

// The editor changes its height with the drawer and its width with the
// preset browser; jalv's window follows each change, and what it shows is the
// editor, without bands of black or of what was there before.
TEST_F (JalvHost, FollowsTheEditorsSizeChanges)
{
    ASSERT_FALSE (window.isEmpty()) << "jalv's own window was not found";

    struct Step { const char* name; bool drawer; };
    for (const Step step : { Step { "drawer", true }, Step { "drawer-again", true }, Step { "browser", false }, Step { "browser-again", false } })
    {
        SCOPED_TRACE (step.name);
        const auto before = editorArea();
        ASSERT_FALSE (before.isEmpty()) << runForOutput ({ "xwininfo", "-tree", "-id", window });
        const bool presetsVisible = before.getWidth() == layout::windowWidthWithPresets;
        const bool drawerOpen = before.getHeight() == layout::windowHeightDrawerOpen;
        const int coreLeft = presetsVisible ? layout::browserWidth : 0;

        const auto target = step.drawer
            ? before.getPosition() + juce::Point<int> (coreLeft + layout::drawerButton.x + layout::drawerButton.w / 2,
                                                       layout::corePanelTop + layout::drawerButton.y + layout::drawerButton.h / 2)
            : before.getPosition() + juce::Point<int> (coreLeft + (presetsVisible ? layout::presetTabOffsetWithPresets : layout::presetTabOffsetWithoutPresets)
                                                           + layout::presetTabButtonSize.x / 2,
                                                       layout::presetTabTop + layout::presetTabButtonSize.y / 2);
        const auto windowBefore = screenAreaOf (window);
        clickAt (screen, target);

        const juce::Point<int> expected { step.drawer ? before.getWidth() : (presetsVisible ? layout::windowWidthWithoutPresets : layout::windowWidthWithPresets),
                                          step.drawer ? (drawerOpen ? layout::windowHeightDrawerClosed : layout::windowHeightDrawerOpen) : before.getHeight() };
        const auto followed = waitUntil ([&]
        {
            const auto now = editorArea();
            const auto area = screenAreaOf (window);
            return now.getWidth() == expected.x && now.getHeight() == expected.y
                && area.getWidth() - windowBefore.getWidth() == expected.x - before.getWidth()
                && area.getHeight() - windowBefore.getHeight() == expected.y - before.getHeight();
        }, 30000);
        const auto painted = waitForWindow ([] (const juce::Image& image) { return showsTheEditorsFrame (image) && blackBand (image) < 3; });
        writeScreenshot (shot, juce::String ("jalv-") + step.name + ".png");
        EXPECT_TRUE (followed) << "editor " << editorArea().toString() << " in jalv's window " << screenAreaOf (window).toString()
                               << " after a click at " << target.toString() << "\n" << runForOutput ({ "xwininfo", "-tree", "-id", window });
        EXPECT_TRUE (painted) << "a band of " << blackBand (shot) << " rows of black in jalv's window";
    }
}
