#pragma once

#include <juce_events/juce_events.h>

// Delivers every message posted so far: a marker posted now arrives after
// them, so pumping until it arrives needs no guessed delay.
inline void deliverPendingMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    while (! *delivered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Records every action message a broadcaster sends.
struct RecordingListener : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    juce::StringArray take()
    {
        deliverPendingMessages();
        auto result = messages;
        messages.clear();
        return result;
    }

    juce::StringArray messages;
};
