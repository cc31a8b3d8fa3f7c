// The same settings sound the same at every host rate: decay times and
// arrival times are kept in seconds, whatever rate the reverb runs at.

#include "tests/engine/ReverbEngineTestSupport.h"
#include "tests/engine/ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using namespace reverbmeasure;

    constexpr int block = 32;

    // The wet output of the whole engine for an impulse in both inputs, after
    // the switch to the algorithm has faded in; with more than one impulse,
    // one response after the other (each starting at a new point of the
    // algorithm's modulation).
    std::vector<StereoSignal> engineImpulseResponses (ReverbEngine& engine, float rate, float seconds, int impulses = 1)
    {
        setWetPathOnly (engine);
        std::vector<float> inL (block), inR (block), outL (block), outR (block);
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        for (int i = 0; i < (int) (0.5f * rate) / block; ++i)
            engine.process (outs, ins, block);

        std::vector<StereoSignal> responses ((size_t) impulses);
        for (auto& out : responses)
            for (int b = 0; b < (int) (seconds * rate) / block; ++b)
            {
                inL[0] = inR[0] = b == 0 ? 1.0f : 0.0f;
                engine.process (outs, ins, block);
                out.left.insert (out.left.end(), outL.begin(), outL.end());
                out.right.insert (out.right.end(), outR.begin(), outR.end());
            }
        return responses;
    }

    StereoSignal engineImpulseResponse (ReverbEngine& engine, float rate, float seconds)
    {
        return engineImpulseResponses (engine, rate, seconds).front();
    }

    std::vector<StereoSignal> algorithmResponses (int type, float rate, float time, float seconds, int impulses)
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        engine.selectReverbType (type);
        engine.setParameterUserValue (Hall + type, engine.getAlgorithm (type)->findParameter ("Time"), time, 0);
        return engineImpulseResponses (engine, rate, seconds, impulses);
    }

    // Decay time of one octave band, from the energy of both outputs of
    // every response (more responses, a steadier estimate).
    double octaveDecay (const std::vector<StereoSignal>& responses, float rate, double centre)
    {
        std::vector<double> energy (responses.front().left.size(), 0.0);
        for (const auto& s : responses)
            for (const auto* channel : { &s.left, &s.right })
            {
                const auto band = bandPass (bandPass (*channel, rate, centre, 1.41), rate, centre, 1.41);
                for (size_t i = 0; i < energy.size(); ++i)
                    energy[i] += (double) band[i] * band[i];
            }
        std::vector<float> magnitude (energy.size());
        for (size_t i = 0; i < energy.size(); ++i)
            magnitude[i] = (float) std::sqrt (energy[i]);
        return decayTime (magnitude, rate, -5.0, -35.0);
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

    // The latency the engine reports in aligned mode (its rate reduction's
    // delay, which the dry path waits for), in seconds.
    double engineLatencySeconds (float rate)
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        return engine.getLatencySamples (block) / (double) rate;
    }

}

// The spaces and source reverbs count their decay per pass and their tap
// delays at 44.1 kHz; at 48 kHz, and at 96 kHz (reverb at 48 kHz), the
// decay of every octave and the first arrival stay within 2 %.
TEST (ReverbEngineRates, SpacesAndSourceDecayAndArriveAlikeAt44_48And96kHz)
{
    for (int type : { spacesSmallReverb, spacesLargeReverb, sourceReverb })
    {
        const auto reference = algorithmResponses (type, 44100.0f, 2.0f, 4.5f, 1);
        const double referenceArrival = firstArrival (reference.front(), 44100.0f);

        for (float rate : { 48000.0f, 96000.0f })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " at " << rate << " Hz");
            const auto response = algorithmResponses (type, rate, 2.0f, 4.5f, 1);
            for (double centre : { 1000.0, 2000.0, 4000.0 })
                EXPECT_NEAR (octaveDecay (response, rate, centre) / octaveDecay (reference, 44100.0f, centre), 1.0, 0.02)
                    << centre << " Hz";

            const double arrival = firstArrival (response.front(), rate) - engineLatencySeconds (rate);
            EXPECT_NEAR (arrival / referenceArrival, 1.0, 0.02) << arrival << " s against " << referenceArrival;
        }
    }
}

// Every host rate from 8 to 384 kHz runs the reverb at its true rate (at an
// eighth of it from 352.8 kHz): decays stay within a few percent of 44.1 kHz,
// for every algorithm at the low rates that run it directly, and for the hall
// through the eighth-rate reduction, whose predelay stays within 2 %.
TEST (ReverbEngineRates, EveryAlgorithmSoundsAlikeFrom8To384kHz)
{
    for (int type = 0; type < numReverbTypes; ++type)
    {
        const auto reference = algorithmResponses (type, 44100.0f, 2.0f, 5.0f, 2);
        for (float rate : { 8000.0f, 22050.0f, 384000.0f })
        {
            if (rate > 44100.0f && type != hallReverb)
                continue;

            SCOPED_TRACE (testing::Message() << "type " << type << " at " << rate << " Hz");
            const auto response = algorithmResponses (type, rate, 2.0f, 5.0f, 2);
            for (double centre : { 500.0, 1000.0 })
                EXPECT_NEAR (octaveDecay (response, rate, centre) / octaveDecay (reference, 44100.0f, centre), 1.0, 0.05)
                    << centre << " Hz";
        }
    }

    const auto predelayed = [] (float rate) {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        engine.selectReverbType (hallReverb);
        engine.setParameterUserValue (Hall, engine.getAlgorithm (hallReverb)->findParameter ("Predelay"), 0.015f, 0);
        return firstArrival (engineImpulseResponse (engine, rate, 0.1f), rate) - engineLatencySeconds (rate);
    };
    const double reference = predelayed (44100.0f);
    for (float rate : { 8000.0f, 22050.0f, 352800.0f, 384000.0f })
        EXPECT_NEAR (predelayed (rate) / reference, 1.0, 0.02) << rate << " Hz";
}

// Counted from the latency it reports, every algorithm's first sound comes
// when it comes at 48 kHz, also where the reverb runs at a half or a quarter
// of the host's rate: the rate reduction delays nothing that the host does
// not know of.
TEST (ReverbEngineRates, EveryAlgorithmArrivesAsAt48kHzCountedFromTheReportedLatency)
{
    for (int type = 0; type < numReverbTypes; ++type)
    {
        const double reference = firstArrival (algorithmResponses (type, 48000.0f, 2.0f, 0.3f, 1).front(), 48000.0f);
        for (float rate : { 96000.0f, 192000.0f })
        {
            const double arrival = firstArrival (algorithmResponses (type, rate, 2.0f, 0.3f, 1).front(), rate)
                                 - engineLatencySeconds (rate);
            EXPECT_NEAR (arrival, reference, 0.05e-3) << "type " << type << " at " << rate << " Hz";
        }
    }
}
