/*
 * Measures the plate reverb through its rendered impulse response. With flat settings, the
 * mid-band decay is compared with Time across sizes and rates. The High, Low and RtHC settings are
 * then shown to shorten or stretch single bands. The remaining tests check the channel routing,
 * the single-output case and the Shape weighting against the output.
 */
#include "engine/PlateReverb.h"
#include "tests/engine/ReverbMeasure.h"

#include <gtest/gtest.h>

using namespace reverbmeasure;

namespace
{
    // A plate with a flat decay: no shelf, no damping, as the decay-time
    // relation is stated for.
    void makeFlat (PlateReverb& plate, float time, float size)
    {
        set (plate, "Time", time);
        set (plate, "Size", size);
        set (plate, "Low", 1.0f);
        set (plate, "High", 1.0f);
        set (plate, "RtHC", 18000.0f);
        wetOnly (plate); // also lets a new Size's rebuild fade finish
    }

    double midBandDecay (const StereoSignal& response, float rate)
    {
        // The 1 kHz band-pass (Q 0.7) on the summed channels reads the decay from the middle band,
        // away from both shelf corners.
        return decayTime (bandPass (sum (response), rate, 1000.0, 0.7), rate);
    }
}

TEST (PlateReverb, MidBandDecayFollowsTimeWhateverTheSizeAndRate)
{
    struct Case { float rate, time, size; };
    const Case cases[] = {
        { 44100, 2, 0 }, { 44100, 2, 50 }, { 44100, 2, 100 },
        { 48000, 3, 50 }, { 22050, 2, 50 }, { 44100, 5, 30 },
    };

    for (const auto& c : cases)
    {
        PlateReverb plate;
        plate.prepare (c.rate, 2, 2);
        makeFlat (plate, c.time, c.size);
        plate.reset();

        // Renders 1.6 times Time, which is 141120 samples at Time 2 and 44.1 kHz, so the tail has
        // time to fall.
        const auto response = renderImpulse (plate, (int) (1.6f * c.time * c.rate));
        // The decay should be 0.966 of Time within 10 percent of Time; for example, Time 5 expects
        // 4.83 s, give or take 0.5 s.
        EXPECT_NEAR (midBandDecay (response, c.rate), 0.966 * c.time, 0.1 * c.time)
            << c.rate << " Hz, Time " << c.time << ", Size " << c.size;
    }
}

TEST (PlateReverb, HighMultiplierAndRollOffShortenTheHighFrequencyDecay)
{
    const float rate = 44100.0f;
    auto decayAt = [rate] (float high, float rollOff, double frequency) {
        PlateReverb plate;
        makeFlat (plate, 2.0f, 50.0f);
        set (plate, "High", high);
        set (plate, "High Freq", 3000.0f);
        set (plate, "RtHC", rollOff);
        plate.reset();
        const auto response = renderImpulse (plate, (int) (3.5f * rate));
        return decayTime (bandPass (sum (response), rate, frequency, 1.0), rate);
    };

    // This is the reference: with High 1 and RtHC at 18000, the 8 kHz band rings about as long as
    // Time 2.
    const double flatHigh = decayAt (1.0f, 18000.0f, 8000.0);
    EXPECT_NEAR (flatHigh, 1.93, 0.25);
    // High 0.25 above a 3 kHz corner scales the 8 kHz decay by about a quarter, within 15 percent
    // of the flat value.
    EXPECT_NEAR (decayAt (0.25f, 18000.0f, 8000.0), 0.25 * flatHigh, 0.15 * flatHigh);
    EXPECT_LT (decayAt (1.0f, 3000.0f, 8000.0), 0.7 * flatHigh);
}

TEST (PlateReverb, LowMultiplierStretchesTheLowFrequencyDecay)
{
    const float rate = 44100.0f;
    PlateReverb plate;
    makeFlat (plate, 1.0f, 50.0f);
    set (plate, "Low", 2.0f);
    set (plate, "Low Freq", 300.0f);
    plate.reset();

    const auto response = sum (renderImpulse (plate, (int) (3.5f * rate)));
    // Low 2 below 300 Hz doubles the 80 Hz decay to about 1.93 s, while the 2 kHz band keeps the
    // 0.966 s that Time gives.
    EXPECT_NEAR (decayTime (bandPass (response, rate, 80.0, 1.0), rate), 2.0 * 0.966, 0.3);
    EXPECT_NEAR (decayTime (bandPass (response, rate, 2000.0, 1.0), rate), 0.966, 0.15);
}

TEST (PlateReverb, StereoInputIsSummedAndHalvedAndTheChannelsDecorrelate)
{
    const auto both = expectOneInputActsAsBoth<PlateReverb> ([] (PlateReverb& p) {
        wetOnly (p);
        p.reset();
    }, 22050);

    // The correlation window starts 2205 samples in, past the first 50 ms at 44.1 kHz.
    EXPECT_LT (std::fabs (correlation (both.left, both.right, 2205, 22050)), 0.3);
}

TEST (PlateReverb, OneOutputWritesOnlyTheLeftBlock)
{
    PlateReverb plate;
    plate.prepare (44100.0f, 2, 1);
    AudioBlock in[2], out[2];
    in[0][0] = 1.0f;
    // With one output declared, out[1] is pre-filled with 1, so any write to it would lower its
    // peak below 1.
    out[1].fill (1);
    for (int i = 0; i < 400; ++i)
        plate.process (out, in, 0);
    EXPECT_EQ (blockPeak (out[1].data()), 1.0f);
    EXPECT_GT (blockPeak (out[0].data()), 0.0f);
}

TEST (PlateReverb, ShapeWeighsOnlyTheLateArrivingTaps)
{
    auto responseWith = [] (float shape) {
        PlateReverb plate;
        wetOnly (plate);
        set (plate, "Shape", shape);
        settle (plate);
        return renderImpulse (plate, 8820);
    };

    // The output is unweighted + Shape x weighted. The weighted taps read the
    // far ends of the tank halves, so their part starts thousands of samples
    // after the first unweighted taps.
    const auto none = responseWith (0.0f);
    const auto full = responseWith (100.0f);
    StereoSignal weighted;
    for (size_t i = 0; i < none.left.size(); ++i)
    {
        weighted.left.push_back (full.left[i] - none.left[i]);
        weighted.right.push_back (full.right[i] - none.right[i]);
    }

    // Without Shape, the sound starts within 500 samples; the weighted part, taken as the
    // difference, starts only after 5000.
    EXPECT_LT (onset (none.left, 1.0e-4f), 500);
    EXPECT_LT (onset (none.right, 1.0e-4f), 500);
    EXPECT_GT (onset (weighted.left, 1.0e-4f), 5000);
    EXPECT_GT (onset (weighted.right, 1.0e-4f), 5000);
    EXPECT_GT (peak (weighted.left), 0.01f);
}
