#include "engine/RoomReverb.h"
#include "tests/engine/ReverbMeasure.h"

#include <gtest/gtest.h>

using namespace reverbmeasure;

namespace
{
    void configure (RoomReverb& room, float time, float size, float damping = 18000.0f)
    {
        set (room, "Time", time);
        set (room, "Size", size);
        set (room, "Damping", damping);
        set (room, "Predelay", 0.0f);
        wetOnly (room); // also lets a new Size's rebuild fade finish
        room.reset();
    }
}

TEST (RoomReverb, LowFrequencyDecayIsOneAndAHalfTimesTime)
{
    // The loop falls 40 dB in Time, so 60 dB take 1.5 x Time.
    struct Case { float rate, time, size; };
    const Case cases[] = {
        { 44100, 1.0f, 50 }, { 44100, 0.2f, 0 }, { 44100, 3.0f, 80 },
        { 48000, 1.0f, 100 }, { 22050, 1.0f, 50 }, { 11025, 0.5f, 0 },
    };

    for (const auto& c : cases)
    {
        RoomReverb room;
        room.prepare (c.rate, 2, 2);
        configure (room, c.time, c.size);

        const auto response = sum (renderImpulse (room, (int) (2.0f * 1.5f * c.time * c.rate) + 8192));
        const double measured = decayTime (bandPass (response, c.rate, 200.0, 1.0), c.rate, -10.0, -30.0);
        EXPECT_NEAR (measured, 1.5 * c.time, 0.12 * 1.5 * c.time) << c.rate << " Hz, Time " << c.time << ", Size " << c.size;
    }
}

TEST (RoomReverb, DampingTakesTheHighFrequenciesOutOfTheTail)
{
    const float rate = 44100.0f;

    // High-frequency energy of the tail against its low-frequency energy.
    auto highShare = [rate] (float damping) {
        RoomReverb room;
        configure (room, 1.5f, 50, damping);
        const auto response = sum (renderImpulse (room, (int) (1.0f * rate)));
        const size_t from = (size_t) (0.3f * rate);
        return energy (bandPass (response, rate, 6000.0, 2.0), from) / energy (bandPass (response, rate, 300.0, 2.0), from);
    };

    EXPECT_LT (highShare (1500.0f), 0.05 * highShare (18000.0f));

    // Even fully open, the one-pole low-pass stays in the loop.
    RoomReverb room;
    configure (room, 1.5f, 50, 18000.0f);
    const auto response = sum (renderImpulse (room, (int) (3.0f * rate)));
    EXPECT_LT (decayTime (bandPass (response, rate, 12000.0, 2.0), rate, -10.0, -30.0),
               decayTime (bandPass (response, rate, 300.0, 2.0), rate, -10.0, -30.0));
}

TEST (RoomReverb, MonoInputFeedsBothPathsAndTheChannelsDecorrelate)
{
    const auto both = expectOneInputActsAsBoth<RoomReverb> ([] (RoomReverb& r) { configure (r, 1.0f, 50); }, 44100);
    EXPECT_LT (std::fabs (correlation (both.left, both.right, 4410, 44100)), 0.3);
}

TEST (RoomReverb, DecayZeroMutesTheLateTapsWhileTheLoopRuns)
{
    const float rate = 44100.0f;
    RoomReverb room;
    set (room, "Decay", 0.0f);
    configure (room, 2.0f, 50);

    // s = 1.1 at Size 50: the early pattern and the diffusers are over after
    // about 0.25 s; later, only the late taps could sound.
    const size_t restore = 550 * 32; // about 0.4 s, at a block boundary
    const auto out = render (room, (int) (0.6f * rate), [&] (int n, float& l, float& r) {
        if ((size_t) n == restore)
            set (room, "Decay", 100.0f);
        l = r = n == 0 ? 1.0f : 0.0f;
    });

    const auto mono = sum (out);
    EXPECT_GT (peak (mono, 0, 4410), 0.01f);
    EXPECT_LT (peak (mono, restore - 4410, restore), 1.0e-4f);
    EXPECT_GT (peak (mono, restore + 2205, restore + 4410), 0.003f);
}

TEST (RoomReverb, SweptTapsNeverReadAheadOfTheWritePosition)
{
    // Smallest room, deepest sweep: the shortest swept tap (65 samples) swings
    // by up to 64. With the loop silenced, nothing may come back a buffer later.
    RoomReverb room;
    room.setTimeScale (0.0f);
    set (room, "Spin", 0.0f);
    set (room, "Wander", 100.0f);
    configure (room, 1.0f, 0);

    const auto out = sum (renderImpulse (room, 90000));
    EXPECT_GT (peak (out, 0, 4000), 0.01f);
    EXPECT_LT (peak (out, 20000), 1.0e-12f);
}
