#include "engine/SpacesReverb.h"

#include "engine/dsp/BalanceTable.h"
#include "engine/SpacesKernels.h"
#include "engine/SpacesReverbBandDecay.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Curve = ParameterDescriptor::Curve;

    const ParameterDescriptor spacesParameters[SpacesReverb::numParameters] = {
        { Curve::exponential, 0.01f, 20.0f, "Time", "Sec" },
        { Curve::linear, 0.0f, 0.2f, "Rev Delay", "Sec" },
        { Curve::linear, 0.0f, 0.1f, "Predelay", "Sec" },
        { Curve::linearWithOff, -48.0f, 0.0f, "Early Level", "dB" },
        { Curve::linearWithOff, -48.0f, 0.0f, "Reverb Level", "dB" },
        { Curve::roundedLinear, 0.0f, 34.0f, "Early Type", nullptr },
        { Curve::linear, -40.0f, 40.0f, "Early Color", nullptr },
        { Curve::roundedLinear, 0.0f, 2.0f, "Early Size", nullptr },
        { Curve::exponential, 10.0f, 400.0f, "Early Lo Cut", "Hz" },
        { Curve::linear, -100.0f, 100.0f, "Early Balance", nullptr },
        { Curve::linear, -50.0f, 50.0f, "Rev Diffuse", nullptr },
        { Curve::exponential, 20.0f, 200.0f, "Lo Cut", "Hz" },
        { Curve::linear, -18.0f, 0.0f, "Lo Dump", "dB" },
        { Curve::exponential, 200.0f, 20000.0f, "Hi Cut", "Hz" },
        { Curve::linear, -50.0f, 50.0f, "Hi Soften", nullptr },
        { Curve::centredOnOne, 0.05f, 2.5f, "Lo Decay", "x" },
        { Curve::exponential, 20.0f, 20000.0f, "Lo XOver", "Hz" },
        { Curve::centredOnOne, 0.05f, 2.5f, "Lo Mid Decay", "x" },
        { Curve::exponential, 20.0f, 20000.0f, "Mid XOver", "Hz" },
        { Curve::centredOnOne, 0.05f, 2.5f, "Hi Mid Decay", "x" },
        { Curve::exponential, 20.0f, 20000.0f, "Hi XOver", "Hz" },
        { Curve::centredOnOne, 0.05f, 2.5f, "Hi Decay", "x" },
        { Curve::roundedLinear, 0.0f, 5.0f, "RevMod Type", nullptr },
        { Curve::linear, -100.0f, 100.0f, "RevMod Rate", nullptr },
        { Curve::linear, 0.0f, 200.0f, "RevMod Width", nullptr },
        { Curve::roundedLinear, 0.0f, 5.0f, "SpcMod Type", nullptr },
        { Curve::linear, -100.0f, 100.0f, "SpcMod Rate", nullptr },
        { Curve::linear, 0.0f, 200.0f, "SpcMod Width", nullptr },
        { Curve::roundedLinear, 0.0f, 1.0f, "Predelay Sync", nullptr },
        { Curve::roundedLinear, 0.0f, 8.0f, "Predelay BPM", nullptr },
        { Curve::roundedLinear, 0.0f, 3.0f, "Reverb Algorithm", nullptr },
        { Curve::linear, 0.0f, 200.0f, "Reverb Stereo Width", "%" },
    };

    enum Parameter
    {
        timeParameter, reverbDelayParameter, predelayParameter, earlyLevelParameter, reverbLevelParameter,
        earlyTypeParameter, earlyColourParameter, earlySizeParameter, earlyLoCutParameter, earlyBalanceParameter,
        diffusionParameter, loCutParameter, loDumpParameter, hiCutParameter, hiSoftenParameter,
        loDecayParameter, loCrossoverParameter, loMidDecayParameter, midCrossoverParameter,
        hiMidDecayParameter, hiCrossoverParameter, hiDecayParameter,
        predelaySyncParameter = 28, predelayNoteParameter, algorithmParameter, widthParameter
    };

    // Lengths in samples at 44.1 kHz, per variant: the six input allpasses
    // (left 1-3, right 1-3), then per channel of the left side and then of
    // the right side its allpass and its delay. Variants: small "Studio",
    // "Tight", "Booth", "Fast", then large "Natural", "Alive", "Smooth", "Open".
    constexpr int numLengths = 6 + 4 * SpacesReverb::numChannels;

    const float networkLengths[8][numLengths] = {
        { 859, 689, 1225, 859, 689, 1226,
          409, 539, 427, 555, 469, 626, 528, 679, 573, 737, 673, 789, 608, 812,
          413, 535, 429, 553, 471, 624, 527, 680, 569, 741, 669, 793, 614, 806 },
        { 661, 529, 942, 661, 529, 942,
          315, 415, 356, 463, 326, 569, 528, 679, 630, 811, 808, 947, 730, 974,
          344, 446, 358, 461, 428, 567, 527, 680, 626, 815, 803, 952, 737, 967 },
        { 503, 402, 717, 503, 402, 717,
          489, 646, 512.35f, 662.94f, 564.71f, 745.88f, 632.94f, 812.35f, 685.29f, 882.94f, 802.94f, 948.24f, 734.12f, 965.88f,
          488.82f, 645.29f, 511.76f, 663.53f, 565.29f, 745.29f, 632.94f, 812.35f, 867.65f, 883.53f, 752.94f, 947.06f, 601.18f, 967.06f },
        { 661, 529, 942, 661, 529, 942,
          409, 539, 427, 555, 469, 626, 528, 679, 573, 737, 673, 789, 608, 812,
          413, 535, 429, 553, 471, 624, 527, 680, 569, 741, 669, 793, 614, 806 },
        { 856, 683, 1218, 856, 683, 1218,
          831, 1098, 871, 1127, 960, 1268, 1076, 1381, 1165, 1501, 1365, 1612, 1248, 1642,
          831, 1097, 870, 1128, 961, 1267, 1076, 1381, 1475, 1502, 1280, 1610, 1022, 1644 },
        { 856, 683, 1218, 856, 683, 1218,
          692.5f, 915, 725.83f, 1024.55f, 872.73f, 1152.73f, 1076, 1381, 1281.5f, 1651.1f, 1638, 1773.2f, 1497.6f, 1970.4f,
          692.5f, 914.17f, 790.91f, 940, 873.64f, 1151.82f, 1076, 1381, 1622.5f, 1652.2f, 1408, 1932, 1226.4f, 1972.8f },
        { 1027.2f, 819.6f, 1461.6f, 1027.2f, 819.6f, 1461.6f,
          1412.7f, 1866.6f, 1480.7f, 1915.9f, 1632, 2155.6f, 1829.2f, 2347.7f, 1980.5f, 2551.7f, 2320.5f, 2740.4f, 2121.6f, 2791.4f,
          1412.7f, 1864.9f, 1479, 1917.6f, 1633.7f, 2153.9f, 1829.2f, 2347.7f, 2507.5f, 2553.4f, 2176, 2737, 1737.4f, 2794.8f },
        { 1113, 888, 1583, 1113, 888, 1583,
          831, 1098, 871, 1127, 960, 1268, 1076, 1381, 1165, 1501, 1365, 1612, 1248, 1642,
          831, 1097, 870, 1128, 961, 1267, 1076, 1381, 1475, 1502, 1280, 1610, 1022, 1644 },
    };

    const float channelAllpassGains[8] = { 0.28f, 0.08f, 0.276f, 0.08f, 0.276f, 0.276f, 0.276f, 0.08f };

    // Right channels 0, 5 and 6 turn positive in these variants.
    bool rightOuterChannelsPositive (int variant) noexcept
    {
        return variant == 2 || variant >= 4;
    }

    struct Modulation
    {
        int depth;
        float rate;
    };

    // Odd channels only: channels 1, 3 and 5 of each side.
    const Modulation channelModulation[2][3] = {
        { { 10, 0.7f }, { 14, 0.403f }, { 19, 0.335f } },
        { { 11, 0.678f }, { 15, 0.403f }, { 19, 0.302f } },
    };

    constexpr float twoPi = 6.283f;

    // Band times are limited here, which also bounds every channel's loop gain.
    constexpr float longestBandTime = 20.0f;

    // A band's 60 dB counts one pass through a channel as 1600 samples at the
    // reference rate, whatever the variant's lengths.
    constexpr double passesPerSample = 0.000625;

    // The large spaces decay in this share of Time: their longer channels
    // would otherwise ring on past what the same Time gives the small ones.
    constexpr float largeTimeFactor = 0.6f;

    // Each crossover stays at least this factor above the one below, so the
    // band-decay prototype keeps three distinct poles.
    constexpr double crossoverSpacing = 1.01;

    // A band losing 180 dB or more per pass counts as silent.
    constexpr double silentBandGain = 1.0e-9;

    // Early taps sit 3 dB under the pattern library's levels.
    constexpr float earlyTapLevel = 0.7f;

    // The patterns' delays are counted at 44.1 kHz (1/44100 as a float).
    constexpr float secondsPerPatternSample = 2.2675737e-5f;

    // Each side's seven channels run near unit gain; their sum is brought
    // down to the level of the early reflections.
    constexpr float channelSumGain = 0.2f;

    // The input line is read through its taps alone; its own delay keeps
    // the read position out of their way.
    constexpr int inputLineDelay = 65000;

    // A new Reverb Algorithm fades out and in again over this long each way.
    constexpr float rebuildFadeSeconds = 0.1f;

    // Halves (as an integer would) while above the longest start the line
    // allows; any finite length ends in shortest..32767.
    int limitStart (double samples, int shortest) noexcept
    {
        if (! (samples > 0.0))
            return shortest;
        if (samples > 1.0e12)
            samples = 1.0e12;
        while (samples >= 32768.0)
            samples *= 0.5;
        const int start = (int) samples;
        return start < shortest ? shortest : start;
    }
}

SpacesReverb::SpacesReverb (int isLarge) : large (isLarge != 0 ? 1 : 0)
{
    setParameterTable (spacesParameters, numParameters);

    const FilterLanes::Kind chain[] = { FilterLanes::secondOrder, FilterLanes::firstOrder, FilterLanes::firstOrder };
    channelFilters.configure (2 * lanesPerSide, 3, chain);

    inputLine.setDelay (inputLineDelay);
    // The network's lines are read within their own delays (the modulated
    // ones within their fixed swing too); the input line's taps move with
    // the predelays, so it keeps its whole length.
    for (auto& side : sides)
    {
        for (auto& line : side.inputAllpasses)
            line.reserveReach (0);
        for (auto& channel : side.channels)
        {
            channel.allpass.reserveReach (0);
            channel.delay.reserveReach (0);
        }
    }
    updateEarlyGains();
    updateDiffusion();
    prepare (44100.0f, 2, 2);

    for (auto& side : sides)
        side.early.current = side.early.target;

    // Lines come up inactive and uncleared: clear them before the first block.
    reset();
}

SpacesReverb::~SpacesReverb() = default;

void SpacesReverb::reset()
{
    forgetLineBlocks();
    inputLine.clear();
    tone.reset();

    // "LFO phase 0" is the start position 0, as for the hall, plate and
    // source reverbs: each modulated delay starts at the top of its swing.
    for (auto& side : sides)
    {
        for (auto& allpass : side.inputAllpasses)
            allpass.reset (0.0f);

        for (auto& channel : side.channels)
        {
            channel.allpass.reset (0.0f);
            channel.delay.clear();
            channel.loop.clear();
            channel.bandBiquad.reset();
            channel.bandFirstOrder.reset();
            channel.hiSoften.reset();
        }

        side.colour.reset();
    }
    channelFilters.reset();
}

// A new network happens now, while the engine holds this reverb silent.
void SpacesReverb::restart()
{
    fade.finish();
    setupNetwork();
    reset();
}

void SpacesReverb::prepare (float newSampleRate, int inputs, int outputs)
{
    if (std::abs (newSampleRate - sampleRate) > 1.0f)
    {
        sampleRate = newSampleRate;
        fade.setFadeTime (rebuildFadeSeconds, sampleRate);

        tone.setSampleRate (sampleRate);
        for (auto& side : sides)
        {
            side.colour.setSampleRate (sampleRate);
            for (auto& allpass : side.inputAllpasses)
                allpass.setSampleRate (sampleRate);
            for (auto& channel : side.channels)
            {
                // The modulation keeps its rate in Hz at every running rate.
                channel.allpass.setSampleRate (sampleRate);
                channel.bandBiquad.setSampleRate (sampleRate);
                channel.bandFirstOrder.setSampleRate (sampleRate);
                channel.hiSoften.setSampleRate (sampleRate);
            }
        }

        setupNetwork();
        updateDelays();
        setupEarlyReflections();
        updateReverbTone();
        updateHiSoften();
        updateBandDecay();
        setFixedModulation();
        forgetLineBlocks();
    }

    numInputs = inputs;
    numOutputs = outputs;
}

const ParameterDescriptor* SpacesReverb::getParameterInfo (ParameterTableInfo* info)
{
    const auto* table = ReverbAlgorithm::getParameterInfo (info);
    // Only the first rows are announced; the setters still take all of them.
    if (info != nullptr)
        info->count = numReportedParameters;
    return table;
}

void SpacesReverb::setTempo (float bpm)
{
    if (predelayTime.setTempo (bpm))
        updateDelays();
}

void SpacesReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case timeParameter:         time = user; updateBandDecay(); break;
        case reverbDelayParameter:  reverbDelay = user; updateDelays(); break;
        case predelayParameter:     predelayTime.setSeconds (user); updateDelays(); break;
        case earlyLevelParameter:   earlyLevel = user; updateEarlyGains(); break;
        case reverbLevelParameter:  reverbLevel.target = std::pow (10.0f, user / 20.0f); break;
        case earlyTypeParameter:    earlyType = (int) user; setupEarlyReflections(); break;
        case earlyColourParameter:  earlyColour = user; updateEarlyColour(); break;
        case earlySizeParameter:    earlySize = (int) user; setupEarlyReflections(); break;
        case earlyLoCutParameter:   earlyLoCut = user; updateEarlyColour(); break;
        case earlyBalanceParameter: earlyBalance = normal; updateEarlyGains(); break;
        case diffusionParameter:    diffusion = normal; updateDiffusion(); break;
        case loCutParameter:        loCut = user; updateReverbTone(); break;
        case loDumpParameter:       loDump = user; updateReverbTone(); break;
        case hiCutParameter:        hiCut = user; updateReverbTone(); break;

        case hiSoftenParameter:
            hiSoften = hiSoftenFrequency (normal);
            updateHiSoften();
            // The loop's gain limit counts the soften filter in.
            updateBandDecay();
            break;

        case loDecayParameter:      decayFactors[0] = user; updateBandDecay(); break;
        case loMidDecayParameter:   decayFactors[1] = user; updateBandDecay(); break;
        case hiMidDecayParameter:   decayFactors[2] = user; updateBandDecay(); break;
        case hiDecayParameter:      decayFactors[3] = user; updateBandDecay(); break;
        case loCrossoverParameter:  crossoverFrequencies[0] = user; updateBandDecay(); break;
        case midCrossoverParameter: crossoverFrequencies[1] = user; updateBandDecay(); break;
        case hiCrossoverParameter:  crossoverFrequencies[2] = user; updateBandDecay(); break;

        case predelaySyncParameter: predelayTime.setSync ((int) user); updateDelays(); break;
        case predelayNoteParameter: predelayTime.setNoteIndex ((int) user); updateDelays(); break;

        case algorithmParameter:
            // Heard after the fade-out, when process rebuilds the network.
            if ((int) user != algorithm)
            {
                algorithm = (int) user;
                fade.start();
            }
            break;
        case widthParameter:        width.target = user / 100.0f; break;

        default:
            // The modulation rows are accepted and converted, and change nothing.
            break;
    }
}

// A side's channel lines as its kept blocks take them.
auto SpacesReverb::channelLinesOf (Side& side) noexcept
{
    return [&side] (int i) {
        return ChannelLinesOf { side.channels[i].allpass, side.channels[i].delay, side.channels[i].loop.data() };
    };
}

void SpacesReverb::forgetLineBlocks() noexcept
{
    for (auto& side : sides)
        side.lineBlocks.forget (side.inputAllpasses, channelLinesOf (side));
}

void SpacesReverb::prefetch (int samples) noexcept
{
    // The lines first where the kept blocks moved them: the fetch reads them.
    for (auto& side : sides)
        side.lineBlocks.handBack (side.inputAllpasses, channelLinesOf (side));
    ReverbAlgorithm::prefetch (samples);
}

void SpacesReverb::setupNetwork() noexcept
{
    forgetLineBlocks();
    const int variant = (large != 0 ? 4 : 0) + (algorithm < 0 ? 0 : algorithm > 3 ? 3 : algorithm);
    const float* lengths = networkLengths[variant];
    const auto length = [this] (float samplesAt44k) {
        return (int) ((double) sampleRate * (double) samplesAt44k / 44100.0);
    };

    // A channel's loop is its delay and the block it carries over: the delay
    // makes up for the block's time, so the loop lasts as long at every rate.
    const auto loopDelay = [this] (float samplesAt44k) {
        constexpr double block = AudioBlock::size;
        return (int) ((double) sampleRate * ((double) samplesAt44k + block) / 44100.0) - AudioBlock::size;
    };

    const float channelGain = channelAllpassGains[variant];
    const bool outerPositive = rightOuterChannelsPositive (variant);

    for (int s = 0; s < 2; ++s)
    {
        auto& side = sides[s];
        for (int i = 0; i < 3; ++i)
            side.inputAllpasses[i].setDelay (length (lengths[3 * s + i]));

        for (int i = 0; i < numChannels; ++i)
        {
            auto& channel = side.channels[i];
            const float* pair = lengths + 6 + 2 * (numChannels * s + i);
            channel.allpass.setDelay (length (pair[0]));
            channel.delay.setDelay (loopDelay (pair[1]));

            bool positive = false;
            if (s == 0)
                positive = (i == 0);
            else
                positive = outerPositive && (i == 0 || i == 5 || i == 6);
            channel.allpass.setGain (positive ? channelGain : -channelGain);
        }
    }
}

void SpacesReverb::setFixedModulation() noexcept
{
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 3; ++k)
        {
            const auto& m = channelModulation[s][k];
            sides[s].channels[2 * k + 1].allpass.setModulation (m.depth, m.rate);
        }
}

void SpacesReverb::updateDelays() noexcept
{
    const int shortest = shortestPredelaySamples (sampleRate);
    earlyStart = limitStart (std::floor ((double) sampleRate * predelayTime.getSeconds()), shortest);
    reverbStart = limitStart ((double) earlyStart + std::floor ((double) reverbDelay * (double) sampleRate), shortest);
}

void SpacesReverb::updateDiffusion() noexcept
{
    forgetLineBlocks();
    setInputDiffusion (sides[0].inputAllpasses, sides[1].inputAllpasses, diffusion);
}

void SpacesReverb::updateReverbTone() noexcept
{
    designReverbTone (tone, loCut, loDump, hiCut);
    toneForm.derive (tone.coefficientArray());
}

void SpacesReverb::updateHiSoften() noexcept
{
    for (auto& side : sides)
        for (auto& channel : side.channels)
            channel.hiSoften.setLowPass (hiSoften);
    updateChannelFilterLanes();
}

void SpacesReverb::updateChannelFilterLanes() noexcept
{
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < numChannels; ++i)
        {
            const auto& channel = sides[s].channels[i];
            const int lane = s * lanesPerSide + i;
            channelFilters.setDesign (0, lane, channel.bandBiquad);
            channelFilters.setDesign (1, lane, channel.bandFirstOrder);
            channelFilters.setDesign (2, lane, channel.hiSoften);
        }
}

void SpacesReverb::updateColourLanes() noexcept
{
    FirstOrderFilter unity;
    unity.setUnity();
    for (int s = 0; s < 2; ++s)
    {
        const int lane = s * lanesPerSide + colourLane;
        channelFilters.setDesign (0, lane, sides[s].colour);
        channelFilters.setDesign (1, lane, unity);
        channelFilters.setDesign (2, lane, unity);
    }
}

void SpacesReverb::updateBandDecay() noexcept
{
    double w[3] = { twoPi * crossoverFrequencies[0], twoPi * crossoverFrequencies[1], twoPi * crossoverFrequencies[2] };
    if (w[1] < crossoverSpacing * w[0])
        w[1] = crossoverSpacing * w[0];
    if (w[2] < crossoverSpacing * w[1])
        w[2] = crossoverSpacing * w[1];

    // 60 dB in a band's time, counted per pass at the reference rate: the
    // loops are that much longer at higher rates.
    const auto passGain = [] (float seconds) {
        return std::pow (0.001, 1.0 / ((double) referenceSampleRate * (double) seconds * passesPerSample));
    };

    const float k = large != 0 ? largeTimeFactor : 1.0f;
    double gains[4];
    for (int band = 0; band < 4; ++band)
    {
        bandTimes[band] = std::fmin (decayFactors[band] * time * k, longestBandTime);
        gains[band] = passGain (bandTimes[band]);

        // A silent band is gone after one pass either way; as an exact zero
        // it drops out of the design instead of leaving a coefficient too
        // small for the root finding.
        if (gains[band] < silentBandGain)
            gains[band] = 0.0;
    }
    for (int i = 0; i < 3; ++i)
        crossovers[i] = (float) w[i];

    auto& first = sides[0].channels[0];
    designBandDecay (gains, w, passGain (longestBandTime), first.hiSoften, first.bandBiquad, first.bandFirstOrder);

    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < numChannels; ++i)
        {
            if (s == 0 && i == 0)
                continue;
            sides[s].channels[i].bandBiquad.copyCoefficientsFrom (first.bandBiquad);
            sides[s].channels[i].bandFirstOrder.copyCoefficientsFrom (first.bandFirstOrder);
        }
    updateChannelFilterLanes();
}

const EarlyReflectionPattern& SpacesReverb::currentPattern() const noexcept
{
    const int last = numEarlyReflectionPatterns - 1;
    return earlyReflectionTable[earlyType < 0 ? 0 : earlyType > last ? last : earlyType];
}

void SpacesReverb::setupEarlyReflections() noexcept
{
    const auto& row = currentPattern();
    const float b = earlySize == 0 ? row.scaleAtSize0 : earlySize == 2 ? row.scaleAtSize2 : 1.0f;

    const EarlyReflectionTap* taps[2] = { row.leftTaps, row.rightTaps };
    const int counts[2] = { row.leftCount, row.rightCount };
    const float decibels[2] = { row.leftDecibels, row.rightDecibels };

    for (int s = 0; s < 2; ++s)
    {
        auto& side = sides[s];
        const float level = std::pow (10.0f, decibels[s] / 20.0f) * earlyTapLevel;
        side.tapCount = counts[s] < maxEarlyReflectionTaps ? counts[s] : maxEarlyReflectionTaps;
        for (int k = 0; k < side.tapCount; ++k)
        {
            const auto& tap = taps[s][k];
            side.taps[k].delay = (int) ((float) (tap.delay - earlyReflectionTapOffset) * sampleRate * b * secondsPerPatternSample);
            side.taps[k].gain = tap.gain * level;
            side.taps[k].kind = tap.kind;
        }
        side.readsStart = -1;
    }

    updateEarlyColour();
}

void SpacesReverb::updateEarlyColour() noexcept
{
    const float f = std::pow (3.0f, earlyColour / 40.0f) * currentPattern().colourFrequency;
    const float w = twoPi * f;
    sides[0].colour.setFirstOrderPair (0.0f, w, 1.0f, w, 1.0f, 0.0f, 1.0f, twoPi * earlyLoCut);
    sides[1].colour.copyCoefficientsFrom (sides[0].colour);
    updateColourLanes();
}

void SpacesReverb::updateEarlyGains() noexcept
{
    const float g = std::pow (10.0f, earlyLevel / 20.0f);
    float left = 1.0f, right = 1.0f;
    balanceGainsLookup (earlyBalance, &left, &right);
    sides[0].early.target = left * g;
    sides[1].early.target = right * g;
}

void SpacesReverb::renderEarly (Side& side, AudioBlock& out) noexcept
{
    const float early = side.early.next();

    if (side.readsStart != earlyStart || side.readsLevel != early)
    {
        // A tap reaching past the line's oldest sample would read the newest
        // audio instead: such taps stay silent.
        const int reach = inputLineLength - AudioBlock::size;
        side.readCount = 0;
        side.readReach = 0;
        for (int k = 0; k < side.tapCount; ++k)
        {
            const int delay = side.taps[k].delay + earlyStart;
            if (delay < reach)
            {
                side.readDelays[side.readCount] = delay;
                side.readGains[side.readCount++] = side.taps[k].gain * early;
                side.readReach = std::max (side.readReach, delay);
            }
        }
        side.readsStart = earlyStart;
        side.readsLevel = early;
    }

    // The block last written starts where a tap of no delay reads; the taps
    // replace what out held.
    const TapRead newest = inputLine.tapRead (0, 0.0f);
    spacesKernels().lineTaps (out.data(), newest.buffer, newest.mask, newest.start, side.readDelays, side.readGains,
                              side.readCount, side.readReach);
}

void SpacesReverb::runDiffuseSide (Side& side, const AudioBlock& in, AudioBlock& sum) noexcept
{
    // The loops' sum as they are (x 1 changes no sample).
    sum.clear();
    const auto channel = [&side] (int i) {
        return ChannelLinesOf { side.channels[i].allpass, side.channels[i].delay, side.channels[i].loop.data() };
    };
    side.lineBlocks.run (side.inputAllpasses, channel, in.data(), work.data(), sum.data(), 1.0f);
}

// One block of the network (one side per output; the right one only with two):
//
//   in L, R --monoSum--> x fade --> inputLine
//                                     |
//        +----------------------------+----------------------------+
//        | taps at earlyStart + pattern delay                      | tap at reverbStart
//        v                                                         v
//   renderEarly: sum of side.taps x side.early               tone (Lo Cut, Lo Dump, Hi Cut)
//     --> out L, R                                                 |
//        |                                                         v
//        |                          runDiffuseSide: inputAllpasses[0..2] (one chain) --> w
//        |                            channel i = 0..6: loop += w --> allpass (odd i
//        |                            modulated) --> delay --> loop; sum += loop
//        |                                                         |
//        |          channelFilters: every loop --> bandBiquad --> bandFirstOrder
//        |                          --> hiSoften, carried to the next block;
//        |                          beside them out L, R --> side.colour
//        v                                                         v
//   out L += g ((1/2 + h) sum L + (1/2 - h) sum R), out R mirrored;
//   g = channelSumGain x Reverb Level, h = width / 2
//        |
//        v
//   out x fade; at silence setupNetwork and reset
void SpacesReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    const auto level = fade.advanceRamp();
    const bool fading = level.from != 1.0f || level.to != 1.0f;
    const bool stereo = numOutputs > 1;

    // The input made where it goes in the line, where it lies there in one piece.
    float* const written = inputLine.writeTarget (work.data());
    monoSum (written, input, numInputs, 1.0f);
    if (fading)
        blockScaleRamp (written, written, level.from, level.to);
    inputLine.commitWrite (written);

    renderEarly (sides[0], output[0]);
    if (stereo)
        renderEarly (sides[1], output[1]);

    AudioBlock reverbIn, sumLeft, sumRight;
    // The tone reads the line's tap where it lies in one piece.
    const TapRead reverbTap = inputLine.tapRead (reverbStart, 1.0f);
    const float* toneIn = reverbTap.buffer + reverbTap.start;
    if (reverbTap.start + AudioBlock::size > reverbTap.mask + 1)
    {
        inputLine.readTap (reverbIn.data(), reverbStart);
        toneIn = reverbIn.data();
    }
    spacesKernels().tone (tone.coefficientArray(), tone.stateArray(), toneForm, toneIn, reverbIn.data());

    runDiffuseSide (sides[0], reverbIn, sumLeft);
    if (stereo)
        runDiffuseSide (sides[1], reverbIn, sumRight);

    // The loops' filters for the next block, and the early reflections'
    // colour in each side's spare lane (its later sections unity).
    float* lanes[2 * lanesPerSide];
    for (int s = 0; s < 2; ++s)
    {
        for (int i = 0; i < numChannels; ++i)
            lanes[s * lanesPerSide + i] = sides[s].channels[i].loop.data();
        lanes[s * lanesPerSide + colourLane] = output[stereo ? s : 0].data();
    }
    channelFilters.numLanes = stereo ? 2 * lanesPerSide : lanesPerSide;
    channelFilters.process (lanes);

    const float g = channelSumGain * reverbLevel.next();
    const float h = width.next() * 0.5f;
    if (! stereo)
    {
        blockAccumulateScaled (output[0].data(), sumLeft.data(), g);
    }
    else
    {
        spacesKernels().mix (output[0].data(), output[1].data(), sumLeft.data(), sumRight.data(), (0.5f + h) * g,
                             (0.5f - h) * g);
    }

    if (fading)
    {
        blockScaleRamp (output[0].data(), output[0].data(), level.from, level.to);
        if (stereo)
            blockScaleRamp (output[1].data(), output[1].data(), level.from, level.to);
    }

    // Cleared while nothing of the network is heard.
    if (level.silent)
    {
        setupNetwork();
        reset();
    }
}
