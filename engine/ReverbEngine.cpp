#include "engine/ReverbEngine.h"

#include "engine/AlgorithmSlots.h"
#include "engine/dsp/BalanceTable.h"
#include "engine/dsp/DelayLine.h"
#include "engine/dsp/Levels.h"
#include "engine/SpineKernels.h"

#include <algorithm>
#include <xmmintrin.h>
#include <emmintrin.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr int blockSize = AudioBlock::size;
    constexpr float silentInputLevel = 0.0001f;

    // Below this (-100 dBFS) on every input and output, nothing is heard.
    constexpr float quietLevel = 1.0e-5f;

    // Input beyond +60 dBFS is no audio a host means to send: it is held at
    // that level, and what is not a number at all becomes silence, before
    // the gate, the reverb or the filters keep any of it. Below the limit
    // nothing is touched.
    constexpr float inputLimit = 1000.0f;

    // A reverb block with more energy than any input up to the limit can
    // build means a network that ran away or holds values that are not
    // numbers: it is cleared. One sum per block checks it.
    constexpr float runawayEnergy = 1.0e16f;

    // A reverb switch fades the wet path out and in over this time each way.
    constexpr float switchFadeSeconds = 0.15f;

    // The gated wet gain glides this fast, quick enough to follow the gate
    // and slow enough not to click.
    constexpr float gateRampSeconds = 0.001f;

    // The fixed shelf on the wet path takes the edge off the highs.
    constexpr float wetShelfHz = 2800.0f, wetShelfGain = 0.74f;

    void limitInput (float* samples) noexcept
    {
        // One packed compare per four samples; it fails for NaN and infinity too.
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 limit = _mm_set1_ps (inputLimit);
        __m128 within = _mm_castsi128_ps (_mm_set1_epi32 (-1));
        for (int i = 0; i < blockSize; i += 4)
            within = _mm_and_ps (within, _mm_cmple_ps (_mm_and_ps (_mm_load_ps (samples + i), absMask), limit));
        if (_mm_movemask_ps (within) == 0xf)
            return;

        for (int i = 0; i < blockSize; ++i)
            if (! (std::fabs (samples[i]) <= inputLimit))
                samples[i] = std::isfinite (samples[i]) ? std::copysign (inputLimit, samples[i]) : 0.0f;
    }


    float moveTowards (float value, float target, float step) noexcept
    {
        return value < target ? std::min (value + step, target) : std::max (value - step, target);
    }

    // Algorithms are built, prepared and reset in this order; tempo goes out by type.
    constexpr int memberOrder[numReverbTypes] = { roomReverb, hallReverb, plateReverb, inverseReverb,
                                                  spacesSmallReverb, spacesLargeReverb, sourceReverb };

    // A switch whose normal value reaches one half is on.
    float onOff (float normal) noexcept { return normal >= 0.5f ? 1.0f : 0.0f; }

    int reverbTypeOfSection (int sectionId) noexcept
    {
        return solavin2::effectsections::reverbTypeOfEngineSection (sectionId);
    }

    // A synced gate time: the note length at the tempo, kept within the BPM
    // rows' ends taken as seconds.
    float syncedGateSeconds (int timeIndex, float beats, float bpm) noexcept
    {
        constexpr float secondsPerMinute = 60.0f;
        const auto& row = gateParameterTable[timeIndex == GateParam::releaseTime ? GateParam::releaseNote : GateParam::holdNote];
        return std::clamp (beats * secondsPerMinute / bpm, row.min, row.max);
    }
}

//==============================================================================
ReverbEngine::ReverbEngine() : ReverbEngine (createReverbAlgorithm) {}

ReverbEngine::ReverbEngine (AlgorithmFactory factory) : gateSection (syncedGateSeconds)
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

    // The mix starts where the smoothed levels and pans start, so that the
    // first blocks do not ramp in from nothing.
    updateDryGains (nullptr);
    std::copy (dryGains, dryGains + 4, dryGainsApplied);
    linearBalanceGains (smoothed[smoothedWetLeftPan].current, wetPanGainsApplied[0], wetPanGainsApplied[1]);
    linearBalanceGains (smoothed[smoothedWetRightPan].current, wetPanGainsApplied[2], wetPanGainsApplied[3]);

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
    steady = false;
    gateSection.getGate().reset();

    for (int type : memberOrder)
        if (auto* algorithm = algorithms[type].get())
            algorithm->reset();

    wetEq.reset();
    for (auto& filter : wetFilter)
        filter.reset();
    wetLanes.reset();

    for (auto& meter : meters)
        meter.reset();

    rateRunner.reset();
    gateRamp.reset();

    for (auto& line : dryDelays)
        line.clear();

    blockDriver.reset();
}

void ReverbEngine::prepare (float newSampleRate, int newInputs, int newOutputs)
{
    if (newSampleRate == sampleRate && newInputs == numInputs && newOutputs == numOutputs)
        return;

    steady = false;
    sampleRate = newSampleRate;
    numInputs = newInputs;
    numOutputs = newOutputs;

    // The reverb runs at 44.1 kHz or more, below 88.2 kHz, where it can. The
    // reduced-rate path starts from silence: nothing gathered or interpolated
    // at the old rate is handed out at the new one.
    const int rateFactor = ReducedRateRunner::factorForRate (sampleRate);
    rateRunner.setFactor (rateFactor);
    const float reducedRate = sampleRate / (float) rateFactor;

    dryDelay.store (reducedRateDelay (rateFactor), std::memory_order_relaxed);
    for (auto& line : dryDelays)
    {
        line.setDelay (dryDelay.load (std::memory_order_relaxed));
        line.clear();
    }

    for (int type : memberOrder)
        if (auto* algorithm = algorithms[type].get())
            algorithm->prepare (reducedRate, numInputs, 2);

    // Everything designed from a time or a frequency is designed again at the
    // new rate, so that a 1 kHz band stays at 1 kHz when the host changes its rate.
    gateSection.setSampleRate (sampleRate);
    wetEq.setSampleRate (sampleRate);
    for (auto& filter : wetFilter)
        filter.setSampleRate (sampleRate);

    switchFade.setFadeTime (switchFadeSeconds, sampleRate);
    fadeStep = (float) blockSize / (switchFadeSeconds * sampleRate);
    gateRamp.setTimeConstant (sampleRate, gateRampSeconds);

    wetFilter[0].setHighShelf (wetShelfHz, wetShelfGain);
    wetFilter[1].copyCoefficientsFrom (wetFilter[0]);
    updateWetLanes();
}

void ReverbEngine::setTempo (float bpm)
{
    // A host without a tempo may report 0: the last real one stays.
    if (! gateSection.setTempo (bpm))
        return;

    for (auto& algorithm : algorithms)
        if (algorithm != nullptr)
            algorithm->setTempo (bpm);
}

//==============================================================================
int ReverbEngine::getLatencySamples (int hostBlockSize) const noexcept
{
    return blockDriver.getLatencySamples (hostBlockSize) + dryDelay.load (std::memory_order_relaxed);
}

int ReverbEngine::reducedRateDelay (int factor) noexcept
{
    // Measured (ReverbEngineRates tests): one block collected at half the
    // rate, three at a quarter, seven at an eighth, each with its FIR
    // decimators (11.5 and 31.5 samples at their input rates), the
    // interpolators' two reduced samples and the anti-alias low-passes.
    switch (factor)
    {
        case 2:  return 48;
        case 4:  return 137;
        case 8:  return 324;
        default: return 0;
    }
}

void ReverbEngine::expectHostBlocks (int hostBlockSize, bool lengthsMayVary) noexcept
{
    // A size the host does not know yet (0 or less) promises nothing either way.
    if (lengthsMayVary || (hostBlockSize > 0 && hostBlockSize % blockSize != 0))
        blockDriver.holdInFifoMode();
}

float ReverbEngine::getMeterLevel (int index) noexcept
{
    if (index < 0 || index >= 4)
        return 0.0f;
    return meters[index].readDecibelsAndReset();
}

void ReverbEngine::selectReverbType (int reverbType) noexcept
{
    postingMailbox().postSelection (reverbType);
}

void ReverbEngine::selectSection (int sectionId) noexcept
{
    postingMailbox().postSelection (reverbTypeOfSection (sectionId));
}

void ReverbEngine::beginLoad() noexcept
{
    // Open first: an audio thread that sees the new load also sees it open.
    loadsOpen.fetch_add (1, std::memory_order_acq_rel);
    loadsBegun.fetch_add (1, std::memory_order_acq_rel);
}

void ReverbEngine::endLoad() noexcept
{
    loadsOpen.fetch_sub (1, std::memory_order_acq_rel);
}

// While a load has not been taken up, everything posted waits with it.
ParameterMailbox& ReverbEngine::postingMailbox() noexcept
{
    const bool loadWaits = loadsBegun.load (std::memory_order_acquire) != loadsApplied.load (std::memory_order_acquire);
    return loadWaits ? loadMailbox : mailbox;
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
            postingMailbox().post (sectionId, index, userValue);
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
        postingMailbox().post (sectionId, index, clampToRow (*algorithm, index, userValue));
    return normal;
}

// Rows beyond the table an algorithm hands over are its own to clamp.
float ReverbEngine::clampToRow (const ReverbAlgorithm& algorithm, int index, float userValue) noexcept
{
    if (index >= 0 && index < algorithm.getNumParameters())
        return algorithm.getParameterTable()[index].clampUserValue (userValue);
    return userValue;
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
            postingMailbox().post (sectionId, index, row->clampUserValue (user));
        return user;
    }

    const int type = reverbTypeOfSection (sectionId);
    auto* algorithm = type >= 0 ? algorithms[type].get() : nullptr;
    if (algorithm == nullptr)
        return normalValue;

    // One conversion; the value goes to the mailbox clamped as a user value
    // set directly would be.
    const float user = algorithm->setParameterNormalValue (index, normalValue, 1);
    if (convertOnly == 0)
        postingMailbox().post (sectionId, index, clampToRow (*algorithm, index, user));
    return user;
}

//==============================================================================
void ReverbEngine::applyPendingValues() noexcept
{
    if (loadsBegun.load (std::memory_order_acquire) != loadsApplied.load (std::memory_order_relaxed))
    {
        // A load waits for silence, and everything posted waits with it.
        // While nothing is heard (a session opening, a stopped transport) it
        // goes in at once, once complete: a fade would only hide its start.
        if (quiet && ! loadFading)
        {
            if (takeUpLoad())
            {
                switchFade.finish();
                inputFadesIn = false;
                becomeCurrent (pendingType);
                restartCurrent();
            }
        }
        else if (! loadFading)
        {
            loadFading = true;
            switchFade.start();
        }
        return;
    }

    // First what a thread posted for a load just as the load was taken up.
    applyMailbox (loadMailbox, true);
    applyMailbox (mailbox, true);
}

void ReverbEngine::applyMailbox (ParameterMailbox& box, bool selectionStartsFade) noexcept
{
    box.drainValues ([this] (int sectionId, int index, float userValue) { applyValue (sectionId, index, userValue); });

    int type = -1;
    if (box.takeSelection (type))
    {
        if (selectionStartsFade)
            applyReverbSelection (type);
        else if (type >= 0 && type < numReverbTypes)
            pendingType = type;
    }
}

// Applies a complete load, values posted before it first; false, and nothing
// applied, while a load is still being written.
bool ReverbEngine::takeUpLoad() noexcept
{
    // Begun before open, so that a load beginning now is never taken as done.
    const unsigned begun = loadsBegun.load (std::memory_order_acquire);
    if (loadsOpen.load (std::memory_order_acquire) > 0)
        return false;

    applyMailbox (mailbox, false);
    applyMailbox (loadMailbox, false);
    loadsApplied.store (begun, std::memory_order_release);
    loadFading = false;
    return true;
}

// At the bottom of the switch fade: a waiting load is applied, and the pending
// algorithm takes over. An algorithm that takes over, or whose values a load
// replaced, starts from silence with its input faded in.
void ReverbEngine::takeOver() noexcept
{
    bool loaded = false;
    if (loadFading)
    {
        if (! takeUpLoad())
        {
            switchFade.start(); // still being written: stay silent
            return;
        }
        loaded = true;
    }

    const bool changed = pendingType != currentType;
    becomeCurrent (pendingType);
    if (! changed && ! loaded)
        return;

    restartCurrent();
    inputFadesIn = true;
}

void ReverbEngine::restartCurrent() noexcept
{
    if (auto* current = currentAlgorithm())
        current->restart();
    clearWetPath();
}

// What the wet path holds of the old sound: filter states and the reduced-rate
// buffers, the decimators' history included (it holds the input at full
// level, where the algorithm that takes over hears it rise from silence).
void ReverbEngine::clearWetPath() noexcept
{
    wetEq.reset();
    for (auto& filter : wetFilter)
        filter.reset();
    wetLanes.reset();

    rateRunner.reset();
}

void ReverbEngine::applyValue (int sectionId, int index, float userValue) noexcept
{
    if (const auto* row = findEngineSectionRow (sectionId, index))
    {
        const float normal = row->userToNormal (&userValue);

        switch (sectionId)
        {
            case Master: applyMasterValue (index, userValue, normal); break;
            case Gate:   gateSection.setValue (index, userValue, normal); break;
            default:
                wetEq.setValue (index, userValue);
                updateWetLanes();
                break;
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

void ReverbEngine::applyReverbSelection (int reverbType) noexcept
{
    if (reverbType >= 0 && reverbType < numReverbTypes)
        pendingType = reverbType;

    if (pendingType == currentType)
        return;

    // The pending algorithm is restarted when it takes over.
    switchFade.start();
}

//==============================================================================
void ReverbEngine::updateWetLanes() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        wetLanes.setDesign (0, ch, wetFilter[ch]);
        wetLanes.setDesign (1, ch, wetEq.getBand (0, ch));
        wetLanes.setDesign (2, ch, wetEq.getBand (1, ch));
    }
}

//==============================================================================
void ReverbEngine::process (float* const* outputs, const float* const* inputs, int numSamples)
{
    // Between two blocks a host runs other plug-ins, which leave little of
    // the delay lines in the caches: ask for what this block reads at once,
    // rather than as each 32-sample block reaches it.
    if (auto* current = currentAlgorithm(); current != nullptr && numSamples > 0)
        current->prefetch (std::min (numSamples / rateRunner.getFactor(), longestPrefetch));

    blockDriver.processWhereInputLies (outputs, inputs, numInputs, numOutputs, numSamples,
                                       [this] (AudioBlock* outputPair, const float* const* hostInputs, const float* noise)
                                       { processCoreBlock (outputPair, hostInputs, noise); });
}

//==============================================================================
// One 32-sample block:
//
//  host in -> takeInput: noise floor, input level, limit, input meters
//     |-> delayDryInput (at a reduced rate the dry path waits for the wet) --+ dry
//     |-> gate detector (sums of squares)                                   |
//     '-> runReverb: the new algorithm's input fading in; at a reduced rate |
//         rateRunner's decimate - reverb - interpolate                      |
//           -> wetLanes: wet shelf, EQ band 1, EQ band 2                    |
//           -> applyWetGain: switch fade x wet level (x the gate's gain)    |
//           -> mix: wet pans + dry pans x dry level <-----------------------+
//              (the source reverb's dry matrix in place of the dry pans)
//           -> meterOutput -> host out
//
// A block in which nothing moves (no value posted, the smoothing settled,
// no switch fade, the gate off, no dry matrix moving, stereo out) runs the same
// stages as processSteadyBlock, which skips the bookkeeping whose outcome
// is known (measured: the spine alone in about 0.7 of the time).
void ReverbEngine::processCoreBlock (AudioBlock* outputPair, const float* const* hostInputs, const float* noise) noexcept
{
    if (steady && mailboxesIdle())
    {
        processSteadyBlock (outputPair, hostInputs, noise);
        return;
    }

    applyPendingValues();

    float gateGain = 1.0f;
    const float loudest = takeInputAndDetect (hostInputs, noise, smoothed[smoothedInputLevel].next(),
                                              gateSection.isOn() ? &gateGain : nullptr);

    // The old algorithm fades out to the end of a block; the new one takes
    // over after it (see takeOver).
    const auto fade = switchFade.advanceRamp();

    ReverbAlgorithm* current = currentAlgorithm();
    runReverb (current, fade);

    // Wet shelf, then EQ band 1 and band 2, both channels at once.
    wetLanes.process (wetBlocks);

    const float* dryMatrix = current != nullptr ? current->getDryMatrix() : nullptr;
    applyWetGain (fade.to * smoothed[smoothedWetLevel].next(), gateGain, dryMatrix);

    float outputPeaks[2];
    mix (outputPair, dryMatrix, outputPeaks);
    meterOutput (outputPeaks, loudest);

    if (fade.silent)
        takeOver();

    steady = staysSteady (dryMatrix);
}

// The block of processCoreBlock when nothing moves: the same samples by the
// same steps, without the bookkeeping whose outcome is known. Every gain
// stays, so the mix takes the wet gain, the pans and the dry gains as the
// last block left them.
void ReverbEngine::processSteadyBlock (AudioBlock* outputPair, const float* const* hostInputs, const float* noise) noexcept
{
    const float loudest = takeInputAndDetect (hostInputs, noise, smoothed[smoothedInputLevel].current, nullptr);

    // At the reverb's own rate the mix checks its block for a runaway
    // (processAlgorithm's check, in the pass that reads the block anyway).
    ReverbAlgorithm* current = currentAlgorithm();
    const bool checkInMix = current != nullptr && rateRunner.getFactor() == 1;
    if (checkInMix)
    {
        wetBlocks[0] = wetPair[0].data();
        wetBlocks[1] = wetPair[1].data();
        current->process (wetPair, inputPair, 0);
    }
    else
    {
        static constexpr RebuildFade::Ramp idleFade { 1.0f, 1.0f, false };
        runReverb (current, idleFade);
    }

    // Wet shelf and EQ bands, wet gain, mix and output peaks; the source
    // reverb's dry matrix (which holds while nothing is posted) in place of the pans.
    float* const outs[2] = { outputPair[0].data(), outputPair[1].data() };
    const float* const dry[2] = { dryInput[0].data(), dryInput[1].data() };
    const float limit = checkInMix ? runawayEnergy : std::numeric_limits<float>::infinity();
    const float* const pans = current != nullptr && current->getDryMatrix() != nullptr ? nullptr : wetPanGainsApplied;
    float outputPeaks[2];
    if (! spineKernels().lanesAndMix (wetLanes, outs, wetBlocks, dry, pans, dryGainsApplied,
                                      wetGainApplied, limit, outputPeaks))
    {
        // What processAlgorithm does with a network that ran away.
        if (checkInMix)
            current->reset();
        std::fill_n (wetBlocks[0], blockSize, 0.0f);
        std::fill_n (wetBlocks[1], blockSize, 0.0f);
        spineKernels().lanesAndMix (wetLanes, outs, wetBlocks, dry, pans, dryGainsApplied,
                                    wetGainApplied, limit, outputPeaks);
    }

    meterOutput (outputPeaks, loudest);
}

// The input pair and the dry input of the block, and the gate detector on
// the input (gateGain, when given, takes the gate's gain). Returns the
// louder input channel's peak.
float ReverbEngine::takeInputAndDetect (const float* const* hostInputs, const float* noise, float inputLevel,
                                        float* gateGain) noexcept
{
    float sumsOfSquares[2];
    const float loudest = takeInput (hostInputs, noise, inputLevel, sumsOfSquares);
    delayDryInput();
    gateSection.getGate().follow (sumsOfSquares, gateGain);
    return loudest;
}

// Every gain that moves between blocks moves sample by sample.
void ReverbEngine::applyWetGain (float wetGain, float gateGain, const float* dryMatrix) noexcept
{
    if (gateSection.isOn() && dryMatrix == nullptr)
    {
        if (! wetWasGated)
            gateRamp.setCurrentGain (wetGainApplied);
        const AudioBlock& ramp = gateRamp.rampTo (wetGain * gateGain);
        blockMultiplyInPlace (wetBlocks[0], ramp.data());
        blockMultiplyInPlace (wetBlocks[1], ramp.data());
        wetGainApplied = gateRamp.getCurrentGain();
        wetWasGated = true;
    }
    else if (wetGainApplied != wetGain || dryMatrix != nullptr)
    {
        blockScaleRamp (wetBlocks[0], wetBlocks[0], wetGainApplied, wetGain);
        blockScaleRamp (wetBlocks[1], wetBlocks[1], wetGainApplied, wetGain);
        wetGainApplied = wetGain;
        wetWasGated = false;
    }
    else
    {
        // A wet gain that stays is left to the mix (mixPanned).
        wetGainOwed = true;
        wetWasGated = false;
    }
}

// The dry and wet signals into the output pair, and the output's peaks.
void ReverbEngine::mix (AudioBlock* outputPair, const float* dryMatrix, float* outputPeaks) noexcept
{
    updateDryGains (dryMatrix);
    bool peaksTaken = false;
    if (dryMatrix == nullptr)
        peaksTaken = mixPanned (outputPair, outputPeaks);
    else
        mixWithDryMatrix (outputPair);
    std::copy (dryGains, dryGains + 4, dryGainsApplied);

    if (! peaksTaken)
    {
        outputPeaks[0] = blockPeak (outputPair[0].data());
        outputPeaks[1] = blockPeak (outputPair[numOutputs >= 2 ? 1 : 0].data());
    }
}

void ReverbEngine::meterOutput (const float* outputPeaks, float loudestInput) noexcept
{
    meters[2].update (outputPeaks[0]);
    meters[3].update (outputPeaks[1]);
    quiet = std::max ({ loudestInput, outputPeaks[0], outputPeaks[1] }) < quietLevel;
}

// The input pair from the host's samples (or the noise floor alone once the
// level is off), its meters, and each channel's sum of squares for the gate.
// Returns the louder channel's peak.
float ReverbEngine::takeInput (const float* const* hostInputs, const float* noise, float inputLevel,
                               float* sumsOfSquares) noexcept
{
    float peaks[2];
    if (inputLevel < silentInputLevel)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            inputPair[ch].copyFrom (noiseFloorBlock());
            limitInput (inputPair[ch].data());
            peaks[ch] = blockPeak (inputPair[ch].data());
            sumsOfSquares[ch] = blockSumOfSquares (inputPair[ch].data());
        }
    }
    else
    {
        // The host's samples plus the noise floor, at the input level; a
        // channel beyond the limit is limited, then measured again.
        float* scaled[2] = { inputPair[0].data(), inputPair[1].data() };
        const float* host[2] = { hostInputs[0], hostInputs[numInputs >= 2 ? 1 : 0] };
        const int beyond = spineKernels().input (scaled, host, noise, inputLevel, inputLimit, peaks, sumsOfSquares);
        for (int ch = 0; ch < 2; ++ch)
        {
            if ((beyond & (1 << ch)) != 0)
            {
                limitInput (scaled[ch]);
                peaks[ch] = blockPeak (scaled[ch]);
                sumsOfSquares[ch] = blockSumOfSquares (scaled[ch]);
            }
        }
    }

    meters[0].update (peaks[0]);
    meters[1].update (peaks[1]);
    return std::max (peaks[0], peaks[1]);
}

// At a reduced rate the dry path waits as long as the wet path takes.
void ReverbEngine::delayDryInput() noexcept
{
    if (dryDelay.load (std::memory_order_relaxed) == 0)
    {
        dryInput = inputPair;
        return;
    }

    for (int ch = 0; ch < 2; ++ch)
        dryDelays[ch].process (delayedInputPair[ch].data(), inputPair[ch].data());
    dryInput = delayedInputPair;
}

namespace
{
    // A smoothed value whose next step leaves it where it is (which may be
    // a little short of its target, where the step rounds away).
    bool holds (const SmoothedLevel& level) noexcept
    {
        SmoothedLevel stepped = level;
        const float next = stepped.next();
        return std::memcmp (&next, &level.current, sizeof next) == 0;
    }
}

// After a block: whether the next one, if no value or selection arrives, is
// the usual block in which nothing moves (no fade, no gate, no smoothing, no
// dry matrix moving, stereo out), which processSteadyBlock runs alone.
bool ReverbEngine::staysSteady (const float* dryMatrix) const noexcept
{
    for (const auto& level : smoothed)
        if (! holds (level))
            return false;

    // A dry matrix that has been taken up whole and no longer glides; with
    // two inputs, where the general mix adds every term.
    const bool matrixHolds = dryMatrix == nullptr ? matrixWeight == 0.0f
                                                  : matrixWeight == 1.0f && numInputs >= 2
                                                        && std::memcmp (heldMatrix, dryMatrix, sizeof heldMatrix) == 0;
    return matrixHolds && ! gateSection.isOn() && numOutputs >= 2 && switchFade.isIdle() && ! inputFadesIn
        && ! loadFading && wetGainApplied == smoothed[smoothedWetLevel].current
        && std::equal (dryGains, dryGains + 4, dryGainsApplied);
}

bool ReverbEngine::mailboxesIdle() const noexcept
{
    return loadsBegun.load (std::memory_order_relaxed) == loadsApplied.load (std::memory_order_relaxed)
        && mailbox.isIdle() && loadMailbox.isIdle();
}

// The incoming algorithm takes the delay-line arena over from the outgoing
// one, cleared of what that one wrote: its lines start from silence, and its
// restart finds nothing more to clear.
void ReverbEngine::becomeCurrent (int type) noexcept
{
    if (type == currentType)
        return;

    if (auto* outgoing = currentAlgorithm())
        outgoing->takeBackLineMemory();

    currentType = type;

    if (auto* incoming = currentAlgorithm())
        incoming->lendLineMemory (lineArena.takeZeroed (incoming->borrowedLineFloats()));
}

void ReverbEngine::runReverb (ReverbAlgorithm* current, const RebuildFade::Ramp& fade) noexcept
{
    wetBlocks[0] = wetPair[0].data();
    wetBlocks[1] = wetPair[1].data();

    if (current == nullptr)
    {
        wetPair[0].copyFrom (dryInput[0]);
        wetPair[1].copyFrom (dryInput[1]);
        return;
    }

    // An algorithm that has just taken over starts from silence: its input
    // rises with the fade, so no step of the input rings in its tail.
    const AudioBlock* in = inputPair;
    if (inputFadesIn)
    {
        for (int ch = 0; ch < 2; ++ch)
            blockScaleRamp (fadedInputPair[ch].data(), inputPair[ch].data(), fade.from, fade.to);
        in = fadedInputPair;
        inputFadesIn = ! switchFade.isIdle();
    }

    if (rateRunner.getFactor() == 1)
    {
        processAlgorithm (*current, wetPair, in);
        return;
    }

    // The reverb runs once per rate factor blocks on the decimated input; the
    // wet path works on its interpolated output where it lies.
    rateRunner.step (in, 2, 2,
                     [this, current] (AudioBlock* out, const AudioBlock* reducedIn)
                     { processAlgorithm (*current, out, reducedIn); },
                     wetBlocks);
}

// One block of the algorithm into out. A network whose output is not
// a number, or is far beyond anything its input can build, is cleared here,
// once per block, so that nothing poisons the instance for good.
void ReverbEngine::processAlgorithm (ReverbAlgorithm& algorithm, AudioBlock* out, const AudioBlock* in) noexcept
{
    algorithm.process (out, in, 0);

    if (! (pairEnergy (out[0].data(), out[1].data()) < runawayEnergy))
    {
        algorithm.reset();
        out[0].clear();
        out[1].clear();
    }
}

void ReverbEngine::updateDryGains (const float* dryMatrix) noexcept
{
    const float dry = smoothed[smoothedDryLevel].next();

    // The pans keep their values while the source reverb places the dry signal.
    auto& leftPan = smoothed[smoothedDryLeftPan];
    auto& rightPan = smoothed[smoothedDryRightPan];
    float pans[4];
    linearBalanceGains (dryMatrix == nullptr ? leftPan.next() : leftPan.current, pans[0], pans[1]);
    linearBalanceGains (dryMatrix == nullptr ? rightPan.next() : rightPan.current, pans[2], pans[3]);

    if (dryMatrix != nullptr)
    {
        // Coming in, the weight does the moving; afterwards the matrix glides.
        for (int i = 0; i < 4; ++i)
            heldMatrix[i] = matrixWeight == 0.0f ? dryMatrix[i] : moveTowards (heldMatrix[i], dryMatrix[i], fadeStep);
    }
    matrixWeight = moveTowards (matrixWeight, dryMatrix != nullptr ? 1.0f : 0.0f, fadeStep);

    for (int i = 0; i < 4; ++i)
    {
        // With one input the matrix has no right-input terms.
        const float m = i >= 2 && numInputs < 2 ? 0.0f : heldMatrix[i];
        const float g = matrixWeight == 0.0f ? pans[i] : matrixWeight == 1.0f ? m : pans[i] + (m - pans[i]) * matrixWeight;
        dryGains[i] = g * dry;
    }
}

bool ReverbEngine::mixPanned (AudioBlock* outputPair, float* outputPeaks) noexcept
{
    // The wet gain this block may still owe the wet pair (see processCoreBlock).
    const float wetGain = wetGainApplied;
    const bool wetScaled = ! wetGainOwed;
    wetGainOwed = false;

    const bool stereoOut = numOutputs >= 2;
    float* out0 = outputPair[0].data();
    float* out1 = outputPair[1].data();
    const float* wetLeft = wetBlocks[0];
    const float* wetRight = wetBlocks[1];
    const float* inLeft = dryInput[0].data();
    const float* inRight = dryInput[1].data();
    float* const was = wetPanGainsApplied;

    float pan[4];
    linearBalanceGains (smoothed[smoothedWetLeftPan].next(), pan[0], pan[1]);
    linearBalanceGains (smoothed[smoothedWetRightPan].next(), pan[2], pan[3]);

    // Gains that stay (the usual block) mix both outputs in one pass: per
    // sample the same products and sums, in the same order, as the calls below.
    const bool gainsStay = was[0] == pan[0] && was[1] == pan[1] && was[2] == pan[2] && was[3] == pan[3]
                        && std::equal (dryGains, dryGains + 4, dryGainsApplied);
    if (stereoOut && gainsStay)
    {
        // The wet gain that stays, the mix and the output peaks in one pass.
        float* const outs[2] = { out0, out1 };
        const float* const dry[2] = { inLeft, inRight };
        spineKernels().mix (outs, wetBlocks, dry, pan, dryGains, wetGain, ! wetScaled, outputPeaks);
        std::copy (pan, pan + 4, was);
        return true;
    }

    if (! wetScaled)
    {
        blockScale (wetBlocks[0], wetBlocks[0], wetGain);
        blockScale (wetBlocks[1], wetBlocks[1], wetGain);
    }

    blockScaleRamp (out0, wetLeft, was[0], pan[0]);
    if (stereoOut)
        blockScaleRamp (out1, wetLeft, was[1], pan[1]);
    blockMultiplyAddRamp (out0, out0, wetRight, was[2], pan[2]);
    if (stereoOut)
        blockMultiplyAddRamp (out1, out1, wetRight, was[3], pan[3]);
    std::copy (pan, pan + 4, was);

    blockMultiplyAddRamp (out0, out0, inLeft, dryGainsApplied[0], dryGains[0]);
    if (stereoOut)
        blockMultiplyAddRamp (out1, out1, inLeft, dryGainsApplied[1], dryGains[1]);
    blockMultiplyAddRamp (out0, out0, inRight, dryGainsApplied[2], dryGains[2]);
    if (stereoOut)
        blockMultiplyAddRamp (out1, out1, inRight, dryGainsApplied[3], dryGains[3]);
    return false;
}

// The source-position reverb places the dry signal itself: its matrix
// replaces the pans, which stay where they were, and the wet pair goes out as is.
void ReverbEngine::mixWithDryMatrix (AudioBlock* outputPair) noexcept
{
    const bool stereoOut = numOutputs >= 2;
    float* out0 = outputPair[0].data();
    float* out1 = outputPair[1].data();
    const float* inLeft = dryInput[0].data();
    const float* inRight = dryInput[1].data();

    blockMultiplyAddRamp (out0, wetBlocks[0], inLeft, dryGainsApplied[0], dryGains[0]);
    if (stereoOut)
        blockMultiplyAddRamp (out1, wetBlocks[1], inLeft, dryGainsApplied[1], dryGains[1]);

    // With one input the right-input terms only carry the pans fading out.
    const bool rightTerms = numInputs >= 2 || dryGains[2] != 0.0f || dryGainsApplied[2] != 0.0f
                         || dryGains[3] != 0.0f || dryGainsApplied[3] != 0.0f;
    if (rightTerms)
    {
        blockMultiplyAddRamp (out0, out0, inRight, dryGainsApplied[2], dryGains[2]);
        if (stereoOut)
            blockMultiplyAddRamp (out1, out1, inRight, dryGainsApplied[3], dryGains[3]);
    }
}
