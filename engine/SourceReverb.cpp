#include "engine/SourceReverb.h"

#include "engine/SourceKernels.h"
#include "engine/SpacesKernels.h"

#include "engine/dsp/BalanceTable.h"
#include "engine/dsp/Levels.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Curve = ParameterDescriptor::Curve;

    const ParameterDescriptor sourceReverbTable[SourceReverb::numParameters] = {
        { Curve::roundedLinear, 0.0f, 9.0f, "Space", nullptr },
        { Curve::exponential, 0.1f, 20.0f, "Time", "Sec" },
        { Curve::linear, 0.0f, 0.3f, "Predelay", "Sec" },
        { Curve::linearWithOff, -48.0f, 12.0f, "Dry Level", "dB" },
        { Curve::linearWithOff, -48.0f, 0.0f, "Early Level", "dB" },
        { Curve::linearWithOff, -48.0f, 0.0f, "Reverb Level", "dB" },
        { Curve::roundedLinear, 0.0f, 6.0f, "Source L Dist", nullptr },
        { Curve::linear, -100.0f, 100.0f, "Source L Radial", nullptr },
        { Curve::linearWithOff, -48.0f, 0.0f, "Source L Level", "dB" },
        { Curve::roundedLinear, 0.0f, 6.0f, "Source R Dist", nullptr },
        { Curve::linear, -100.0f, 100.0f, "Source R Radial", nullptr },
        { Curve::linearWithOff, -48.0f, 0.0f, "Source R Level", "dB" },
        { Curve::linear, -50.0f, 50.0f, "Early Lo Color", nullptr },
        { Curve::linear, -50.0f, 50.0f, "Early Hi Color", nullptr },
        { Curve::linear, 0.0f, 100.0f, "Early Start", nullptr },
        { Curve::linear, 0.0f, 100.0f, "Early Stop", nullptr },
        { Curve::linear, 0.0f, 100.0f, "Early Decrease", nullptr },
        { Curve::linear, 0.0f, 100.0f, "Rev Size", nullptr },
        { Curve::linear, -50.0f, 50.0f, "Rev Diffuse", nullptr },
        { Curve::exponential, 20.0f, 200.0f, "Lo Cut", "Hz" },
        { Curve::linear, -18.0f, 0.0f, "Lo Dump", "dB" },
        { Curve::exponential, 200.0f, 20000.0f, "Hi Cut", "Hz" },
        { Curve::linear, -50.0f, 50.0f, "Hi Soften", nullptr },
        { Curve::roundedLinear, 0.0f, 1.0f, "Predelay Sync", nullptr },
        { Curve::roundedLinear, 0.0f, 8.0f, "Predelay BPM", nullptr },
    };

    // The information record has always reported the first 17 rows; the
    // setters accept all of them.
    constexpr int reportedParameterCount = 17;

    constexpr int longestPredelay = 32767;

    // Lengths of the network in samples at 44100 Hz, before the Rev Size factor.
    constexpr int inputAllpassLengths[3] = { 856, 683, 1218 };
    constexpr int channelAllpassLengths[2][SourceReverb::numChannels] = {
        { 831, 871, 960, 1076, 1165, 1365, 1248 },
        { 831, 870, 961, 1076, 1475, 1280, 1022 }
    };
    constexpr int channelDelayLengths[2][SourceReverb::numChannels] = {
        { 1098, 1127, 1268, 1381, 1501, 1612, 1642 },
        { 1097, 1128, 1267, 1381, 1502, 1610, 1644 }
    };
    constexpr float channelAllpassGain = 0.276f;
    constexpr int channelLineSize = 4096;

    // Rev Size (0..1) scales the channel lengths from 0.3 to 1.6 times the
    // table's (the input allpasses by the square root of that).
    constexpr float smallestRevSize = 0.3f;
    constexpr float revSizeSpan = 1.3f;

    // 60 dB in Time counts one pass through a channel as 1600 samples at the
    // reference rate, whatever Rev Size makes of the lengths.
    constexpr float passesPerSample = 0.000625f;

    constexpr float twoPi = 6.283f;

    // Each side's seven channels run near unit gain; their sum is brought
    // down to the level of the early sound.
    constexpr float channelSumGain = 0.2f;

    // Lanes of toneAndColour: the tone, then source L's colour and source R's.
    constexpr int toneLane = 0;
    constexpr int firstColourLane = 1;

    // A Rev Size change fades the diffuse reverb out and in over this long.
    constexpr float rebuildFadeSeconds = 0.1f;

    // Dist 0..6 becomes -1..1 around the middle distance 3.
    constexpr float middleDistance = 3.0f;

    // Early Lo and Hi Color (-50..50) become -1..1.
    constexpr float colourPerUnit = 0.02f;

    // Depth in samples and rate in Hz of the odd channels' allpasses.
    struct Modulation
    {
        int depth;
        float rate;
    };
    constexpr Modulation channelModulation[2][3] = {
        { { 10, 0.7f }, { 14, 0.403f }, { 19, 0.335f } },
        { { 11, 0.678f }, { 15, 0.403f }, { 19, 0.302f } }
    };
}

SourceReverb::SourceReverb()
{
    setParameterTable (sourceReverbTable, numParameters);

    const FilterLanes::Kind decay = FilterLanes::firstOrder;
    decayLanes.configure (2 * numChannels, 1, &decay);
    const FilterLanes::Kind biquad = FilterLanes::secondOrder;
    toneAndColour.configure (firstColourLane + 2, 1, &biquad);

    for (auto& line : predelayLines)
        line.setDelay (predelaySamples);

    // Every line of the network is read within its own delay (the modulated
    // ones within their fixed swing too).
    for (int side = 0; side < 2; ++side)
    {
        predelayLines[side].reserveReach (0);
        for (auto& line : inputAllpasses[side])
            line.reserveReach (0);
        for (int i = 0; i < numChannels; ++i)
        {
            channelAllpasses[side][i].reserveReach (0);
            channelDelays[side][i].reserveReach (0);
        }
    }

    updateDiffusion();
    prepare (44100.0f, 2, 2);

    // Lines come out of construction unclear and inactive; a freshly built
    // algorithm must already run with its set delays.
    reset();
}

SourceReverb::~SourceReverb() = default;

const ParameterDescriptor* SourceReverb::getParameterInfo (ParameterTableInfo* info)
{
    const ParameterDescriptor* table = ReverbAlgorithm::getParameterInfo (info);
    if (info != nullptr)
        info->count = reportedParameterCount;
    return table;
}

// A rebuild the values asked for happens now, while the engine holds this
// reverb silent, rather than as a fade of its own afterwards.
void SourceReverb::restart()
{
    fade.finish();
    setupNetwork();
    reset();
}

void SourceReverb::reset()
{
    for (auto& line : predelayLines)
        line.clear();
    for (auto& unit : units)
        unit.reset();
    tone.reset();
    toneAndColour.reset();
    resetNetwork();
}

void SourceReverb::prepare (float newSampleRate, int newNumInputs, int newNumOutputs)
{
    if (std::abs (newSampleRate - sampleRate) > 1.0f)
    {
        sampleRate = newSampleRate;

        for (auto& unit : units)
            unit.setFormat (sampleRate, newNumOutputs);

        tone.setSampleRate (sampleRate);
        for (auto& side : decayFilters)
            for (auto& filter : side)
                filter.setSampleRate (sampleRate);

        // The modulation keeps its rate in Hz at every running rate.
        for (int side = 0; side < 2; ++side)
        {
            for (auto& line : inputAllpasses[side])
                line.setSampleRate (sampleRate);
            for (auto& line : channelAllpasses[side])
                line.setSampleRate (sampleRate);
        }

        setupNetwork();
        updatePredelay();
        updateReverbTone();
        updateDecay();
        setupModulation();

        fade.setFadeTime (rebuildFadeSeconds, sampleRate);
    }

    numInputs = newNumInputs;
    numOutputs = newNumOutputs;
}

void SourceReverb::setTempo (float bpm)
{
    if (predelayTime.setTempo (bpm))
        updatePredelay();
}

// A side's channel lines as its kept blocks take them.
auto SourceReverb::channelLinesOf (int side) noexcept
{
    return [this, side] (int i) {
        return ChannelLinesOf { channelAllpasses[side][i], channelDelays[side][i], loops[side][i].data() };
    };
}

void SourceReverb::prefetch (int samples) noexcept
{
    // The lines first where the kept blocks moved them: the fetch reads them.
    for (int side = 0; side < 2; ++side)
        lineBlocks[side].handBack (inputAllpasses[side], channelLinesOf (side));
    ReverbAlgorithm::prefetch (samples);
    for (int i = 0; i < std::min (numInputs, 2); ++i)
        units[i].prefetch (samples);
}

void SourceReverb::radialPan (float x, float& toLeft, float& toRight) noexcept
{
    linearBalanceGains ((x + 1.0f) * 0.5f, toLeft, toRight);
}

void SourceReverb::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case space:
            spaceIndex = (int) user;
            for (auto& unit : units)
                unit.setSpace (spaceIndex);
            updateToneAndColourLanes();
            break;

        case time:
            timeSeconds = user;
            updateDecay();
            break;

        case predelay:
            predelayTime.setSeconds (user);
            updatePredelay();
            break;

        case dryLevel:
            break;

        case earlyLevel:   earlyGain.target = decibelsToGain (user); break;
        case reverbLevel:  reverbGain.target = decibelsToGain (user); break;
        case sourceLLevel: sourceGains[0].target = decibelsToGain (user); break;
        case sourceRLevel: sourceGains[1].target = decibelsToGain (user); break;

        case sourceLDist: units[0].setDistance ((user - middleDistance) / middleDistance); break;
        case sourceRDist: units[1].setDistance ((user - middleDistance) / middleDistance); break;

        case sourceLRadial:
        case sourceRRadial:
        {
            const int source = index == sourceLRadial ? 0 : 1;
            radials[source] = user / 100.0f;
            units[source].setRadial (radials[source]);
            radialPan (radials[source], dryMatrix[2 * source], dryMatrix[2 * source + 1]);
            break;
        }

        case earlyLoColor:
            for (auto& unit : units)
                unit.setLowColour (user * colourPerUnit);
            updateToneAndColourLanes();
            break;

        case earlyHiColor:
            for (auto& unit : units)
                unit.setHighColour (user * colourPerUnit);
            updateToneAndColourLanes();
            break;

        case earlyStart:
            for (auto& unit : units)
                unit.setEarlyStart (normal);
            break;

        case earlyStop:
            for (auto& unit : units)
                unit.setEarlyStop (normal);
            break;

        case earlyDecrease:
            for (auto& unit : units)
                unit.setEarlyDecrease (normal);
            break;

        case revSize:
            // Every Rev Size value, even the present one, restarts the fade:
            // the network is rebuilt and cleared at its bottom.
            revSizeNormal = normal;
            fade.start();
            break;

        case revDiffuse:
            revDiffuseNormal = normal;
            updateDiffusion();
            break;

        case loCut:  loCutHz = user;  updateReverbTone(); break;
        case loDump: loDumpDb = user; updateReverbTone(); break;
        case hiCut:  hiCutHz = user;  updateReverbTone(); break;

        case hiSoften:
            hiSoftenHz = hiSoftenFrequency (normal);
            updateDecay();
            break;

        case predelaySync:
            predelayTime.setSync ((int) user);
            updatePredelay();
            break;

        case predelayBpm:
            predelayTime.setNoteIndex ((int) user);
            updatePredelay();
            break;

        default:
            break;
    }
}

void SourceReverb::updatePredelay() noexcept
{
    const double seconds = predelayTime.getSeconds();

    // These lines are half as long as the other algorithms' predelays, so the
    // length is taken here. Halving keeps a long synced note on the beat grid;
    // done in double so that an extreme tempo cannot overflow the conversion.
    double n = std::floor ((double) sampleRate * seconds);
    if (! (n < 1.0e18))
        n = 1.0e18;
    while (n > longestPredelay)
        n = std::floor (n * 0.5);

    predelaySamples = std::max ((int) n, shortestPredelaySamples (sampleRate));
    for (auto& line : predelayLines)
        line.setDelay (predelaySamples);
}

void SourceReverb::updateDiffusion() noexcept
{
    forgetLineBlocks();
    setInputDiffusion (inputAllpasses[0], inputAllpasses[1], revDiffuseNormal);
}

void SourceReverb::updateReverbTone() noexcept
{
    designReverbTone (tone, loCutHz, loDumpDb, hiCutHz);
    updateToneAndColourLanes();
}

void SourceReverb::updateToneAndColourLanes() noexcept
{
    toneAndColour.setDesign (0, toneLane, tone);
    for (int source = 0; source < 2; ++source)
        toneAndColour.setDesign (0, firstColourLane + source, units[source].getColour());
}

void SourceReverb::updateDecay() noexcept
{
    // The last block's loops decay as they would have at its end, before the
    // new design takes over.
    if (decayPending)
        decayLoops();

    // 60 dB in Time, counted per pass at the reference rate: the channels
    // are that much longer at higher rates.
    const float k = std::pow (0.001f, 1.0f / (referenceSampleRate * timeSeconds * passesPerSample));
    const float w = twoPi * hiSoftenHz;

    FirstOrderFilter& design = decayFilters[0][0];
    design.setAnalog (0.0f, k * w, 1.0f, w);
    for (auto& side : decayFilters)
        for (auto& filter : side)
            if (&filter != &design)
                filter.copyCoefficientsFrom (design);

    for (int lane = 0; lane < 2 * numChannels; ++lane)
        decayLanes.setDesign (0, lane, design);
}

void SourceReverb::forgetLineBlocks() noexcept
{
    for (int side = 0; side < 2; ++side)
        lineBlocks[side].forget (inputAllpasses[side], channelLinesOf (side));
}

void SourceReverb::setupNetwork() noexcept
{
    forgetLineBlocks();
    const float a = revSizeSpan * revSizeNormal + smallestRevSize;
    const float inputScale = sampleRate * std::sqrt (a) / referenceSampleRate;
    const float channelScale = sampleRate * a / referenceSampleRate;

    // A channel's loop is its delay and the block it carries over: the delay
    // makes up for the block's time, so the loop lasts as long at every rate.
    const double blockMakeUp = AudioBlock::size * ((double) sampleRate / (double) referenceSampleRate - 1.0);

    for (int side = 0; side < 2; ++side)
    {
        for (int stage = 0; stage < 3; ++stage)
            inputAllpasses[side][stage].setDelay ((int) (inputScale * (float) inputAllpassLengths[stage]));

        for (int i = 0; i < numChannels; ++i)
        {
            int allpassLength = (int) (channelScale * (float) channelAllpassLengths[side][i]);

            // A modulated read swings by its depth around the length and
            // interpolates two samples further back: keep all of it inside
            // the line, or it would wrap onto the newest samples.
            if ((i & 1) != 0)
                allpassLength = std::min (allpassLength, channelLineSize - 3 - channelModulation[side][i / 2].depth);

            channelAllpasses[side][i].setDelay (allpassLength);
            const float delay = channelScale * (float) channelDelayLengths[side][i];
            channelDelays[side][i].setDelay ((int) ((double) delay + blockMakeUp));

            const bool positive = (side == 0 && i == 0) || (side == 1 && (i == 0 || i == 5 || i == 6));
            channelAllpasses[side][i].setGain (positive ? channelAllpassGain : -channelAllpassGain);
        }
    }
}

void SourceReverb::setupModulation() noexcept
{
    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < 3; ++j)
            channelAllpasses[side][2 * j + 1].setModulation (channelModulation[side][j].depth,
                                                              channelModulation[side][j].rate);
}

void SourceReverb::resetNetwork() noexcept
{
    forgetLineBlocks();
    for (int side = 0; side < 2; ++side)
    {
        for (auto& line : inputAllpasses[side])
            line.reset (0.0f);

        for (int i = 0; i < numChannels; ++i)
        {
            channelAllpasses[side][i].reset (0.0f);
            channelDelays[side][i].clear();
            loops[side][i].clear();
            decayFilters[side][i].reset();
        }
    }
    decayLanes.reset();
    decayPending = false;
}

void SourceReverb::decayLoops() noexcept
{
    float* lanes[2 * numChannels];
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < numChannels; ++i)
            lanes[side * numChannels + i] = loops[side][i].data();
    // Every lane has the one design updateDecay gives them all.
    sourceKernels().sharedFirstOrderLanes (decayLanes, lanes);
    decayPending = false;
}

void SourceReverb::processSide (int side, const AudioBlock& reverbInput, float* out, float gain) noexcept
{
    const auto channel = [this, side] (int i) {
        return ChannelLinesOf { channelAllpasses[side][i], channelDelays[side][i], loops[side][i].data() };
    };
    lineBlocks[side].run (inputAllpasses[side], channel, reverbInput.data(), work.data(), out, gain);
}

// One block (one side per output; the right one only with two; source R
// only with two inputs):
//
//   in L, R --> predelayLines[i] --+-----------------------------------+
//                                  | x Early Level x Source Level      | sum (x 1/2 with two)
//                                  v                                   v
//   colour (units[i]'s design) --> units[i] (SourceUnit):       reverbIn --> tone
//     sourceLine --> direct and first-reflection taps, lists 1-4       |
//     behind their diffusers --> out L, R      (colour and tone in lanes side by side)
//        |                                                             v
//        |                  processSide: inputAllpasses[side][0..2] --> work
//        |                    channel i = 0..6: loop += work --> channelAllpasses
//        |                    (odd i modulated) --> channelDelays --> loop;
//        |                    out += g x loop;  g = fade x Reverb Level x channelSumGain
//        |                                                             |
//        |                  decayLanes: every loop --> decay one-pole (Time and
//        |                    Hi Soften), run at the start of the next block
//        v                                                             v
//   out L, R: early sound plus the channels, no dry signal
void SourceReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    AudioBlock reverbInput;

    output[0].clear();
    if (numOutputs > 1)
        output[1].clear();

    const float early = earlyGain.next();

    // The reverb hears the predelayed inputs before any level: the source
    // levels and Early Level shape the early sound only.
    const int sources = std::min (numInputs, 2);
    for (int i = 0; i < sources; ++i)
    {
        float* block = sourceBlocks[i].data();
        predelayLines[i].process (block, input[i].data());
        blockAccumulate (reverbInput.data(), block);

        // A silenced source would leave the unit's colour filter and lines
        // decaying into denormal numbers, which some recursions never leave
        // and which cost many times the normal work: feed the noise floor.
        const float gain = early * sourceGains[i].next();
        if (gain != 0.0f)
            blockScaleInPlace (block, gain);
        else
            sourceBlocks[i].copyFrom (noiseFloorBlock());
    }

    if (numInputs >= 2)
        blockScaleInPlace (reverbInput.data(), 0.5f);

    // The tone and the colour of the sources that run (a source that does
    // not keeps its colour's state for when it runs again).
    float* toned[] = { reverbInput.data(), sourceBlocks[0].data(), sourceBlocks[1].data() };
    toneAndColour.numLanes = firstColourLane + sources;
    sourceKernels().filterLanes (toneAndColour, toned);

    // The loops the last block left decay here rather than at its end: the
    // same work on the same samples, but beside the tone's and colours'
    // recursions, whose waits it fills.
    if (decayPending)
        decayLoops();

    for (int i = 0; i < sources; ++i)
        units[i].process (output, sourceBlocks[i]);

    const float fadeLevel = fade.advance ([this] { setupNetwork(); resetNetwork(); });
    const float gain = fadeLevel * reverbGain.next() * channelSumGain;

    processSide (0, reverbInput, output[0].data(), gain);
    if (numOutputs > 1)
        processSide (1, reverbInput, output[1].data(), gain);
    decayLanes.numLanes = numOutputs > 1 ? 2 * numChannels : numChannels;
    decayPending = true;
}
