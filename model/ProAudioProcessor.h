#pragma once

#include "model/AutomationQueue.h"
#include "model/MidiEventFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <memory>

namespace kq
{
class ProAudioProcessor;

// A deferred update that any thread may ask for without locking or
// allocating (juce::AsyncUpdater posts a message under a lock): the request is
// a flag that the message thread polls.
class PolledAsyncUpdater : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 10;

    PolledAsyncUpdater() = default;
    ~PolledAsyncUpdater() override { stopTimer(); }

    // Any thread, once whatever the polls call into is whole (a poll started
    // from the constructor could reach a processor still being built).
    void startPolling() noexcept
    {
        if (! stopped.load())
            startTimer (pollIntervalMs);
    }

    // Message thread, on every poll, whether or not an update is pending.
    virtual void polled() {}

    // Any thread, wait-free.
    void triggerAsyncUpdate() noexcept { pending.store (true, std::memory_order_release); }

    // Message thread: runs the update now when one was asked for.
    void handleUpdateNowIfNeeded()
    {
        if (pending.exchange (false, std::memory_order_acq_rel))
            handleAsyncUpdate();
    }

    virtual void handleAsyncUpdate() = 0;

    // Any thread: no poll starts its work after this returns (one that is
    // running on the message thread goes on; see waitForRunningPoll).
    void stopPolling() noexcept
    {
        stopped.store (true);
        stopTimer();
    }

    // Any thread, after stopPolling: waits at most the time given for a poll
    // that was running to return (at once when the caller is inside it).
    // True when none runs.
    bool waitForRunningPoll (int milliseconds) const noexcept;

private:
    void timerCallback() override
    {
        // Counted before the check (and stopPolling sets the flag before it
        // counts), so a poll either sees the stop or is waited for.
        running.fetch_add (1);
        pollingThread.store (juce::Thread::getCurrentThreadId());
        if (! stopped.load())
        {
            polled();
            handleUpdateNowIfNeeded();
        }
        running.fetch_sub (1);
    }

    std::atomic<bool> pending { false };
    std::atomic<bool> stopped { false };
    std::atomic<int> running { 0 };
    std::atomic<juce::Thread::ThreadID> pollingThread { nullptr };
};

class MidiAsyncUpdater : public PolledAsyncUpdater
{
public:
    explicit MidiAsyncUpdater (ProAudioProcessor& p) : processor (p) {}
    void handleAsyncUpdate() override;

private:
    ProAudioProcessor& processor;
};

class AutomationAsyncUpdater : public PolledAsyncUpdater
{
public:
    explicit AutomationAsyncUpdater (ProAudioProcessor& p) : processor (p) {}
    void polled() override;
    void handleAsyncUpdate() override;

private:
    ProAudioProcessor& processor;
};

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

// The base of the product's processor. MIDI that arrives with the audio and
// host parameter changes made off the message thread are handed to the
// message thread and handled there; state is saved and loaded with a mode
// (1 stored preset, 2 host state); the preset browser keeps its per-instance
// state in the properties. Host parameters use JUCE's index-based parameter
// calls, which every wrapper still routes.
class ProAudioProcessor : public juce::AudioProcessor
{
public:
    enum StateMode
    {
        storedPresetMode = 1,
        hostStateMode = 2
    };

    // Changes from the host need not be told to the host again.
    static constexpr int sourceHost = 2;

    ProAudioProcessor (const juce::String& name, const BusesProperties& buses);
    ~ProAudioProcessor() override;

    const juce::String getName() const override { return name; }

    const juce::String getInputChannelName (int index) const override { return "Input " + juce::String (index); }
    const juce::String getOutputChannelName (int index) const override { return "Output " + juce::String (index); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    bool acceptsMidi() const override { return acceptsMidiFlag; }
    bool producesMidi() const override { return producesMidiFlag; }

    // The default normalised value of a host parameter.
    float getParameterDefaultValue (int index) override = 0;

    // Any thread: applied at once on the message thread, otherwise queued for
    // it. A value that is no number is ignored; others are held to 0..1.
    void setParameter (int index, float value) override;

    // Any thread, wait-free: whether the caller is JUCE's message thread.
    // (JUCE 7.0.5's MessageManager::isThisTheMessageThread takes a mutex, and
    // hosts make parameter calls on their audio thread.)
    bool isMessageThread() const noexcept { return juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed); }

    // LV2 turns ids into Turtle names, which must not start with a digit.
    juce::String getParameterID (int index) override { return "p" + juce::String (index); }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // Any thread. The message thread loads at once. Another thread holds the
    // message thread off while it loads when it can within stateLoadHoldMs;
    // when it cannot (a host may block its message thread until the load
    // returns), the state is handed to the message thread, which loads it at
    // its next poll before anything else, and until then the state saved is
    // the one handed over. A state the product would refuse is refused there
    // and then.
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;
    static constexpr int stateLoadHoldMs = 200;

    // Whether setStateWithMode would apply the block in mode 2 (any thread;
    // it must not touch the model). The base takes every block.
    virtual bool acceptsHostState (const void* data, int size);

    // Whether the block is the very state the processor has, so that loading
    // it would change nothing (a host thread, nothing handed over; it must
    // not change the model). The base tells none apart.
    virtual bool hasHostState (const void* data, int size);

    // Message thread: loads the state handed over by another thread, if any.
    // Everything that reads or loads state on the message thread does this
    // first, so that the handed-over load keeps its place in time.
    void loadHandedOverState();

    // Message thread, for every queued MIDI message in order; the timestamp is
    // its sample position on the pending time line.
    virtual void handleMidiMessage (const juce::MidiMessage& message) = 0;
    // Message thread.
    virtual void applyParameterChange (int index, float value, int source) = 0;

    virtual void setStateWithMode (const void* data, int size, int mode) = 0;
    virtual void getStateWithMode (juce::MemoryBlock& destination, int mode) = 0;

    // Loads a stored preset's block: as setStateWithMode in mode 1, but the
    // caller (the preset browser, a host bridge, the standalone program)
    // says whether the master section comes with it. True when the whole
    // preset was applied.
    virtual bool loadStoredPreset (const void* data, int size, bool includeMaster) = 0;

    virtual void setDirty (bool) {}
    virtual bool isDirty() const { return false; }
    virtual void setStateName (const juce::String&) {}
    virtual juce::String getStateName() const { return {}; }
    virtual void setStateId (const juce::String&) {}
    virtual juce::String getStateId() const { return {}; }

    // Audio thread: hands the block's MIDI to the message thread. Events at or
    // after the block's length are dropped; blocks that arrive before the
    // message thread has taken the earlier ones continue their time line.
    void queueMidi (const juce::MidiBuffer& blockMidi, int blockLength) noexcept;

    // Message thread: a host parameter change. A change made while another is
    // being dispatched (a host calling back while it is told of one) runs
    // right after it, in order.
    void dispatchParameterChange (int index, float value, int source);

    // Message thread: the two drains, also run by the updaters' polls.
    void handlePendingMidi();
    void handlePendingAutomation();

    // Any thread, first in the destructor of the most derived processor: when
    // the host destroys the processor on another thread than JUCE's message
    // thread, that thread is held off (for at most teardownHoldMs) until the
    // whole processor is gone, so that it never delivers a message or a
    // timer callback to a half-destroyed instance. The polls stop in any
    // case (also when the hold timed out, or the destroying thread is the
    // message thread and runs its loop again before the processor is gone),
    // and a poll still running is waited for, within teardownHoldMs again:
    // the hold may have timed out (a long MIDI drain on a busy machine), or
    // the thread taken for the message thread may not be the one that runs
    // the polls (a wrapper that starts its own message thread).
    void holdMessageThreadForTeardown();

    // Last in the constructor of the most derived processor: the polls of the
    // message thread start only once there is a whole processor to call.
    void startPolling() noexcept;
    static constexpr int teardownHoldMs = 5000;
    int teardownHoldLimitMs = teardownHoldMs; // of the hold; tests shorten it

    // Message thread: takes the current thread as the message thread. A host
    // may hand JUCE's message thread over after the processor was made (the
    // VST3 wrapper moves it to the host's UI thread when an editor attaches),
    // so the poll takes it again.
    void noteMessageThread() noexcept { messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed); }

    // Message thread, every poll interval: what the processor hands over from
    // the audio thread besides MIDI and automation.
    virtual void pollOnMessageThread() {}

    juce::PropertySet& getProperties() noexcept { return properties; }

private:
    struct Change
    {
        int index;
        float value;
        int source;
    };

    void dispatchNow (const Change& change);

    // Declared first, so that it lets the message thread go last.
    std::unique_ptr<juce::MessageManager::Lock> teardownHold;

    // The thread id is captured once and compared without a lock.
    std::atomic<juce::Thread::ThreadID> messageThread { juce::MessageManager::getInstance()->getCurrentMessageThread() };

    const juce::String name;
    const bool acceptsMidiFlag = true;
    const bool producesMidiFlag = false;

    MidiEventFifo pendingMidi;
    int pendingMidiOffset = 0; // audio thread only
    MidiAsyncUpdater midiUpdater { *this };

    AutomationQueue automationQueue;
    AutomationAsyncUpdater automationUpdater { *this };

    int dispatchDepth = 0;
    std::deque<Change> nestedChanges;

    // A host state waiting for the message thread. The lock is only ever held
    // to copy the block, never while waiting for another thread.
    juce::CriticalSection handedOverLock;
    juce::MemoryBlock handedOverState;
    bool stateHandedOver = false;
    juce::uint32 handOverGeneration = 0;
    bool loadingHandedOverState = false; // message thread only

    juce::PropertySet properties { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProAudioProcessor)
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
} // namespace kq
