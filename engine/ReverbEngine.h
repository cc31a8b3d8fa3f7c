#pragma once

#include "engine/dsp/AlgorithmControls.h"
#include "engine/dsp/AlignedMemory.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/DelayLine.h"
#include "engine/EngineSectionTables.h"
#include "engine/dsp/FilterLanes.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/GainRamp.h"
#include "engine/dsp/GateSection.h"
#include "engine/dsp/HostBlockDriver.h"
#include "engine/ParameterMailbox.h"
#include "engine/dsp/ReducedRateRunner.h"
#include "engine/dsp/ReverbAlgorithm.h"
#include "engine/dsp/WetEq.h"

#include <atomic>
#include <memory>

// The DSP engine of one effect instance: the block driver that turns host
// blocks of any length into 32-sample blocks, the master mix, the gate and
// EQ on the wet path, the switch between the seven reverb algorithms, and
// the rate reduction that runs the reverb at a half, a quarter or an eighth of
// high rates.
//
// Threads. prepare, setTempo, process and reset belong to the audio thread
// (the owner calls them only there). The value setters and the selection may
// be called from any thread while the audio thread processes: they answer
// at once from the static tables (or an algorithm's query-only and
// convert-only paths, which touch no state) and post the clamped user value
// to a wait-free mailbox. At the start of each 32-sample block the audio
// thread takes the latest posted values and applies them, so every piece of
// DSP state, the algorithms' included, is written by the audio thread alone.
// A state load (beginLoad, endLoad) posts to a second mailbox that the audio
// thread empties only at the bottom of a fade, after two atomic counters
// tell it that the load is complete. Meters cross the other way as atomics
// read with exchange. The engine never locks, waits or allocates after
// construction.
//
// Sound. Every gain that changes between blocks (levels, pans, the dry
// matrix, the switch fade) ramps sample by sample across the block, and
// input that is not a number or beyond +60 dBFS never reaches the state.
//
// Memory. The algorithms are built without delay-line memory; the
// constructor allocates one arena sized for the largest algorithm's lines,
// its pages resident and zero. Only the current algorithm holds it: when a
// switch has faded the old one out, the audio thread takes the arena back
// from it and lends it to the new one, zeroing only what the old one wrote,
// so that the new one restarts from silence. No allocation, no lock: the
// hand-over is pointer assignment and one memset within the block.
class ReverbEngine
{
public:
    using AlgorithmFactory = std::unique_ptr<ReverbAlgorithm> (*) (int reverbType);

    static constexpr int fifoCapacity = HostBlockDriver::fifoCapacity;
    // Longest stretch the FIFOs take at once; longer host blocks go through in pieces.
    static constexpr int maxFifoChunk = HostBlockDriver::maxFifoChunk;

    // The rates the engine sounds the same at; its owner clamps a host's rate
    // into them. From 352.8 kHz the reverb runs at an eighth of the rate.
    static constexpr float lowestSampleRate = 8000.0f;
    static constexpr float highestSampleRate = 384000.0f;
    static constexpr int largestRateFactor = ReducedRateRunner::maxFactor;

    ReverbEngine();

    // Builds the seven algorithms with factory (createReverbAlgorithm by default).
    explicit ReverbEngine (AlgorithmFactory factory);
    ~ReverbEngine();

    ReverbEngine (const ReverbEngine&) = delete;
    ReverbEngine& operator= (const ReverbEngine&) = delete;

    // Audio thread -----------------------------------------------------------

    // Clears all signal state and re-arms aligned mode; values, smoothing, the
    // switch fade and the selection stay.
    void reset();
    // sampleRate lies within lowestSampleRate..highestSampleRate.
    void prepare (float sampleRate, int numInputs, int numOutputs);
    void setTempo (float bpm);

    // One host block; the channel arrays hold the prepared numbers of channels
    // (beyond two, only the first two are used). In and out may be the same buffers.
    void process (float* const* outputs, const float* const* inputs, int numSamples);

    // Any thread ---------------------------------------------------------------

    // 0 while every host block has been a multiple of 32 and this one is too
    // (a negative size counts as 32); 32 otherwise. At a reduced rate the
    // delay of the rate reduction comes on top (reducedRateDelay).
    int getLatencySamples (int hostBlockSize) const noexcept;

    // What the rate reduction delays the wet path by at a rate factor (1, 2,
    // 4 or 8), in samples at the host's rate: the blocks collected before the
    // reverb runs, the decimators' and the interpolators' delays (where an
    // impulse through them peaks). The dry path waits as long, so the reverb
    // keeps its place against the dry sound and the host's other tracks.
    static int reducedRateDelay (int rateFactor) noexcept;

    // 0/1 input left/right, 2/3 output left/right: the peak in dB since the
    // last read (-10000 below 0.0001), which the read resets. Other indices: 0.
    float getMeterLevel (int index) noexcept;

    // 0 hall ... 6 source; other values keep the selection but may restart a
    // pending fade. Takes effect at the next 32-sample block.
    void selectReverbType (int reverbType) noexcept;
    void selectSection (int sectionId) noexcept;

    // A state load: every value and selection posted between beginLoad and
    // endLoad is taken up together at the bottom of the switch fade. The wet
    // path fades out, the values go in, the reverb is cleared, and it fades
    // in again with its input, so that a preset change never clicks whatever
    // it changes. Loads may nest; the wet path stays silent until the last
    // one ends. Values posted while a load waits for its fade wait with it.
    // While nothing is heard the load goes in at once, without a fade.
    void beginLoad() noexcept;
    void endLoad() noexcept;

    // Return the normal value (user setter) or the user value (normal setter)
    // at once; the value itself is applied at the next 32-sample block.
    // Unknown sections answer with the value given; an index outside a
    // section's table, or an algorithm slot that is empty, answers as an
    // algorithm without that row does (-1 for the user setter).
    float setParameterUserValue (int sectionId, int index, float userValue, int queryOnly);
    float setParameterNormalValue (int sectionId, int index, float normalValue, int convertOnly);

    // Before processing (the audio thread, or while it does not run): the
    // host's block size, and whether its blocks may come shorter (a plug-in
    // host that splits its cycles). When blocks may vary, or the size is not
    // a multiple of 32, FIFO mode starts at once, so that the latency
    // reported before the first block is the one that holds.
    void expectHostBlocks (int blockSize, bool lengthsMayVary) noexcept;

    // Observers for the audio thread ------------------------------------------
    int getRateFactor() const noexcept { return rateRunner.getFactor(); }
    int getCurrentReverbType() const noexcept { return currentType; }
    int getPendingReverbType() const noexcept { return pendingType; }
    int getSwitchFadeState() const noexcept { return switchFade.getState(); }
    float getSwitchFadeGain() const noexcept { return switchFade.getLevel(); }
    bool isAlignedMode() const noexcept { return blockDriver.isAlignedMode(); }
    const NoiseGate& getGate() const noexcept { return gateSection.getGate(); }

    // The algorithm of a slot (null when empty). Slots never change after
    // construction; off the audio thread use only the query-only and
    // convert-only paths and the table.
    ReverbAlgorithm* getAlgorithm (int reverbType) const noexcept;

private:
    enum SmoothedIndex
    {
        smoothedInputLevel,
        smoothedDryLevel,
        smoothedWetLevel,
        smoothedDryLeftPan,
        smoothedDryRightPan,
        smoothedWetLeftPan,
        smoothedWetRightPan,
        numSmoothed
    };

    ParameterMailbox& postingMailbox() noexcept;
    void applyPendingValues() noexcept;
    void applyMailbox (ParameterMailbox& box, bool selectionStartsFade) noexcept;
    void takeOver() noexcept;
    bool takeUpLoad() noexcept;
    void restartCurrent() noexcept;
    void clearWetPath() noexcept;
    void applyValue (int sectionId, int index, float userValue) noexcept;
    void applyMasterValue (int index, float user, float normal) noexcept;
    void applyReverbSelection (int reverbType) noexcept;

    void updateWetLanes() noexcept;

    // hostInputs: the block's host samples where they lie, before the noise floor.
    void processCoreBlock (AudioBlock* outputPair, const float* const* hostInputs, const float* noise) noexcept;
    void processSteadyBlock (AudioBlock* outputPair, const float* const* hostInputs, const float* noise) noexcept;
    float takeInputAndDetect (const float* const* hostInputs, const float* noise, float inputLevel, float* gateGain) noexcept;
    float takeInput (const float* const* hostInputs, const float* noise, float inputLevel, float* sumsOfSquares) noexcept;
    void delayDryInput() noexcept;
    bool staysSteady (const float* dryMatrix) const noexcept;
    bool mailboxesIdle() const noexcept;
    void becomeCurrent (int reverbType) noexcept;
    void runReverb (ReverbAlgorithm* current, const RebuildFade::Ramp& fade) noexcept;
    void processAlgorithm (ReverbAlgorithm& algorithm, AudioBlock* out, const AudioBlock* in) noexcept;
    void applyWetGain (float wetGain, float gateGain, const float* dryMatrix) noexcept;
    void mix (AudioBlock* outputPair, const float* dryMatrix, float* outputPeaks) noexcept;
    void meterOutput (const float* outputPeaks, float loudestInput) noexcept;
    void updateDryGains (const float* dryMatrix) noexcept;
    // True when it took the output peaks too (into outputPeaks).
    bool mixPanned (AudioBlock* outputPair, float* outputPeaks) noexcept;
    void mixWithDryMatrix (AudioBlock* outputPair) noexcept;

    ReverbAlgorithm* currentAlgorithm() const noexcept;

    // The most a host block asks the memory for ahead, in samples at the
    // reverb's rate: a usual host block. More would push its first reads out
    // of the nearest cache before they are used.
    static constexpr int longestPrefetch = 512;

    static float clampToRow (const ReverbAlgorithm& algorithm, int index, float userValue) noexcept;

    float sampleRate = 0.0f; // 0 so that the constructor's prepare really designs
    int numInputs = 0;
    int numOutputs = 0;

    GateSection gateSection;
    WetEq wetEq;
    FirstOrderFilter wetFilter[2] {};
    // The wet shelf and both EQ bands of each channel, left and right side by
    // side; the shelf and wetEq keep the designs.
    FilterLanes wetLanes;

    SmoothedLevel smoothed[numSmoothed];

    AudioBlock inputPair[2];
    // The input as the dry path mixes it: the input pair, or at a reduced
    // rate the delayed pair, which waits for the reduced-rate wet path.
    AudioBlock delayedInputPair[2];
    const AudioBlock* dryInput = inputPair;
    static constexpr int longestReducedRateDelay = 512;
    DelayLine dryDelays[2] { DelayLine (longestReducedRateDelay), DelayLine (longestReducedRateDelay) };
    std::atomic<int> dryDelay { 0 };
    AudioBlock fadedInputPair[2]; // what an algorithm that has just taken over hears
    AudioBlock wetPair[2];
    // This block's wet signal: the wet pair, or at reduced rates the
    // interpolated block it would be copied from.
    float* wetBlocks[2] = { wetPair[0].data(), wetPair[1].data() };

    RebuildFade switchFade; // the reverb switch: the old algorithm out, the new one in
    float fadeStep = 0.0f;       // the switch fade's step per block
    bool inputFadesIn = false;   // the algorithm that took over hears its input faded in too
    float wetGainApplied = 1.0f; // the wet gain the last block ended at
    bool wetGainOwed = false;    // a wet gain that stays, left to the mix
    bool wetWasGated = false;
    float wetPanGainsApplied[4] = {};

    int currentType = -1; // none until the first switch has faded out
    int pendingType = hallReverb;
    std::unique_ptr<ReverbAlgorithm> algorithms[numReverbTypes];
    // The delay lines' memory, lent to the current algorithm alone.
    SharedArena lineArena;

    float dryOn = 1.0f, wetOn = 1.0f;
    float dryLevel = 1.0f, wetLevel = 1.0f;

    PeakMeter meters[4];

    // The dry path's four gains (left-to-left, left-to-right, right-to-left,
    // right-to-right, dry level included) as the last block ended and as this
    // one ends; each block ramps from one to the other. A dry matrix that
    // jumps (a Radial moved, the source reverb taking over or handing over)
    // is followed over the switch fade's time: heldMatrix moves towards the
    // algorithm's matrix and matrixWeight blends the pans into it.
    float dryGainsApplied[4] = {};
    float dryGains[4] = {};
    float heldMatrix[4] = {};
    float matrixWeight = 0.0f;

    GainRamp gateRamp {};
    // At high rates the reverb runs at a half, a quarter or an eighth of the rate.
    ReducedRateRunner rateRunner;

    // Enters FIFO mode without a dropout (see HostBlockDriver).
    HostBlockDriver blockDriver { HostBlockDriver::FifoEntry::bridged };

    ParameterMailbox mailbox;

    // Loads post to their own mailbox, which the audio thread empties only at
    // the bottom of a fade (see beginLoad).
    ParameterMailbox loadMailbox;
    std::atomic<int> loadsOpen { 0 };
    std::atomic<unsigned> loadsBegun { 0 };
    std::atomic<unsigned> loadsApplied { 0 };
    bool loadFading = false; // audio thread: a load waits for the fade's bottom
    bool quiet = true;       // audio thread: nothing above -100 dBFS in or out in the last block
    bool steady = false;     // audio thread: the next block may be a steady one (processSteadyBlock)
};
