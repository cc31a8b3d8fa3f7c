#pragma once

#include "Core.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Keeps every action message a broadcaster delivers, in order.
struct RecordingListener : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    // The messages delivered so far, after letting every posted one arrive; clears the record.
    juce::StringArray take()
    {
        testsupport::deliverPendingMessages();
        auto taken = messages;
        messages.clear();
        return taken;
    }

    juce::StringArray messages;
};

// One live Core with a listener on it.
class CoreFixture : public ::testing::Test
{
protected:
    CoreFixture() { core->addActionListener (&listener); }
    ~CoreFixture() override { core->removeActionListener (&listener); }

    std::unique_ptr<Core> core = std::make_unique<Core>();
    RecordingListener listener;

    static constexpr int master = 0, gate = 1, hall = 3, room = 5;
};
