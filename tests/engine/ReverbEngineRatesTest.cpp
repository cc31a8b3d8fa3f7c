// The same settings sound the same at every host rate: decay times and
// arrival times are kept in seconds, whatever rate the reverb runs at.

#include "ReverbEngineTestSupport.h"
#include "ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using namespace reverbmeasure;

    constexpr int block = 32;

    // The wet output of the whole engine for an impulse in both inputs, after
    // the switch to the algorithm has faded in.
    StereoSignal engineImpulseResponse (ReverbEngine& engine, float rate, float seconds)
    {
        setWetPathOnly (engine);
        std::vector<float> inL (block), inR (block), outL (block), outR (block);
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        for (int i = 0; i < (int) (0.5f * rate) / block; ++i)
            engine.process (outs, ins, block);

        StereoSignal out;
        for (int b = 0; b < (int) (seconds * rate) / block; ++b)
        {
            inL[0] = inR[0] = b == 0 ? 1.0f : 0.0f;
            engine.process (outs, ins, block);
            out.left.insert (out.left.end(), outL.begin(), outL.end());
            out.right.insert (out.right.end(), outR.begin(), outR.end());
        }
        return out;
    }

    StereoSignal algorithmResponse (int type, float rate, const char* timeName, float time, float seconds)
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        engine.selectReverbType (type);
        engine.setParameterUserValue (Hall + type, engine.getAlgorithm (type)->findParameter (timeName), time, 0);
        return engineImpulseResponse (engine, rate, seconds);
    }

    // Decay time of one octave band, from the energy of both outputs.
    double octaveDecay (const StereoSignal& s, float rate, double centre)
    {
        const auto left = bandPass (bandPass (s.left, rate, centre, 1.41), rate, centre, 1.41);
        const auto right = bandPass (bandPass (s.right, rate, centre, 1.41), rate, centre, 1.41);
        std::vector<float> both (left.size());
        for (size_t i = 0; i < both.size(); ++i)
            both[i] = (float) std::sqrt ((double) left[i] * left[i] + (double) right[i] * right[i]);
        return decayTime (both, rate, -5.0, -35.0);
    }

    // Where the first sound peaks: the largest magnitude within 1 ms of the
    // first sample above -40 dB of the whole response's peak.
    double firstArrival (const StereoSignal& s, float rate)
    {
        const auto m = sum (s);
        const int start = onset (m, 0.01f * peak (m));
        const auto end = (size_t) start + (size_t) (0.001f * rate);
        int best = start;
        for (size_t i = (size_t) start; i < end && i < m.size(); ++i)
            if (std::fabs (m[i]) > std::fabs (m[(size_t) best]))
                best = (int) i;
        return best / (double) rate;
    }

    // What the engine's rate reduction alone delays the wet path by: the
    // onset of an algorithm that passes its input through.
    double engineLatencySeconds (float rate)
    {
        ReverbEngine engine (createProbeAlgorithm);
        engine.prepare (rate, 2, 2);
        engine.selectReverbType (hallReverb);
        const auto out = engineImpulseResponse (engine, rate, 0.05f);
        return firstArrival (out, rate);
    }

    struct TimedAlgorithm
    {
        int type;
        const char* timeName;
    };
}

// The spaces and source reverbs count their decay per pass and their tap
// delays at 44.1 kHz; at 48 kHz, and at 96 kHz (reverb at 48 kHz), the
// decay of every octave and the first arrival stay within 2 %.
TEST (ReverbEngineRates, SpacesAndSourceDecayAndArriveAlikeAt44_48And96kHz)
{
    const TimedAlgorithm algorithms[] = { { spacesSmallReverb, "Time" }, { spacesLargeReverb, "Time" },
                                          { sourceReverb, "Time" } };
    for (const auto& a : algorithms)
    {
        const auto reference = algorithmResponse (a.type, 44100.0f, a.timeName, 2.0f, 4.5f);
        const double referenceArrival = firstArrival (reference, 44100.0f);

        for (float rate : { 48000.0f, 96000.0f })
        {
            SCOPED_TRACE (testing::Message() << "type " << a.type << " at " << rate << " Hz");
            const auto response = algorithmResponse (a.type, rate, a.timeName, 2.0f, 4.5f);
            for (double centre : { 1000.0, 2000.0, 4000.0 })
                EXPECT_NEAR (octaveDecay (response, rate, centre) / octaveDecay (reference, 44100.0f, centre), 1.0, 0.02)
                    << centre << " Hz";

            const double arrival = firstArrival (response, rate) - engineLatencySeconds (rate);
            EXPECT_NEAR (arrival / referenceArrival, 1.0, 0.02) << arrival << " s against " << referenceArrival;
        }
    }
}
