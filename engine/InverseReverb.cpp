#include "InverseReverb.h"

#include "Prewarp.h"

#include <cmath>

namespace
{
    enum Index
    {
        timeIndex, diffusionIndex, highIndex, wetIndex, predelayIndex, lowIndex,
        spinIndex, wanderIndex, dryIndex, syncIndex, noteIndex, mixOffsetIndex
    };

    constexpr float k (int value) { return (float) value / 32768.0f; }

    // Early patterns: the first entries of each table are swept.
    const TapSpec earlyLine1ToLeft[] = {
        { 601, k (7833) }, { 709, k (-7840) }, { 901, k (10444) }, { 1193, k (-7840) }, { 1783, k (10444) },
        { 2113, k (13013) }, { 4024, k (-9584) }, { 4399, k (-14173) }, { 5329, k (20036) }, { 5449, k (19306) }
    };
    const TapSpec earlyLine2ToLeft[] = {
        { 121, k (4886) }, { 1991, k (4886) }, { 2257, k (-9758) }, { 2693, k (-7315) }, { 2971, k (13013) },
        { 3067, k (9751) }, { 3355, k (-12899) }, { 4215, k (9080) }, { 4710, k (13086) }, { 4740, k (-14918) }
    };
    const TapSpec earlyLine1ToRight[] = {
        { 2053, k (-4893) }, { 2339, k (9751) }, { 2873, k (9751) }, { 3187, k (13013) }, { 3289, k (-9758) },
        { 3433, k (13013) }, { 3609, k (13119) }, { 4489, k (-11839) }, { 4904, k (-15465) }, { 5054, k (15430) }
    };
    const TapSpec earlyLine2ToRight[] = {
        { 811, k (-7840) }, { 1003, k (-7840) }, { 1219, k (7833) }, { 1321, k (-10451) }, { 1903, k (10444) },
        { 2245, k (-12936) }, { 4565, k (10905) }, { 5460, k (-20898) }, { 5510, k (21206) }
    };

    // Late patterns rise towards their last, loudest tap.
    const TapSpec lateLine1ToLeft[] = {
        { 1100, 0.11f }, { 2674, 0.11f }, { 4108, 0.15f }, { 6238, 0.18f }, { 8078, 0.22f },
        { 9928, 0.26f }, { 11384, 0.333f }, { 13137, 0.4444f }, { 15382, 1.0f }
    };
    const TapSpec lateLine2ToLeft[] = {
        { 2612, 0.12f }, { 3438, 0.15f }, { 5258, 0.18f }, { 6908, 0.22f },
        { 8990, 0.26f }, { 10298, 0.333f }, { 12379, 0.4444f }, { 15382, 1.0f }
    };
    const TapSpec lateLine1ToRight[] = {
        { 548, 0.11f }, { 2704, 0.11f }, { 4636, 0.15f }, { 6124, 0.18f }, { 7654, 0.22f },
        { 9358, 0.26f }, { 11260, 0.333f }, { 13137, 0.4444f }, { 15382, 1.0f }
    };
    const TapSpec lateLine2ToRight[] = {
        { 2540, 0.12f }, { 4174, 0.15f }, { 6034, 0.18f }, { 7700, 0.22f },
        { 9566, 0.26f }, { 11428, 0.333f }, { 13137, 0.4444f }, { 15382, 1.0f }
    };

    template <size_t N>
    constexpr int countOf (const TapSpec (&)[N]) { return (int) N; }
}

const ParameterDescriptor InverseReverb::parameters[] = {
    { 1, 0.1f, 1.5f, "Time", "Sec" },
    { 0, 0.0f, 100.0f, "Diffusion", "%" },
    { 1, 720.0f, 18000.0f, "High", "Hz" },
    { 0, 0.0f, 100.0f, "Wet", "%" },
    { 0, 0.0f, 0.5f, "Predelay", "Sec" },
    { 1, 30.0f, 720.0f, "Low", "Hz" },
    { 0, 0.0f, 100.0f, "Spin", "%" },
    { 0, 0.0f, 100.0f, "Wander", "%" },
    { 0, 0.0f, 100.0f, "Dry", "%" },
    { 2, 0.0f, 1.0f, "Predelay Sync", nullptr },
    { 2, 0.0f, 8.0f, "Predelay BPM", nullptr },
    { 0, -1.0f, 1.0f, "Mix Offset", nullptr },
};

InverseReverb::InverseReverb()
{
    setParameterTable (parameters, numParameters);
    predelay[0].setGain (0.0f);
    predelay[1].setGain (0.0f);
    prepare (44100.0f, 2, 2);
    reset();
}

void InverseReverb::reset()
{
    for (auto& line : diffusers)
        line.clear();
    for (int i = 0; i < 2; ++i)
    {
        predelay[i].clear();
        early[i].clear();
        late[i].clear();
        bandPass[i].reset();
    }
    earlyTaps.reset();
}

void InverseReverb::prepare (float newRate, int inputs, int outputs)
{
    numInputs = inputs;
    numOutputs = outputs;

    if (std::fabs (newRate - sampleRate) <= 1.0f)
        return;

    sampleRate = newRate;
    for (int i = 0; i < 2; ++i)
    {
        bandPass[i].setSampleRate (newRate);
        lfo[i].setSampleRate (newRate);
    }

    updateFilters();
    updateDiffusion();
    setupNetwork();
    updateModulation();
    updatePredelay();
    fade.setFadeTime (0.1f, newRate);
}

void InverseReverb::setTempo (float bpm)
{
    if (predelayTime.setTempo (bpm))
        updatePredelay();
}

void InverseReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case timeIndex:
            if (normal != time)
            {
                time = normal;
                fade.start();
            }
            break;
        case diffusionIndex: diffusion = normal; updateDiffusion(); break;
        case highIndex:      high = user; updateFilters(); break;
        case wetIndex:       wet.target = normal; break;
        case predelayIndex:  predelayTime.setSeconds (user); updatePredelay(); break;
        case lowIndex:       low = user; updateFilters(); break;
        case spinIndex:      spin = normal; updateModulation(); break;
        case wanderIndex:    wander = 0.85f * normal + 0.15f; updateModulation(); break;
        case dryIndex:       dry.target = normal; break;
        case syncIndex:      predelayTime.setSync ((int) user); updatePredelay(); break;
        case noteIndex:      predelayTime.setNoteIndex ((int) user); updatePredelay(); break;
        case mixOffsetIndex: mixOffset = user; break;
        default: break;
    }
}

void InverseReverb::updateFilters()
{
    // A high-pass at Low in series with a low-pass at High.
    const double wl = 6.283 * low;
    const double wh = 6.283 * prewarpedFrequency (high, sampleRate);
    bandPass[0].setAnalogBilinear (0.0f, (float) wh, 0.0f, 1.0f, (float) (wh + wl), (float) (wh * wl));
    bandPass[1].copyCoefficientsFrom (bandPass[0]);
}

void InverseReverb::updateDiffusion()
{
    diffusers[0].setGain (-0.725f * diffusion);
    diffusers[1].setGain (-0.64f * diffusion);
    diffusers[2].setGain (-0.725f * diffusion);
    diffusers[3].setGain (-0.64f * diffusion);
}

void InverseReverb::setupNetwork()
{
    const float s = 0.05f * (36.0f * time + 4.0f) * sampleRate / 44100.0f;

    diffusers[0].setDelay ((int) (224.0f * s));
    diffusers[1].setDelay ((int) (369.0f * s));
    diffusers[2].setDelay ((int) (194.0f * s));
    diffusers[3].setDelay ((int) (304.0f * s));

    // The early and late lines are only read through taps.
    const EarlyTapPattern::Tables tables {
        { earlyLine1ToLeft, earlyLine2ToLeft, earlyLine1ToRight, earlyLine2ToRight },
        { countOf (earlyLine1ToLeft), countOf (earlyLine2ToLeft), countOf (earlyLine1ToRight), countOf (earlyLine2ToRight) }
    };
    earlyTaps.setup (tables, s, 0, TapPattern::longestTap (early[0]));

    const int longestLate = TapPattern::longestTap (late[0]);
    lateTaps[0].setup (lateLine1ToLeft, countOf (lateLine1ToLeft), s, 0, longestLate);
    lateTaps[1].setup (lateLine2ToLeft, countOf (lateLine2ToLeft), s, 0, longestLate);
    lateTaps[2].setup (lateLine1ToRight, countOf (lateLine1ToRight), s, 0, longestLate);
    lateTaps[3].setup (lateLine2ToRight, countOf (lateLine2ToRight), s, 0, longestLate);
}

void InverseReverb::updateModulation()
{
    const Sweep sweep = sweepFromSpinAndWander (spin, wander);
    depth = sweep.depth;
    lfo[0].configure (3, 0.9f * sweep.rate, 0.5f);
    lfo[1].configure (3, 1.1f * sweep.rate, 0.5f);
}

void InverseReverb::updatePredelay()
{
    // The lines hold 16384 samples: longer predelays are cut there.
    const int length = predelayTime.lengthInSamples (sampleRate);
    predelay[0].setDelay (length);
    predelay[1].setDelay (length);
}

void InverseReverb::inputPath (int channel, const float* in, float level)
{
    const int first = 2 * channel;
    blockScale (w.data(), in, level);
    predelay[channel].process (t.data(), w.data());
    diffusers[first].processAllpass (w.data(), t.data());
    diffusers[first + 1].processAllpass (t.data(), w.data());
    early[channel].write (t.data());
}

void InverseReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    if (fade.advance())
    {
        setupNetwork();
        reset();
    }
    const float level = fade.getLevel();
    const float* in0 = input[0].data();
    const float* in1 = input[numInputs > 1 ? 1 : 0].data();
    float* left = output[0].data();
    float* right = output[1].data();

    inputPath (0, in0, level);
    const float lfo1 = lfo[0].next();
    const float lfo2 = lfo[1].next();
    earlyTaps.readFirstLine (early[0], left, right, lfo1, lfo2, depth);

    inputPath (1, in1, level);
    earlyTaps.addSecondLine (early[1], left, right, lfo1, lfo2, depth);

    bandPass[0].process (w.data(), left);
    late[0].write (w.data());
    bandPass[1].process (w.data(), right);
    late[1].write (w.data());

    // Each channel starts from its loudest tap.
    const int lastLeft = lateTaps[0].size() - 1;
    lateTaps[0].read (late[0], left, lastLeft, lastLeft + 1, 1.0f, true);
    lateTaps[0].read (late[0], left, 0, lastLeft, 1.0f, false);
    lateTaps[1].read (late[1], left, 0, lateTaps[1].size(), 1.0f, false);

    const int lastRight = lateTaps[2].size() - 1;
    lateTaps[2].read (late[0], right, lastRight, lastRight + 1, 1.0f, true);
    lateTaps[2].read (late[0], right, 0, lastRight, 1.0f, false);
    lateTaps[3].read (late[1], right, 0, lateTaps[3].size(), 1.0f, false);

    const float wetGain = wet.next() * level * 0.4f;
    const float dryGain = dry.next();
    blockScaleInPlace (left, wetGain);
    blockAccumulateScaled (left, in0, dryGain);
    blockScaleInPlace (right, wetGain);
    blockAccumulateScaled (right, in1, dryGain);
}
