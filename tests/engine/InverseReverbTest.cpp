#include "engine/InverseReverb.h"
#include "tests/engine/ReverbMeasure.h"

#include <gtest/gtest.h>

using namespace reverbmeasure;

namespace
{
    // A sparse pattern: no diffusion, no sweep, a narrow band-pass that
    // stops ringing quickly, no predelay beyond the one block.
    void makeSparse (InverseReverb& inverse, float time)
    {
        set (inverse, "Time", time);
        set (inverse, "Diffusion", 0.0f);
        set (inverse, "Wander", 0.0f);
        set (inverse, "Spin", 100.0f);
        set (inverse, "Low", 720.0f);
        set (inverse, "High", 18000.0f);
        set (inverse, "Predelay", 0.0f);
        wetOnly (inverse); // also lets a new Time's rebuild fade finish
        inverse.reset();
    }

    // The pattern's scale: 0.2 .. 2.0 at 44.1 kHz over the Time range.
    float scaleOf (float time, float rate)
    {
        const float normal = InverseReverb::parameters[0].normalOf (time);
        return 0.05f * (36.0f * normal + 4.0f) * rate / 44100.0f;
    }
}

TEST (InverseReverb, SwellsToItsLoudestTapsThenStopsWhereThePatternEnds)
{
    struct Case { float rate, time; };
    // At the shortest Time the last late tap lies 3076 samples behind the
    // early pattern; at 48 kHz and the longest Time it lies beyond 32768.
    const Case cases[] = { { 44100, 0.1f }, { 44100, 0.5f }, { 48000, 1.5f }, { 22050, 1.0f } };

    for (const auto& c : cases)
    {
        InverseReverb inverse;
        inverse.prepare (c.rate, 2, 2);
        makeSparse (inverse, c.time);

        const float s = scaleOf (c.time, c.rate);
        const auto mono = sum (renderImpulse (inverse, (int) (23000 * s) + 8192));

        // The last sound: one block of predelay, the left diffusers (593 s),
        // the last early tap (5449 s) and the last late tap (15382 s).
        const int expectedEnd = 32 + (int) (593 * s) + (int) (5449 * s) + (int) (15382 * s);
        const int end = lastAbove (mono, 1.0e-3f * peak (mono));
        EXPECT_GE (end, expectedEnd - 3 - (int) (3 * s)) << c.rate << " Hz, Time " << c.time;
        EXPECT_LE (end, expectedEnd + 150) << c.rate << " Hz, Time " << c.time;

        // Nothing comes back: there is no feedback.
        EXPECT_LT (peak (mono, (size_t) end + 2000), 1.0e-6f * peak (mono));

        // A swell: the last quarter is far louder than the first.
        const size_t quarter = (size_t) end / 4;
        EXPECT_GT (energy (mono, 3 * quarter, (size_t) end + 1), 4.0 * energy (mono, 0, quarter)) << c.rate << " Hz, Time " << c.time;
        EXPECT_GT (peak (mono, 3 * quarter), peak (mono, 0, 3 * quarter));
    }
}

TEST (InverseReverb, MonoInputFeedsBothPathsAndTheChannelsDiffer)
{
    const auto both = expectOneInputActsAsBoth<InverseReverb> ([] (InverseReverb& r) {
        wetOnly (r);
        r.reset();
    }, 30000);

    // Both channels end on the same loudest taps, so they stay partly alike.
    EXPECT_LT (std::fabs (correlation (both.left, both.right, 0, 30000)), 0.9);
}

TEST (InverseReverb, SweptTapsNeverReadAheadOfTheWritePosition)
{
    // Shortest Time and deepest sweep: the swept tap at 24 samples swings by
    // up to 64. Nothing may come back once the pattern is over.
    InverseReverb inverse;
    set (inverse, "Spin", 0.0f);
    set (inverse, "Wander", 100.0f);
    set (inverse, "Time", 0.1f);
    set (inverse, "Predelay", 0.0f);
    wetOnly (inverse);
    inverse.reset();

    const auto out = sum (renderImpulse (inverse, 120000));
    EXPECT_GT (peak (out, 0, 6000), 0.01f);
    EXPECT_LT (peak (out, 12000), 1.0e-9f);
}
