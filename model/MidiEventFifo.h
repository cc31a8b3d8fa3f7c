#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace kq
{
// Hands MIDI from the audio thread to the message thread without locks or
// allocation: one writer, one reader, a fixed ring of bytes holding records of
// {sample position, size, message bytes}. What does not fit is dropped, so a
// stalled reader costs MIDI, never the audio thread's time.
class MidiEventFifo
{
public:
    explicit MidiEventFifo (int capacityInBytes = 32768);

    // Writer side. False (and nothing written) when the record does not fit.
    bool push (int samplePosition, const juce::uint8* data, int numBytes) noexcept;

    // Writer side: nothing is waiting, so the reader has taken everything.
    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

    // Reader side: takes every record written so far, in order, as messages
    // whose timestamps are their sample positions. The ring is free again
    // before the first message is handed on.
    std::vector<juce::MidiMessage> popAll();

private:
    juce::AbstractFifo fifo;
    // Left uninitialised: only written bytes are read, and a ring that MIDI
    // never reaches costs an instance no resident memory.
    std::unique_ptr<juce::uint8[]> storage;

    JUCE_DECLARE_NON_COPYABLE (MidiEventFifo)
};
} // namespace kq
