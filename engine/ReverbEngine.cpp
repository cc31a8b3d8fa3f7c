#include "ReverbEngine.h"

#include "AlgorithmSlots.h"
#include "BalanceTable.h"
#include "DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr int blockSize = AudioBlock::size;
    constexpr float silentInputLevel = 0.0001f;

    // Algorithms are built, prepared and reset in this order; tempo goes out by type.
    constexpr int memberOrder[numReverbTypes] = { roomReverb, hallReverb, plateReverb, inverseReverb,
                                                  spacesSmallReverb, spacesLargeReverb, sourceReverb };

    float decibelsToGain (float dB) noexcept
    {
        return (float) std::pow (10.0, (double) dB * 0.05);
    }

    // A switch whose normal value reaches one half is on.
    float onOff (float normal) noexcept { return normal >= 0.5f ? 1.0f : 0.0f; }

    int reverbTypeOfSection (int sectionId) noexcept
    {
        const int type = sectionId - Hall;
        return type >= 0 && type < numReverbTypes ? type : -1;
    }
}

//==============================================================================
ReverbEngine::ReverbEngine() : ReverbEngine (createReverbAlgorithm) {}

ReverbEngine::ReverbEngine (AlgorithmFactory factory)
{
    // The levels start at unity, the pans at 0.
    for (int pan : { smoothedDryLeftPan, smoothedDryRightPan, smoothedWetLeftPan, smoothedWetRightPan })
        smoothed[pan] = { 0.0f, 0.0f };

    // The algorithms' delay lines take no memory of their own: the one that
    // runs borrows the arena, sized for the largest of them.
    std::size_t largestLines = 0;
    for (int type : memberOrder)
    {
        DelayLineCollector lines;
        algorithms[type] = factory != nullptr ? factory (type) : nullptr;
        if (auto* algorithm = algorithms[type].get())
        {
            algorithm->setBorrowedLines (lines.take());
            largestLines = std::max (largestLines, algorithm->borrowedLineFloats());
        }
    }
    lineArena.allocate (largestLines);

    // The engine makes the dry path itself, so these reverbs give only their wet signal.
    for (int type : { roomReverb, hallReverb, plateReverb, inverseReverb })
    {
        if (auto* algorithm = algorithms[type].get())
        {
            const int wet = algorithm->findParameter ("Wet");
            const int dry = algorithm->findParameter ("Dry");
            if (wet >= 0) algorithm->setParameterUserValue (wet, 100.0f, 0);
            if (dry >= 0) algorithm->setParameterUserValue (dry, 0.0f, 0);
        }
    }

    const FilterLanes::Kind wetChain[] = { FilterLanes::firstOrder, FilterLanes::secondOrder, FilterLanes::secondOrder };
    wetLanes.configure (2, 3, wetChain);

    // reset() below clears them.
    for (auto& buffer : collected)
        buffer.allocate (largestRateFactor * blockSize, false);
    for (auto& buffer : interpolated)
        buffer.allocate (largestRateFactor * blockSize, false);

    prepare (44100.0f, 2, 2);
    reset();
}

ReverbEngine::~ReverbEngine() = default;

ReverbAlgorithm* ReverbEngine::getAlgorithm (int reverbType) const noexcept
{
    return reverbType >= 0 && reverbType < numReverbTypes ? algorithms[reverbType].get() : nullptr;
}

ReverbAlgorithm* ReverbEngine::currentAlgorithm() const noexcept
{
    return getAlgorithm (currentType);
}

//==============================================================================
void ReverbEngine::reset()
{
    gate.reset();

    for (int type : memberOrder)
        if (auto* algorithm = algorithms[type].get())
            algorithm->reset();

    for (auto* filter : { &eqBand1[0], &eqBand1[1], &eqBand2[0], &eqBand2[1] })
        filter->reset();
    for (auto& filter : wetFilter)
        filter.reset();
    wetLanes.reset();

    for (auto& meter : meters)
        meter.reset();

    for (auto& buffer : collected)
        buffer.clear();
    for (auto& buffer : interpolated)
        buffer.clear();
    collectedBlocks = 0;
    nextOutputBlock = 0;

    for (auto& decimator : decimators)
        decimator.reset();
    for (auto& interpolator : interpolators)
        interpolator.reset();
    for (auto& decimator : firstHalvings)
        decimator.reset();
    for (auto& interpolator : lastDoublings)
        interpolator.reset();

    gateRamp.reset();

    blockDriver.reset();
}

void ReverbEngine::prepare (float newSampleRate, int newInputs, int newOutputs)
{
    if (newSampleRate == sampleRate && newInputs == numInputs && newOutputs == numOutputs)
        return;

    sampleRate = newSampleRate;
    numInputs = newInputs;
    numOutputs = newOutputs;

    // The reverb runs at 44.1 kHz or more, below 88.2 kHz, where it can.
    rateFactor = sampleRate >= 352800.0f ? 8 : sampleRate >= 176400.0f ? 4 : (sampleRate >= 88200.0f ? 2 : 1);
    const float reducedRate = rateFactor == 8 ? sampleRate * 0.125f
                            : rateFactor == 4 ? sampleRate * 0.25f
                            : (rateFactor == 2 ? sampleRate * 0.5f : sampleRate);

    // A change of factor must never leave a count that the new factor would
    // let grow past the collected buffers.
    collectedBlocks = 0;
    nextOutputBlock = 0;

    for (int type : memberOrder)
        if (auto* algorithm = algorithms[type].get())
            algorithm->prepare (reducedRate, numInputs, 2);

    gate.setSampleRate (sampleRate);

    for (auto* filter : { &eqBand1[0], &eqBand1[1], &eqBand2[0], &eqBand2[1] })
        filter->setSampleRate (sampleRate);
    for (auto& filter : wetFilter)
        filter.setSampleRate (sampleRate);

    switchFade.setFadeTime (0.15f, sampleRate);
    gateRamp.setTimeConstant (sampleRate, 0.001f);

    wetFilter[0].setHighShelf (2800.0f, 0.74f);
    wetFilter[1].copyCoefficientsFrom (wetFilter[0]);
    updateWetLanes();

    redesignRateDependentState();
}

// Everything designed from a time or a frequency is designed again at the new
// rate, so that a 1 kHz band stays at 1 kHz when the host changes its rate.
void ReverbEngine::redesignRateDependentState() noexcept
{
    updateEqBand1();
    updateEqBand2();
    gate.setAttackTime (gate.getAttackTime());
    updateGateReleaseTime();
    updateGateHoldTime();
}

void ReverbEngine::setTempo (float bpm)
{
    // A host without a tempo may report 0: keep the last real one.
    if (! (bpm > 0.0f) || bpm == tempo)
        return;

    tempo = bpm;
    updateGateReleaseTime();
    updateGateHoldTime();

    for (auto& algorithm : algorithms)
        if (algorithm != nullptr)
            algorithm->setTempo (bpm);
}

//==============================================================================
int ReverbEngine::getLatencySamples (int hostBlockSize) const noexcept
{
    return blockDriver.getLatencySamples (hostBlockSize);
}

float ReverbEngine::getMeterLevel (int index) noexcept
{
    if (index < 0 || index >= 4)
        return 0.0f;
    return meters[index].readDecibelsAndReset();
}

void ReverbEngine::selectReverbType (int reverbType) noexcept
{
    mailbox.postSelection (reverbType);
}

void ReverbEngine::selectSection (int sectionId) noexcept
{
    mailbox.postSelection (sectionId - Hall);
}

float ReverbEngine::setParameterUserValue (int sectionId, int index, float userValue, int queryOnly)
{
    if (sectionId == Master || sectionId == Gate || sectionId == Eq)
    {
        const auto* row = findEngineSectionRow (sectionId, index);
        if (row == nullptr)
            return -1.0f;

        const float normal = row->userToNormal (&userValue);
        if (queryOnly == 0)
            mailbox.post (sectionId, index, userValue);
        return normal;
    }

    const int type = reverbTypeOfSection (sectionId);
    if (type < 0)
        return userValue;

    auto* algorithm = algorithms[type].get();
    if (algorithm == nullptr)
        return -1.0f;

    const float normal = algorithm->setParameterUserValue (index, userValue, 1);
    if (queryOnly == 0)
    {
        // Rows beyond the table an algorithm hands over are its own to clamp.
        if (index >= 0 && index < algorithm->getNumParameters())
            algorithm->getParameterTable()[index].userToNormal (&userValue);
        mailbox.post (sectionId, index, userValue);
    }
    return normal;
}

float ReverbEngine::setParameterNormalValue (int sectionId, int index, float normalValue, int convertOnly)
{
    if (sectionId == Master || sectionId == Gate || sectionId == Eq)
    {
        const auto* row = findEngineSectionRow (sectionId, index);
        if (row == nullptr)
            return normalValue;

        const float user = row->normalToUser (normalValue);
        if (convertOnly == 0)
            setParameterUserValue (sectionId, index, user, 0);
        return user;
    }

    const int type = reverbTypeOfSection (sectionId);
    auto* algorithm = type >= 0 ? algorithms[type].get() : nullptr;
    if (algorithm == nullptr)
        return normalValue;

    const float user = algorithm->setParameterNormalValue (index, normalValue, 1);
    if (convertOnly == 0)
        setParameterUserValue (sectionId, index, user, 0);
    return user;
}

//==============================================================================
void ReverbEngine::applyPendingValues() noexcept
{
    mailbox.drainValues ([this] (int sectionId, int index, float userValue) { applyValue (sectionId, index, userValue); });

    int type = -1;
    if (mailbox.takeSelection (type))
        applyReverbSelection (type);
}

void ReverbEngine::applyValue (int sectionId, int index, float userValue) noexcept
{
    if (const auto* row = findEngineSectionRow (sectionId, index))
    {
        const float normal = row->userToNormal (&userValue);

        switch (sectionId)
        {
            case Master: applyMasterValue (index, userValue, normal); break;
            case Gate:   applyGateValue (index, userValue, normal); break;
            default:     applyEqValue (index, userValue); break;
        }
        return;
    }

    if (auto* algorithm = getAlgorithm (reverbTypeOfSection (sectionId)))
        algorithm->setParameterUserValue (index, userValue, 0);
}

void ReverbEngine::applyMasterValue (int index, float user, float normal) noexcept
{
    const float level = normal == 0.0f ? 0.0f : decibelsToGain (user);

    switch (index)
    {
        case MasterParam::inLevel:
            smoothed[smoothedInputLevel].target = level;
            break;
        case MasterParam::dryLevel:
            dryLevel = level;
            smoothed[smoothedDryLevel].target = dryLevel * dryOn;
            break;
        case MasterParam::wetLevel:
            wetLevel = level;
            smoothed[smoothedWetLevel].target = wetLevel * wetOn;
            break;
        case MasterParam::dryLeftPan:  smoothed[smoothedDryLeftPan].target = user; break;
        case MasterParam::dryRightPan: smoothed[smoothedDryRightPan].target = user; break;
        case MasterParam::wetLeftPan:  smoothed[smoothedWetLeftPan].target = user; break;
        case MasterParam::wetRightPan: smoothed[smoothedWetRightPan].target = user; break;
        case MasterParam::dryOn:
            dryOn = onOff (normal);
            smoothed[smoothedDryLevel].target = dryLevel * dryOn;
            break;
        case MasterParam::wetOn:
            wetOn = onOff (normal);
            smoothed[smoothedWetLevel].target = wetLevel * wetOn;
            break;
        default:
            break;
    }
}

void ReverbEngine::applyGateValue (int index, float user, float normal) noexcept
{
    switch (index)
    {
        case GateParam::on:          gateOn = (int) user; break;
        case GateParam::threshold:   gate.setThreshold (user); break;
        case GateParam::attackTime:  gate.setAttackTime (user); break;
        case GateParam::releaseTime:
            releaseTime = user;
            updateGateReleaseTime();
            break;
        case GateParam::holdTime:
            holdTime = user;
            updateGateHoldTime();
            break;
        case GateParam::shape:
            gate.setShape ((int) user);
            gate.updateCurve();
            break;
        case GateParam::slope:
            gate.setSlope (normal);
            gate.updateCurve();
            break;
        case GateParam::releaseSync:
            releaseSync = (int) user;
            updateGateReleaseTime();
            break;
        case GateParam::releaseNote:
            if ((int) user >= 0 && (int) user < numNoteLengths)
                releaseNoteBeats = noteLengthBeats[(int) user];
            updateGateReleaseTime();
            break;
        case GateParam::holdSync:
            holdSync = (int) user;
            updateGateHoldTime();
            break;
        case GateParam::holdNote:
            if ((int) user >= 0 && (int) user < numNoteLengths)
                holdNoteBeats = noteLengthBeats[(int) user];
            updateGateHoldTime();
            break;
        default:
            break;
    }
}

void ReverbEngine::applyEqValue (int index, float user) noexcept
{
    switch (index)
    {
        case EqParam::on:
            eqOn = (int) user;
            updateEqBand1();
            updateEqBand2();
            break;
        case EqParam::band1Gain:      eqBand1Gain = user; updateEqBand1(); break;
        case EqParam::band1Frequency: eqBand1Frequency = user; updateEqBand1(); break;
        case EqParam::band1Q:         eqBand1Q = user; updateEqBand1(); break;
        case EqParam::band2Gain:      eqBand2Gain = user; updateEqBand2(); break;
        case EqParam::band2Frequency: eqBand2Frequency = user; updateEqBand2(); break;
        case EqParam::band2Q:         eqBand2Q = user; updateEqBand2(); break;
        default:                      break;
    }
}

void ReverbEngine::applyReverbSelection (int reverbType) noexcept
{
    if (reverbType >= 0 && reverbType < numReverbTypes)
        pendingType = reverbType;

    if (pendingType == currentType)
        return;

    if (auto* pending = algorithms[pendingType].get())
        pending->reset();
    switchFade.start();
}

//==============================================================================
namespace
{
    // Q at its lowest end makes a band a shelf, at its highest a pass filter:
    // the low band becomes a low shelf or a high-pass, the high band a high
    // shelf or a low-pass. Both channels share the design, not the state.
    void designEqBand (BiquadFilter* band, bool lowBand, bool on, float gain, float frequency, float q) noexcept
    {
        constexpr float shelfQ = 0.20001f;
        constexpr float passQ = 19.99999f;
        constexpr float shelfDamping = 0.7f;
        constexpr float passDamping = 1.42f;
        auto& left = band[0];

        if (! on)
            left.setUnity();
        else if (q < shelfQ && lowBand)
            left.setLowShelf (gain, frequency, shelfDamping, shelfDamping);
        else if (q < shelfQ)
            left.setHighShelf (gain, frequency, shelfDamping, shelfDamping);
        else if (q > passQ && lowBand)
            left.setHighPass (frequency, passDamping);
        else if (q > passQ)
            left.setLowPass (frequency, passDamping);
        else
            left.setPeak (gain, frequency, q);

        band[1].copyCoefficientsFrom (left);
    }
}

void ReverbEngine::updateEqBand1() noexcept
{
    designEqBand (eqBand1, true, eqOn != 0, eqBand1Gain, eqBand1Frequency, eqBand1Q);
    updateWetLanes();
}

void ReverbEngine::updateEqBand2() noexcept
{
    designEqBand (eqBand2, false, eqOn != 0, eqBand2Gain, eqBand2Frequency, eqBand2Q);
    updateWetLanes();
}

void ReverbEngine::updateWetLanes() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        wetLanes.setDesign (0, ch, wetFilter[ch]);
        wetLanes.setDesign (1, ch, eqBand1[ch]);
        wetLanes.setDesign (2, ch, eqBand2[ch]);
    }
}

namespace
{
    // Seconds of a note length at the tempo, kept within the BPM rows' 0..10.
    float syncedTime (float beats, float bpm) noexcept
    {
        return std::clamp (beats * 60.0f / bpm, 0.0f, 10.0f);
    }
}

void ReverbEngine::updateGateReleaseTime() noexcept
{
    gate.setReleaseTime (releaseSync != 0 ? syncedTime (releaseNoteBeats, tempo) : releaseTime);
}

void ReverbEngine::updateGateHoldTime() noexcept
{
    gate.setHoldTime (holdSync != 0 ? syncedTime (holdNoteBeats, tempo) : holdTime);
}

//==============================================================================
void ReverbEngine::process (float* const* outputs, const float* const* inputs, int numSamples)
{
    blockDriver.process (outputs, inputs, numInputs, numOutputs, numSamples,
                         [this] (AudioBlock* outputPair, const AudioBlock* inputPair)
                         { processCoreBlock (outputPair, inputPair); });
}

//==============================================================================
void ReverbEngine::processCoreBlock (AudioBlock* outputPair, const AudioBlock* hostInputPair) noexcept
{
    applyPendingValues();

    // Input level, or the noise floor alone once the level is off.
    const float inputLevel = smoothed[smoothedInputLevel].next();
    const bool silent = inputLevel < silentInputLevel;

    for (int ch = 0; ch < 2; ++ch)
    {
        if (silent)
            inputPair[ch].copyFrom (noiseFloorBlock());
        else
            blockScale (inputPair[ch].data(), hostInputPair[numInputs >= 2 ? ch : 0].data(), inputLevel);
        meters[ch].update (blockPeak (inputPair[ch].data()));
    }

    float gateGain = 1.0f;
    gate.process (inputPair, &gateGain);

    // The new algorithm takes over once the old one has faded out.
    switchFade.advance ([this] { takeOver (pendingType); });

    ReverbAlgorithm* current = currentAlgorithm();
    runReverb (current);

    // Wet shelf, then EQ band 1 and band 2, both channels at once.
    float* wet[2] = { wetPair[0].data(), wetPair[1].data() };
    wetLanes.process (wet);

    const float* dryMatrix = current != nullptr ? current->getDryMatrix() : nullptr;

    const float wetGain = switchFade.getLevel() * smoothed[smoothedWetLevel].next();
    if (gateOn != 0 && dryMatrix == nullptr)
    {
        const AudioBlock& ramp = gateRamp.rampTo (wetGain * gateGain);
        blockMultiplyInPlace (wetPair[0].data(), ramp.data());
        blockMultiplyInPlace (wetPair[1].data(), ramp.data());
    }
    else
    {
        blockScaleInPlace (wetPair[0].data(), wetGain);
        blockScaleInPlace (wetPair[1].data(), wetGain);
    }

    if (dryMatrix == nullptr)
        mixPanned (outputPair);
    else
        mixWithDryMatrix (outputPair, dryMatrix);

    meters[2].update (blockPeak (outputPair[0].data()));
    meters[3].update (blockPeak (outputPair[numOutputs >= 2 ? 1 : 0].data()));
}

// The incoming algorithm takes the delay-line arena over from the outgoing
// one, cleared of what that one wrote: its lines start from silence, as the
// reset at its selection left them.
void ReverbEngine::takeOver (int type) noexcept
{
    if (type == currentType)
        return;

    if (auto* outgoing = currentAlgorithm())
        outgoing->takeBackLineMemory();

    currentType = type;

    if (auto* incoming = currentAlgorithm())
        incoming->lendLineMemory (lineArena.takeZeroed (incoming->borrowedLineFloats()));
}

void ReverbEngine::runReverb (ReverbAlgorithm* current) noexcept
{
    if (current == nullptr)
    {
        wetPair[0].copyFrom (inputPair[0]);
        wetPair[1].copyFrom (inputPair[1]);
        return;
    }

    if (rateFactor == 1)
    {
        current->process (wetPair, inputPair, 0);
        return;
    }


    // The reverb runs once per rateFactor blocks on the decimated input; its
    // interpolated output is handed out one block at a time in between.
    for (int ch = 0; ch < 2; ++ch)
        std::memcpy (collected[ch].data() + collectedBlocks * blockSize, inputPair[ch].data(), sizeof (float) * blockSize);

    if (++collectedBlocks >= rateFactor)
    {
        collectedBlocks = 0;
        nextOutputBlock = 0;

        float* reduced[2] = { reducedInputPair[0].data(), reducedInputPair[1].data() };
        if (rateFactor == 8)
        {
            // Halved in four pieces (the FIR history runs on), then quartered.
            alignas (16) float halved[2][4 * blockSize];
            for (int piece = 0; piece < 4; ++piece)
            {
                float* halves[2] = { halved[0] + piece * blockSize, halved[1] + piece * blockSize };
                const float* pieces[2] = { collected[0].data() + piece * 2 * blockSize, collected[1].data() + piece * 2 * blockSize };
                Decimator::decimate2x (firstHalvings, halves, pieces);
            }
            const float* halves[2] = { halved[0], halved[1] };
            Decimator::decimate4x (decimators, reduced, halves);
        }
        else
        {
            const float* inputs[2] = { collected[0].data(), collected[1].data() };
            if (rateFactor == 4)
                Decimator::decimate4x (decimators, reduced, inputs);
            else
                Decimator::decimate2x (decimators, reduced, inputs);
        }

        current->process (wetPair, reducedInputPair, 0);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (rateFactor == 8)
            {
                alignas (16) float quadrupled[4 * blockSize];
                interpolators[ch].upsample4x (quadrupled, wetPair[ch].data());
                lastDoublings[ch].upsample2x (interpolated[ch].data(), quadrupled, 4 * blockSize);
            }
            else if (rateFactor == 4)
                interpolators[ch].upsample4x (interpolated[ch].data(), wetPair[ch].data());
            else
                interpolators[ch].upsample2x (interpolated[ch].data(), wetPair[ch].data(), blockSize);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
        wetPair[ch].copySamplesFrom (interpolated[ch].data() + nextOutputBlock * blockSize);
    ++nextOutputBlock;
}

void ReverbEngine::mixPanned (AudioBlock* outputPair) noexcept
{
    const bool stereoOut = numOutputs >= 2;
    float* out0 = outputPair[0].data();
    float* out1 = outputPair[1].data();
    float a, b;

    linearBalanceGains (smoothed[smoothedWetLeftPan].next(), a, b);
    blockScale (out0, wetPair[0].data(), a);
    if (stereoOut)
        blockScale (out1, wetPair[0].data(), b);

    linearBalanceGains (smoothed[smoothedWetRightPan].next(), a, b);
    blockMultiplyAdd (out0, out0, wetPair[1].data(), a);
    if (stereoOut)
        blockMultiplyAdd (out1, out1, wetPair[1].data(), b);

    const float dry = smoothed[smoothedDryLevel].next();

    linearBalanceGains (smoothed[smoothedDryLeftPan].next(), a, b);
    blockMultiplyAdd (out0, out0, inputPair[0].data(), a * dry);
    if (stereoOut)
        blockMultiplyAdd (out1, out1, inputPair[0].data(), b * dry);

    linearBalanceGains (smoothed[smoothedDryRightPan].next(), a, b);
    blockMultiplyAdd (out0, out0, inputPair[1].data(), a * dry);
    if (stereoOut)
        blockMultiplyAdd (out1, out1, inputPair[1].data(), b * dry);
}

// The source-position reverb places the dry signal itself: its matrix
// replaces the pans, which stay where they were, and the wet pair goes out as is.
void ReverbEngine::mixWithDryMatrix (AudioBlock* outputPair, const float* matrix) noexcept
{
    const bool stereoOut = numOutputs >= 2;
    float* out0 = outputPair[0].data();
    float* out1 = outputPair[1].data();
    const float dry = smoothed[smoothedDryLevel].next();

    blockMultiplyAdd (out0, wetPair[0].data(), inputPair[0].data(), matrix[0] * dry);
    if (stereoOut)
        blockMultiplyAdd (out1, wetPair[1].data(), inputPair[0].data(), matrix[1] * dry);

    if (numInputs >= 2)
    {
        blockMultiplyAdd (out0, out0, inputPair[1].data(), matrix[2] * dry);
        if (stereoOut)
            blockMultiplyAdd (out1, out1, inputPair[1].data(), matrix[3] * dry);
    }
}
