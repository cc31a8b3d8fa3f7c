#pragma once

#include <juce_events/juce_events.h>

#include <memory>

// Shared by every test program that needs JUCE's message thread: a way to let
// queued messages arrive without sleeping, and a listener that keeps them.
namespace testsupport
{
// Delivers every message posted so far: a marker posted now arrives after
// them, so pumping until it arrives needs no guessed delay.
inline void deliverPendingMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    while (! *delivered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Runs the message loop until the condition holds; false once the time is up.
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Keeps every action message a broadcaster delivers, in order. Given a
// broadcaster, it listens to it for its own lifetime.
class RecordingListener : public juce::ActionListener
{
public:
    RecordingListener() = default;
    explicit RecordingListener (juce::ActionBroadcaster& source) : broadcaster (&source) { source.addActionListener (this); }

    ~RecordingListener() override
    {
        if (broadcaster != nullptr)
            broadcaster->removeActionListener (this);
    }

    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    // The messages delivered so far, after letting every posted one arrive; clears the record.
    juce::StringArray take()
    {
        deliverPendingMessages();
        auto taken = messages;
        messages.clear();
        return taken;
    }

    juce::StringArray messages;

private:
    juce::ActionBroadcaster* broadcaster = nullptr;
};
} // namespace testsupport
