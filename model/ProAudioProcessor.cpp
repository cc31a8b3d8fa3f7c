#include "model/ProAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace kq
{
void MidiAsyncUpdater::handleAsyncUpdate()
{
    processor.handlePendingMidi();
}

void AutomationAsyncUpdater::polled()
{
    processor.noteMessageThread();
    processor.pollOnMessageThread();
}

void AutomationAsyncUpdater::handleAsyncUpdate()
{
    processor.handlePendingAutomation();
}

ProAudioProcessor::ProAudioProcessor (const juce::String& processorName, const BusesProperties& buses)
    : juce::AudioProcessor (buses), name (processorName)
{
}

ProAudioProcessor::~ProAudioProcessor()
{
    holdMessageThreadForTeardown();
}

namespace
{
// JUCE's message-thread lock, taken within a time limit (null when it could
// not be): MessageManagerLock waits for ever, and the host's message thread
// may itself be waiting for the caller.
std::unique_ptr<juce::MessageManager::Lock> holdMessageThreadWithin (int milliseconds)
{
    auto hold = std::make_unique<juce::MessageManager::Lock>();
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;

    std::thread timeLimit ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (! answered.wait_for (lock, std::chrono::milliseconds (milliseconds), [&] { return done; }))
            hold->abort();
    });

    const bool held = hold->tryEnter();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    answered.notify_all();
    timeLimit.join();

    return held ? std::move (hold) : nullptr;
}
} // namespace

bool PolledAsyncUpdater::waitForRunningPoll (int milliseconds) const noexcept
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    // A teardown from inside a poll would wait for itself.
    if (running.load() > 0 && pollingThread.load() == juce::Thread::getCurrentThreadId())
        return false;

    while (running.load() > 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

void ProAudioProcessor::startPolling() noexcept
{
    midiUpdater.startPolling();
    automationUpdater.startPolling();
}

void ProAudioProcessor::holdMessageThreadForTeardown()
{
    // The polls call into the most derived processor, which is being taken
    // apart from here on.
    midiUpdater.stopPolling();
    automationUpdater.stopPolling();

    // A message thread that the host itself blocks while it destroys the
    // plug-in would never let go: after the time limit the teardown goes on
    // without the hold.
    if (teardownHold == nullptr && ! isMessageThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        teardownHold = holdMessageThreadWithin (teardownHoldLimitMs);

    // Without the hold, or when the polls run on another thread than the
    // one taken for the message thread, one may still be running.
    midiUpdater.waitForRunningPoll (teardownHoldMs);
    automationUpdater.waitForRunningPoll (teardownHoldMs);
}

void ProAudioProcessor::setParameter (int index, float value)
{
    // A host (or a hostile one) may send anything; the model never sees it.
    if (! std::isfinite (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);

    if (isMessageThread())
    {
        loadHandedOverState();
        dispatchParameterChange (index, value, sourceHost);
        return;
    }

    automationQueue.push (index, value, sourceHost);
    automationUpdater.triggerAsyncUpdate();
}

namespace
{
bool onMessageThreadOrWithoutOne()
{
    return juce::MessageManager::getInstanceWithoutCreating() == nullptr || juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

bool ProAudioProcessor::acceptsHostState (const void*, int)
{
    return true;
}

bool ProAudioProcessor::hasHostState (const void*, int)
{
    return false;
}

void ProAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (onMessageThreadOrWithoutOne())
    {
        loadHandedOverState();
    }
    else
    {
        const juce::ScopedLock lock (handedOverLock);

        if (stateHandedOver)
        {
            destination = handedOverState;
            return;
        }
    }

    getStateWithMode (destination, hostStateMode);
}

void ProAudioProcessor::setStateInformation (const void* data, int size)
{
    if (size <= 0 || data == nullptr)
        return;

    if (onMessageThreadOrWithoutOne())
    {
        loadHandedOverState();
        setStateWithMode (data, size, hostStateMode);
        return;
    }

    // Plug-in wrappers pass the host's call on from whatever thread the host
    // uses, while loading edits the model that the message thread owns.
    // A host that sets the state the instance has already (JUCE's LV2 host
    // does with every instance it prepares) need not wait for that thread.
    {
        const juce::ScopedLock lock (handedOverLock);

        if (! stateHandedOver && hasHostState (data, size))
            return;
    }

    if (! acceptsHostState (data, size))
        return;

    if (const auto held = holdMessageThreadWithin (stateLoadHoldMs))
    {
        loadHandedOverState();
        setStateWithMode (data, size, hostStateMode);
        return;
    }

    {
        const juce::ScopedLock lock (handedOverLock);
        handedOverState.replaceAll (data, (size_t) size);
        stateHandedOver = true;
        ++handOverGeneration;
    }

    automationUpdater.triggerAsyncUpdate();
}

// The block stays handed over until it has been loaded, so that a host
// thread saving meanwhile never sees a half-loaded model.
void ProAudioProcessor::loadHandedOverState()
{
    if (loadingHandedOverState)
        return;

    juce::MemoryBlock state;
    juce::uint32 generation = 0;

    {
        const juce::ScopedLock lock (handedOverLock);

        if (! stateHandedOver)
            return;

        state = handedOverState;
        generation = handOverGeneration;
    }

    {
        const juce::ScopedValueSetter<bool> loading (loadingHandedOverState, true);
        setStateWithMode (state.getData(), (int) state.getSize(), hostStateMode);
    }

    const juce::ScopedLock lock (handedOverLock);

    if (generation == handOverGeneration)
    {
        handedOverState.reset();
        stateHandedOver = false;
    }
}

void ProAudioProcessor::queueMidi (const juce::MidiBuffer& blockMidi, int blockLength) noexcept
{
    if (blockMidi.isEmpty())
        return;

    // The message thread has taken every earlier block: a new time line.
    if (pendingMidi.isEmpty())
        pendingMidiOffset = 0;

    for (const auto metadata : blockMidi)
        if (metadata.samplePosition < blockLength)
            pendingMidi.push (metadata.samplePosition + pendingMidiOffset, metadata.data, metadata.numBytes);

    pendingMidiOffset += blockLength;
    midiUpdater.triggerAsyncUpdate();
}

void ProAudioProcessor::handlePendingMidi()
{
    for (const auto& message : pendingMidi.popAll())
        handleMidiMessage (message);
}

void ProAudioProcessor::handlePendingAutomation()
{
    // A state handed over came before the changes that followed it.
    loadHandedOverState();

    for (const auto& entry : automationQueue.takeAll())
        dispatchParameterChange (entry.index, entry.value, entry.source);
}

void ProAudioProcessor::dispatchParameterChange (int index, float value, int source)
{
    const Change change { index, value, source };

    if (dispatchDepth > 0)
    {
        nestedChanges.push_back (change);
        return;
    }

    ++dispatchDepth;
    dispatchNow (change);

    while (! nestedChanges.empty())
    {
        const auto next = nestedChanges.front();
        nestedChanges.pop_front();
        dispatchNow (next);
    }
    --dispatchDepth;
}

void ProAudioProcessor::dispatchNow (const Change& change)
{
    if (change.source != sourceHost)
        sendParamChangeMessageToListeners (change.index, change.value);

    applyParameterChange (change.index, change.value, change.source);
}
} // namespace kq

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
