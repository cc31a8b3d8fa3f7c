/*
 * Hosts four reverb algorithms behind one parameter table. Its own rows set input, dry and wet
 * levels, panning, the algorithm, a noise gate, a two-band EQ and three envelope-driven options;
 * higher rows are forwarded to the selected reverb through a per-kind remap table. process scales
 * the input, runs the gate and a block-rate envelope, and lets the current reverb make the wet
 * signal, at half or quarter rate from 88.2 kHz. It then tilts, equalises and gates the wet signal
 * and mixes it with the dry one. A change of algorithm is requested through an atomic slot, taken
 * up at the start of a block and carried out at the bottom of a fade.
 */
#include "MultiReverb.h"

#include "BalanceTable.h"
#include "HallReverb.h"
#include "PlateReverb.h"
#include "ReverbFactories.h"
#include "RoomReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

using Curve = ParameterDescriptor::Curve;

namespace
{
    constexpr int blockSize = AudioBlock::size;
    // Sizes the gather and interpolation buffers for the quarter-rate case.
    constexpr int largestRateFactor = 4;

    // The envelope controls' constants (e written as 2.7185, as everywhere in
    // the library's envelope designs).
    constexpr float eulerConstant = 2.7185f;
    constexpr float envelopeAttackSeconds = 0.005f;
    constexpr float envelopeReleaseSeconds = 0.0125f;
    constexpr float envelopeFloor = 1.0e-5f;
    constexpr float tiltFrequency = 2800.0f;
    constexpr float tiltBaseGain = 0.74f;
    constexpr float tiltLowest = 0.2f, tiltHighest = 2.7f;
    constexpr float levelLowest = 0.2f, levelHighest = 3.5f;
    constexpr float switchFadeSeconds = 0.15f;

    // Just inside the Q rows' range of 0.2 to 20, so only the range's very ends turn a band into a
    // shelf or a pass filter.
    constexpr float shelfQ = 0.20001f;
    constexpr float passQ = 19.99999f;
    constexpr float shelfDamping = 0.7f;
    constexpr float passDamping = 1.42f;

    // -6 dB gives about 0.501, +12 dB about 3.98.
    float decibelsToGain (float dB) noexcept { return (float) std::pow (10.0, (double) dB / 20.0); }
}

const ParameterDescriptor MultiReverb::parameterRows[numParameters] = {
    { Curve::linearWithOff, -40.0f, 12.0f, "In Level", nullptr },
    { Curve::linearWithOff, -40.0f, 12.0f, "Dry Level", nullptr },
    { Curve::linearWithOff, -40.0f, 12.0f, "Wet Level", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Dry L pan", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Dry R pan", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Wet L pan", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Wet R pan", nullptr },
    { Curve::roundedLinear, 0.0f, 3.0f, "Algorithm", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "EQ", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Gate", nullptr },
    { Curve::linear, -60.0f, 12.0f, "Threshold", nullptr },
    { Curve::exponential, 0.001f, 1.0f, "Atk time", nullptr },
    { Curve::exponential, 0.01f, 2.0f, "Rel time", nullptr },
    { Curve::exponential, 0.001f, 1.0f, "Hld time", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Shape", nullptr },
    { Curve::linear, 0.0f, 100.0f, "Slope", nullptr },
    { Curve::linear, -18.0f, 18.0f, "P1 Gain", nullptr },
    { Curve::exponential, 40.0f, 20000.0f, "P1 Freq", nullptr },
    { Curve::exponentialWithEnds, 0.2f, 20.0f, "P1 Q", nullptr },
    { Curve::linear, -18.0f, 18.0f, "P2 Gain", nullptr },
    { Curve::exponential, 40.0f, 20000.0f, "P2 Freq", nullptr },
    { Curve::exponentialWithEnds, 0.2f, 20.0f, "P2 Q", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Rel time Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 10.0f, "Rel time BPM", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Hld time Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 10.0f, "Hld time BPM", nullptr },
    { Curve::linear, -100.0f, 100.0f, "Level Opt", "%" },
    { Curve::linear, -100.0f, 100.0f, "Decay Opt", "%" },
    { Curve::linear, -100.0f, 100.0f, "EQ Opt", "%" },
};

// Per kind, index minus firstForwarded gives the algorithm's own row; -1 means the kind has no
// such row.
const int MultiReverb::forwardedParameters[numKinds][numForwarded] = {
    // hall: Time, Size, Diffusion, Shape, Spread, Predelay, FB Left, FB Right, Spin, Wander,
    //       Low, Low Freq, High, High Freq, Damping, Low Cut, Predelay Sync, Predelay BPM
    { 0, 1, 2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 4, 15, 10, 16, 18, 19, -1, -1 },
    // plate: Time, Size, Diffusion, Shape, Motion, Low, Low Freq, High, High Freq, RtHC,
    //        Predelay, Regen, Predelay Sync, Predelay BPM
    { 0, 1, 2, 3, 9, 6, 7, 4, 8, 10, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1 },
    // room: Time, Size, Diffusion, Decay, Predelay, Spin, Wander, Low, High, Damping,
    //       Predelay Sync, Predelay BPM
    { 0, 1, 2, 3, 6, 9, 10, 8, 4, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1 },
    // inverse: Time, Diffusion, Predelay, Spin, Wander, Low, High, Predelay Sync, Predelay BPM
    { 0, 1, 4, 6, 7, 5, 2, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },
};

// Note lengths in beats for the synced release and hold times: 1.0 at 120 BPM is 0.5 s.
const float MultiReverb::noteLengthFactors[numNoteLengths] = { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f,
                                                               1.0f, 1.5f, 2.0f, 3.0f, 4.0f };

std::unique_ptr<ReverbAlgorithm> MultiReverb::createAlgorithm (int kind)
{
    switch (kind)
    {
        case hall:    return createHallReverb();
        case plate:   return createPlateReverb();
        case room:    return createRoomReverb();
        case inverse: return createInverseReverb();
        // An unknown kind gives null, which the constructor turns into an exception.
        default:      return nullptr;
    }
}

//==============================================================================
MultiReverb::MultiReverb (int algorithmMask, AlgorithmFactory factory)
{
    if (algorithmMask < 1 || algorithmMask > allAlgorithms)
        throw std::invalid_argument ("MultiReverb: the algorithm mask must lie in 1..15");
    if (factory == nullptr)
        throw std::invalid_argument ("MultiReverb: no algorithm factory");

    // Each instance keeps its own copy, because the Algorithm row's maximum depends on the mask.
    std::copy (std::begin (parameterRows), std::end (parameterRows), table);

    // Built in the order room, hall, plate, inverse, as the effect's engine does.
    for (int kind : { room, hall, plate, inverse })
    {
        algorithms[kind] = factory (kind);
        if (algorithms[kind] == nullptr)
            throw std::invalid_argument ("MultiReverb: the factory built no reverb");
    }

    // A cast gives null when the factory built some other type; setTimeScale checks for that.
    hallReverb = dynamic_cast<HallReverb*> (algorithms[hall].get());
    plateReverb = dynamic_cast<PlateReverb*> (algorithms[plate].get());
    roomReverb = dynamic_cast<RoomReverb*> (algorithms[room].get());

    // The container makes the dry path itself: each reverb gives its wet signal only.
    for (auto& reverb : algorithms)
    {
        // Rows a reverb does not have come back negative and are skipped.
        const int wetRow = reverb->findParameter ("Wet");
        const int dryRow = reverb->findParameter ("Dry");
        if (wetRow >= 0) reverb->setParameterUserValue (wetRow, 100.0f, 0);
        if (dryRow >= 0) reverb->setParameterUserValue (dryRow, 0.0f, 0);
    }

    // Mask bit k enables kind k in the next free slot: mask 5 puts kinds 0 and 2 in slots 0 and 1,
    // and the Algorithm row's maximum becomes 1.
    for (int kind = 0; kind < numKinds; ++kind)
        if ((algorithmMask & (1 << kind)) != 0)
            enabled[numEnabled++] = kind;

    table[algorithm].max = (float) (numEnabled - 1);
    setParameterTable (table, numParameters);
    pendingKind = enabled[0];

    // Unity levels and a straight stereo image until the owner sets its own.
    smoothed[dryLeftBalance] = { 0.0f, 0.0f };
    smoothed[dryRightBalance] = { 1.0f, 1.0f };
    smoothed[wetLeftBalance] = { 0.0f, 0.0f };
    smoothed[wetRightBalance] = { 1.0f, 1.0f };

    for (int ch = 0; ch < 2; ++ch)
    {
        gathered[ch].allocate (largestRateFactor * blockSize);
        interpolated[ch].allocate (largestRateFactor * blockSize);
    }

    gate.setThreshold (gate.getThreshold());
    gate.setShape (NoiseGate::powerLaw);
    gate.updateCurve();

    // Every rate-dependent value gets its 44.1 kHz design, so a setter called
    // before the first prepare finds a defined rate.
    sampleRate = 0.0f;
    prepare (44100.0f, 2, 2);
    reset();
}

MultiReverb::~MultiReverb() = default;

void balanceGains (float* left, float* right, float position) noexcept
{
    linearBalanceGains (position, *left, *right);
}

std::unique_ptr<ReverbAlgorithm> createMultiReverb (int algorithmMask)
{
    // Checked here too, so that a bad mask gives null without an exception; construction failures
    // from allocation or invalid arguments also give null.
    if (algorithmMask < 1 || algorithmMask > MultiReverb::allAlgorithms)
        return nullptr;
    try
    {
        return std::make_unique<MultiReverb> (algorithmMask);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    catch (const std::invalid_argument&)
    {
        return nullptr;
    }
}

std::unique_ptr<ReverbAlgorithm> createMultiReverbAll()
{
    return createMultiReverb (MultiReverb::allAlgorithms);
}

//==============================================================================
void MultiReverb::reset()
{
    gate.reset();
    for (int kind : { room, hall, plate, inverse })
        algorithms[kind]->reset();

    for (int ch = 0; ch < 2; ++ch)
    {
        eqBand1[ch].reset();
        eqBand2[ch].reset();
        tilt[ch].reset();
        gathered[ch].clear();
        interpolated[ch].clear();
        decimators[ch].reset();
        interpolators[ch].reset();
    }
    for (auto& meter : meters)
        meter.reset();

    gatherCount = 0;
    readPosition = 0;
    wetRamp.reset();
}

void MultiReverb::prepare (float newRate, int newInputs, int newOutputs)
{
    // A rate at or below 0, or one that is not a number, is ignored, as is a call that changes
    // nothing.
    if (! (newRate > 0.0f) || (newRate == sampleRate && newInputs == numInputs && newOutputs == numOutputs))
        return;

    sampleRate = newRate;
    numInputs = newInputs;
    numOutputs = newOutputs;

    // 96 kHz runs the reverbs at 48 kHz (factor 2), and 192 kHz at 48 kHz too (factor 4).
    rateFactor = sampleRate >= 176400.0f ? 4 : sampleRate >= 88200.0f ? 2 : 1;
    gatherCount = 0;
    readPosition = 0;

    for (int kind : { room, hall, plate, inverse })
        algorithms[kind]->prepare (sampleRate / (float) rateFactor, numInputs, 2);

    for (int ch = 0; ch < 2; ++ch)
    {
        eqBand1[ch].setSampleRate (sampleRate);
        eqBand2[ch].setSampleRate (sampleRate);
        tilt[ch].setSampleRate (sampleRate);
    }
    gate.setSampleRate (sampleRate);

    switchFade.setFadeTime (switchFadeSeconds, sampleRate);
    wetRamp.setTimeConstant (sampleRate, 0.001f);

    // Per-sample coefficients, applied once per block (so the envelope's
    // real time constants are 32 times these).
    envelopeAttack = 1.0f - std::pow (eulerConstant, -1.0f / (sampleRate * envelopeAttackSeconds));
    envelopeReleaseComplement = std::pow (eulerConstant, -1.0f / (sampleRate * envelopeReleaseSeconds));

    designRateDependentState();
}

// Everything designed from a time or a frequency follows a new rate.
void MultiReverb::designRateDependentState() noexcept
{
    updateBand (0);
    updateBand (1);
    gate.setAttackTime (gate.getAttackTime());
    updateReleaseTime();
    updateHoldTime();
    // The clamped tilt gain is at least 0.2, so 0 can never match it.
    tiltGain = 0.0f; // forces the next block to design the tilt
}

void MultiReverb::setTempo (float bpm)
{
    // A host without a tempo may report 0: keep the last real one.
    if (! (bpm > 0.0f) || bpm == tempo)
        return;

    tempo = bpm;
    updateReleaseTime();
    updateHoldTime();
    for (int kind : { hall, plate, room, inverse })
        algorithms[kind]->setTempo (bpm);
}

//==============================================================================
const ParameterDescriptor* MultiReverb::getParameterInfo (ParameterTableInfo* info)
{
    // The rows that exist: a caller walking the count never reads past them.
    return ReverbAlgorithm::getParameterInfo (info);
}

int MultiReverb::forwardKind() const noexcept
{
    const int slot = requestedSlot.load (std::memory_order_acquire);
    // Forwarded parameters go to the requested reverb, which can differ from the one still playing
    // during a fade; a slot out of range falls back to slot 0.
    return enabled[slot >= 0 && slot < numEnabled ? slot : 0];
}

namespace
{
    int forwardedRow (const int* row, int index) noexcept
    {
        const int i = index - MultiReverb::firstForwarded;
        // Indices below firstForwarded, or beyond the remap row, give -1.
        return i >= 0 && i < MultiReverb::numForwarded ? row[i] : -1;
    }
}

float MultiReverb::setParameterNormalValue (int index, float normalValue, int convertOnly)
{
    if (index >= 0 && index < numParameters)
    {
        // With convertOnly set, the value is only converted and nothing changes.
        const float user = table[index].normalToUser (normalValue);
        if (convertOnly == 0)
            setParameterUserValue (index, user, 0);
        return user;
    }

    const int kind = forwardKind();
    const int remapped = forwardedRow (forwardedParameters[kind], index);
    if (remapped < 0)
        return -1.0f;
    return algorithms[kind]->setParameterNormalValue (remapped, normalValue, convertOnly);
}

float MultiReverb::setParameterUserValue (int index, float userValue, int queryOnly)
{
    if (index >= 0 && index < numParameters)
    {
        float user = userValue;
        float normal;
        // With a single enabled reverb the row's range is empty, so its value is pinned to the
        // minimum and normal 0.
        if (index == algorithm && table[algorithm].max <= table[algorithm].min)
        {
            user = table[algorithm].min; // one reverb: nothing to choose
            normal = 0.0f;
        }
        else
        {
            normal = table[index].userToNormal (&user);
        }

        if (queryOnly == 0)
            applyOwnParameter (index, user, normal);
        return normal;
    }

    const int kind = forwardKind();
    const int remapped = forwardedRow (forwardedParameters[kind], index);
    if (remapped < 0)
        return -1.0f;
    return algorithms[kind]->setParameterUserValue (remapped, userValue, queryOnly);
}

void MultiReverb::selectAlgorithm (int slot) noexcept
{
    if (slot >= 0 && slot < numEnabled)
        requestedSlot.store (slot, std::memory_order_release);
}

MultiReverb::EnvelopeControls MultiReverb::getEnvelopeControls() const noexcept
{
    return { levelOptOn != 0, decayOptOn != 0, levelExponent, levelScale, decayExponent, decayScale, eqExponent, eqScale };
}

//==============================================================================
void MultiReverb::applyOwnParameter (int index, float user, float normal) noexcept
{
    switch (index)
    {
        case inLevel:
        case dryLevel:
        case wetLevel:
        {
            const int target = index == inLevel ? inputGain : index == dryLevel ? dryGain : wetGain;
            // Normal 0 is the off position of the linearWithOff rows: silence rather than the -40
            // dB at the bottom of the range.
            smoothed[target].target = normal == 0.0f ? 0.0f : decibelsToGain (user);
            break;
        }
        case dryLeftPan:  smoothed[dryLeftBalance].target = user; break;
        case dryRightPan: smoothed[dryRightBalance].target = user; break;
        case wetLeftPan:  smoothed[wetLeftBalance].target = user; break;
        case wetRightPan: smoothed[wetRightBalance].target = user; break;

        // The value is a slot among the enabled reverbs, not a kind; selectAlgorithm ignores slots
        // out of range.
        case algorithm:   selectAlgorithm ((int) user); break;

        case eqOn:
            eqSwitch = (int) user;
            updateBand (0);
            updateBand (1);
            break;
        case gateOn:      gateSwitch = (int) user; break;

        case threshold:   gate.setThreshold (user); break;
        case attackTime:
            gate.setAttackTime (user);
            updateHoldTime(); // the hold length counts the attack time too
            break;
        case shape:
            gate.setShape ((int) user);
            gate.updateCurve();
            break;
        case slope:
            // Slope goes to the gate as its normal value, 0 to 1, rather than the 0 to 100 the
            // user sees.
            gate.setSlope (normal);
            gate.updateCurve();
            break;

        case releaseTime:  releaseSeconds = user; updateReleaseTime(); break;
        case releaseSync:  releaseSynced = (int) user; updateReleaseTime(); break;
        case releaseNote:
            // A note index out of range keeps the previous length but still redesigns the time.
            if ((int) user >= 0 && (int) user < numNoteLengths)
                releaseBeats = noteLengthFactors[(int) user];
            updateReleaseTime();
            break;
        case holdTime:     holdSeconds = user; updateHoldTime(); break;
        case holdSync:     holdSynced = (int) user; updateHoldTime(); break;
        case holdNote:
            if ((int) user >= 0 && (int) user < numNoteLengths)
                holdBeats = noteLengthFactors[(int) user];
            updateHoldTime();
            break;

        case band1Gain:      bandGain[0] = user; updateBand (0); break;
        case band1Frequency: bandFrequency[0] = user; updateBand (0); break;
        case band1Q:         bandQ[0] = user; updateBand (0); break;
        case band2Gain:      bandGain[1] = user; updateBand (1); break;
        case band2Frequency: bandFrequency[1] = user; updateBand (1); break;
        case band2Q:         bandQ[1] = user; updateBand (1); break;

        case levelOpt:
            levelOptOn = user != 0.0f;
            if (levelOptOn)
            {
                levelExponent = user / 100.0f;
                // User 100 gives exponent 1 and scale 10^0.75, about 5.62.
                levelScale = std::pow (10.0f, 0.75f * levelExponent);
            }
            break;
        case decayOpt:
            decayOptOn = user != 0.0f;
            if (decayOptOn)
            {
                decayExponent = 0.36f * user / 100.0f;
                // User 100 gives exponent 0.36 and scale 10^0.45, about 2.82.
                decayScale = std::pow (10.0f, 0.45f * user / 100.0f);
            }
            else
            {
                // Turning the option off puts every time scale back to 1 and forgets the last
                // scaled kind, so turning it on again rescales at once.
                for (int kind : { hall, plate, room })
                    setTimeScale (kind, 1.0f);
                lastTimeScale = 1.0f;
                lastScaledKind = -1;
            }
            break;
        case eqOpt:
            eqExponent = user / 100.0f;
            // User 0 gives exponent 0 and scale 1, which leaves the tilt at its base gain of 0.74.
            eqScale = user != 0.0f ? std::pow (10.0f, eqExponent) : 1.0f;
            break;

        default:
            break;
    }
}

void MultiReverb::takeSelection() noexcept
{
    const int slot = requestedSlot.load (std::memory_order_acquire);
    // A negative slot means no request has been made; a slot already taken changes nothing.
    if (slot < 0 || slot == takenSlot)
        return;

    takenSlot = slot;
    pendingKind = enabled[slot];
    // Choosing the kind already playing needs no fade.
    if (pendingKind == currentKind)
        return;

    switchFade.start();
}

// Q at its lowest end makes a band a shelf, at its highest a pass filter: the
// low band a low shelf or a high-pass, the high band a high shelf or a
// low-pass. The right channel takes the left one's design.
void MultiReverb::updateBand (int band) noexcept
{
    BiquadFilter* filters = band == 0 ? eqBand1 : eqBand2;
    auto& left = filters[0];
    const float gain = bandGain[band], frequency = bandFrequency[band], q = bandQ[band];

    // With the EQ off, both bands are unity whatever their settings.
    if (eqSwitch == 0)
        left.setUnity();
    else if (q < shelfQ)
        band == 0 ? left.setLowShelf (gain, frequency, shelfDamping, shelfDamping)
                  : left.setHighShelf (gain, frequency, shelfDamping, shelfDamping);
    else if (q > passQ)
        band == 0 ? left.setHighPass (frequency, passDamping) : left.setLowPass (frequency, passDamping);
    else
        left.setPeak (gain, frequency, q);

    // Both channels share one design but keep their own filter state.
    filters[1].copyCoefficientsFrom (left);
}

namespace
{
    float syncedSeconds (float beats, float bpm, float lowest, float highest) noexcept
    {
        // 0.25 beats at 120 BPM gives 0.125 s, clamped to the row's range.
        return std::clamp (beats / bpm * 60.0f, lowest, highest);
    }
}

void MultiReverb::updateReleaseTime() noexcept
{
    const auto& row = table[releaseTime];
    gate.setReleaseTime (releaseSynced != 0 ? syncedSeconds (releaseBeats, tempo, row.min, row.max) : releaseSeconds);
}

void MultiReverb::updateHoldTime() noexcept
{
    const auto& row = table[holdTime];
    gate.setHoldTime (holdSynced != 0 ? syncedSeconds (holdBeats, tempo, row.min, row.max) : holdSeconds);
}

void MultiReverb::setTimeScale (int kind, float scale) noexcept
{
    switch (kind)
    {
        case hall:  if (hallReverb != nullptr) hallReverb->setTimeScale (scale); break;
        case plate: if (plateReverb != nullptr) plateReverb->setTimeScale (scale); break;
        case room:  if (roomReverb != nullptr) roomReverb->setTimeScale (scale); break;
        default:    break; // the inverse reverb has no time scale
    }
}

//==============================================================================
void MultiReverb::process (AudioBlock* output, const AudioBlock* input, int)
{
    // Taken first so that a new request starts its fade in this very block.
    takeSelection();

    const float inGain = smoothed[inputGain].next();
    blockScale (scaledInput[0].data(), input[0].data(), inGain);
    // Mono input feeds channel 0 to both sides.
    blockScale (scaledInput[1].data(), input[numInputs >= 2 ? 1 : 0].data(), inGain);
    meters[0].update (blockPeak (scaledInput[0].data()));
    meters[1].update (blockPeak (scaledInput[1].data()));

    // The new reverb takes over at the bottom of the fade, restarted there
    // (network built for its present values, signal cleared) while silent.
    switchFade.advance ([this] {
        currentKind = pendingKind;
        algorithms[currentKind]->restart();
    });

    float gateGain = 1.0f;
    const float level = gate.process (scaledInput, &gateGain);

    // The gate's level rises with the attack coefficient and falls with one minus the release
    // complement, once per block.
    envelope += (level - envelope) * (level > envelope ? envelopeAttack : 1.0f - envelopeReleaseComplement);
    // The floor keeps envelope^exponent finite when an option's exponent is negative.
    envelope = std::max (envelope, envelopeFloor);

    if (decayOptOn != 0 && currentKind >= 0)
    {
        // Envelope 0.1 at user 100: 0.1^0.36 x 2.82, about 1.23.
        const float scale = std::pow (envelope, decayExponent) * decayScale;
        // The reverb is only told when the scale or the playing kind changes.
        if (scale != lastTimeScale || currentKind != lastScaledKind)
        {
            setTimeScale (currentKind, scale);
            lastTimeScale = scale;
            lastScaledKind = currentKind;
        }
    }

    runReverb (currentKind >= 0 ? algorithms[currentKind].get() : nullptr);
    applyTilt();

    for (int ch = 0; ch < 2; ++ch)
    {
        eqBand1[ch].processInPlace (wet[ch].data());
        eqBand2[ch].processInPlace (wet[ch].data());
    }

    const float wetLevelNow = smoothed[wetGain].next();
    // The switch fade only dips the wet signal; the dry path goes on unchanged.
    const float faded = switchFade.getLevel() * wetLevelNow;
    if (gateSwitch != 0 || levelOptOn != 0)
    {
        float g = faded;
        if (levelOptOn != 0)
            g *= std::clamp (std::pow (envelope, levelExponent) * levelScale, levelLowest, levelHighest);
        if (gateSwitch != 0)
            g *= gateGain;
        // Here the gain is applied sample by sample from the block rampTo returns; otherwise the
        // whole block takes one constant gain.
        const AudioBlock& ramp = wetRamp.rampTo (g);
        blockMultiplyInPlace (wet[0].data(), ramp.data());
        blockMultiplyInPlace (wet[1].data(), ramp.data());
    }
    else
    {
        blockScaleInPlace (wet[0].data(), faded);
        blockScaleInPlace (wet[1].data(), faded);
    }

    mix (output);

    meters[2].update (blockPeak (output[0].data()));
    meters[3].update (blockPeak (output[numOutputs >= 2 ? 1 : 0].data()));
}

void MultiReverb::runReverb (ReverbAlgorithm* current) noexcept
{
    if (current == nullptr)
    {
        wet[0].copyFrom (scaledInput[0]);
        // Without a reverb, the wet signal is the scaled input.
        wet[1].copyFrom (scaledInput[1]);
        return;
    }

    if (rateFactor == 1)
    {
        current->process (wet, scaledInput, 0);
        return;
    }

    // The reverb runs once per rateFactor blocks on the decimated input; its
    // interpolated output goes out one block at a time in between, so the
    // wet path is (rateFactor - 1) blocks plus the filters' delays later.
    for (int ch = 0; ch < 2; ++ch)
        std::memcpy (gathered[ch].data() + gatherCount * blockSize, scaledInput[ch].data(), sizeof (float) * blockSize);

    // Trace at factor 2: the first block only gathers and sends out interpolated slot 0; the
    // second block runs the reverb and sends out slot 0 of the new output; the third sends out
    // slot 1. Each output block therefore arrives one block late.
    if (++gatherCount >= rateFactor)
    {
        gatherCount = 0;
        readPosition = 0;

        for (int ch = 0; ch < 2; ++ch)
        {
            if (rateFactor == 4)
                decimators[ch].decimate4x (reducedInput[ch].data(), gathered[ch].data());
            else
                decimators[ch].decimate2x (reducedInput[ch].data(), gathered[ch].data());
        }

        // The reverb writes one reduced-rate block into wet, which is then interpolated into
        // rateFactor full-rate blocks.
        current->process (wet, reducedInput, 0);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (rateFactor == 4)
                interpolators[ch].upsample4x (interpolated[ch].data(), wet[ch].data());
            else
                interpolators[ch].upsample2x (interpolated[ch].data(), wet[ch].data(), blockSize);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
        wet[ch].copySamplesFrom (interpolated[ch].data() + readPosition * blockSize);
    ++readPosition;
}

void MultiReverb::applyTilt() noexcept
{
    // With the EQ option at 0 this is 0.74; the gain is held between 0.2 and 2.7.
    const float m = std::clamp (std::pow (envelope, eqExponent) * eqScale * tiltBaseGain, tiltLowest, tiltHighest);
    if (m != tiltGain)
    {
        tilt[0].setHighShelf (tiltFrequency, m);
        tilt[1].copyCoefficientsFrom (tilt[0]);
        tiltGain = m;
    }
    tilt[0].processInPlace (wet[0].data());
    tilt[1].processInPlace (wet[1].data());
}

void MultiReverb::mix (AudioBlock* output) noexcept
{
    const bool stereoOut = numOutputs >= 2;
    float* out0 = output[0].data();
    float* out1 = output[1].data();
    float l, r;

    // The wet left channel is spread over both outputs by its balance, and the right channel is
    // added by its own; the dry channels follow the same way, scaled by the dry gain.
    linearBalanceGains (smoothed[wetLeftBalance].next(), l, r);
    blockScale (out0, wet[0].data(), l);
    if (stereoOut)
        blockScale (out1, wet[0].data(), r);

    linearBalanceGains (smoothed[wetRightBalance].next(), l, r);
    blockMultiplyAdd (out0, out0, wet[1].data(), l);
    if (stereoOut)
        blockMultiplyAdd (out1, out1, wet[1].data(), r);

    const float dry = smoothed[dryGain].next();

    linearBalanceGains (smoothed[dryLeftBalance].next(), l, r);
    blockMultiplyAdd (out0, out0, scaledInput[0].data(), l * dry);
    if (stereoOut)
        blockMultiplyAdd (out1, out1, scaledInput[0].data(), r * dry);

    linearBalanceGains (smoothed[dryRightBalance].next(), l, r);
    blockMultiplyAdd (out0, out0, scaledInput[1].data(), l * dry);
    if (stereoOut)
        blockMultiplyAdd (out1, out1, scaledInput[1].data(), r * dry);
}

float MultiReverb::getMeterLevel (int index)
{
    // Meters 0 and 1 follow the scaled input and 2 and 3 the output; an index out of range gives
    // 0.
    return index >= 0 && index < 4 ? meters[index].readDecibelsAndReset() : 0.0f;
}
