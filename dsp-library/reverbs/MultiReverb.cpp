/*
 * Wraps four interchangeable reverb algorithms behind one parameter table. Its own rows drive the
 * input, dry and wet gains and pans, a gate, a two-band EQ on the wet path, the reverb choice and
 * three envelope-following controls; indices past them are forwarded to the selected reverb
 * through a per-kind remap. Each process call takes any new selection, then scales and meters the
 * input, fades between reverbs and gates. It runs the current reverb (at a reduced rate at high
 * sample rates), tilts and equalises the wet signal, applies its gain and mixes it with the dry
 * path.
 */
#include "dsp-library/reverbs/MultiReverb.h"

#include "engine/dsp/BalanceTable.h"
#include "engine/HallReverb.h"
#include "engine/dsp/Levels.h"
#include "engine/dsp/MasterGateEqRows.h"
#include "engine/PlateReverb.h"
#include "dsp-library/reverbs/ReverbFactories.h"
#include "engine/RoomReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

using Curve = ParameterDescriptor::Curve;

namespace
{
    // Limits the rate reduction so the reverbs never run below a quarter of the host rate.
    constexpr int largestRateFactor = 4;

    // The envelope controls' constants (e written as 2.7185, as everywhere in
    // the library's envelope designs).
    constexpr float eulerConstant = 2.7185f;
    constexpr float envelopeAttackSeconds = 0.005f;
    constexpr float envelopeReleaseSeconds = 0.0125f;
    // Keeps pow(envelope, x) finite for negative exponents: at the floor, an exponent of -1 gives
    // 1e5 before clamping instead of infinity.
    constexpr float envelopeFloor = 1.0e-5f;
    constexpr float tiltFrequency = 2800.0f;
    constexpr float tiltBaseGain = 0.74f;
    constexpr float tiltLowest = 0.2f, tiltHighest = 2.7f;
    constexpr float levelLowest = 0.2f, levelHighest = 3.5f;
    // Length of the fade used when switching from one reverb kind to another.
    constexpr float switchFadeSeconds = 0.15f;

    // A synced gate time: the note length at the tempo, kept within the time row's range.
    float syncedGateSeconds (int timeIndex, float beats, float bpm) noexcept
    {
        constexpr float secondsPerMinute = 60.0f;
        const auto& row = gateParameterTable[timeIndex];
        // For example, 1 beat at 120 bpm is 1 / 120 × 60 = 0.5 s, which is then kept within the
        // row's min..max.
        return std::clamp (beats / bpm * secondsPerMinute, row.min, row.max);
    }

    // The container's own rows as the gate and EQ sections' rows.
    constexpr int gateIndexOf (int parameter) noexcept
    {
        // Maps container indices to the gate section's own indices. The value -1 marks rows the
        // gate does not own, which lets applyOwnParameter tell the sections apart.
        switch (parameter)
        {
            case MultiReverb::gateOn:      return GateParam::on;
            case MultiReverb::threshold:   return GateParam::threshold;
            case MultiReverb::attackTime:  return GateParam::attackTime;
            case MultiReverb::releaseTime: return GateParam::releaseTime;
            case MultiReverb::holdTime:    return GateParam::holdTime;
            case MultiReverb::shape:       return GateParam::shape;
            case MultiReverb::slope:       return GateParam::slope;
            case MultiReverb::releaseSync: return GateParam::releaseSync;
            case MultiReverb::releaseNote: return GateParam::releaseNote;
            case MultiReverb::holdSync:    return GateParam::holdSync;
            case MultiReverb::holdNote:    return GateParam::holdNote;
            default:                       return -1;
        }
    }

    constexpr int eqIndexOf (int parameter) noexcept
    {
        switch (parameter)
        {
            case MultiReverb::eqOn:           return EqParam::on;
            case MultiReverb::band1Gain:      return EqParam::band1Gain;
            case MultiReverb::band1Frequency: return EqParam::band1Frequency;
            case MultiReverb::band1Q:         return EqParam::band1Q;
            case MultiReverb::band2Gain:      return EqParam::band2Gain;
            case MultiReverb::band2Frequency: return EqParam::band2Frequency;
            case MultiReverb::band2Q:         return EqParam::band2Q;
            default:                          return -1;
        }
    }

    // Copies each section's descriptor so the container's row shows the same range and curve;
    // every use below passes an index that maps.
    constexpr ParameterDescriptor gateRow (int parameter) noexcept { return gateParameterTable[gateIndexOf (parameter)]; }
    constexpr ParameterDescriptor eqRow (int parameter) noexcept { return eqParameterTable[eqIndexOf (parameter)]; }
}

// The master, gate and EQ sections' rows, the choice of reverb and the envelope controls.
const ParameterDescriptor MultiReverb::parameterRows[numParameters] = {
    masterParameterTable[MasterParam::inLevel],
    masterParameterTable[MasterParam::dryLevel],
    masterParameterTable[MasterParam::wetLevel],
    masterParameterTable[MasterParam::dryLeftPan],
    masterParameterTable[MasterParam::dryRightPan],
    masterParameterTable[MasterParam::wetLeftPan],
    masterParameterTable[MasterParam::wetRightPan],
    { Curve::roundedLinear, 0.0f, 3.0f, "Algorithm", nullptr },
    eqRow (eqOn),
    gateRow (gateOn), gateRow (threshold), gateRow (attackTime), gateRow (releaseTime), gateRow (holdTime),
    gateRow (shape), gateRow (slope),
    eqRow (band1Gain), eqRow (band1Frequency), eqRow (band1Q), eqRow (band2Gain), eqRow (band2Frequency), eqRow (band2Q),
    gateRow (releaseSync), gateRow (releaseNote), gateRow (holdSync), gateRow (holdNote),
    { Curve::linear, -100.0f, 100.0f, "Level Opt", "%" },
    { Curve::linear, -100.0f, 100.0f, "Decay Opt", "%" },
    { Curve::linear, -100.0f, 100.0f, "EQ Opt", "%" },
};

// Each row maps a forwarded index (index - firstForwarded) to that kind's own parameter number. An
// entry of -1 means the kind has no such row, and the forwarded call then returns -1. For example,
// forwarded slot 4 reaches row 0's parameter 6 but row 1's parameter 9.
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

std::unique_ptr<ReverbAlgorithm> MultiReverb::createAlgorithm (int kind)
{
    // An unknown kind gives nullptr.
    switch (kind)
    {
        case hall:    return createHallReverb();
        case plate:   return createPlateReverb();
        case room:    return createRoomReverb();
        case inverse: return createInverseReverb();
        default:      return nullptr;
    }
}

//==============================================================================
MultiReverb::MultiReverb (int algorithmMask, AlgorithmFactory factory) : gateSection (syncedGateSeconds)
{
    // Bit k of the mask enables kind k, so 1..15 covers every non-empty choice of the four kinds.
    if (algorithmMask < 1 || algorithmMask > allAlgorithms)
        throw std::invalid_argument ("MultiReverb: the algorithm mask must lie in 1..15");
    if (factory == nullptr)
        throw std::invalid_argument ("MultiReverb: no algorithm factory");

    // Each object keeps its own copy of the table, because the algorithm row's max below depends
    // on the mask.
    std::copy (std::begin (parameterRows), std::end (parameterRows), table);

    // Built in the order room, hall, plate, inverse, as the effect's engine does.
    for (int kind : { room, hall, plate, inverse })
    {
        // Every kind is built even when the mask disables it, so reset, prepare and forwardKind
        // can index any algorithm. A null from the factory aborts construction.
        algorithms[kind] = factory (kind);
        if (algorithms[kind] == nullptr)
            throw std::invalid_argument ("MultiReverb: the factory built no reverb");
    }

    // These casts give null when the factory built some other type, and setTimeScale then skips
    // that kind.
    hallReverb = dynamic_cast<HallReverb*> (algorithms[hall].get());
    plateReverb = dynamic_cast<PlateReverb*> (algorithms[plate].get());
    roomReverb = dynamic_cast<RoomReverb*> (algorithms[room].get());

    // The container makes the dry path itself: each reverb gives its wet signal only.
    for (auto& reverb : algorithms)
    {
        const int wetRow = reverb->findParameter ("Wet");
        const int dryRow = reverb->findParameter ("Dry");
        if (wetRow >= 0) reverb->setParameterUserValue (wetRow, 100.0f, 0);
        if (dryRow >= 0) reverb->setParameterUserValue (dryRow, 0.0f, 0);
    }

    for (int kind = 0; kind < numKinds; ++kind)
        if ((algorithmMask & (1 << kind)) != 0)
            enabled[numEnabled++] = kind;

    // For example, mask 0b0101 gives enabled {0, 2} and numEnabled 2, so the algorithm row runs
    // 0..1 and its user value is a slot into enabled, not a kind.
    table[algorithm].max = (float) (numEnabled - 1);
    setParameterTable (table, numParameters);
    // The first enabled kind is pending until a selection is taken.
    pendingKind = enabled[0];

    // Unity levels and a straight stereo image until the owner sets its own.
    smoothed[dryLeftBalance] = { 0.0f, 0.0f };
    smoothed[dryRightBalance] = { 1.0f, 1.0f };
    smoothed[wetLeftBalance] = { 0.0f, 0.0f };
    smoothed[wetRightBalance] = { 1.0f, 1.0f };

    auto& gate = gateSection.getGate();
    gate.setThreshold (gate.getThreshold());
    gate.setShape (NoiseGate::powerLaw);
    gate.updateCurve();

    // Every rate-dependent value gets its 44.1 kHz design, so a setter called
    // before the first prepare finds a defined rate.
    sampleRate = 0.0f;
    // With sampleRate zeroed just above, prepare's unchanged-settings test cannot skip this first
    // design.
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
    // Checks the mask before building. The constructor's invalid-argument throws and allocation
    // failures are also turned into nullptr.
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
    gateSection.getGate().reset();
    wetEq.reset();
    for (int kind : { room, hall, plate, inverse })
        algorithms[kind]->reset();

    for (int ch = 0; ch < 2; ++ch)
    {
        tilt[ch].reset();
    }
    // Clears the decimation path along with the reverbs, filters, meters and wet ramp.
    rateRunner.reset();
    for (auto& meter : meters)
        meter.reset();

    wetRamp.reset();
}

void MultiReverb::prepare (float newRate, int newInputs, int newOutputs)
{
    // Skips non-positive and NaN rates, and a repeat of the present settings, so a redundant
    // prepare leaves the running state alone.
    if (! (newRate > 0.0f) || (newRate == sampleRate && newInputs == numInputs && newOutputs == numOutputs))
        return;

    sampleRate = newRate;
    numInputs = newInputs;
    numOutputs = newOutputs;

    // As in the engine, but a quarter of the rate at most; the reduced-rate
    // path starts from silence at the new rate.
    const int rateFactor = ReducedRateRunner::factorForRate (sampleRate, largestRateFactor);
    rateRunner.setFactor (rateFactor);

    for (int kind : { room, hall, plate, inverse })
        algorithms[kind]->prepare (sampleRate / (float) rateFactor, numInputs, 2);

    for (auto& filter : tilt)
        filter.setSampleRate (sampleRate);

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
    wetEq.setSampleRate (sampleRate);
    gateSection.setSampleRate (sampleRate);
    // applyTilt clamps its gain to at least 0.2, so 0 never matches and the next block redesigns
    // the shelf at the new rate.
    tiltGain = 0.0f; // forces the next block to design the tilt
}

void MultiReverb::setTempo (float bpm)
{
    // A host without a tempo may report 0: the last real one stays.
    if (! gateSection.setTempo (bpm))
        return;

    // Reached only with a tempo the gate section accepted.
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
    // A negative or out-of-range slot falls back to the first enabled kind. Forwarding follows the
    // requested slot rather than currentKind, so edits reach the newly chosen reverb even while
    // the switch fade runs.
    return enabled[slot >= 0 && slot < numEnabled ? slot : 0];
}

namespace
{
    int forwardedRow (const int* row, int index) noexcept
    {
        const int i = index - MultiReverb::firstForwarded;
        // For example, index firstForwarded + 2 reads entry 2, and anything outside the
        // numForwarded entries gives -1.
        return i >= 0 && i < MultiReverb::numForwarded ? row[i] : -1;
    }
}

float MultiReverb::setParameterNormalValue (int index, float normalValue, int convertOnly)
{
    if (index >= 0 && index < numParameters)
    {
        // A non-zero convertOnly returns the converted value without applying it.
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
        // With one enabled reverb the row spans 0..0, so the choice is pinned to 0 with normal 0
        // rather than converted over an empty range.
        if (index == algorithm && table[algorithm].max <= table[algorithm].min)
        {
            user = table[algorithm].min; // one reverb: nothing to choose
            normal = 0.0f;
        }
        else
        {
            // user is passed by address, so applyOwnParameter gets whatever value userToNormal
            // leaves in it.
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
    // Only a valid slot is published; process picks it up at its next block through takeSelection.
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
            // Normal 0, the row's lowest position, gives silence rather than the gain for that
            // row's decibel value.
            smoothed[target].target = normal == 0.0f ? 0.0f : decibelsToGain (user);
            break;
        }
        case dryLeftPan:  smoothed[dryLeftBalance].target = user; break;
        case dryRightPan: smoothed[dryRightBalance].target = user; break;
        case wetLeftPan:  smoothed[wetLeftBalance].target = user; break;
        case wetRightPan: smoothed[wetRightBalance].target = user; break;

        // The user value is a slot into enabled and is truncated to an integer.
        case algorithm:   selectAlgorithm ((int) user); break;

        case levelOpt:
            levelOptOn = user != 0.0f;
            if (levelOptOn)
            {
                // +100% gives exponent 1 and a scale of 10^0.75 ≈ 5.62, so an envelope of 0.1
                // yields about 0.56. -100% gives exponent -1 and a scale of about 0.178. The
                // result is clamped to 0.2..3.5 in process.
                levelExponent = user / 100.0f;
                levelScale = std::pow (10.0f, 0.75f * levelExponent);
            }
            break;
        case decayOpt:
            decayOptOn = user != 0.0f;
            if (decayOptOn)
            {
                // For example, +100% gives exponent 0.36 and a scale of 10^0.45, about 2.82, which
                // multiply the reverb's time.
                decayExponent = 0.36f * user / 100.0f;
                decayScale = std::pow (10.0f, 0.45f * user / 100.0f);
            }
            else
            {
                // Switching off returns hall, plate and room to unit time scale and forgets the
                // last scale sent, so turning the control back on resends one.
                for (int kind : { hall, plate, room })
                    setTimeScale (kind, 1.0f);
                lastTimeScale = 1.0f;
                lastScaledKind = -1;
            }
            break;
        case eqOpt:
            eqExponent = user / 100.0f;
            // At 0% the tilt gain is pow(envelope, 0) × 1 × 0.74 = 0.74 at every level. +50% gives
            // exponent 0.5 and a scale of about 3.16.
            eqScale = user != 0.0f ? std::pow (10.0f, eqExponent) : 1.0f;
            break;

        default:
            // Any other own row belongs to the gate or to the EQ; only the gate also receives the
            // normal value.
            if (gateIndexOf (index) >= 0)
                gateSection.setValue (gateIndexOf (index), user, normal);
            else if (eqIndexOf (index) >= 0)
                wetEq.setValue (eqIndexOf (index), user);
            break;
    }
}

void MultiReverb::takeSelection() noexcept
{
    const int slot = requestedSlot.load (std::memory_order_acquire);
    // A negative slot means nothing was requested, and an unchanged slot returns without
    // restarting the fade on every block.
    if (slot < 0 || slot == takenSlot)
        return;

    takenSlot = slot;
    pendingKind = enabled[slot];
    if (pendingKind == currentKind)
        return;

    // Choosing the reverb that is already running only updates pendingKind, with no fade.
    switchFade.start();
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
    takeSelection();

    const float inGain = smoothed[inputGain].next();
    blockScale (scaledInput[0].data(), input[0].data(), inGain);
    // A mono input feeds both channels.
    blockScale (scaledInput[1].data(), input[numInputs >= 2 ? 1 : 0].data(), inGain);
    // Meters 0 and 1 read the input after its gain; meters 2 and 3 read the output.
    meters[0].update (blockPeak (scaledInput[0].data()));
    meters[1].update (blockPeak (scaledInput[1].data()));

    // The new reverb takes over at the bottom of the fade, restarted there
    // (network built for its present values, signal cleared) while silent.
    switchFade.advance ([this] {
        currentKind = pendingKind;
        algorithms[currentKind]->restart();
    });

    float gateGain = 1.0f;
    const float level = gateSection.getGate().process (scaledInput, &gateGain);

    // A one-pole follower of the gate's level, faster upward than downward, applied once per
    // block.
    envelope += (level - envelope) * (level > envelope ? envelopeAttack : 1.0f - envelopeReleaseComplement);
    envelope = std::max (envelope, envelopeFloor);

    if (decayOptOn != 0 && currentKind >= 0)
    {
        const float scale = std::pow (envelope, decayExponent) * decayScale;
        // Sending the scale only when it changes spares a reverb call on steady blocks, and a
        // newly current kind receives the scale at once.
        if (scale != lastTimeScale || currentKind != lastScaledKind)
        {
            setTimeScale (currentKind, scale);
            lastTimeScale = scale;
            lastScaledKind = currentKind;
        }
    }

    // With no current kind, the wet path carries the scaled input itself.
    runReverb (currentKind >= 0 ? algorithms[currentKind].get() : nullptr);
    applyTilt();

    wetEq.process (wet, 2);

    const float wetLevelNow = smoothed[wetGain].next();
    // The switch fade's level takes the wet signal down and back up around a change of kind.
    const float faded = switchFade.getLevel() * wetLevelNow;
    // The gate and the level control can change gain on every block, so that gain goes through a
    // per-sample ramp (1 ms time constant) instead of a step per block.
    if (gateSection.isOn() || levelOptOn != 0)
    {
        float g = faded;
        if (levelOptOn != 0)
            g *= std::clamp (std::pow (envelope, levelExponent) * levelScale, levelLowest, levelHighest);
        if (gateSection.isOn())
            g *= gateGain;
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
        wet[1].copyFrom (scaledInput[1]);
        return;
    }

    // At high rates the reverb runs once per rate factor blocks on the
    // decimated input, so the wet path is (factor - 1) blocks plus the
    // filters' delays later.
    rateRunner.process (wet, scaledInput, 2, 2,
                        [current] (AudioBlock* out, const AudioBlock* in) { current->process (out, in, 0); });
}

void MultiReverb::applyTilt() noexcept
{
    const float m = std::clamp (std::pow (envelope, eqExponent) * eqScale * tiltBaseGain, tiltLowest, tiltHighest);
    if (m != tiltGain)
    {
        // Both channels share one design: tilt[1] copies the coefficients instead of designing
        // them again.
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

    // Each source channel is spread to both outputs by its own balance: wet left, then wet right,
    // then dry left and dry right, the dry pair also multiplied by the dry gain. With a mono
    // output only output[0] is written.
    linearBalanceGains (smoothed[wetLeftBalance].next(), l, r);
    blockScale (out0, wet[0].data(), l);
    if (stereoOut)
        blockScale (out1, wet[0].data(), r);

    linearBalanceGains (smoothed[wetRightBalance].next(), l, r);
    blockMultiplyAdd (out0, out0, wet[1].data(), l);
    if (stereoOut)
        blockMultiplyAdd (out1, out1, wet[1].data(), r);

    // Every smoothed value is advanced once per block, even for a mono output, so all of them keep
    // the same pace.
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
    // Reading resets the meter; indices outside 0..3 give 0.
    return index >= 0 && index < 4 ? meters[index].readDecibelsAndReset() : 0.0f;
}
