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
enum MasterParameter
{
    masterInLevel = 0,
    masterDryLevel,
    masterWetLevel,
    masterDryLeftPan,
    masterDryRightPan,
    masterWetLeftPan,
    masterWetRightPan,
    masterDryOn,
    masterWetOn,
    numMasterParameters
};

enum GateParameter
{
    gateOn = 0,
    gateThreshold,
    gateAttackTime,
    gateReleaseTime,
    gateHoldTime,
    gateShape,
    gateSlope,
    gateReleaseSync,
    gateReleaseNote,
    gateHoldSync,
    gateHoldNote,
    numGateParameters
};

enum EqParameter
{
    eqOn = 0,
    eqBand1Gain,
    eqBand1Frequency,
    eqBand1Q,
    eqBand2Gain,
    eqBand2Frequency,
    eqBand2Q,
    numEqParameters
};

extern const ParameterDescriptor masterParameterTable[numMasterParameters];
extern const ParameterDescriptor gateParameterTable[numGateParameters];
extern const ParameterDescriptor eqParameterTable[numEqParameters];

// The row of a master, gate or EQ parameter, or null for any other section or
// an index outside its table.
const ParameterDescriptor* findEngineSectionRow (int sectionId, int index) noexcept;

// Beats of the note lengths that "Rel time BPM" and "Hld time BPM" select.
constexpr int numNoteLengths = 11;
extern const float noteLengthBeats[numNoteLengths];
