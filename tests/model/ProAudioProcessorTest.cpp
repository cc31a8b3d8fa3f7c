#include "model/ProAudioProcessor.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
struct AppliedChange
{
    int index;
    float value;
    int source;
    bool onMessageThread;
};

// Records what the base hands to its subclass.
class RecordingProcessor : public kq::ProAudioProcessor
{
public:
    explicit RecordingProcessor (bool pollsFromTheStart = true)
        : kq::ProAudioProcessor ("Recorder", BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                              .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        if (pollsFromTheStart)
            startPolling();
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { queueMidi (midi, buffer.getNumSamples()); }
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumParameters() override { return 8; }
    const juce::String getParameterName (int index) override { return "p" + juce::String (index); }
    float getParameter (int) override { return 0.0f; }
    const juce::String getParameterText (int) override { return {}; }
    float getParameterDefaultValue (int) override { return 0.0f; }

    void handleMidiMessage (const juce::MidiMessage& message) override { midi.push_back (message); }

    void applyParameterChange (int index, float value, int source) override
    {
        applied.push_back ({ index, value, source, juce::MessageManager::getInstance()->isThisTheMessageThread() });
        if (onApply)
            onApply (index, value);
    }

    void setStateWithMode (const void* data, int size, int mode) override
    {
        loadedWithMessageThreadHeld = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        loadedModes.push_back (mode);
        loaded.append (data, (size_t) size);
    }

    void getStateWithMode (juce::MemoryBlock& destination, int mode) override
    {
        savedModes.push_back (mode);
        destination.append ("state", 5);
    }

    bool loadStoredPreset (const void* data, int size, bool) override
    {
        setStateWithMode (data, size, storedPresetMode);
        return true;
    }

    std::vector<juce::MidiMessage> midi;
    std::vector<AppliedChange> applied;
    std::function<void (int, float)> onApply;
    std::vector<int> loadedModes, savedModes;
    bool loadedWithMessageThreadHeld = false;
    juce::MemoryBlock loaded;
};

juce::MidiBuffer noteAt (int position)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), position);
    return buffer;
}

std::vector<int> positionsOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<int> positions;
    for (const auto& m : messages)
        positions.push_back ((int) m.getTimeStamp());
    return positions;
}

// A host automating the eight parameters in turn from its audio thread: change
// i sets index i % 8 to i / count.
void automateFromAnotherThread (juce::AudioProcessor& processor, int count)
{
    std::thread audio ([&]
    {
        for (int i = 0; i < count; ++i)
            processor.setParameter (i % 8, (float) i / count);
    });
    audio.join();
}

// Pumps the message loop until the condition holds (or a generous bound passes).
template <typename Condition>
bool pumpUntil (Condition condition)
{
    for (int i = 0; i < 2000 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}
} // namespace

TEST (ProAudioProcessor, PendingMidiKeepsOneTimeLineAcrossBlocks)
{
    RecordingProcessor processor;
    for (int block = 0; block < 3; ++block)
        processor.queueMidi (noteAt (10), 512);

    processor.handlePendingMidi();
    EXPECT_EQ (positionsOf (processor.midi), (std::vector<int> { 10, 522, 1034 }));

    // Once taken, the next block starts a new time line.
    processor.midi.clear();
    processor.queueMidi (noteAt (3), 512);
    processor.handlePendingMidi();
    EXPECT_EQ (positionsOf (processor.midi), (std::vector<int> { 3 }));
}

TEST (ProAudioProcessor, MidiOutsideTheBlockIsDroppedAndEmptyBlocksAddNothing)
{
    RecordingProcessor processor;
    auto block = noteAt (511);
    block.addEvent (juce::MidiMessage::controllerEvent (1, 31, 64), 512);
    block.addEvent (juce::MidiMessage::controllerEvent (1, 31, 65), 700);
    processor.queueMidi (block, 512);
    processor.queueMidi (juce::MidiBuffer(), 512);
    processor.queueMidi (noteAt (0), 512);

    processor.handlePendingMidi();
    EXPECT_EQ (positionsOf (processor.midi), (std::vector<int> { 511, 512 }));
    EXPECT_TRUE (processor.midi[0].isNoteOn());
}

TEST (ProAudioProcessor, MidiFromTheAudioThreadReachesTheMessageThreadWithItsBytes)
{
    RecordingProcessor processor;
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::controllerEvent (2, 91, 127), 5);
    const juce::uint8 sysex[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    block.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 6);

    std::thread audio ([&] { processor.queueMidi (block, 64); });
    audio.join();

    ASSERT_TRUE (pumpUntil ([&] { return processor.midi.size() == 2; }));
    EXPECT_TRUE (processor.midi[0].isControllerOfType (91));
    EXPECT_EQ (processor.midi[0].getControllerValue(), 127);
    EXPECT_EQ (processor.midi[0].getChannel(), 2);
    ASSERT_TRUE (processor.midi[1].isSysEx());
    EXPECT_EQ (processor.midi[1].getSysExDataSize(), (int) sizeof (sysex));
}

TEST (ProAudioProcessor, ParameterChangeOnTheMessageThreadIsAppliedAtOnce)
{
    RecordingProcessor processor;
    processor.setParameter (3, 0.25f);

    ASSERT_EQ (processor.applied.size(), 1u);
    EXPECT_EQ (processor.applied[0].index, 3);
    EXPECT_FLOAT_EQ (processor.applied[0].value, 0.25f);
    EXPECT_EQ (processor.applied[0].source, kq::ProAudioProcessor::sourceHost);
}

TEST (ProAudioProcessor, AutomationFromAnotherThreadIsAppliedInOrderOnTheMessageThread)
{
    RecordingProcessor processor;
    constexpr int count = 1000;

    automateFromAnotherThread (processor, count);
    EXPECT_TRUE (processor.applied.empty());

    ASSERT_TRUE (pumpUntil ([&] { return processor.applied.size() == (size_t) count; }));
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ (processor.applied[(size_t) i].index, i % 8);
        EXPECT_FLOAT_EQ (processor.applied[(size_t) i].value, (float) i / count);
        EXPECT_TRUE (processor.applied[(size_t) i].onMessageThread);
    }
}

TEST (ProAudioProcessor, AutomationBeyondTheQueueKeepsTheLatestValueOfEveryIndex)
{
    RecordingProcessor processor;
    constexpr int count = 2000;

    automateFromAnotherThread (processor, count);

    processor.handlePendingAutomation();

    // The queued part in order, then one latest value for each index.
    ASSERT_EQ (processor.applied.size(), (size_t) kq::AutomationQueue::capacity + 8);
    for (int i = 0; i < kq::AutomationQueue::capacity; ++i)
        EXPECT_FLOAT_EQ (processor.applied[(size_t) i].value, (float) i / count);

    std::map<int, float> finalValues;
    for (const auto& change : processor.applied)
        finalValues[change.index] = change.value;
    for (int index = 0; index < 8; ++index)
        EXPECT_FLOAT_EQ (finalValues[index], (float) (count - 8 + index) / count) << index;
}

TEST (ProAudioProcessor, ChangesMadeWhileDispatchingFollowInOrder)
{
    RecordingProcessor processor;
    processor.onApply = [&] (int index, float)
    {
        // A host that calls back while it hears of a change.
        if (index == 0)
        {
            processor.setParameter (1, 0.5f);
            processor.setParameter (2, 0.75f);
        }
    };

    processor.setParameter (0, 0.25f);

    ASSERT_EQ (processor.applied.size(), 3u);
    EXPECT_EQ (processor.applied[0].index, 0);
    EXPECT_EQ (processor.applied[1].index, 1);
    EXPECT_EQ (processor.applied[2].index, 2);
}

TEST (ProAudioProcessor, HostStateUsesModeTwoAndIgnoresEmptyData)
{
    RecordingProcessor processor;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (processor.savedModes, std::vector<int> { 2 });
    EXPECT_EQ (saved.toString(), "state");

    processor.setStateInformation ("abc", 0);
    EXPECT_TRUE (processor.loadedModes.empty());

    processor.setStateInformation ("abc", 3);
    EXPECT_EQ (processor.loadedModes, std::vector<int> { 2 });
    EXPECT_EQ (processor.loaded.toString(), "abc");
}

TEST (ProAudioProcessor, HostStateLoadedOffTheMessageThreadHoldsTheMessageThreadOff)
{
    RecordingProcessor processor;
    std::atomic<bool> loaded { false };
    std::thread host ([&]
    {
        processor.setStateInformation ("abc", 3);
        loaded = true;
    });

    EXPECT_TRUE (pumpUntil ([&] { return loaded.load(); }));
    host.join();
    // On a loaded machine the hold may time out and the state be handed over
    // instead: then the message thread loads it at its next poll.
    EXPECT_TRUE (pumpUntil ([&] { return ! processor.loadedModes.empty(); }));
    EXPECT_TRUE (processor.loadedWithMessageThreadHeld);
    EXPECT_EQ (processor.loadedModes, std::vector<int> { 2 });
}

// Once the most derived processor starts its teardown, no poll reaches it,
// even when its thread runs the message loop again before it is gone (a host
// that pumps messages while it destroys the plug-in, or the wait of a hold
// that timed out).
TEST (ProAudioProcessor, NoPollReachesAProcessorBeingTornDown)
{
    struct TornDown : RecordingProcessor
    {
        explicit TornDown (int& pollsDuringTeardown) : polls (pollsDuringTeardown) {}
        ~TornDown() override
        {
            holdMessageThreadForTeardown();
            tearingDown = true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10 * kq::PolledAsyncUpdater::pollIntervalMs);
        }
        void pollOnMessageThread() override
        {
            if (tearingDown)
                ++polls;
            else
                ++pollsBefore;
        }
        int& polls;
        int pollsBefore = 0;
        bool tearingDown = false;
    };

    int pollsDuringTeardown = 0;
    {
        TornDown processor (pollsDuringTeardown);
        EXPECT_TRUE (pumpUntil ([&] { return processor.pollsBefore > 0; }));
    }
    EXPECT_EQ (pollsDuringTeardown, 0);
}

// A host builds the processor on its own thread while the message thread runs
// (an instance whose model takes a while to open on a busy machine): no poll
// reaches it before its most derived constructor is done.
TEST (ProAudioProcessor, NoPollReachesAProcessorBeingBuilt)
{
    struct SlowBuild : RecordingProcessor
    {
        SlowBuild() : RecordingProcessor (false)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10 * kq::PolledAsyncUpdater::pollIntervalMs));
            built = true;
            startPolling();
        }
        void pollOnMessageThread() override { ++(built ? pollsWhenBuilt : pollsWhileBuilding); }
        std::atomic<bool> built { false };
        std::atomic<int> pollsWhileBuilding { 0 }, pollsWhenBuilt { 0 };
    };

    std::atomic<SlowBuild*> processor { nullptr };
    std::thread host ([&] { processor = new SlowBuild(); });
    EXPECT_TRUE (pumpUntil ([&] { return processor.load() != nullptr && processor.load()->pollsWhenBuilt > 0; }));
    host.join();
    EXPECT_EQ (processor.load()->pollsWhileBuilding, 0);
    delete processor.load();
}

// A host destroys the processor on its own thread while the message thread is
// inside a poll: the teardown waits for that poll before the processor goes,
// whether the hold of the message thread timed out (the poll outlasts its
// limit: a long MIDI drain on a busy machine) or was never tried (the host's
// thread had been taken for the message thread, as when a wrapper starts a
// message thread of its own after the processor was made).
TEST (ProAudioProcessor, ATeardownWaitsForTheRunningPoll)
{
    struct SlowPoll : RecordingProcessor
    {
        explicit SlowPoll (std::atomic<int>& pollRunningAtTeardown) : result (pollRunningAtTeardown) { teardownHoldLimitMs = 50; }
        ~SlowPoll() override
        {
            holdMessageThreadForTeardown();
            result = inPoll.load() ? 1 : 0;
        }
        void pollOnMessageThread() override
        {
            if (! slow)
                return;
            inPoll = true;
            pollStarted = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (400));
            inPoll = false;
        }
        std::atomic<int>& result;
        std::atomic<bool> slow { false }, inPoll { false }, pollStarted { false };
    };

    for (const bool hostThreadTakenForMessageThread : { false, true })
    {
        std::atomic<int> pollRunningAtTeardown { -1 };
        auto* processor = new SlowPoll (pollRunningAtTeardown);
        std::atomic<bool> destroyed { false };
        processor->slow = true;

        std::thread host ([&]
        {
            while (! processor->pollStarted)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (hostThreadTakenForMessageThread)
                processor->noteMessageThread();
            delete processor;
            destroyed = true;
        });

        EXPECT_TRUE (pumpUntil ([&] { return destroyed.load(); }));
        host.join();
        EXPECT_EQ (pollRunningAtTeardown, 0) << (hostThreadTakenForMessageThread ? "host thread taken for the message thread" : "hold timed out");
    }
}

TEST (ProAudioProcessor, IdentityChannelsProgramsAndProperties)
{
    RecordingProcessor processor;
    EXPECT_EQ (processor.getName(), "Recorder");
    EXPECT_EQ (processor.getInputChannelName (1), "Input 1");
    EXPECT_EQ (processor.getOutputChannelName (0), "Output 0");
    EXPECT_TRUE (processor.isInputChannelStereoPair (0));
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_FALSE (processor.isDirty());
    EXPECT_TRUE (processor.getStateName().isEmpty());

    // Keys are case-sensitive and every instance starts empty.
    processor.getProperties().setValue ("lsB", 4);
    EXPECT_FALSE (processor.getProperties().containsKey ("LSB"));
    EXPECT_EQ (RecordingProcessor().getProperties().getAllProperties().size(), 0);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
