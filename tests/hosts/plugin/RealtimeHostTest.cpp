#include "tests/support/CodeSymbols.h"
#include "tests/hosts/plugin/HostTestEnvironment.h"
#include "tests/hosts/plugin/HostedPlugin.h"
#include "tests/support/RealtimeProbe.h"
#include "tests/support/XInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <map>
#include <thread>

// What runs on the host's audio thread while it plays our bundles with
// automation and MIDI, counted call by call (allocations, releases, locks,
// condition-variable calls, sleeps) and told apart by the code that made
// each call: our processor (must do none of them), JUCE's plug-in wrapper
// (reported, not failed: we do not own it) and JUCE's hosting in this test
// program (reported).

using hostedplugin::Format;
using realtimeprobe::Call;

namespace
{
[[maybe_unused]] auto& environment = HostTestEnvironment::instance();

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 50;
constexpr int countedBlocks = 200;

enum class Side
{
    ours,
    wrapper,
    host
};

const char* nameOf (Side side)
{
    switch (side)
    {
        case Side::ours: return "our processor";
        case Side::wrapper: return "JUCE's plug-in wrapper";
        case Side::host: return "JUCE's hosting (this test)";
    }
    return "?";
}

bool startsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }

// The function's qualified name without its return type and parameters
// ("void juce::X::f<float>(int)" -> "juce::X::f<float>").
std::string qualifiedName (const std::string& function)
{
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < function.size(); ++i)
    {
        const auto c = function[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == ' ')
            start = i + 1;
        else if (depth == 0 && c == '(')
            return function.substr (start, i - start);
    }
    return function.substr (start);
}

// Code that belongs to neither side: standard library templates and nameless code.
bool isNeutral (const std::string& function)
{
    const auto name = qualifiedName (function);
    return name.empty() || startsWith (name, "std::") || startsWith (name, "__gnu_cxx::");
}

// JUCE and the SDK code its wrappers compile in.
bool isJuce (const std::string& function)
{
    const auto name = qualifiedName (function);
    for (const auto* prefix : { "juce::", "Steinberg::", "VST3::", "lv2_", "LV2", "lilv_", "serd_", "sord_", "zix_", "sratom_" })
        if (startsWith (name, prefix))
            return true;
    return false;
}

struct Site
{
    Side side;
    std::string function; // the plug-in library's innermost named frame, or the host's
};

// Our code never runs but inside the wrapper's call of processBlock or of a
// parameter function, so a call with any frame of ours was made on our behalf
// (also when our code called JUCE's utilities to make it).
Site siteOf (const realtimeprobe::Event& event, const std::string& pluginLibrary)
{
    Site site { Side::host, {} };
    for (auto* frame : event.frames)
    {
        const auto location = codesymbols::locate (frame);
        if (location.object != pluginLibrary)
            continue;

        if (site.side == Side::host)
            site.side = Side::wrapper;

        if (isNeutral (location.function))
            continue;

        if (site.function.empty())
            site.function = location.function;

        if (! isJuce (location.function))
            return { Side::ours, location.function };
    }

    if (site.side == Side::host)
    {
        const auto lines = realtimeprobe::describe (event);
        for (const auto& line : lines)
            if (! isNeutral (line.substr (0, line.find (" ("))))
                return { Side::host, line.substr (0, line.find (" (")) };
    }
    return site;
}

// The lengths of the host's blocks, in turn.
struct Blocks
{
    const char* name;
    std::vector<int> lengths;
};

void PrintTo (const Blocks& blocks, std::ostream* out) { *out << blocks.name; }

const Blocks blockPatterns[] = {
    { "Steady", { blockSize } },
    // After whole blocks, aligned and unaligned ones in turn: the latency the
    // plug-in reports changes while counting.
    { "ChangingLength", { blockSize, blockSize, blockSize - 12, blockSize - 12, blockSize, 64, 33 } },
};

// Plays the host's audio thread with automation and MIDI, counts what runs
// there, prints the figures per side and call site, and fails for any call
// of ours. The message thread runs meanwhile, as a host's does.
void expectNoneOfOursOnTheAudioThread (juce::AudioPluginInstance& plugin, Format format, const Blocks& blocks)
{
    // Automation of section parameters and of smart faders, as a host plays it.
    std::vector<juce::AudioProcessorParameter*> automated;
    for (const auto* name : { "HALL:Time", "MASTER:Wet Level", "HALL:Size", "Fader 1", "Fader 3", "EQ:Low Gain" })
        if (auto* parameter = hostedplugin::findParameter (plugin, name))
            automated.push_back (parameter);
    ASSERT_GE (automated.size(), 4u);

    std::atomic<bool> finished { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        juce::Random random (5);

        for (int block = 0; block < warmUpBlocks + countedBlocks; ++block)
        {
            if (block == warmUpBlocks)
            {
                realtimeprobe::reset();
                realtimeprobe::countOnThisThread (true);
            }

            const auto length = block < warmUpBlocks ? blockSize : blocks.lengths[(size_t) block % blocks.lengths.size()];
            buffer.setSize (2, length, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);

            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 32 + block % 6, block % 128), block % length);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 91, (block * 7) % 128), (block * 3) % length);

            automated[(size_t) block % automated.size()]->setValue ((float) (block % 97) / 96.0f);
            plugin.processBlock (buffer, midi);
        }

        realtimeprobe::countOnThisThread (false);
        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    audio.join();

    const auto recorded = realtimeprobe::events();
    const auto total = realtimeprobe::counts();
    ASSERT_EQ ((long) recorded.size(), total.total()) << "more calls than the probe records; count fewer blocks";

    const auto library = hostedplugin::loadedLibraryOf (format).getFullPathName().toStdString();
    ASSERT_FALSE (library.empty());
    std::map<Side, realtimeprobe::Counts> bySide;
    std::map<std::pair<Side, std::string>, realtimeprobe::Counts> bySite;
    std::map<std::pair<Side, std::string>, const realtimeprobe::Event*> firstAtSite;
    std::vector<const realtimeprobe::Event*> ours;

    for (const auto& event : recorded)
    {
        const auto site = siteOf (event, library);
        ++bySide[site.side].calls[(size_t) event.call];
        ++bySite[{ site.side, site.function }].calls[(size_t) event.call];
        firstAtSite.emplace (std::make_pair (site.side, site.function), &event);
        if (site.side == Side::ours)
            ours.push_back (&event);
    }

    // The figures per host block, for the record.
    std::ostringstream report;
    report.setf (std::ios::fixed);
    report.precision (2);
    report << hostedplugin::nameOf (format) << ", " << blocks.name << " blocks (" << blockSize << " samples or fewer) with automation and MIDI, per block:\n";
    for (auto side : { Side::ours, Side::wrapper, Side::host })
    {
        report << "  " << nameOf (side) << ":";
        for (int c = 0; c < realtimeprobe::numCalls; ++c)
            report << " " << (double) bySide[side].calls[(size_t) c] / countedBlocks << " " << realtimeprobe::nameOf ((Call) c) << (c + 1 < realtimeprobe::numCalls ? "," : "");
        report << "\n";
    }
    for (const auto& [key, counts] : bySite)
    {
        if (key.first == Side::ours)
            continue;
        report << "    " << nameOf (key.first) << " in " << (key.second.empty() ? std::string ("?") : key.second) << ":";
        for (int c = 0; c < realtimeprobe::numCalls; ++c)
            if (counts.calls[(size_t) c] > 0)
                report << " " << (double) counts.calls[(size_t) c] / countedBlocks << " " << realtimeprobe::nameOf ((Call) c);
        report << "\n";

        // SOLAVIN2_PROBE_STACKS=1 shows where each site's first call came from.
        if (const auto* stacks = std::getenv ("SOLAVIN2_PROBE_STACKS"); stacks != nullptr && *stacks == '1')
            report << realtimeprobe::describeFirst ({ *firstAtSite[key] }, 1);
    }
    std::cout << report.str();
    ::testing::Test::RecordProperty ("calls_per_block", report.str());

    for (auto call : { Call::allocation, Call::release, Call::lock, Call::conditionVariable, Call::sleep })
        EXPECT_EQ (bySide[Side::ours][call], 0) << realtimeprobe::nameOf (call);

    if (! ours.empty())
    {
        std::vector<realtimeprobe::Event> first;
        for (size_t i = 0; i < ours.size() && i < 3; ++i)
            first.push_back (*ours[i]);
        ADD_FAILURE() << "made by our processor:\n" << realtimeprobe::describeFirst (first);
    }
}

// How many pixels of two pictures of one size differ.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

std::string caseName (const ::testing::TestParamInfo<std::tuple<Format, Blocks>>& info)
{
    return std::string (hostedplugin::nameOf (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
}

class RealtimeThroughTheWrappers : public ::testing::TestWithParam<std::tuple<Format, Blocks>>
{
};

class RealtimeWithTheEditorOpen : public ::testing::TestWithParam<std::tuple<Format, Blocks>>
{
};
} // namespace

TEST_P (RealtimeThroughTheWrappers, OurProcessorNeverAllocatesLocksOrWaitsOnTheAudioThread)
{
    if (! realtimeprobe::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime replaces what the probe counts";

    const auto [format, blocks] = GetParam();
    juce::String error;
    auto plugin = hostedplugin::load (format, sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    expectNoneOfOursOnTheAudioThread (*plugin, format, blocks);
}

INSTANTIATE_TEST_SUITE_P (Bundles, RealtimeThroughTheWrappers,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2), ::testing::ValuesIn (blockPatterns)),
                          caseName);

// The same with the editor open in a host window and its meters running: the
// editor reads what the audio thread leaves for it, and must add nothing there.
TEST_P (RealtimeWithTheEditorOpen, OurProcessorNeverAllocatesLocksOrWaitsOnTheAudioThread)
{
    if (! realtimeprobe::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime replaces what the probe counts";
    testsupport::XInput screen;
    if (! screen.isAvailable())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const auto [format, blocks] = GetParam();
    juce::String error;
    auto plugin = hostedplugin::load (format, sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    hostedplugin::HostWindow window (*editor);
    // A person's pointer over the editor, as a user looks at it (JUCE's LV2
    // host shows the editor's first paint only after some window event).
    screen.moveTo (window.getScreenBounds().getCentreX(), window.getScreenBounds().getCentreY());
    screen.sync();

    // The meters run: after silence the screen holds still; sound moves them.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto play = [&] (float level)
    {
        juce::Random random (7);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));
        plugin->processBlock (buffer, midi);
    };

    juce::Image atRest;
    ASSERT_TRUE (hostedplugin::pumpUntil ([&]
    {
        play (0.0f);
        const auto before = screen.grab (window.getScreenBounds());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        atRest = screen.grab (window.getScreenBounds());
        return atRest.isValid() && differingPixels (before, atRest) == 0;
    })) << "the editor kept changing in silence";
    EXPECT_TRUE (hostedplugin::pumpUntil ([&]
    {
        play (0.5f);
        return differingPixels (atRest, screen.grab (window.getScreenBounds())) > 0;
    })) << "the meters did not move";

    // What the window showed, for review (host-screenshots/ in the build folder).
    const auto shot = juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("host-screenshots")
                          .getChildFile (juce::String (hostedplugin::nameOf (format)) + "-editor-meters.png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    {
        juce::FileOutputStream out (shot);
        juce::PNGImageFormat().writeImageToStream (screen.grab (window.getScreenBounds()), out);
    }

    expectNoneOfOursOnTheAudioThread (*plugin, format, blocks);
}

INSTANTIATE_TEST_SUITE_P (Bundles, RealtimeWithTheEditorOpen,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2), ::testing::ValuesIn (blockPatterns)),
                          caseName);
