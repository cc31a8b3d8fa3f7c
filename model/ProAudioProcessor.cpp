#include "ProAudioProcessor.h"

#include <chrono>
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

void ProAudioProcessor::holdMessageThreadForTeardown()
{
    if (teardownHold != nullptr || isMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    // A message thread that the host itself blocks while it destroys the
    // plug-in would never let go: after the time limit the teardown goes on
    // without the hold.
    auto hold = std::make_unique<juce::MessageManager::Lock>();
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::thread timeLimit ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (! answered.wait_for (lock, std::chrono::milliseconds (teardownHoldMs), [&] { return done; }))
            hold->abort();
    });

    const bool held = hold->tryEnter();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    answered.notify_all();
    timeLimit.join();

    if (held)
        teardownHold = std::move (hold);
}

void ProAudioProcessor::setParameter (int index, float value)
{
    if (isMessageThread())
    {
        dispatchParameterChange (index, value, sourceHost);
        return;
    }

    automationQueue.push (index, value, sourceHost);
    automationUpdater.triggerAsyncUpdate();
}

void ProAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    getStateWithMode (destination, hostStateMode);
}

void ProAudioProcessor::setStateInformation (const void* data, int size)
{
    if (size <= 0)
        return;

    // Plug-in wrappers pass the host's call on from whatever thread the host
    // uses, while loading edits the model that the message thread owns: hold
    // the message thread off meanwhile.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::MessageManagerLock messageThreadHeld;
        setStateWithMode (data, size, hostStateMode);
        return;
    }

    setStateWithMode (data, size, hostStateMode);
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
