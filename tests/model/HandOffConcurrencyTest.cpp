/*
 * Checks the two audio-to-message hand-offs, AutomationQueue and MidiEventFifo, with a producer
 * thread pushing while the test thread drains. Draining repeats until the producer finishes, then
 * runs once more. For automation, values of one index must never go backwards and the last value
 * of each index must get through. For MIDI, popped events must come in push order and intact, and
 * their number must equal the number of pushes accepted.
 */
#include "model/AutomationQueue.h"
#include "model/MidiEventFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

// The hand-offs from the audio thread to the message thread, with both sides
// running at once.

TEST (HandOffConcurrency, AutomationNeverLetsAnOlderValueFollowANewerOne)
{
    kq::AutomationQueue queue;
    constexpr int numChanges = 200000, numIndices = 16;
    std::atomic<bool> finished { false };

    // Change i sets index i % 16 to i, so values of one index only grow.
    std::thread audio ([&]
    {
        for (int i = 0; i < numChanges; ++i)
            queue.push (i % numIndices, (float) i, 2);
        finished = true;
    });

    std::map<int, float> latest;
    bool ordered = true;
    auto take = [&]
    {
        for (const auto& entry : queue.takeAll())
        {
            const auto known = latest.find (entry.index);
            // Strictly greater, so a repeated or older value for an index breaks the order.
            ordered = ordered && (known == latest.end() || entry.value > known->second) && entry.source == 2;
            latest[entry.index] = entry.value;
        }
    };

    while (! finished)
        take();
    audio.join();
    take();

    EXPECT_TRUE (ordered);
    ASSERT_EQ (latest.size(), (size_t) numIndices);
    for (int index = 0; index < numIndices; ++index)
        EXPECT_EQ (latest[index], (float) (numChanges - numIndices + index)) << index;
}

TEST (HandOffConcurrency, MidiArrivesInOrderAndWhole)
{
    kq::MidiEventFifo fifo (4096);
    constexpr int numEvents = 100000;
    std::atomic<bool> finished { false };
    int lastPushed = -1, numPushed = 0;

    std::thread audio ([&]
    {
        for (int i = 0; i < numEvents; ++i)
        {
            const auto message = juce::MidiMessage::controllerEvent (1 + i % 16, i % 120, i % 128);
            // A push that does not fit returns false and is not counted, so numPushed and
            // lastPushed cover only accepted events.
            if (fifo.push (i, message.getRawData(), message.getRawDataSize()))
                lastPushed = i, ++numPushed;
        }
        finished = true;
    });

    int last = -1, received = 0;
    bool whole = true;
    auto take = [&]
    {
        for (const auto& message : fifo.popAll())
        {
            // The push index travels as the timestamp, so each event is checked against the
            // channel, controller and value computed from it.
            const auto i = (int) message.getTimeStamp();
            whole = whole && i > last && message.isController() && message.getChannel() == 1 + i % 16
                    && message.getControllerNumber() == i % 120 && message.getControllerValue() == i % 128;
            last = i;
            ++received;
        }
    };

    while (! finished)
        take();
    audio.join();
    take();

    // A full ring drops what does not fit, never part of a message.
    EXPECT_TRUE (whole);
    // Every accepted event must come out, and the last one out must be the last one accepted.
    EXPECT_EQ (received, numPushed);
    EXPECT_EQ (last, lastPushed);
}
