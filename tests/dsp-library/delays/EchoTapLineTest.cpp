#include "dsp-library/delays/EchoTapLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

// Every tap reads exactly the sample its delay behind each output sample,
// from delay 0 to size - 32, also while the reads wrap around the buffer
// (checked against a plain history over many trips round a small line).
TEST (EchoTapLine, TapsReadTheirExactDelaysAcrossTheWrap)
{
    constexpr int size = 256;
    EchoTapLine line (size);
    line.clear();
    ASSERT_EQ (line.getSize(), size);

    ASSERT_EQ (line.getLongestDelay(), size - 32);
    const int delays[] = { 0, 1, 31, 32, 33, 100, 190, 200, 223, 224 };
    const float gains[] = { 0.5f, -0.25f, 0.125f, 1.0f, -1.0f, 0.3f, 0.2f, -0.7f, 0.9f, 0.05f };
    line.setTaps (10, delays, gains);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> history;
    alignas (16) float in[32], out[32], tap[32];

    for (int block = 0; block < 40; ++block)
    {
        for (float& v : in)
            v = noise (random);
        history.insert (history.end(), in, in + 32);
        line.process (out, in);

        for (int n = 0; n < 32; ++n)
        {
            const long now = (long) history.size() - 32 + n;
            double expected = 0.0;
            for (int t = 0; t < 10; ++t)
                if (now - delays[t] >= 0)
                    expected += gains[t] * history[(size_t) (now - delays[t])];
            ASSERT_NEAR (out[n], expected, 1e-5) << "block " << block << ", sample " << n;
        }

        line.readTap (tap, 200);
        for (int n = 0; n < 32; ++n)
        {
            const long at = (long) history.size() - 32 + n - 200;
            ASSERT_EQ (tap[n], at >= 0 ? history[(size_t) at] : 0.0f);
        }
    }
}

// Counts and delays out of range are held to what the line has, so no read
// can leave the buffer (the sanitizer builds would see it).
TEST (EchoTapLine, OutOfRangeTapsAreHeldInsideTheLine)
{
    EchoTapLine line (100); // rounded up to 128
    line.clear();
    EXPECT_EQ (line.getSize(), 128);

    std::vector<int> delays (40, 5);
    std::vector<float> gains (40, 0.01f);
    delays[0] = -7;
    delays[1] = 1 << 20;
    line.setTaps (40, delays.data(), gains.data());
    EXPECT_EQ (line.getTapCount(), EchoTapLine::maxTaps);
    EXPECT_EQ (line.getTapDelay (0), 0);
    EXPECT_EQ (line.getTapDelay (1), 96);

    alignas (16) float in[32] = { 1.0f }, out[32];
    for (int block = 0; block < 12; ++block)
    {
        line.process (out, in);
        in[0] = 0.0f;
    }

    line.setTaps (-3, delays.data(), gains.data());
    EXPECT_EQ (line.getTapCount(), 0);
    line.process (out, in);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}

// A tap that keeps its delay glides to a new gain over one block; a tap
// moved to another delay starts at its gain at once.
TEST (EchoTapLine, NewGainsGlideOverOneBlock)
{
    EchoTapLine line (256);
    line.clear();
    alignas (16) float ones[32], out[32];
    std::fill (std::begin (ones), std::end (ones), 1.0f);

    int delay = 0;
    float gain = 0.5f;
    line.setTaps (1, &delay, &gain);
    line.process (out, ones);
    EXPECT_EQ (out[0], 0.5f);

    gain = 1.5f;
    line.setTaps (1, &delay, &gain);
    line.process (out, ones);
    for (int n = 0; n < 32; ++n)
        EXPECT_FLOAT_EQ (out[n], 0.5f + (n + 1) / 32.0f) << n;
    line.process (out, ones);
    EXPECT_EQ (out[0], 1.5f);

    delay = 40;
    gain = 0.25f;
    line.setTaps (1, &delay, &gain);
    line.process (out, ones);
    EXPECT_EQ (out[0], 0.25f);
    EXPECT_EQ (out[31], 0.25f);
}
