#include "engine/InverseReverb.h"

#include <algorithm>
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
    const TapEntry earlyLine1ToLeft[] = {
        { 601, k (7833) }, { 709, k (-7840) }, { 901, k (10444) }, { 1193, k (-7840) }, { 1783, k (10444) },
        { 2113, k (13013) }, { 4024, k (-9584) }, { 4399, k (-14173) }, { 5329, k (20036) }, { 5449, k (19306) }
    };
    const TapEntry earlyLine2ToLeft[] = {
        { 121, k (4886) }, { 1991, k (4886) }, { 2257, k (-9758) }, { 2693, k (-7315) }, { 2971, k (13013) },
        { 3067, k (9751) }, { 3355, k (-12899) }, { 4215, k (9080) }, { 4710, k (13086) }, { 4740, k (-14918) }
    };
    const TapEntry earlyLine1ToRight[] = {
        { 2053, k (-4893) }, { 2339, k (9751) }, { 2873, k (9751) }, { 3187, k (13013) }, { 3289, k (-9758) },
        { 3433, k (13013) }, { 3609, k (13119) }, { 4489, k (-11839) }, { 4904, k (-15465) }, { 5054, k (15430) }
    };
    const TapEntry earlyLine2ToRight[] = {
        { 811, k (-7840) }, { 1003, k (-7840) }, { 1219, k (7833) }, { 1321, k (-10451) }, { 1903, k (10444) },
        { 2245, k (-12936) }, { 4565, k (10905) }, { 5460, k (-20898) }, { 5510, k (21206) }
    };

    // Late patterns rise towards their last, loudest tap.
    const TapEntry lateLine1ToLeft[] = {
        { 1100, 0.11f }, { 2674, 0.11f }, { 4108, 0.15f }, { 6238, 0.18f }, { 8078, 0.22f },
        { 9928, 0.26f }, { 11384, 0.333f }, { 13137, 0.4444f }, { 15382, 1.0f }
    };
    const TapEntry lateLine2ToLeft[] = {
        { 2612, 0.12f }, { 3438, 0.15f }, { 5258, 0.18f }, { 6908, 0.22f },
        { 8990, 0.26f }, { 10298, 0.333f }, { 12379, 0.4444f }, { 15382, 1.0f }
    };
    const TapEntry lateLine1ToRight[] = {
        { 548, 0.11f }, { 2704, 0.11f }, { 4636, 0.15f }, { 6124, 0.18f }, { 7654, 0.22f },
        { 9358, 0.26f }, { 11260, 0.333f }, { 13137, 0.4444f }, { 15382, 1.0f }
    };
    const TapEntry lateLine2ToRight[] = {
        { 2540, 0.12f }, { 4174, 0.15f }, { 6034, 0.18f }, { 7700, 0.22f },
        { 9566, 0.26f }, { 11428, 0.333f }, { 13137, 0.4444f }, { 15382, 1.0f }
    };

    const TapTables earlyTables = makeTapTables (earlyLine1ToLeft, earlyLine2ToLeft, earlyLine1ToRight, earlyLine2ToRight);
    const TapTables lateTables = makeTapTables (lateLine1ToLeft, lateLine2ToLeft, lateLine1ToRight, lateLine2ToRight);

    // Each output starts from the first line's last, loudest tap.
    constexpr TapOrder lateOrders[4] = { { 0, true }, { 0, false }, { 0, true }, { 0, false } };

    // Wander never stops the sweep: 0.15 at its lowest.
    constexpr float wanderSpan = 0.85f;
    constexpr float leastWander = 0.15f;

    // The late taps rise to gain 1: their sum is brought down further than
    // the room's.
    constexpr float wetSumGain = 0.4f;

    // A Time change fades out and in again over this long each way.
    constexpr float rebuildFadeSeconds = 0.1f;
}

using Curve = ParameterDescriptor::Curve;

const ParameterDescriptor InverseReverb::parameters[] = {
    { Curve::exponential, 0.1f, 1.5f, "Time", "Sec" },
    { Curve::linear, 0.0f, 100.0f, "Diffusion", "%" },
    { Curve::exponential, 720.0f, 18000.0f, "High", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Wet", "%" },
    { Curve::linear, 0.0f, 0.5f, "Predelay", "Sec" },
    { Curve::exponential, 30.0f, 720.0f, "Low", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Spin", "%" },
    { Curve::linear, 0.0f, 100.0f, "Wander", "%" },
    { Curve::linear, 0.0f, 100.0f, "Dry", "%" },
    { Curve::roundedLinear, 0.0f, 1.0f, "Predelay Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 8.0f, "Predelay BPM", nullptr },
    { Curve::linear, -1.0f, 1.0f, "Mix Offset", nullptr },
};

InverseReverb::InverseReverb()
{
    setParameterTable (parameters, numParameters);
    const FilterLanes::Kind secondOrder = FilterLanes::secondOrder;
    bandPassLanes.configure (2, 1, &secondOrder);
    // The late lines are read through their taps alone (setupNetwork reserves them).
    for (auto& line : late)
        line.setDelay (0);
    prepare (44100.0f, 2, 2);
    reset();
}

// A rebuild the values asked for happens now, while the engine holds this
// reverb silent, rather than as a fade of its own afterwards.
void InverseReverb::restart()
{
    fade.finish();
    setupNetwork();
    reset();
}

void InverseReverb::reset()
{
    front.reset();
    for (auto& line : late)
        line.clear();
    bandPassLanes.reset();
}

void InverseReverb::prepare (float newRate, int inputs, int outputs)
{
    numInputs = inputs;
    numOutputs = outputs;

    if (std::fabs (newRate - sampleRate) <= 1.0f)
        return;

    sampleRate = newRate;
    bandPass.setSampleRate (newRate);
    front.setSampleRate (newRate);

    updateFilters();
    updateDiffusion();
    setupNetwork();
    updateModulation();
    updatePredelay();
    fade.setFadeTime (rebuildFadeSeconds, newRate);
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
        case wanderIndex:    wander = wanderSpan * normal + leastWander; updateModulation(); break;
        case dryIndex:       dry.target = normal; break;
        case syncIndex:      predelayTime.setSync ((int) user); updatePredelay(); break;
        case noteIndex:      predelayTime.setNoteIndex ((int) user); updatePredelay(); break;
        case mixOffsetIndex: mixOffset = user; break;
        default: break;
    }
}

void InverseReverb::updateFilters()
{
    designBandPass (bandPass, low, high);
    bandPassLanes.setDesign (0, 0, bandPass);
    bandPassLanes.setDesign (0, 1, bandPass);
}

void InverseReverb::updateDiffusion()
{
    front.setDiffusion (diffusion);
}

void InverseReverb::setupNetwork()
{
    const float s = DiffusedEarlyPattern::scaleFor (time, sampleRate);

    front.setup (earlyTables, s, 0);

    // The late lines are only read through taps: the first line through
    // patterns 0 and 2, the second through 1 and 3.
    setupTapPatterns (lateTaps, lateTables, s, 0, TapPattern::longestTap (late[0]), lateOrders);
    for (int line = 0; line < 2; ++line)
    {
        late[line].reserveReach (std::max (lateTaps[line].longestPosition(), lateTaps[line + 2].longestPosition()));
        lateFetches[line].setTaps (late[line], lateTaps[line], lateTaps[line + 2]);
    }
}

void InverseReverb::updateModulation()
{
    front.setSweep (spin, wander);
}

void InverseReverb::updatePredelay()
{
    front.setPredelay (predelayTime.lengthInSamples (sampleRate));
}

// One block, without feedback:
//
//   in L, R --> x fade --> front (DiffusedEarlyPattern): predelays, diffusers,
//                          early lines, swept early taps --> early L, R (in out L, R)
//   early L, R --> bandPassLanes (in place) --> late[0], late[1]
//   out L = lateTaps[0] of late[0] (its loudest, last tap first) + lateTaps[1] of late[1]
//   out R = lateTaps[2] of late[0] (its loudest, last tap first) + lateTaps[3] of late[1]
//   out = out x Wet x fade x wetSumGain + in x Dry
void InverseReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    const float level = fade.advance ([this] { setupNetwork(); reset(); });
    const auto [in0, in1, left, right] = stereoChannels (output, input, numInputs);

    blockScale (w.data(), in0, level);
    blockScale (t.data(), in1, level);
    front.process (w.data(), t.data(), left, right);

    // The early sums are band-limited in place: the late taps overwrite them.
    float* const pair[2] = { left, right };
    bandPassLanes.process (pair);
    late[0].write (left);
    late[1].write (right);

    lateTaps[0].read (late[0], left, 1.0f, true);
    lateTaps[1].read (late[1], left, 1.0f, false);
    lateTaps[2].read (late[0], right, 1.0f, true);
    lateTaps[3].read (late[1], right, 1.0f, false);

    const float wetGain = wet.next() * level * wetSumGain;
    const float dryGain = dry.next();
    mixWetAndDry (left, in0, wetGain, dryGain);
    mixWetAndDry (right, in1, wetGain, dryGain);
}

void InverseReverb::prefetch (int samples) noexcept
{
    // Not the early lines' taps: their spans nearly cover the small early
    // rings, and fetching them measured dearer back to back than it saved
    // after a host's period.
    ReverbAlgorithm::prefetch (samples);
    lateFetches[0].prefetch (late[0], samples);
    lateFetches[1].prefetch (late[1], samples);
}
