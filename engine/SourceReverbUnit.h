#pragma once

#include "engine/ChannelLines.h"
#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/DelayLine.h"
#include "engine/SourceKernels.h"
#include "engine/SourceSpaces.h"

// The early sound of one source placed in a Space: a long line written with
// the coloured source signal and read by a direct tap and a first reflection
// per output side, plus four lists of early-reflection taps (1 and 3 left,
// 2 and 4 right) behind their diffusers. Radial position and distance move
// and weight the taps. The Spaces' delays are sample counts at 44.1 kHz; the
// unit places every tap in time, converted to the running rate.
//
// Every setter rebuilds what it affects at once; all run on the audio thread.
class SourceUnit
{
public:
    static constexpr int numLists = 4;

    SourceUnit();

    SourceUnit (const SourceUnit&) = delete;
    SourceUnit& operator= (const SourceUnit&) = delete;

    // Clears the source line and the diffusers.
    void reset() noexcept;

    // The running rate and the output channel count; reloads the Space's
    // constants, whose lengths follow the rate.
    void setFormat (float rate, int channels) noexcept;

    void setSpace (int space) noexcept;         // 0..9, reloads everything
    void setRadial (float x) noexcept;          // -1..1
    void setDistance (float d) noexcept;        // -1..1, (Dist - 3) / 3
    void setEarlyStart (float normal) noexcept; // 0..1 of each list's window
    void setEarlyStop (float normal) noexcept;
    void setEarlyDecrease (float normal) noexcept;
    void setLowColour (float x) noexcept;       // -1..1
    void setHighColour (float x) noexcept;      // -1..1

    void loadSpaceConstants() noexcept;
    void buildTaps() noexcept;
    void updateColour() noexcept;

    // Adds the early sound to outputPair (left, and right with two outputs).
    // input holds the source signal, predelayed, scaled and coloured: the
    // algorithm runs the colour filter (getColour's design) beside others.
    void process (AudioBlock* outputPair, const AudioBlock& input) noexcept;

    const BiquadFilter& getColour() const noexcept { return colour; }

    // Hints that the next samples will read the taps' stretch of the source
    // line (as DelayLine::prefetch): a host runs other plug-ins between two
    // blocks, and some sixty taps a block are more streams than the
    // hardware follows. Changes nothing.
    void prefetch (int samples) const noexcept;

    int getSpace() const noexcept { return space; }
    int getTapCount (int list) const noexcept { return counts[list]; }
    int getTapDelay (int list, int index) const noexcept { return delays[list][index]; }
    float getTapGain (int list, int index) const noexcept { return gains[list][index]; }
    int getDirectDelay (int side) const noexcept { return directDelay[side]; }
    float getDirectGain (int side) const noexcept { return directGain[side]; }
    int getReflectionDelay (int side) const noexcept { return reflectionDelay[side]; }
    float getReflectionGain (int side) const noexcept { return reflectionGain[side]; }

private:
    // The list's taps and diffusers as the fused pass takes them.
    void fillList (SourceTapList& block, int list) noexcept;
    // Each side's lists with taps, kept (sideLists) until forgotten.
    void makeLists() noexcept;

    // Room for the longest tap (about 19000 samples at 44.1 kHz) at every
    // running rate below 88.2 kHz.
    DelayLine sourceLine { 65536 };

    int outputCount = 1;
    int space = 0;
    float rateScale = 1.0f; // running rate / 44.1 kHz

    // index 0 left, 1 right
    int directDelay[2] = {};
    int reflectionDelay[2] = {};
    float directGain[2] = {};
    float reflectionGain[2] = {};

    // The shortest and the longest delay of every tap the unit reads.
    int nearestTap = 0;
    int farthestTap = 0;

    int counts[numLists] = {};
    int delays[numLists][SourceSpace::longListLength] = {};
    float gains[numLists][SourceSpace::longListLength] = {};

    // list 1, list 2, list 3 first and second, list 4 first and second;
    // each hands its block to the fused pass, as a channel's delay does.
    ChannelDelay diffusers[6] { ChannelDelay (2048), ChannelDelay (2048), ChannelDelay (2048),
                                ChannelDelay (2048), ChannelDelay (2048), ChannelDelay (2048) };

    // Each side's lists with taps (its near list, then its late one) as the
    // fused pass takes them, kept from block to block: made again after the
    // taps, the diffusers or their memory changed (listsMade false, or the
    // memory not where they were made); otherwise only the diffusers'
    // places move on with the lines.
    SourceTapList sideLists[2][2] {};
    int sideListCounts[2] = {};
    const float* listsMemory = nullptr;
    bool listsMade = false;

    BiquadFilter colour;

    float radial = 0;
    float distance = 0;
    float earlyStart = 0;
    float earlyStop = 1;
    float earlyDecrease = 0.3f;
    float lowColour = 0;
    float highColour = 0;

    const SourceSpace* constants = &sourceSpaces[0];
};
