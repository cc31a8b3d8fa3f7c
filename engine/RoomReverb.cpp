#include "engine/RoomReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
    enum Index
    {
        timeIndex, sizeIndex, diffusionIndex, decayIndex, highIndex, wetIndex, predelayIndex,
        dampingIndex, lowIndex, spinIndex, wanderIndex, dryIndex, syncIndex, noteIndex, mixOffsetIndex
    };

    constexpr float k (int value) { return (float) value / 32768.0f; }

    // Early reflections: the first entries of each table are swept.
    const TapEntry earlyLine1ToLeft[] = {
        { 62, k (19306) }, { 182, k (20036) }, { 1112, k (-14173) }, { 1487, k (-9584) }, { 3398, k (13013) },
        { 3728, k (10444) }, { 4318, k (-7840) }, { 4610, k (10444) }, { 4802, k (-7840) }, { 4910, k (7833) }
    };
    const TapEntry earlyLine2ToLeft[] = {
        { 771, k (-14918) }, { 801, k (13086) }, { 1296, k (9080) }, { 2156, k (-12899) }, { 2444, k (9751) },
        { 2540, k (13013) }, { 2818, k (-7315) }, { 3254, k (-9758) }, { 3520, k (4886) }, { 5390, k (4886) }
    };
    const TapEntry earlyLine1ToRight[] = {
        { 457, k (15430) }, { 607, k (-15465) }, { 1022, k (-11839) }, { 1902, k (13119) }, { 2078, k (13013) },
        { 2222, k (-9758) }, { 2324, k (13013) }, { 2638, k (9751) }, { 3172, k (9751) }, { 3458, k (-4893) }
    };
    const TapEntry earlyLine2ToRight[] = {
        { 1, k (21206) }, { 51, k (-20898) }, { 946, k (10905) }, { 3266, k (-12936) }, { 3608, k (10444) },
        { 4190, k (-10451) }, { 4292, k (7833) }, { 4508, k (-7840) }, { 4700, k (-7840) }
    };

    const TapEntry lateLine1ToLeft[] = {
        { 3863, 0.4444f }, { 5616, 0.333f }, { 7072, 0.26f }, { 8922, 0.22f },
        { 10762, 0.18f }, { 12892, 0.15f }, { 14326, 0.11f }, { 15900, 0.11f }
    };
    const TapEntry lateLine2ToLeft[] = {
        { 4621, 0.4444f }, { 6702, 0.365f }, { 8010, 0.284f }, { 10092, 0.201f },
        { 11742, 0.16f }, { 13562, 0.121f }, { 14388, 0.121f }
    };
    const TapEntry lateLine1ToRight[] = {
        { 3863, 0.444f }, { 5740, 0.333f }, { 7642, 0.26f }, { 9346, 0.22f },
        { 10876, 0.15f }, { 12364, 0.11f }, { 14296, 0.11f }, { 16452, 0.11f }
    };
    const TapEntry lateLine2ToRight[] = {
        { 3863, 0.444f }, { 5572, 0.365f }, { 7434, 0.284f }, { 9300, 0.201f },
        { 10966, 0.16f }, { 12826, 0.121f }, { 14460, 0.121f }
    };

    const TapTables earlyTables = makeTapTables (earlyLine1ToLeft, earlyLine2ToLeft, earlyLine1ToRight, earlyLine2ToRight);
    const TapTables lateTables = makeTapTables (lateLine1ToLeft, lateLine2ToLeft, lateLine1ToRight, lateLine2ToRight);

    // Early taps lie this many samples behind the block, clear of the diffusers.
    constexpr int earlyOffset = 65;

    // The late lines close their loop this far back, times the network's scale.
    constexpr float loopTapFactor = 12000.0f;

    // The loop falls by 40 dB in Time (times the time scale), at most 5 s.
    constexpr double loopFallGain = 0.01;
    constexpr double longestLoopTime = 5.0;

    // The wet sum of early and late taps, brought down to the input's level.
    constexpr float wetSumGain = 0.5f;

    // A Size change fades out and in again over this long each way.
    constexpr float rebuildFadeSeconds = 0.1f;
}

using Curve = ParameterDescriptor::Curve;

const ParameterDescriptor RoomReverb::parameters[] = {
    { Curve::exponential, 0.2f, 4.5f, "Time", "Sec" },
    { Curve::linear, 0.0f, 100.0f, "Size", "%" },
    { Curve::linear, 0.0f, 100.0f, "Diffusion", "%" },
    { Curve::linear, 0.0f, 100.0f, "Decay", "%" },
    { Curve::exponential, 720.0f, 18000.0f, "High", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Wet", "%" },
    { Curve::linear, 0.0f, 0.5f, "Predelay", "Sec" },
    { Curve::exponential, 1500.0f, 18000.0f, "Damping", "Hz" },
    { Curve::exponential, 30.0f, 720.0f, "Low", "Hz" },
    { Curve::linear, 0.0f, 100.0f, "Spin", "%" },
    { Curve::linear, 0.0f, 100.0f, "Wander", "%" },
    { Curve::linear, 0.0f, 100.0f, "Dry", "%" },
    { Curve::roundedLinear, 0.0f, 1.0f, "Predelay Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 8.0f, "Predelay BPM", nullptr },
    { Curve::linear, -1.0f, 1.0f, "Mix Offset", nullptr },
};

RoomReverb::RoomReverb()
{
    setParameterTable (parameters, numParameters);
    const FilterLanes::Kind secondOrder = FilterLanes::secondOrder, firstOrder = FilterLanes::firstOrder;
    bandPassLanes.configure (2, 1, &secondOrder);
    dampingLanes.configure (2, 1, &firstOrder);
    // The late lines are read through their taps alone (setupNetwork reserves them).
    for (auto& line : late)
        line.setDelay (0);
    prepare (44100.0f, 2, 2);
    reset();
}

// A rebuild the values asked for happens now, while the engine holds this
// reverb silent, rather than as a fade of its own afterwards.
void RoomReverb::restart()
{
    fade.finish();
    setupNetwork();
    reset();
}

void RoomReverb::reset()
{
    u.clear();
    v.clear();
    front.reset();
    for (auto& line : late)
        line.clear();
    bandPassLanes.reset();
    dampingLanes.reset();
}

void RoomReverb::prepare (float newRate, int inputs, int outputs)
{
    numInputs = inputs;
    numOutputs = outputs;

    if (std::fabs (newRate - sampleRate) <= 1.0f)
        return;

    sampleRate = newRate;
    bandPass.setSampleRate (newRate);
    damping.setSampleRate (newRate);
    front.setSampleRate (newRate);

    updateFilters();
    updateDiffusion();
    setupNetwork();
    updateModulation();
    updatePredelay();
    fade.setFadeTime (rebuildFadeSeconds, newRate);
}

void RoomReverb::setTempo (float bpm)
{
    if (predelayTime.setTempo (bpm))
        updatePredelay();
}

void RoomReverb::setTimeScale (float scale)
{
    timeScale = scale;
    updateDecay();
}

void RoomReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        // Time keeps every length; only the loop gain follows it.
        case timeIndex:      time = user; updateDecay(); break;
        case sizeIndex:
            if (normal != size)
            {
                size = normal;
                fade.start();
            }
            break;
        case diffusionIndex: diffusion = normal; updateDiffusion(); break;
        case decayIndex:     lateLevel.target = normal; break;
        case highIndex:      high = user; updateFilters(); break;
        case wetIndex:       wet.target = normal; break;
        case predelayIndex:  predelayTime.setSeconds (user); updatePredelay(); break;
        case dampingIndex:   dampingFrequency = user; updateFilters(); break;
        case lowIndex:       low = user; updateFilters(); break;
        case spinIndex:      spin = normal; updateModulation(); break;
        case wanderIndex:    wander = normal; updateModulation(); break;
        case dryIndex:       dry.target = normal; break;
        case syncIndex:      predelayTime.setSync ((int) user); updatePredelay(); break;
        case noteIndex:      predelayTime.setNoteIndex ((int) user); updatePredelay(); break;
        case mixOffsetIndex: mixOffset = user; break;
        default: break;
    }
}

void RoomReverb::updateFilters()
{
    designBandPass (bandPass, low, high);
    damping.setLowPass (dampingFrequency);
    for (int channel = 0; channel < 2; ++channel)
    {
        bandPassLanes.setDesign (0, channel, bandPass);
        dampingLanes.setDesign (0, channel, damping);
    }
}

void RoomReverb::updateDiffusion()
{
    front.setDiffusion (diffusion);
}

void RoomReverb::setupNetwork()
{
    const float s = DiffusedEarlyPattern::scaleFor (size, sampleRate);

    front.setup (earlyTables, s, earlyOffset);

    // The late lines are only read through taps.
    setupTapPatterns (lateTaps, lateTables, s, 0, TapPattern::longestTap (late[0]));

    // At least a block: the loop's taps are read before the block is written.
    loopTap = std::clamp ((int) (loopTapFactor * s), DelayLine::blockSize, TapPattern::longestTap (late[0]));
    // The first line is read through patterns 0 and 2, the second through
    // 1 and 3, both through the loop tap.
    for (int line = 0; line < 2; ++line)
    {
        late[line].reserveReach (std::max ({ lateTaps[line].longestPosition(), lateTaps[line + 2].longestPosition(), loopTap }));
        lateFetches[line].setTaps (late[line], lateTaps[line], lateTaps[line + 2], loopTap);
    }
    updateDecay();
}

void RoomReverb::updateDecay()
{
    const double total = (double) timeScale * time;
    if (total <= 0.0)
        loopGain = 0.0f;
    else
        loopGain = (float) std::pow (loopFallGain, ((double) loopTap / sampleRate) / std::min (total, longestLoopTime));
}

void RoomReverb::updateModulation()
{
    front.setSweep (spin, wander);
}

void RoomReverb::updatePredelay()
{
    front.setPredelay (predelayTime.lengthInSamples (sampleRate));
}

// One block:
//
//   in L --> x fade --+-> bandPassLanes -+--> front (DiffusedEarlyPattern): predelays,
//   in R --> x fade --+                  +    diffusers, early lines, swept early taps
//                                             --> early L, R (in out L, R)
//   late loop (v: late[1]'s loop tap from the previous block; u: late[0]'s
//   loop tap, a block or more back, so read before this block is written):
//     w = early L + v --+-> dampingLanes -+-> late[0]
//     t = early R + u --+                 +-> late[1];  v = late[1] at loopTap x loopGain
//   out L += (lateTaps[0] of late[0] + lateTaps[1] of late[1]) x Decay
//   out R += (lateTaps[2] of late[0] + lateTaps[3] of late[1]) x Decay
//   out = out x Wet x fade x wetSumGain + in x Dry
void RoomReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    const float level = fade.advance ([this] { setupNetwork(); reset(); });
    const auto [in0, in1, left, right] = stereoChannels (output, input, numInputs);

    float* const pair[2] = { w.data(), t.data() };
    blockScale (w.data(), in0, level);
    blockScale (t.data(), in1, level);
    bandPassLanes.process (pair);
    front.process (w.data(), t.data(), left, right);

    late[0].readTapScaled (u.data(), loopTap - DelayLine::blockSize, loopGain);
    blockAdd (w.data(), left, v.data());
    blockAdd (t.data(), right, u.data());
    dampingLanes.process (pair);
    late[0].write (w.data());
    late[1].write (t.data());
    late[1].readTapScaled (v.data(), loopTap, loopGain);

    const float d = lateLevel.next();
    if (d != 0.0f)
    {
        lateTaps[0].read (late[0], left, d, false);
        lateTaps[1].read (late[1], left, d, false);
        lateTaps[2].read (late[0], right, d, false);
        lateTaps[3].read (late[1], right, d, false);
    }

    const float wetGain = wet.next() * level * wetSumGain;
    const float dryGain = dry.next();
    mixWetAndDry (left, in0, wetGain, dryGain);
    mixWetAndDry (right, in1, wetGain, dryGain);
}

void RoomReverb::prefetch (int samples) noexcept
{
    // Not the early lines' taps: their spans nearly cover the small early
    // rings, and fetching them measured dearer back to back than it saved
    // after a host's period.
    ReverbAlgorithm::prefetch (samples);
    lateFetches[0].prefetch (late[0], samples);
    lateFetches[1].prefetch (late[1], samples);
}
