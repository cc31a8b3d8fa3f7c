#pragma once

#include "EffectSections.h"
#include "ParameterDescriptor.h"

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
