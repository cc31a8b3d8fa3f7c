#pragma once

#include <juce_events/juce_events.h>

// Shared by the model tests: a JUCE message loop for the whole program, data
// folders moved into a temporary folder (never the real home folder), and a
// way to let queued messages arrive without sleeping.
namespace testsupport
{
// The temporary root under which SOLAVIN2_USER_DATA and SOLAVIN2_COMMON_DATA point.
juce::File temporaryRoot();

// Delivers every message posted so far.
void deliverPendingMessages();

// A fresh empty folder below the temporary root.
juce::File freshFolder (const juce::String& name);

// The source tree's resources folder.
juce::File resourcesFolder();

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
