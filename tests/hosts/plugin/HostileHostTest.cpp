#include "tests/hosts/plugin/HostTestEnvironment.h"
#include "tests/hosts/plugin/HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <limits>
#include <thread>

// The plug-in in hosts that do what hosts should not, or do a lot of it:
// hostile audio, odd block sizes, every rate a host may use, parameter and
// MIDI storms, hostile state, many instances on their own threads, and
// instances made and destroyed over and over. Each case runs through both
// bundles as JUCE's hosting loads them. Sized for CI here; SOLAVIN2_TORTURE=1
// (scripts/torture.sh) runs the long versions.
//
// A case that an open fault still breaks names the fault and is skipped until
// its mend lands (SOLAVIN2_RUN_OPEN_FAULTS=1 runs it anyway); whoever mends the
// fault removes the name.

using hostedplugin::Format;

namespace
{
[[maybe_unused]] auto& environment = HostTestEnvironment::instance();

bool isSet (const char* variable)
{
    const auto* value = std::getenv (variable);
    return value != nullptr && *value != 0 && std::string (value) != "0";
}

bool torture() { return isSet ("SOLAVIN2_TORTURE"); }

// How many of something: the CI figure, or the torture figure.
int scaled (int ci, int longRun) { return torture() ? longRun : ci; }

#define SKIP_WHILE_OPEN(fault)                                                                      \
    do                                                                                              \
    {                                                                                               \
        if (const char* open = (fault); open != nullptr && ! isSet ("SOLAVIN2_RUN_OPEN_FAULTS"))   \
        {                                                                                           \
            GTEST_SKIP() << "expected to fail until mended: " << open;                              \
        }                                                                                           \
    } while (false)

std::string formatName (Format format) { return hostedplugin::nameOf (format); }

struct Rendered
{
    std::vector<float> left;
    bool finite = true;
    float peak = 0.0f;
};

// What a host does before each block: automate, add MIDI.
using BlockHook = std::function<void (int block, juce::MidiBuffer& midi)>;

// Plays the input (both channels alike) in blocks whose lengths follow the
// pattern (repeated).
Rendered play (juce::AudioPluginInstance& plugin, const std::vector<float>& input, const std::vector<int>& pattern,
               const BlockHook& beforeBlock = {})
{
    Rendered out;
    out.left.reserve (input.size());
    juce::AudioBuffer<float> buffer (2, juce::jmax (1, *std::max_element (pattern.begin(), pattern.end())));
    juce::MidiBuffer midi;

    size_t start = 0;
    for (int block = 0; start < input.size(); ++block)
    {
        const auto length = (int) std::min ((size_t) pattern[(size_t) block % pattern.size()], input.size() - start);
        buffer.setSize (2, length, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, input[start + (size_t) i]);

        midi.clear();
        if (beforeBlock)
            beforeBlock (block, midi);
        plugin.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
            {
                const auto s = buffer.getSample (channel, i);
                out.finite = out.finite && std::isfinite (s);
                out.peak = std::max (out.peak, std::abs (s));
            }
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        start += (size_t) length;
    }
    return out;
}

std::vector<float> silence (double seconds, double rate) { return std::vector<float> ((size_t) std::lround (seconds * rate), 0.0f); }

std::vector<float> impulseThenSilence (double seconds, double rate)
{
    auto signal = silence (seconds, rate);
    signal[0] = 1.0f;
    return signal;
}

std::unique_ptr<juce::AudioPluginInstance> loadOrFail (Format format, double rate, int blockSize)
{
    juce::String error;
    auto plugin = hostedplugin::load (format, rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Energy of the impulse response in 100 ms windows from 100 ms to 1.5 s.
std::vector<double> tailProfile (juce::AudioPluginInstance& plugin, double rate, const std::vector<int>& pattern)
{
    const auto response = play (plugin, impulseThenSilence (1.6, rate), pattern);
    const auto windows = hostedplugin::windowedEnergy (response.left, (int) std::lround (0.1 * rate));
    return { windows.begin() + 1, windows.begin() + 15 };
}

// Sounds like a fresh instance: every window within a factor of the reference.
void expectSameTail (const std::vector<double>& tail, const std::vector<double>& reference, double factor)
{
    ASSERT_EQ (tail.size(), reference.size());
    for (size_t i = 0; i < tail.size(); ++i)
    {
        EXPECT_TRUE (std::isfinite (tail[i])) << "window " << i;
        EXPECT_LT (tail[i], reference[i] * factor) << "window " << i;
        EXPECT_GT (tail[i], reference[i] / factor) << "window " << i;
    }
}

// The reverberation time in the octave around 500 Hz (a broadband figure
// would change with the bandwidth, and the damping filters, designed without
// prewarping, shape the octaves near a low rate's Nyquist frequency), from
// the impulse response's backward-integrated energy (a line fitted from -5
// to -35 dB, extrapolated to 60 dB), leaving out the dry impulse.
double reverberationTime (std::vector<float> response, double rate)
{
    for (int stage = 0; stage < 2; ++stage)
    {
        juce::IIRFilter octave;
        octave.setCoefficients (juce::IIRCoefficients::makeBandPass (rate, 500.0, 1.41));
        octave.processSamples (response.data(), (int) response.size());
    }

    const auto first = (size_t) std::lround (0.002 * rate);
    std::vector<double> decay (response.size() - first);
    double sum = 0.0;
    for (size_t i = response.size(); i-- > first;)
        decay[i - first] = (sum += (double) response[i] * response[i]);

    // A straight line through the decay in dB between -5 and -35 dB.
    double n = 0.0, sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    for (size_t i = 0; i < decay.size(); ++i)
    {
        const auto level = 10.0 * std::log10 (decay[i] / decay[0]);
        if (level > -5.0)
            continue;
        if (level < -35.0)
            break;
        const auto t = (double) i / rate;
        n += 1.0;
        sumT += t;
        sumL += level;
        sumTT += t * t;
        sumTL += t * level;
    }
    const auto slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
    return -60.0 / slope;
}

std::vector<juce::AudioProcessorParameter*> ourParameters (juce::AudioPluginInstance& plugin)
{
    // JUCE's wrappers add a bypass and (VST3) MIDI controller parameters of their own.
    std::vector<juce::AudioProcessorParameter*> ours;
    for (auto* parameter : plugin.getParameters())
        if (const auto name = parameter->getName (1024); name != "Bypass" && ! name.startsWith ("MIDI CC "))
            ours.push_back (parameter);
    return ours;
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

// The plug-in's own document, as saved through the host.
std::unique_ptr<juce::XmlElement> documentOf (Format format, juce::AudioPluginInstance& plugin)
{
    return juce::parseXML (hostedplugin::textOfBlock (hostedplugin::ownStateOf (format, hostStateOf (plugin))));
}

juce::String userValue (const juce::XmlElement& document, const juce::String& effect, const juce::String& parameter)
{
    for (auto* e : document.getChildWithTagNameIterator ("effect"))
        if (e->getStringAttribute ("id") == effect)
            if (auto* parameters = e->getChildByName ("parameters"))
                for (auto* p : parameters->getChildWithTagNameIterator ("parameter"))
                    if (p->getStringAttribute ("name") == parameter)
                        return p->getStringAttribute ("user_value");
    return {};
}

// Pumps the message thread for a while: the plug-in applies host changes and
// MIDI there.
void letTheMessageThreadRun (int milliseconds = 100)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Case>
std::string caseName (const ::testing::TestParamInfo<std::tuple<Format, Case>>& info)
{
    return formatName (std::get<0> (info.param)) + "_" + std::get<1> (info.param).name;
}

const auto bothFormats = ::testing::Values (Format::vst3, Format::lv2);

//==============================================================================
// Audio no host should send, and silence.
struct AudioCase
{
    const char* name;
    float (*sample) (size_t index);
    double seconds;
    double recoverySeconds; // of silence before the instance must sound fresh
};

void PrintTo (const AudioCase& c, std::ostream* out) { *out << c.name; }

const AudioCase audioCases[] = {
    { "Silence", [] (size_t) { return 0.0f; }, 2.0, 0.0 },
    { "Denormals", [] (size_t i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f; }, 1.0, 0.0 },
    { "FullScaleSquare", [] (size_t i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; }, 0.5, 5.0 },
    { "DirectCurrent", [] (size_t) { return 1.0f; }, 0.5, 5.0 },
    { "OneNaN", [] (size_t i) { return i == 1000 ? std::numeric_limits<float>::quiet_NaN() : 0.0f; }, 0.1, 1.0 },
    { "NaNBlocks", [] (size_t) { return std::numeric_limits<float>::quiet_NaN(); }, 0.1, 1.0 },
    { "PlusInfinity", [] (size_t i) { return i % 100 == 0 ? std::numeric_limits<float>::infinity() : 0.0f; }, 0.1, 1.0 },
    { "MinusInfinity", [] (size_t i) { return i % 100 == 0 ? -std::numeric_limits<float>::infinity() : 0.0f; }, 0.1, 1.0 },
    { "Huge", [] (size_t i) { return (i / 50) % 2 == 0 ? 1.0e30f : -1.0e30f; }, 0.25, 30.0 },
};

class HostileAudio : public ::testing::TestWithParam<std::tuple<Format, AudioCase>>
{
};

TEST_P (HostileAudio, OutputStaysFiniteAndTheReverbRecovers)
{
    const auto [format, c] = GetParam();
    constexpr double rate = 44100.0;
    const std::vector<int> blocks { 512 };

    auto reference = loadOrFail (format, rate, 512);
    auto plugin = loadOrFail (format, rate, 512);
    ASSERT_TRUE (reference != nullptr && plugin != nullptr);

    std::vector<float> input ((size_t) std::lround (c.seconds * rate));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = c.sample (i);

    const auto during = play (*plugin, input, blocks);
    EXPECT_TRUE (during.finite);
    if (std::string (c.name) == "Silence" || std::string (c.name) == "Denormals")
    {
        EXPECT_LT (during.peak, 1.0e-4f);
    }

    const auto after = play (*plugin, silence (c.recoverySeconds + 0.5, rate), blocks);
    EXPECT_TRUE (after.finite);

    expectSameTail (tailProfile (*plugin, rate, blocks), tailProfile (*reference, rate, blocks), 2.0);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostileAudio, ::testing::Combine (bothFormats, ::testing::ValuesIn (audioCases)), caseName<AudioCase>);

//==============================================================================
// Block lengths a host may choose, or should not.
struct BlockCase
{
    const char* name;
    std::vector<int> pattern;
    int prepared; // the largest block the host announces
};

void PrintTo (const BlockCase& c, std::ostream* out) { *out << c.name; }

std::vector<int> randomLengths()
{
    juce::Random random (17);
    std::vector<int> lengths;
    for (int i = 0; i < 200; ++i)
        lengths.push_back (1 + random.nextInt (4096));
    return lengths;
}

const BlockCase blockCases[] = {
    { "One", { 1 }, 1 },
    { "ThirtyOne", { 31 }, 31 },
    { "ThirtyThree", { 33 }, 33 },
    { "FourThousandNinetySeven", { 4097 }, 4097 },
    { "AlignedAndUnalignedInTurn", { 512, 500, 512, 1, 64, 33 }, 512 },
    { "RandomLengths", randomLengths(), 4096 },
    { "EmptyBlocksBetween", { 256, 0, 256, 0, 0, 512 }, 512 },
    // Beyond what the host set up: the VST3 wrapper's scratch buffers are
    // sized by that figure, so our layer hands it the block in pieces.
    { "LongerThanAnnounced", { 2048 }, 512 },
    { "UnalignedAndFarLongerThanAnnounced", { 24545 }, 512 },
    { "SixtyFourKiBAfterAnnouncing512", { 65536 }, 512 },
    { "LongerAndShorterInTurn", { 4096, 100, 1500, 512 }, 512 },
};

class HostileBlocks : public ::testing::TestWithParam<std::tuple<Format, BlockCase>>
{
};

TEST_P (HostileBlocks, PlayLikeWholeBlocks)
{
    const auto [format, c] = GetParam();
    constexpr double rate = 44100.0;
    auto reference = loadOrFail (format, rate, 512);
    auto plugin = loadOrFail (format, rate, c.prepared);
    ASSERT_TRUE (reference != nullptr && plugin != nullptr);

    const auto noise = [&]
    {
        juce::Random random (3);
        std::vector<float> signal ((size_t) rate);
        for (auto& s : signal)
            s = random.nextFloat() - 0.5f;
        return signal;
    }();
    EXPECT_TRUE (play (*plugin, noise, c.pattern).finite);
    play (*plugin, silence (5.0, rate), c.pattern);
    play (*reference, silence (5.0, rate), { 512 });

    expectSameTail (tailProfile (*plugin, rate, c.pattern), tailProfile (*reference, rate, { 512 }), 1.5);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostileBlocks, ::testing::Combine (bothFormats, ::testing::ValuesIn (blockCases)), caseName<BlockCase>);

// MIDI in a block far longer than announced, anywhere in it and past its end:
// survived, and the last controller change is applied.
class LongBlockMidi : public ::testing::TestWithParam<Format>
{
};

TEST_P (LongBlockMidi, ArrivesWhereverItFalls)
{
    const auto format = GetParam();
    constexpr double rate = 44100.0;
    constexpr int length = 65536;
    auto plugin = loadOrFail (format, rate, 512);
    ASSERT_NE (plugin, nullptr);

    const auto out = play (*plugin, impulseThenSilence (length / rate, rate), { length }, [] (int, juce::MidiBuffer& midi)
    {
        for (int position : { 0, 511, 512, 30000, length - 1, length + 5000 })
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), position);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 91, 0), 60000);
    });
    EXPECT_TRUE (out.finite);
    EXPECT_GT (out.peak, 0.0f);

    const auto wetLevelFollows = [&]
    {
        const auto document = documentOf (format, *plugin);
        return document != nullptr && userValue (*document, "TA_MASTER", "wet_level").getFloatValue() < -60.0f;
    };
    EXPECT_TRUE (hostedplugin::pumpUntil (wetLevelFollows)) << "the wet level follows the control change";
}

INSTANTIATE_TEST_SUITE_P (Bundles, LongBlockMidi, bothFormats, [] (const auto& info) { return formatName (info.param); });

// A host that moves from aligned to unaligned blocks mid-stream: the signal
// carries on without a dropout (the latency may change with it).
class BlockAlignmentSwitch : public ::testing::TestWithParam<Format>
{
};

TEST_P (BlockAlignmentSwitch, KeepsTheSignalWithoutADropout)
{
    constexpr double rate = 44100.0;
    auto plugin = loadOrFail (GetParam(), rate, 512);
    ASSERT_NE (plugin, nullptr);

    std::vector<float> sine ((size_t) rate * 2);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / rate);

    // Whole blocks for the first second, then blocks of 500.
    const auto switchBlock = (int) (rate / 512);
    std::vector<int> pattern ((size_t) switchBlock, 512);
    pattern.insert (pattern.end(), (size_t) (rate / 500) + 2, 500);
    const auto out = play (*plugin, sine, pattern);

    // The running level (32-sample windows) never falls far below its median.
    auto levels = hostedplugin::windowedEnergy (out.left, 32);
    auto sorted = levels;
    std::sort (sorted.begin(), sorted.end());
    const auto median = sorted[sorted.size() / 2];
    for (size_t i = 10; i < levels.size(); ++i)
        ASSERT_GT (levels[i], 0.1 * median) << "dropout at " << i * 32 << " samples";
}

INSTANTIATE_TEST_SUITE_P (Bundles, BlockAlignmentSwitch, bothFormats,
                          [] (const auto& info) { return formatName (info.param); });

//==============================================================================
// Every rate a host may use.
struct RateCase
{
    const char* name;
    double rate;
};

void PrintTo (const RateCase& c, std::ostream* out) { *out << c.name; }

const RateCase rateCases[] = {
    { "8000", 8000.0 },     { "11025", 11025.0 },   { "16000", 16000.0 },   { "22050", 22050.0 },   { "32000", 32000.0 },
    { "44100", 44100.0 },   { "48000", 48000.0 },   { "88200", 88200.0 },   { "96000", 96000.0 },   { "176400", 176400.0 },
    { "192000", 192000.0 }, { "352800", 352800.0 }, { "384000", 384000.0 },
};

class HostileRates : public ::testing::TestWithParam<std::tuple<Format, RateCase>>
{
};

TEST_P (HostileRates, PlayAndDecayAsAt44100)
{
    const auto [format, c] = GetParam();
    auto plugin = loadOrFail (format, c.rate, 512);
    ASSERT_NE (plugin, nullptr);

    const auto response = play (*plugin, impulseThenSilence (3.0, c.rate), { 512 });
    ASSERT_TRUE (response.finite);
    EXPECT_GT (hostedplugin::energyFrom (response.left, (size_t) (0.1 * c.rate)), 1.0e-3);

    auto at44100 = loadOrFail (format, 44100.0, 512);
    ASSERT_NE (at44100, nullptr);
    const auto reference = reverberationTime (play (*at44100, impulseThenSilence (3.0, 44100.0), { 512 }).left, 44100.0);
    EXPECT_NEAR (reverberationTime (response.left, c.rate) / reference, 1.0, 0.05) << "reverberation time at 44100 Hz: " << reference << " s";
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostileRates, ::testing::Combine (bothFormats, ::testing::ValuesIn (rateCases)), caseName<RateCase>);

//==============================================================================
// Automation storms: every host parameter, every block, from the audio thread
// and from another thread at once.
class ParameterStorm : public ::testing::TestWithParam<Format>
{
};

TEST_P (ParameterStorm, EveryParameterEveryBlockLeavesAPlayableInstanceAndAWholeState)
{
    const auto format = GetParam();
    constexpr double rate = 44100.0;
    auto plugin = loadOrFail (format, rate, 256);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = ourParameters (*plugin);
    ASSERT_GE (parameters.size(), 129u);

    const int blocks = scaled (60, 20000);
    std::atomic<bool> playing { true };
    std::thread editor ([&]
    {
        // A host's editor thread moving values meanwhile.
        juce::Random random (23);
        while (playing)
            parameters[(size_t) random.nextInt ((int) parameters.size())]->setValue (random.nextFloat());
    });

    juce::Random random (29);
    const auto out = play (*plugin, silence (blocks * 256 / rate, rate), { 256 }, [&] (int, juce::MidiBuffer&)
    {
        for (auto* parameter : parameters)
            parameter->setValue (random.nextFloat());
    });
    playing = false;
    editor.join();
    EXPECT_TRUE (out.finite);

    // Back to the defaults (hosts send changes with the next block): the
    // instance plays as before, and its state travels whole.
    for (auto* parameter : parameters)
        parameter->setValue (parameter->getDefaultValue());
    play (*plugin, silence (0.05, rate), { 256 });
    letTheMessageThreadRun (200);
    auto fresh = loadOrFail (format, rate, 256);
    ASSERT_NE (fresh, nullptr);
    const auto saved = hostStateOf (*plugin);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (hostedplugin::ownStateOf (format, hostStateOf (*fresh)), hostedplugin::ownStateOf (format, saved));
    EXPECT_TRUE (play (*plugin, impulseThenSilence (1.0, rate), { 256 }).finite);
}

TEST_P (ParameterStorm, NonFiniteAndOutOfRangeValuesNeverReachTheSoundOrTheState)
{
    const auto format = GetParam();
    constexpr double rate = 44100.0;
    auto plugin = loadOrFail (format, rate, 512);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = ourParameters (*plugin);

    for (auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), -1.0f, 5.0f, 0.5f })
    {
        for (auto* parameter : parameters)
            parameter->setValue (value);
        play (*plugin, silence (0.05, rate), { 512 });
        letTheMessageThreadRun (50);
    }

    const auto out = play (*plugin, impulseThenSilence (1.0, rate), { 512 });
    EXPECT_TRUE (out.finite);
    EXPECT_LT (out.peak, 100.0f);

    const auto text = hostedplugin::textOfBlock (hostedplugin::ownStateOf (format, hostStateOf (*plugin)));
    EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text.substring (0, 400);

    auto fresh = loadOrFail (format, rate, 512);
    ASSERT_NE (fresh, nullptr);
    const auto saved = hostStateOf (*plugin);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (hostedplugin::ownStateOf (format, hostStateOf (*fresh)), hostedplugin::ownStateOf (format, saved));
}

INSTANTIATE_TEST_SUITE_P (Bundles, ParameterStorm, bothFormats, [] (const auto& info) { return formatName (info.param); });

//==============================================================================
// MIDI storms: thousands of events a block, of every kind.
class MidiStorm : public ::testing::TestWithParam<Format>
{
};

TEST_P (MidiStorm, ThousandsOfEventsABlockAreHarmlessAndTheLastControllerWins)
{
    const auto format = GetParam();
    constexpr double rate = 44100.0;
    auto plugin = loadOrFail (format, rate, 512);
    ASSERT_NE (plugin, nullptr);

    juce::Random random (31);
    const int blocks = scaled (40, 20000);
    const auto out = play (*plugin, silence (blocks * 512 / rate, rate), { 512 }, [&] (int, juce::MidiBuffer& midi)
    {
        for (int i = 0; i < 1000; ++i)
        {
            const auto channel = 1 + random.nextInt (16);
            const auto position = random.nextInt (512);
            switch (random.nextInt (5))
            {
                case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, random.nextInt (128), (juce::uint8) random.nextInt (128)), position); break;
                case 1: midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), position); break;
                case 2: midi.addEvent (juce::MidiMessage::programChange (channel, random.nextInt (128)), position); break;
                default: midi.addEvent (juce::MidiMessage::controllerEvent (channel, random.nextInt (128), random.nextInt (128)), position); break;
            }
        }
    });
    EXPECT_TRUE (out.finite);

    // After the storm, the wet level's control change (in every block, as a
    // ring still full from the storm drops what does not fit) is applied once
    // the message thread has caught up.
    const auto wetLevelFollows = [&]
    {
        const auto document = documentOf (format, *plugin);
        return document != nullptr && userValue (*document, "TA_MASTER", "wet_level").getFloatValue() < -60.0f;
    };
    // Taken once it holds for a few rounds in a row, each with a block with
    // that change: the storm's own changes may still be draining, and one of
    // them may set the level low for a moment before another sets it back.
    constexpr int roundsInARow = 3;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    for (int held = 0; held < roundsInARow && juce::Time::getMillisecondCounter() < deadline;)
    {
        play (*plugin, silence (512 / rate, rate), { 512 }, [] (int, juce::MidiBuffer& midi)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 91, 0), 0);
        });
        letTheMessageThreadRun (20);
        held = wetLevelFollows() ? held + 1 : 0;
    }
    EXPECT_TRUE (wetLevelFollows()) << "the wet level follows the last control change";
    EXPECT_TRUE (play (*plugin, impulseThenSilence (0.5, rate), { 512 }).finite);
}

INSTANTIATE_TEST_SUITE_P (Bundles, MidiStorm, bothFormats, [] (const auto& info) { return formatName (info.param); });

//==============================================================================
// State no session should hold, and state that must travel unchanged.
struct StateCase
{
    const char* name;
    // The plug-in's document text as saved by a fresh instance -> the text to load.
    juce::String (*edit) (const juce::String& saved);
    // What the load must leave: true when the instance took the valid parts (or
    // kept its state, for a refused load).
    bool (*applied) (const juce::XmlElement& loaded, const juce::String& before);
    const char* openFault;
};

// Room, with a time of its own, as the state's algorithm: what a load must
// keep whatever else in the document is damaged.
juce::String roomWithTime (const juce::String& saved)
{
    auto text = saved.replace ("reverb=\"TA_HALL\"", "reverb=\"TA_ROOM\"");
    const auto room = text.indexOf ("id=\"TA_ROOM\"");
    const auto time = text.indexOf (room, "name=\"time\" user_value=\"");
    return text.substring (0, time) + "name=\"time\" user_value=\"3.5" + text.substring (text.indexOfChar (time + 24, '"'));
}

bool roomWithTimeApplied (const juce::XmlElement& loaded, const juce::String&)
{
    return loaded.getStringAttribute ("reverb") == "TA_ROOM" && userValue (loaded, "TA_ROOM", "time") == "3.5";
}

bool unchanged (const juce::XmlElement& loaded, const juce::String& before) { return loaded.isEquivalentTo (juce::parseXML (before).get(), false); }

void PrintTo (const StateCase& c, std::ostream* out) { *out << c.name; }

const StateCase stateCases[] = {
    { "RoundTrip", [] (const juce::String& saved) { return roomWithTime (saved); }, roomWithTimeApplied, nullptr },
    { "Truncated", [] (const juce::String& saved) { return roomWithTime (saved).substring (0, saved.length() / 2); }, unchanged, nullptr },
    { "NotXml", [] (const juce::String&) { return juce::String ("\x01\x02 not a preset <<<"); }, unchanged, nullptr },
    { "ForeignDocument", [] (const juce::String&) { return juce::String ("<project><track/></project>"); }, unchanged, nullptr },
    { "NaNValue",
      [] (const juce::String& saved) { return roomWithTime (saved).replace ("name=\"size\" user_value=\"50\"", "name=\"size\" user_value=\"nan\""); },
      roomWithTimeApplied, nullptr },
    { "InfiniteValue",
      [] (const juce::String& saved) { return roomWithTime (saved).replace ("name=\"threshold\" user_value=\"-10\"", "name=\"threshold\" user_value=\"-inf\""); },
      roomWithTimeApplied, nullptr },
    { "UnreadableValue",
      [] (const juce::String& saved) { return roomWithTime (saved).replace ("name=\"threshold\" user_value=\"-10\"", "name=\"threshold\" user_value=\"1e99\""); },
      roomWithTimeApplied, nullptr },
    { "UnknownSectionFromANewerVersion",
      [] (const juce::String& saved)
      {
          return roomWithTime (saved).replace ("<effect id=\"TA_GATE\"",
                                               "<effect id=\"TA_FUTURE\" power=\"1\"><parameters><parameter name=\"x\" user_value=\"1\"/></parameters></effect><effect id=\"TA_GATE\"");
      },
      roomWithTimeApplied, nullptr },
    // Megabytes of sections from no version of ours around a valid state:
    // refused before it is parsed, so the host's thread goes on at once (an
    // 88 MB state held it for half a minute before it was refused).
    { "LargerThanAnyState",
      [] (const juce::String& saved)
      {
          juce::MemoryOutputStream sections; // appending to a juce::String copies it each time
          while (sections.getDataSize() < 4 * 1024 * 1024)
              sections << "<effect id=\"TA_FUTURE\" power=\"1\"><parameters><parameter name=\"x\" user_value=\"1\"/></parameters></effect>";
          return roomWithTime (saved).replace ("<effect id=\"TA_GATE\"", sections.toString() + "<effect id=\"TA_GATE\"");
      },
      unchanged, nullptr },
    { "DeeplyNested",
      [] (const juce::String&)
      {
          juce::String text ("<preset version=\"1\" reverb=\"TA_ROOM\">");
          text.preallocateBytes (1000000);
          for (int i = 0; i < 100000; ++i)
              text << "<a>";
          return text;
      },
      unchanged, nullptr },
};

class HostileState : public ::testing::TestWithParam<std::tuple<Format, StateCase>>
{
};

TEST_P (HostileState, LoadsWhatItCanAndNeverLosesTheRest)
{
    const auto [format, c] = GetParam();
    SKIP_WHILE_OPEN (c.openFault);
    constexpr double rate = 44100.0;
    auto plugin = loadOrFail (format, rate, 512);
    ASSERT_NE (plugin, nullptr);

    const auto hostState = hostStateOf (*plugin);
    const auto before = hostedplugin::textOfBlock (hostedplugin::ownStateOf (format, hostState));
    ASSERT_TRUE (before.startsWith ("<preset")) << before.substring (0, 100);

    const auto edited = hostedplugin::withOwnState (format, hostState, hostedplugin::blockOfText (c.edit (before)));
    ASSERT_FALSE (edited.isEmpty());
    plugin->setStateInformation (edited.getData(), (int) edited.getSize());
    letTheMessageThreadRun (50);

    const auto loaded = documentOf (format, *plugin);
    ASSERT_NE (loaded, nullptr);
    EXPECT_TRUE (c.applied (*loaded, before)) << loaded->toString().substring (0, 300);
    EXPECT_TRUE (play (*plugin, impulseThenSilence (1.0, rate), { 512 }).finite);

    // What the instance holds now travels unchanged: save, load elsewhere, save.
    auto other = loadOrFail (format, rate, 512);
    ASSERT_NE (other, nullptr);
    const auto saved = hostStateOf (*plugin);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (hostedplugin::ownStateOf (format, hostStateOf (*other)), hostedplugin::ownStateOf (format, saved));
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostileState, ::testing::Combine (bothFormats, ::testing::ValuesIn (stateCases)), caseName<StateCase>);

// Random bytes of every length, in place of the plug-in's block and of the
// host's whole state: refused, and the instance keeps what it had.
class RandomState : public ::testing::TestWithParam<Format>
{
};

TEST_P (RandomState, IsRefusedAndTheInstanceKeepsItsState)
{
    const auto format = GetParam();
    auto plugin = loadOrFail (format, 44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto hostState = hostStateOf (*plugin);
    const auto before = hostedplugin::ownStateOf (format, hostState);

    juce::Random random (37);
    for (int round = 0; round < scaled (40, 4000); ++round)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt (round % 4 == 0 ? 64 : 20000));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        if (round % 3 == 0 && noise.getSize() >= 8)
            noise.copyFrom ("VC2!\xff\x00\x00\x00", 0, 8); // the magic word and a length that runs past the end

        const auto state = round % 2 == 0 ? hostedplugin::withOwnState (format, hostState, noise) : noise;
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    letTheMessageThreadRun (50);
    EXPECT_EQ (hostedplugin::ownStateOf (format, hostStateOf (*plugin)), before);
    EXPECT_TRUE (play (*plugin, impulseThenSilence (0.5, 44100.0), { 512 }).finite);
}

INSTANTIATE_TEST_SUITE_P (Bundles, RandomState, bothFormats, [] (const auto& info) { return formatName (info.param); });

//==============================================================================
// Many instances of both formats, each played on its own thread with its own
// automation, while the message thread serves them all.
TEST (ManyInstances, PlayAtOnceOnTheirOwnThreads)
{
    constexpr double rate = 48000.0;
    const int count = scaled (6, 32);
    const int blocks = scaled (100, 4000);

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 0; i < count; ++i)
    {
        plugins.push_back (loadOrFail (i % 2 == 0 ? Format::vst3 : Format::lv2, rate, 256));
        ASSERT_NE (plugins.back(), nullptr);
    }

    std::vector<char> finite ((size_t) count, 0);
    std::atomic<int> running { count };
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back ([&, i]
        {
            auto& plugin = *plugins[(size_t) i];
            const auto parameters = ourParameters (plugin);
            juce::Random random (i);
            finite[(size_t) i] = play (plugin, impulseThenSilence (blocks * 256 / rate, rate), { 256 }, [&] (int, juce::MidiBuffer& midi)
            {
                parameters[(size_t) random.nextInt ((int) parameters.size())]->setValue (random.nextFloat());
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 32 + random.nextInt (6), random.nextInt (128)), 0);
            }).finite ? 1 : 0;
            --running;
        });

    while (running > 0)
        letTheMessageThreadRun (5);
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < count; ++i)
        EXPECT_TRUE (finite[(size_t) i]) << "instance " << i;
}

// The names of this program's threads, sorted.
juce::StringArray runningThreads()
{
    juce::StringArray names;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());
    names.sort (false);
    return names;
}

// Instances made, played, saved, restored and destroyed, over and over. No
// thread of the plug-in's outlives its last instance: a host may unload the
// library then.
TEST (CreateDestroyCycles, LeaveNothingBehind)
{
    const int cycles = scaled (12, 600);
    // The host's own timer thread starts with its first timer, and stays.
    struct HostTimer : juce::Timer
    {
        void timerCallback() override {}
    } hostTimer;
    hostTimer.startTimer (1000);
    ASSERT_TRUE (hostedplugin::pumpUntil ([] { return runningThreads().contains ("JUCE Timer"); }));
    hostTimer.stopTimer();
    const auto threadsBefore = runningThreads();
    juce::MemoryBlock previous;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto format = cycle % 2 == 0 ? Format::vst3 : Format::lv2;
        juce::String error;
        auto plugin = hostedplugin::load (format, cycle % 3 == 0 ? 96000.0 : 44100.0, 256, error);
        ASSERT_NE (plugin, nullptr) << "cycle " << cycle << ": " << error;

        EXPECT_TRUE (play (*plugin, impulseThenSilence (0.05, 44100.0), { 256 }).finite);
        const auto state = hostStateOf (*plugin);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin.reset();
        EXPECT_TRUE (hostedplugin::pumpUntil ([&] { return runningThreads() == threadsBefore; }))
            << "cycle " << cycle << ": threads " << runningThreads().joinIntoString (", ") << " where there were "
            << threadsBefore.joinIntoString (", ");
    }
}
} // namespace
