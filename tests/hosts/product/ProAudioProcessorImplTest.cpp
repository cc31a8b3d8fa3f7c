#include "tests/support/RealtimeProbe.h"
#include "tests/support/MessagePump.h"
#include "hosts/product/ProAudioProcessorImpl.h"
#include "ui/editor/EditorComponent.h"
#include "model/SharedRes.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <thread>

using testsupport::pumpUntil;

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
// What the host hears of.
struct HostRecord : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> begins, ends;
};

class ProductProcessor : public ::testing::Test
{
protected:
    ProductProcessor() { processor.addListener (&host); }

    ~ProductProcessor() override
    {
        processor.removeListener (&host);
        if (auto* preferences = SharedRes::getInstance()->getPreferencesManager())
            preferences->restoreDefaultSmartFaders (false);
    }

    Preset& preset() { return processor.getCore().getPreset(); }
    PreferencesManager& preferences() { return *SharedRes::getInstance()->getPreferencesManager(); }

    ProAudioProcessorImpl processor;
    HostRecord host;
};

// Energy of each output channel from 0.1 s after an impulse into the first
// inputs on. A fresh engine fades its algorithm in over the first 0.4 s, so
// the impulse comes after that.
std::array<double, 2> tailAfterImpulse (juce::AudioProcessor& processor, int inputsWithImpulse)
{
    constexpr int blockSize = 512, impulseBlock = 45;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::array<double, 2> tail {};

    for (int block = 0; block < impulseBlock + 100; ++block)
    {
        buffer.clear();
        if (block == impulseBlock)
            for (int channel = 0; channel < inputsWithImpulse; ++channel)
                buffer.setSample (channel, 0, 1.0f);

        processor.processBlock (buffer, midi);

        if (block >= impulseBlock + 10)
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    tail[(size_t) channel] += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    }
    return tail;
}

juce::MemoryBlock hostStateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Every host value, index by index.
std::vector<float> hostValuesOf (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (int index = 0; index < processor.getNumParameters(); ++index)
        values.push_back (processor.getParameter (index));
    return values;
}

// The indices whose values moved since `before`, with their new values, in
// index order, leaving out `except` (the one the host set itself).
std::vector<std::pair<int, float>> movesSince (const std::vector<float>& before, juce::AudioProcessor& processor, int except = -1)
{
    std::vector<std::pair<int, float>> moves;
    for (int index = 0; index < (int) before.size(); ++index)
        if (index != except && processor.getParameter (index) != before[(size_t) index])
            moves.push_back ({ index, processor.getParameter (index) });
    return moves;
}

std::vector<std::pair<int, float>> sorted (std::vector<std::pair<int, float>> changes)
{
    std::sort (changes.begin(), changes.end());
    return changes;
}

// A host that reads its parameters from another thread.
float readFromHostThread (juce::AudioProcessor& processor, int index)
{
    float value = -1.0f;
    std::thread reader ([&] { value = processor.getParameter (index); });
    reader.join();
    return value;
}
} // namespace

TEST_F (ProductProcessor, HostParametersCarryTheSectionNames)
{
    struct Row { int index; const char* name; };
    const Row rows[] = {
        { 0, "MASTER:Dry Level" }, { 1, "MASTER:Wet Level" }, { 2, "Fader 1" }, { 7, "Fader 6" },
        { 10, "MASTER:Dry L Pan" }, { 13, "MASTER:Wet R Pan" }, { 17, "GATE:Threshold" }, { 22, "GATE:Slope" },
        { 26, "EQ:EQ1 Gain" }, { 31, "EQ:EQ2 Q" }, { 34, "HALL:Time" }, { 53, "HALL:Low Cut" },
        { 62, "PLATE:Time" }, { 77, "PLATE:Low Freq" }, { 86, "ROOM:Time" }, { 99, "ROOM:Low" },
        { 108, "INVERSE:Time" }, { 116, "INVERSE:Low" }, { 126, "SPC SMALL:Time" }, { 154, "SPC SMALL:Stereo width" },
        { 163, "SPC LARGE:Time" }, { 191, "SPC LARGE:Stereo width" }, { 200, "SOURCE:Time" }, { 226, "SOURCE:High Soften" },
        { 8, "" }, { 9, "" }, { 14, "" }, { 15, "" }, { 125, "" }, { 209, "" },
    };

    ASSERT_EQ (processor.getNumParameters(), 227);
    for (const auto& row : rows)
    {
        EXPECT_EQ (processor.getParameterName (row.index), juce::String (row.name)) << row.index;
        EXPECT_EQ (processor.isParameterAutomatable (row.index), juce::String (row.name).isNotEmpty()) << row.index;
    }

    int named = 0, automatable = 0;
    for (int index = 0; index < processor.getNumParameters(); ++index)
    {
        named += processor.getParameterName (index).isNotEmpty() ? 1 : 0;
        automatable += processor.isParameterAutomatable (index) ? 1 : 0;
        EXPECT_TRUE (processor.isMetaParameter (index));
    }
    EXPECT_EQ (named, 129);
    EXPECT_EQ (automatable, 129);

    // Free indices read as nothing.
    EXPECT_EQ (processor.getParameter (9), 0.0f);
    EXPECT_TRUE (processor.getParameterText (14).isEmpty());
    EXPECT_EQ (processor.getParameterDefaultValue (9), 0.0f);
    EXPECT_EQ (processor.getParameterText (34), preset().getParameterText ("time", 3, true));
}

TEST_F (ProductProcessor, OffersTheEditorWindowOfTheRememberedSize)
{
    EXPECT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<EditorComponent*> (editor.get()), nullptr);
    EXPECT_EQ (&editor->processor, &processor);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, preferences().getPresetsVisibleInNewEditor() ? 890 : 667,
                                                          preferences().getDrawerOpenAtStartup() ? 742 : 509));
}

TEST_F (ProductProcessor, FadersFollowTheActiveAlgorithmsAssignment)
{
    // The hall's first fader is the master's wet level.
    processor.setParameter (2, 0.3f);
    EXPECT_FLOAT_EQ (preset().getParameterNormalValue ("wet_level", 0), 0.3f);
    EXPECT_FLOAT_EQ (processor.getParameter (1), 0.3f);
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 2), 0.3f);

    preferences().setSmartFaderAssignment (4, 0, 4, "time");
    processor.getCore().setReverbSlot (4);
    testsupport::deliverPendingMessages();

    processor.setParameter (2, 0.8f);
    EXPECT_FLOAT_EQ (preset().getParameterNormalValue ("time", 4), 0.8f);
    EXPECT_FLOAT_EQ (preset().getParameterNormalValue ("wet_level", 0), 0.3f);
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 2), 0.8f);
    EXPECT_EQ (processor.getParameterText (2), preset().getParameterText ("time", 4, true));

    // An unassigned fader stays automatable and reads 0.
    preferences().setSmartFaderAssignment (4, 0, -1, {});
    testsupport::deliverPendingMessages();
    EXPECT_EQ (processor.getParameterName (2), "Fader 1");
    EXPECT_TRUE (processor.isParameterAutomatable (2));
    EXPECT_EQ (processor.getParameter (2), 0.0f);
    EXPECT_EQ (readFromHostThread (processor, 2), 0.0f);
    processor.setParameter (2, 0.1f);
    EXPECT_FLOAT_EQ (preset().getParameterNormalValue ("time", 4), 0.8f);
}

TEST_F (ProductProcessor, ControlChangesReachLevelsAndFaders)
{
    struct Case { int controller; int hostIndex; const char* masterParameter; };
    const Case cases[] = {
        { 30, -1, "in_level" }, { 31, 0, "dry_level" }, { 91, 1, "wet_level" },
        { 32, 2, nullptr }, { 33, 3, nullptr }, { 34, 4, nullptr }, { 35, 5, nullptr }, { 36, 6, nullptr }, { 37, 7, nullptr },
    };

    for (const auto& c : cases)
    {
        host.changes.clear();
        const auto before = hostValuesOf (processor);
        processor.handleMidiMessage (juce::MidiMessage::controllerEvent (1, c.controller, 127));

        if (c.hostIndex < 0)
        {
            EXPECT_FLOAT_EQ (preset().getParameterNormalValue (c.masterParameter, 0), 1.0f);
            EXPECT_TRUE (host.changes.empty());
        }
        else
        {
            // The controlled index last, as a host edit; before it, every
            // other index that shows the same value (a fader's target, the
            // fader showing a level), when it moved.
            ASSERT_FALSE (host.changes.empty()) << c.controller;
            EXPECT_EQ (host.changes.back(), std::make_pair (c.hostIndex, 1.0f)) << c.controller;
            host.changes.pop_back();
            EXPECT_EQ (sorted (host.changes), movesSince (before, processor, c.hostIndex)) << c.controller;
            EXPECT_FLOAT_EQ (processor.getParameter (c.hostIndex), 1.0f) << c.controller;
        }
    }

    host.changes.clear();
    processor.handleMidiMessage (juce::MidiMessage::controllerEvent (1, 31, 0));
    EXPECT_FLOAT_EQ (preset().getParameterNormalValue ("dry_level", 0), 0.0f);

    const auto before = processor.getCore().canUndo();
    EXPECT_TRUE (before);
    processor.handleMidiMessage (juce::MidiMessage::controllerEvent (1, 38, 64));
    processor.handleMidiMessage (juce::MidiMessage::noteOn (1, 31, (juce::uint8) 64));
    EXPECT_EQ (host.changes.size(), 1u) << "nothing more";
}

// VST3 hosts map control changes onto parameters (IMidiMapping): the
// levels' and faders' own indices on every channel, and for the input level,
// which has none, a free index that reads as it and moves it as control
// change 30 does, the host told of nothing. In other formats that index
// stays free.
TEST_F (ProductProcessor, Vst3HostsMapControlChangesOntoTheRoutesIndices)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ProAudioProcessorImpl vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    vst3.addListener (&host);
    auto& levels = vst3.getCore().getPreset();

    void* object = nullptr;
    ASSERT_EQ (vst3.queryIEditController (Steinberg::Vst::IMidiMapping::iid, &object), Steinberg::kResultOk);
    auto* mapping = static_cast<Steinberg::Vst::IMidiMapping*> (object);
    const auto assignment = [mapping] (int channel, int controller) -> int
    {
        Steinberg::Vst::ParamID id = 0;
        return mapping->getMidiControllerAssignment (0, (Steinberg::int16) channel, (Steinberg::Vst::CtrlNumber) controller, id)
                   == Steinberg::kResultTrue ? (int) id : -1;
    };

    for (const int channel : { 0, 9, 15 })
    {
        EXPECT_EQ (assignment (channel, 31), 0);
        EXPECT_EQ (assignment (channel, 91), 1);
        for (int fader = 0; fader < 6; ++fader)
            EXPECT_EQ (assignment (channel, 32 + fader), 2 + fader);
        for (const int unrouted : { 0, 1, 7, 38, 64, 127, 128, 129 })
            EXPECT_EQ (assignment (channel, unrouted), -1) << unrouted;
    }

    const int standIn = assignment (3, 30);
    ASSERT_GE (standIn, 8);
    EXPECT_EQ (vst3.getParameterName (standIn), "");
    EXPECT_FALSE (vst3.isParameterAutomatable (standIn));
    EXPECT_EQ (assignment (0, 30), standIn);

    // It reads as the input level, which it moves without telling the host,
    // as an undoable edit (one with the edit before, of the same parameter).
    const float before = levels.getParameterNormalValue ("in_level", 0);
    vst3.getCore().undoableSetParameterNormalValue ("in_level", 0, 0.25f);
    EXPECT_FLOAT_EQ (vst3.getParameter (standIn), 0.25f);
    EXPECT_FLOAT_EQ (readFromHostThread (vst3, standIn), 0.25f);
    host.changes.clear();
    vst3.setParameter (standIn, 1.0f);
    testsupport::deliverPendingMessages();
    EXPECT_FLOAT_EQ (levels.getParameterNormalValue ("in_level", 0), 1.0f);
    EXPECT_FLOAT_EQ (readFromHostThread (vst3, standIn), 1.0f);
    EXPECT_TRUE (host.changes.empty());
    vst3.getCore().undo();
    EXPECT_FLOAT_EQ (levels.getParameterNormalValue ("in_level", 0), before);
    EXPECT_FLOAT_EQ (readFromHostThread (vst3, standIn), before);

    void* none = &object;
    EXPECT_EQ (vst3.queryIEditController (Steinberg::Vst::IComponent::iid, &none), -1);
    EXPECT_EQ (none, nullptr);
    mapping->release();

    vst3.removeListener (&host);

    // Elsewhere the free index moves nothing.
    const float level = preset().getParameterNormalValue ("in_level", 0);
    processor.setParameter (standIn, 0.5f);
    testsupport::deliverPendingMessages();
    EXPECT_FLOAT_EQ (preset().getParameterNormalValue ("in_level", 0), level);

    // A host may ask the processor half too, and let go of the mapping
    // after the processor has gone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto gone = std::make_unique<ProAudioProcessorImpl>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (gone->queryIAudioProcessor (Steinberg::Vst::IMidiMapping::iid, &object), Steinberg::kResultOk);
    gone.reset();
    mapping = static_cast<Steinberg::Vst::IMidiMapping*> (object);
    EXPECT_EQ (assignment (4, 91), 1);
    mapping->release();
}

TEST_F (ProductProcessor, MidiFromTheAudioThreadMovesTheMasterLevel)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 31, 127), 10);

    processor.prepareToPlay (44100.0, 256);
    std::thread audio ([&] { processor.processBlock (buffer, midi); });
    audio.join();

    processor.handlePendingMidi();
    EXPECT_FLOAT_EQ (preset().getParameterNormalValue ("dry_level", 0), 1.0f);
}

TEST_F (ProductProcessor, StoredPresetLoadAnnouncesEveryAutomatableParameter)
{
    juce::MemoryBlock stored;
    processor.getStateWithMode (stored, ProAudioProcessorImpl::storedPresetMode);
    ASSERT_GT (stored.getSize(), 10u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (stored.getData()), 4), "VC2!");

    processor.setStateWithMode (stored.getData(), (int) stored.getSize(), ProAudioProcessorImpl::storedPresetMode);
    EXPECT_EQ (host.begins.size(), 129u);
    EXPECT_EQ (host.changes.size(), 129u);
    EXPECT_EQ (host.ends.size(), 129u);
    EXPECT_EQ (host.changes.front().first, 0);
    EXPECT_EQ (host.changes[2].first, 2);

    // Also when nothing could be read.
    host = {};
    processor.setStateWithMode ("junk", 4, ProAudioProcessorImpl::storedPresetMode);
    EXPECT_EQ (host.changes.size(), 129u);

    // Host state: the values, without gestures (a host restoring a session
    // is not a user touching controls).
    host = {};
    processor.setStateWithMode (stored.getData(), (int) stored.getSize(), ProAudioProcessorImpl::hostStateMode);
    EXPECT_EQ (host.changes.size(), 129u);
    EXPECT_TRUE (host.begins.empty());
}

TEST_F (ProductProcessor, HostThreadsSeeEveryModelEditAtOnce)
{
    // No message is delivered in this test: the copy that host threads read
    // follows each edit as it is made, whoever makes it.
    const float before = processor.getParameter (34);
    processor.setParameter (34, 0.7f);
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 34), 0.7f);

    processor.getCore().undo();
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 34), before);
    processor.getCore().redo();
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 34), 0.7f);

    // A typed value, as the editor sets it; and the hall's first fader (the wet level).
    processor.getCore().undoableSetParameterUserValue ("time", 3, 2.0f);
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 34), preset().getParameterNormalValue ("time", 3));
    processor.getCore().undoableSetParameterNormalValue ("wet_level", 0, 0.4f);
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 1), 0.4f);
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 2), 0.4f);

    // Another algorithm: its faders show its own parameters.
    processor.getCore().undoableSetReverbSlot (4);
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 3), preset().getParameterNormalValue ("time", 4));
}

TEST_F (ProductProcessor, StoredPresetLoadTakesTheMasterChoiceFromItsCaller)
{
    // A stored preset with the master's dry level at 0.25 and the hall's time at 0.75.
    processor.setParameter (0, 0.25f);
    processor.setParameter (34, 0.75f);
    juce::MemoryBlock stored;
    processor.getStateWithMode (stored, ProAudioProcessorImpl::storedPresetMode);

    for (const bool preference : { false, true })
    {
        preferences().setLoadMasterParametersWithPreset (preference);

        for (const bool includeMaster : { false, true })
        {
            processor.setParameter (0, 0.5f);
            processor.setParameter (34, 0.5f);
            host = {};

            EXPECT_TRUE (processor.loadStoredPreset (stored.getData(), (int) stored.getSize(), includeMaster));
            EXPECT_FLOAT_EQ (processor.getParameter (0), includeMaster ? 0.25f : 0.5f) << "preference " << preference;
            EXPECT_FLOAT_EQ (readFromHostThread (processor, 0), includeMaster ? 0.25f : 0.5f);
            EXPECT_FLOAT_EQ (processor.getParameter (34), 0.75f);
            EXPECT_EQ (host.changes.size(), 129u) << "every automatable value announced";
            EXPECT_FALSE (processor.getCore().canUndo());
        }
    }

    preferences().setLoadMasterParametersWithPreset (false);
    EXPECT_FALSE (processor.loadStoredPreset ("junk", 4, true));
}

TEST_F (ProductProcessor, HostStateRoundTripsIntoANewInstance)
{
    processor.setParameter (34, 0.7f);
    processor.setParameter (0, 0.2f);
    processor.getCore().setReverbSlot (5);
    processor.setStateName ("Big Room");
    processor.setStateId ("42");

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    ProAudioProcessorImpl restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (restored.getCore().getReverbSlot(), 5);
    EXPECT_EQ (restored.getStateName(), "Big Room");
    EXPECT_EQ (restored.getStateId(), "42");
    for (int index = 0; index < processor.getNumParameters(); ++index)
    {
        EXPECT_NEAR (restored.getParameter (index), processor.getParameter (index), 1.0e-6f) << index;
        EXPECT_NEAR (readFromHostThread (restored, index), processor.getParameter (index), 1.0e-6f) << index;
    }
}

TEST_F (ProductProcessor, LatencyAppearsWithBlocksThatAreNotMultiplesOf32)
{
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer (2, 500);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // Reported from the message thread's next poll.
    for (int i = 0; i < 100 && processor.getLatencySamples() != 32; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (kq::PolledAsyncUpdater::pollIntervalMs);
    EXPECT_EQ (processor.getLatencySamples(), 32);
}

TEST_F (ProductProcessor, TempoComesFromThePlayHead)
{
    struct At93Bpm : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (93.0);
            return info;
        }
    } playHead;

    processor.setPlayHead (&playHead);
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.getCore().getTempo(), 93.0f);
    processor.setPlayHead (nullptr);
}

TEST_F (ProductProcessor, ChannelLayoutsOfTheDesign)
{
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::quadraphonic(), Set::quadraphonic())));
    EXPECT_EQ (processor.getName(), "SOLAVIN 2");
}

// What JUCE's plug-in wrappers do on the audio thread around processBlock:
// host automation through setParameter, values read back through
// getParameter, and MIDI. None of it may allocate, lock, wait or sleep.
TEST_F (ProductProcessor, AudioThreadNeverAllocatesLocksOrWaitsWhileAutomationAndMidiArrive)
{
    if (! realtimeprobe::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime replaces what the probe counts";

    constexpr int blockSize = 512;
    constexpr int numBlocks = 3 * 48000 / blockSize;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    juce::Random random (7);
    std::atomic<bool> finished { false };

    std::thread audio ([&]
    {
        // One block first, outside the count: the host's own first-call setup.
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);

        realtimeprobe::reset();
        realtimeprobe::countOnThisThread (true);
        for (int block = 0; block < numBlocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 32 + block % 6, block % 128), block % blockSize);
            processor.setParameter (34 + block % 20, (float) (block % 100) / 100.0f);
            processor.setParameter (2 + block % 6, (float) (block % 50) / 50.0f);
            processor.getParameter (2);
            processor.getParameter (34 + block % 20);
            processor.processBlock (buffer, midi);
        }
        realtimeprobe::countOnThisThread (false);
        finished = true;
    });

    // The message thread applies what arrives meanwhile.
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    audio.join();

    const auto counted = realtimeprobe::counts();
    EXPECT_EQ (counted.total(), 0) << realtimeprobe::describeFirst (realtimeprobe::events());
    for (auto call : { realtimeprobe::Call::allocation, realtimeprobe::Call::release, realtimeprobe::Call::lock,
                       realtimeprobe::Call::conditionVariable, realtimeprobe::Call::sleep })
        EXPECT_EQ (counted[call], 0) << realtimeprobe::nameOf (call);

    processor.handlePendingAutomation();
    processor.handlePendingMidi();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

TEST_F (ProductProcessor, AnImpulseLeavesAReverbTail)
{
    processor.prepareToPlay (44100.0, 512);
    const auto tail = tailAfterImpulse (processor, 2);
    EXPECT_GT (tail[0], 1.0e-3);
    EXPECT_GT (tail[1], 1.0e-3);
}

TEST_F (ProductProcessor, MonoInputReverberatesIntoBothOutputs)
{
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (monoToStereo));
    processor.prepareToPlay (48000.0, 512);

    // The host's buffer has as many channels as the wider side; only the
    // first carries input.
    const auto tail = tailAfterImpulse (processor, 1);
    EXPECT_EQ (processor.getCore().getNumInputs(), 1);
    EXPECT_EQ (processor.getCore().getNumOutputs(), 2);
    EXPECT_GT (tail[0], 1.0e-3);
    EXPECT_GT (tail[1], 1.0e-3);
}

//==============================================================================
// A host may send anything: values that are no number and values outside
// 0..1, on its message thread or its audio thread. None of it reaches the
// sound or the saved state, and the instance plays and saves as usual after.
TEST_F (ProductProcessor, HostileHostValuesNeverReachTheSoundOrTheSavedState)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, -1.0f, 5.0f };
    processor.prepareToPlay (44100.0, 512);

    for (int index = 0; index < processor.getNumParameters(); ++index)
    {
        for (const float value : hostile)
        {
            processor.setParameter (index, value);
            std::thread audio ([&] { processor.setParameter (index, value); });
            audio.join();
            processor.handlePendingAutomation();

            const float read = processor.getParameter (index);
            ASSERT_TRUE (read >= 0.0f && read <= 1.0f) << index << " reads " << read << " after " << value;
            ASSERT_TRUE (readFromHostThread (processor, index) >= 0.0f && readFromHostThread (processor, index) <= 1.0f) << index;
        }
    }

    const auto saved = hostStateOf (processor);
    const auto text = saved.toString();
    EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;

    // Then ordinary values: the instance plays, and its state reloads whole.
    for (int index = 0; index < processor.getNumParameters(); ++index)
        processor.setParameter (index, (float) ((index * 37) % 101) / 100.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        buffer.clear();
        if (block == 50)
            buffer.setSample (0, 0, 1.0f);
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float sample = buffer.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (sample)) << "block " << block;
                energy += (double) sample * sample;
            }
    }
    EXPECT_GT (energy, 1.0e-6);

    const auto played = hostStateOf (processor);
    ProAudioProcessorImpl reloaded;
    reloaded.setStateInformation (played.getData(), (int) played.getSize());
    EXPECT_EQ (hostStateOf (reloaded), played);
}

// Every change of a value the host can see reaches the host, except the one
// it made itself: a fader and its target move together, editor edits, undo
// and algorithm changes are heard, and a loaded state shows its values.
TEST_F (ProductProcessor, TheHostHearsOfEveryValueItCanSee)
{
    using Changes = std::vector<std::pair<int, float>>;
    constexpr int wetLevel = 1, fader1 = 2, hallTime = 34;

    // The hall's first fader shows the master's wet level.
    processor.setParameter (fader1, 0.3f);
    EXPECT_EQ (host.changes, (Changes { { wetLevel, 0.3f } }));
    host = {};
    processor.setParameter (wetLevel, 0.6f);
    EXPECT_EQ (host.changes, (Changes { { fader1, 0.6f } }));

    // From a host thread: the same, once the message thread has applied it.
    host = {};
    std::thread audio ([&] { processor.setParameter (fader1, 0.2f); });
    audio.join();
    processor.handlePendingAutomation();
    EXPECT_EQ (host.changes, (Changes { { wetLevel, 0.2f } }));

    // A typed value, its undo and redo.
    // Each is heard on the hall's Time and on every fader that shows it.
    for (const auto& edit : std::vector<std::function<void()>> { [&] { processor.getCore().undoableSetParameterUserValue ("time", 3, 5.0f); },
                                                                 [&] { processor.getCore().undo(); },
                                                                 [&] { processor.getCore().redo(); } })
    {
        host = {};
        const auto before = hostValuesOf (processor);
        edit();
        const auto moves = movesSince (before, processor);
        EXPECT_TRUE (std::any_of (moves.begin(), moves.end(), [] (const auto& move) { return move.first == hallTime; }));
        EXPECT_EQ (sorted (host.changes), moves);
    }

    // Another algorithm, another assignment: the faders show other values.
    preferences().setSmartFaderAssignment (4, 0, 4, "time");
    host = {};
    auto before = hostValuesOf (processor);
    processor.getCore().undoableSetReverbSlot (4);
    EXPECT_FLOAT_EQ (processor.getParameter (fader1), preset().getParameterNormalValue ("time", 4));
    EXPECT_EQ (host.changes, movesSince (before, processor));
    host = {};
    before = hostValuesOf (processor);
    preferences().setSmartFaderAssignment (4, 0, 0, "dry_level");
    testsupport::deliverPendingMessages();
    EXPECT_EQ (host.changes, (Changes { { fader1, processor.getParameter (0) } }));
    EXPECT_EQ (host.changes, movesSince (before, processor));

    // A host state: every value it loaded, without gestures.
    ProAudioProcessorImpl source;
    source.setParameter (hallTime, 0.9f);
    const auto state = hostStateOf (source);
    host = {};
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (host.changes.size(), 129u);
    EXPECT_TRUE (host.begins.empty());
    for (const auto& change : host.changes)
        EXPECT_FLOAT_EQ (change.second, source.getParameter (change.first)) << change.first;
}

// Some hosts load state on a thread of their own while their message thread
// waits for that load to return. Holding the message thread for the load
// would never happen then: the load is handed over to it instead, and
// nothing of the state is lost meanwhile.
TEST_F (ProductProcessor, AStateLoadedWhileTheMessageThreadWaitsForItIsHandedOver)
{
    ProAudioProcessorImpl source;
    source.setParameter (34, 0.9f);
    source.getCore().setReverbSlot (5);
    source.setStateName ("Handed over");
    const auto state = hostStateOf (source);
    ASSERT_NE (state, hostStateOf (processor));

    auto loading = std::async (std::launch::async, [&]
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());

        // A host that saves before the message thread has run.
        return hostStateOf (processor);
    });

    // This thread is the message thread, and it waits.
    if (loading.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        std::fprintf (stderr, "the state load waits for the message thread that waits for it: deadlock\n");
        std::_Exit (1);
    }

    EXPECT_EQ (loading.get(), state) << "until the message thread loads it, the state saved is the one handed over";

    // The message thread loads it at its next poll.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getCore().getReverbSlot() == 5; }));
    EXPECT_EQ (processor.getStateName(), "Handed over");
    EXPECT_FLOAT_EQ (readFromHostThread (processor, 34), 0.9f);
    EXPECT_EQ (hostStateOf (processor), state);

    // A state that would be refused is refused on the loading thread.
    auto refused = std::async (std::launch::async, [&] { processor.setStateInformation ("VC2!junk", 8); });
    refused.wait();
    processor.handlePendingAutomation();
    EXPECT_EQ (hostStateOf (processor), state);
}

// A state is parsed once: its check keeps the document for the load. A host
// that then hands over the same buffer with other contents gets those.
TEST_F (ProductProcessor, AStateLoadsFromTheBytesGivenNotFromAnEarlierCheckOfTheBuffer)
{
    ProAudioProcessorImpl source;
    source.getCore().setReverbSlot (Preset::getSlotOfEffectId ("TA_HALL"));
    auto buffer = hostStateOf (source);
    const juce::String hall ("reverb=\"TA_HALL\""), room ("reverb=\"TA_ROOM\"");
    auto* bytes = static_cast<char*> (buffer.getData());
    auto* found = std::search (bytes, bytes + buffer.getSize(), hall.toRawUTF8(), hall.toRawUTF8() + hall.length());
    ASSERT_NE (found, bytes + buffer.getSize());

    ASSERT_TRUE (processor.acceptsHostState (buffer.getData(), (int) buffer.getSize()));
    std::copy (room.toRawUTF8(), room.toRawUTF8() + room.length(), found);
    processor.setStateInformation (buffer.getData(), (int) buffer.getSize());
    EXPECT_EQ (processor.getCore().getReverbSlot(), Preset::getSlotOfEffectId ("TA_ROOM"));

    // The same bytes again load as they read.
    ASSERT_TRUE (processor.acceptsHostState (buffer.getData(), (int) buffer.getSize()));
    processor.getCore().setReverbSlot (Preset::getSlotOfEffectId ("TA_PLATE"));
    processor.setStateInformation (buffer.getData(), (int) buffer.getSize());
    EXPECT_EQ (processor.getCore().getReverbSlot(), Preset::getSlotOfEffectId ("TA_ROOM"));
}

// When the message thread is free, a load from another thread holds it and
// is done when the call returns.
TEST_F (ProductProcessor, AStateLoadedFromAnotherThreadIsInWhenTheCallReturns)
{
    ProAudioProcessorImpl source;
    source.getCore().setReverbSlot (7);
    const auto state = hostStateOf (source);

    auto loading = std::async (std::launch::async, [&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    ASSERT_TRUE (pumpUntil ([&] { return loading.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_EQ (processor.getCore().getReverbSlot(), 7);
    EXPECT_EQ (hostStateOf (processor), state);
}

// A host that sets the state the instance has already (JUCE's LV2 host does
// with every instance it prepares) hears every value again, as after any
// load; set after another state was handed over, it still comes after that.
TEST_F (ProductProcessor, AHostStateTheInstanceHasIsHeardAndKeepsItsPlaceInTime)
{
    const auto own = hostStateOf (processor);
    auto again = std::async (std::launch::async, [&] { processor.setStateInformation (own.getData(), (int) own.getSize()); });
    ASSERT_TRUE (pumpUntil ([&] { return again.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_TRUE (pumpUntil ([&] { return host.changes.size() >= 129u; }));
    EXPECT_EQ (host.changes.size(), 129u);
    for (const auto& change : host.changes)
        EXPECT_FLOAT_EQ (change.second, processor.getParameter (change.first)) << change.first;

    ProAudioProcessorImpl source;
    source.getCore().setReverbSlot (5);
    const auto other = hostStateOf (source);
    ASSERT_NE (other, own);

    // This thread is the message thread, and it waits: the first is handed
    // over, and the model still has the second when it is set.
    auto loading = std::async (std::launch::async, [&]
    {
        processor.setStateInformation (other.getData(), (int) other.getSize());
        processor.setStateInformation (own.getData(), (int) own.getSize());
    });
    if (loading.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        std::fprintf (stderr, "the state load waits for the message thread that waits for it: deadlock\n");
        std::_Exit (1);
    }

    EXPECT_EQ (hostStateOf (processor), own);
    EXPECT_NE (processor.getCore().getReverbSlot(), 5);
}
