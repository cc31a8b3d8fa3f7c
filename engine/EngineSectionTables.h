#pragma once

#include "ParameterDescriptor.h"

// Section ids by which parameter values and selections reach the engine.
enum EngineSection
{
    Master = 10,
    Gate = 11,
    Eq = 12,
    Hall = 20,
    Plate = 21,
    Room = 22,
    Inverse = 23,
    SpacesSmall = 24,
    SpacesLarge = 25,
    SourceRev = 26
};

// Reverb type = section id - 20.
enum ReverbType
{
    hallReverb = 0,
    plateReverb = 1,
    roomReverb = 2,
    inverseReverb = 3,
    spacesSmallReverb = 4,
    spacesLargeReverb = 5,
    sourceReverb = 6,
    numReverbTypes = 7
};

// Rows of the three sections that the engine implements itself.
namespace MasterParam
{
    enum
    {
        inLevel = 0, dryLevel, wetLevel, dryLeftPan, dryRightPan, wetLeftPan, wetRightPan, dryOn, wetOn,
        count
    };
}

namespace GateParam
{
    enum
    {
        on = 0, threshold, attackTime, releaseTime, holdTime, shape, slope,
        releaseSync, releaseNote, holdSync, holdNote,
        count
    };
}

namespace EqParam
{
    enum
    {
        on = 0, band1Gain, band1Frequency, band1Q, band2Gain, band2Frequency, band2Q,
        count
    };
}

extern const ParameterDescriptor masterParameterTable[MasterParam::count];
extern const ParameterDescriptor gateParameterTable[GateParam::count];
extern const ParameterDescriptor eqParameterTable[EqParam::count];

// The row of a master, gate or EQ parameter, or null for any other section or
// an index outside its table.
const ParameterDescriptor* findEngineSectionRow (int sectionId, int index) noexcept;

// Beats of the note lengths that "Rel time BPM" and "Hld time BPM" select.
constexpr int numNoteLengths = 11;
extern const float noteLengthBeats[numNoteLengths];
