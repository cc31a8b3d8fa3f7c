#pragma once

#include "engine/dsp/VectorKernels.h"

class BiquadFilter;
class FirstOrderFilter;

// Up to 16 independent chains of up to three filter sections (second or
// first order, direct form I) that run side by side in vector lanes, each
// lane on its own 32-sample block. A lane computes exactly what its
// BiquadFilter::process or FirstOrderFilter::processInPlace would, so the
// filter objects can keep the designs while the lanes keep the state.
//
// A section whose every lane is unity passes its blocks untouched and only
// keeps its state up to date, as running it would.
//
// A plain value embedded in its owner, used on the audio thread.
struct FilterLanes
{
    static constexpr int maxLanes = 16;
    static constexpr int maxSections = 3;

    enum Kind : int { secondOrder = 0, firstOrder = 1 };

    int numLanes = 0;
    int numSections = 0;
    int kinds[maxSections] {};
    bool unity[maxSections] {};

    // [section][b0, b1, b2, a1, a2][lane]; first-order sections use b0, b1, a1.
    alignas (64) float coefficients[maxSections][5][maxLanes] {};
    // [section][x1, x2, y1, y2][lane]; first-order sections use x1 and y1.
    alignas (64) float state[maxSections][4][maxLanes] {};

    // For the fast kernels: a stereo pair's sections in the form they run
    // in, derived on first use after a design changes.
    PairStepCache pairSteps[maxSections];
    // The same for lanes 2 and 3, where three or four lanes run as two pairs.
    PairStepCache upperPairSteps[maxSections];

    // The chains' shape: lanes and the kind of each section.
    void configure (int lanes, int sections, const Kind* sectionKinds) noexcept;

    // One lane's design of one section, from a designed filter.
    void setDesign (int section, int lane, const BiquadFilter& design) noexcept;
    void setDesign (int section, int lane, const FirstOrderFilter& design) noexcept;

    // Silence in every lane.
    void reset() noexcept;

    // Every lane's chain over blocks[lane], in place.
    void process (float* const* blocks) noexcept;

private:
    void updateUnity (int section) noexcept;
};
