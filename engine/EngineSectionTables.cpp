#include "EngineSectionTables.h"

using Curve = ParameterDescriptor::Curve;

const ParameterDescriptor masterParameterTable[MasterParam::count] = {
    { Curve::linearWithOff, -40.0f, 12.0f, "In Level", nullptr },
    { Curve::linearWithOff, -40.0f, 12.0f, "Dry Level", nullptr },
    { Curve::linearWithOff, -40.0f, 12.0f, "Wet Level", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Dry L pan", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Dry R pan", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Wet L pan", nullptr },
    { Curve::linear, 0.0f, 1.0f, "Wet R pan", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Dry on/off", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Wet on/off", nullptr },
};

const ParameterDescriptor gateParameterTable[GateParam::count] = {
    { Curve::roundedLinear, 0.0f, 1.0f, "Gate", nullptr },
    { Curve::linear, -60.0f, 12.0f, "Threshold", nullptr },
    { Curve::exponential, 0.001f, 1.0f, "Atk time", nullptr },
    { Curve::exponential, 0.01f, 2.0f, "Rel time", nullptr },
    { Curve::exponential, 0.001f, 1.0f, "Hld time", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Shape", nullptr },
    { Curve::linear, 0.0f, 100.0f, "Slope", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Rel time Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 10.0f, "Rel time BPM", nullptr },
    { Curve::roundedLinear, 0.0f, 1.0f, "Hld time Sync", nullptr },
    { Curve::roundedLinear, 0.0f, 10.0f, "Hld time BPM", nullptr },
};

const ParameterDescriptor eqParameterTable[EqParam::count] = {
    { Curve::roundedLinear, 0.0f, 1.0f, "EQ", nullptr },
    { Curve::linear, -18.0f, 18.0f, "P1 Gain", nullptr },
    { Curve::exponential, 40.0f, 20000.0f, "P1 Freq", nullptr },
    { Curve::exponentialWithEnds, 0.2f, 20.0f, "P1 Q", nullptr },
    { Curve::linear, -18.0f, 18.0f, "P2 Gain", nullptr },
    { Curve::exponential, 40.0f, 20000.0f, "P2 Freq", nullptr },
    { Curve::exponentialWithEnds, 0.2f, 20.0f, "P2 Q", nullptr },
};

const float noteLengthBeats[numNoteLengths] = { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f,
                                                1.0f, 1.5f, 2.0f, 3.0f, 4.0f };

const ParameterDescriptor* findEngineSectionRow (int sectionId, int index) noexcept
{
    const ParameterDescriptor* table = nullptr;
    int count = 0;

    switch (sectionId)
    {
        case Master: table = masterParameterTable; count = MasterParam::count; break;
        case Gate:   table = gateParameterTable;   count = GateParam::count;   break;
        case Eq:     table = eqParameterTable;     count = EqParam::count;     break;
        default:     return nullptr;
    }

    return index >= 0 && index < count ? table + index : nullptr;
}
