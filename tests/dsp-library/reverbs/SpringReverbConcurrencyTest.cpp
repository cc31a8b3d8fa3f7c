#include "dsp-library/reverbs/SpringReverb.h"
#include "dsp-library/reverbs/SpringReverbEngine.h"

#include "tests/engine/ReverbMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
    constexpr float rate = 44100.0f;

    // A steady input: two sines, one per side.
    void tone (int n, float& l, float& r)
    {
        l = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 220.0 * n / rate);
        r = 0.4f * (float) std::sin (2.0 * 3.14159265358979 * 331.0 * n / rate);
    }

    // Eighth-order Butterworth high pass at 10 kHz: what is left above the
    // springs' band (they reach about 5 kHz) and the tone is what a click adds.
    class ClickFilter
    {
    public:
        ClickFilter()
        {
            const double w = 2.0 * 3.14159265358979 * 10000.0 / rate;
            const double qs[4] = { 0.5098, 0.6013, 0.9000, 2.5629 };
            for (int k = 0; k < 4; ++k)
            {
                const double alpha = std::sin (w) / (2.0 * qs[k]), a0 = 1.0 + alpha;
                sections[k] = { (1.0 + std::cos (w)) / (2.0 * a0), -(1.0 + std::cos (w)) / a0, (1.0 + std::cos (w)) / (2.0 * a0),
                                -2.0 * std::cos (w) / a0, (1.0 - alpha) / a0 };
            }
        }

        double operator() (double x)
        {
            for (auto& s : sections)
            {
                const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
                s.x2 = s.x1;
                s.x1 = x;
                s.y2 = s.y1;
                s.y1 = y;
                x = y;
            }
            return x;
        }

    private:
        struct Section
        {
            double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        };
        Section sections[4];
    };

    struct Extent
    {
        float peak = 0.0f;
        double click = 0.0; // the largest magnitude above 10 kHz
        ClickFilter filters[2];
    };

    // Measures from `from` on, the click filter running over everything.
    void widen (Extent& extent, int channel, const std::vector<float>& x, size_t from)
    {
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double high = std::fabs (extent.filters[channel] (x[i]));
            if (i >= from)
            {
                extent.peak = std::max (extent.peak, std::fabs (x[i]));
                extent.click = std::max (extent.click, high);
            }
        }
    }

    void prepareSpring (SpringReverb& spring)
    {
        spring.prepare (rate, 2, 2);
        reverbmeasure::set (spring, "Mix", 100.0f);
        reverbmeasure::set (spring, "Boingy", 80.0f);
    }
}

// Model and Tension switched from another thread while the audio thread
// processes: no race (the ThreadSanitizer build runs this), every switch
// completes, and nothing is heard that the springs themselves do not
// explain: no click (energy above 10 kHz beyond twice what each model and
// tension gives the tone switched on, which plucks the springs as the input
// of a fresh pair does) and no level beyond two tails at once.
TEST (SpringReverbConcurrency, ModelAndTensionSwitchWhileAudioRuns)
{
    // What each model and tension does with the tone switched on at its
    // peak, as the input of a pair swapped in starts for it.
    Extent steady;
    for (int model = 0; model < 3; ++model)
    {
        for (float tension : { 0.0f, 0.5f, 1.0f })
        {
            for (int start : { 50, 33 }) // a quarter period of either side
            {
                SpringReverb spring (1);
                prepareSpring (spring);
                spring.setParameterUserValue (SpringReverb::model, (float) model, 0);
                spring.setParameterNormalValue (SpringReverb::tension, tension, 0);
                reverbmeasure::settle (spring, 300);
                const auto out = reverbmeasure::render (spring, (int) (0.6f * rate), [start] (int n, float& l, float& r) { tone (n + start, l, r); });
                Extent one;
                widen (one, 0, out.left, 0);
                widen (one, 1, out.right, 0);
                steady.peak = std::max (steady.peak, one.peak);
                steady.click = std::max (steady.click, one.click);
            }
        }
    }
    ASSERT_GT (steady.peak, 0.01f);

    SpringReverb spring (1);
    prepareSpring (spring);
    spring.setParameterNormalValue (SpringReverb::tension, 1.0f, 0);
    Extent switching;
    constexpr int warmUp = 1378 * 32; // whole blocks, so that the tone runs on without a seam
    const auto warm = reverbmeasure::render (spring, warmUp, [] (int n, float& l, float& r) { tone (n, l, r); });
    widen (switching, 0, warm.left, warm.left.size());
    widen (switching, 1, warm.right, warm.right.size());

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    int lastModel = 0;
    std::thread loader ([&] {
        std::mt19937 random (17);
        for (int i = 0; ! stop.load(); ++i)
        {
            if (i % 3 == 0)
                spring.setParameterNormalValue (SpringReverb::tension, std::uniform_real_distribution<float> (0.0f, 1.0f) (random), 0);
            else
            {
                lastModel = (int) (random() % 3);
                spring.setParameterUserValue (SpringReverb::model, (float) lastModel, 0);
            }
            loads.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500 + random() % 4000));
        }
    });

    int offset = warmUp;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (600);
    while (std::chrono::steady_clock::now() < until || loads.load() < 20)
    {
        const auto out = reverbmeasure::render (spring, 4096, [offset] (int n, float& l, float& r) { tone (offset + n, l, r); });
        offset += 4096;
        ASSERT_TRUE (reverbmeasure::allFinite (out.left) && reverbmeasure::allFinite (out.right));
        widen (switching, 0, out.left, 0);
        widen (switching, 1, out.right, 0);
    }
    stop.store (true);
    loader.join();

    EXPECT_LE (switching.peak, 2.0f * steady.peak);
    EXPECT_LE (switching.click, 2.0 * steady.click) << "peak " << steady.peak;

    // The last request is what is heard once the fades are over. A load that
    // ended after the last block is seen only at the start of the next one
    // (until then the fade may still read idle), so one block comes first.
    AudioBlock in[2], out[2];
    int blocks = 0;
    do
        spring.process (out, in, 0);
    while (++blocks < 1000 && spring.getCrossfade() != SpringReverb::Crossfade::idle);
    EXPECT_EQ (spring.getCrossfade(), SpringReverb::Crossfade::idle);
    EXPECT_EQ (spring.getModel(), lastModel);
}

// The engine passes Model and Tension on from any thread the same way.
TEST (SpringReverbConcurrency, EngineModelSwitchWhileAudioRuns)
{
    SpringReverbEngine engine;
    reverbmeasure::set (engine, "Wet Level", 0.0f);
    std::atomic<bool> stop { false };
    std::thread loader ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            engine.setParameterUserValue (SpringReverbEngine::model, (float) (i % 3), 0);
            engine.setParameterNormalValue (SpringReverbEngine::tension, (float) (i % 5) / 4.0f, 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    for (int round = 0; round < 20; ++round)
    {
        const auto out = reverbmeasure::render (engine, 4096, [round] (int n, float& l, float& r) { tone (round * 4096 + n, l, r); });
        ASSERT_TRUE (reverbmeasure::allFinite (out.left) && reverbmeasure::allFinite (out.right));
        EXPECT_LT (reverbmeasure::peak (out.left), 4.0f);
    }
    stop.store (true);
    loader.join();
}
