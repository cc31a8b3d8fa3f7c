#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

// Carries the changes that the audio thread notices ("cw", "cb") to the
// message thread in the order they happened. The audio thread only writes a
// code into a fixed lock-free ring; a short timer on the message thread posts
// the messages, so the audio thread never allocates or locks. (A
// juce::AsyncUpdater would post a message, and so allocate, on the audio thread.)
class CoreAudioMessages : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 10;

    // What changed; posted as the action code of the same name.
    enum Code : char
    {
        configurationChanged,
        tempoChanged
    };

    // Starts polling; build on the message thread.
    explicit CoreAudioMessages (juce::ActionBroadcaster& target);
    ~CoreAudioMessages() override;

    // Audio thread (one at a time). A full ring keeps the code aside; it is
    // posted after the queued ones.
    void push (Code code) noexcept;

    // Message thread: posts every code pushed so far.
    void deliver();

private:
    void timerCallback() override { deliver(); }
    void post (Code code);

    static constexpr int capacity = 64;

    juce::ActionBroadcaster& target;
    juce::AbstractFifo fifo { capacity };
    std::array<Code, capacity> codes {};
    std::atomic<bool> overflowConfiguration { false }, overflowTempo { false };

    JUCE_DECLARE_NON_COPYABLE (CoreAudioMessages)
};
