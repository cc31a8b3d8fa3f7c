/*
 * Defines index enums for the master, gate and EQ parameters and a constexpr descriptor table for
 * each, indexed by those enums. Each row holds a curve, a minimum, a maximum and a display name.
 * Each enum's count sizes its table, so the enumerators and rows must stay in the same order, and
 * a row beyond count does not compile. noteLengthBeats turns the gate's rounded note selectors
 * into beats.
 */
#pragma once

#include "engine/dsp/ParameterDescriptor.h"

// The rows of the master, gate and EQ sections: the engine implements these
// sections itself, and the multi-algorithm container and the spring engine
// take the same rows. Constant-initialised, so that other static tables may
// copy rows from them.

namespace MasterParam
{
    enum
    {
        // Rows of masterParameterTable in this order.
        inLevel = 0, dryLevel, wetLevel, dryLeftPan, dryRightPan, wetLeftPan, wetRightPan, dryOn, wetOn,
        // 9 master rows.
        count
    };
}

namespace GateParam
{
    enum
    {
        // Rows of gateParameterTable in this order.
        on = 0, threshold, attackTime, releaseTime, holdTime, shape, slope,
        // releaseNote and holdNote select entries of noteLengthBeats.
        releaseSync, releaseNote, holdSync, holdNote,
        count
    };
}

namespace EqParam
{
    enum
    {
        // The on switch, then gain, frequency and Q for each of two bands.
        on = 0, band1Gain, band1Frequency, band1Q, band2Gain, band2Frequency, band2Q,
        count
    };
}

// The three levels range from -40 to +12, the pans from 0 to 1, and the switches round to 0 or 1.
inline constexpr ParameterDescriptor masterParameterTable[MasterParam::count] = {
    { ParameterDescriptor::Curve::linearWithOff, -40.0f, 12.0f, "In Level", nullptr },
    { ParameterDescriptor::Curve::linearWithOff, -40.0f, 12.0f, "Dry Level", nullptr },
    { ParameterDescriptor::Curve::linearWithOff, -40.0f, 12.0f, "Wet Level", nullptr },
    { ParameterDescriptor::Curve::linear, 0.0f, 1.0f, "Dry L pan", nullptr },
    { ParameterDescriptor::Curve::linear, 0.0f, 1.0f, "Dry R pan", nullptr },
    { ParameterDescriptor::Curve::linear, 0.0f, 1.0f, "Wet L pan", nullptr },
    { ParameterDescriptor::Curve::linear, 0.0f, 1.0f, "Wet R pan", nullptr },
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 1.0f, "Dry on/off", nullptr },
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 1.0f, "Wet on/off", nullptr },
};

// The threshold ranges from -60 to +12, and the attack, release and hold times run on exponential
// curves.
inline constexpr ParameterDescriptor gateParameterTable[GateParam::count] = {
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 1.0f, "Gate", nullptr },
    { ParameterDescriptor::Curve::linear, -60.0f, 12.0f, "Threshold", nullptr },
    { ParameterDescriptor::Curve::exponential, 0.001f, 1.0f, "Atk time", nullptr },
    { ParameterDescriptor::Curve::exponential, 0.01f, 2.0f, "Rel time", nullptr },
    { ParameterDescriptor::Curve::exponential, 0.001f, 1.0f, "Hld time", nullptr },
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 1.0f, "Shape", nullptr },
    { ParameterDescriptor::Curve::linear, 0.0f, 100.0f, "Slope", nullptr },
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 1.0f, "Rel time Sync", nullptr },
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 10.0f, "Rel time BPM", nullptr },
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 1.0f, "Hld time Sync", nullptr },
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 10.0f, "Hld time BPM", nullptr },
};

// Gains range from -18 to +18, frequencies from 40 to 20000 and Q from 0.2 to 20.
inline constexpr ParameterDescriptor eqParameterTable[EqParam::count] = {
    { ParameterDescriptor::Curve::roundedLinear, 0.0f, 1.0f, "EQ", nullptr },
    { ParameterDescriptor::Curve::linear, -18.0f, 18.0f, "P1 Gain", nullptr },
    { ParameterDescriptor::Curve::exponential, 40.0f, 20000.0f, "P1 Freq", nullptr },
    { ParameterDescriptor::Curve::exponentialWithEnds, 0.2f, 20.0f, "P1 Q", nullptr },
    { ParameterDescriptor::Curve::linear, -18.0f, 18.0f, "P2 Gain", nullptr },
    { ParameterDescriptor::Curve::exponential, 40.0f, 20000.0f, "P2 Freq", nullptr },
    { ParameterDescriptor::Curve::exponentialWithEnds, 0.2f, 20.0f, "P2 Q", nullptr },
};

// Beats of the note lengths that "Rel time BPM" and "Hld time BPM" select.
constexpr int numNoteLengths = 11;
// There are 11 entries for the 0..10 rounded note rows: 0 gives 0.125 beats, 6 gives 1 beat and 10
// gives 4 beats.
inline constexpr float noteLengthBeats[numNoteLengths] = { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f,
                                                           1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
