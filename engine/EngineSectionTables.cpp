#include "EngineSectionTables.h"

const ParameterDescriptor masterParameterTable[MasterParam::count] = {
    { 3, -40.0f, 12.0f, "In Level", nullptr },
    { 3, -40.0f, 12.0f, "Dry Level", nullptr },
    { 3, -40.0f, 12.0f, "Wet Level", nullptr },
    { 0, 0.0f, 1.0f, "Dry L pan", nullptr },
    { 0, 0.0f, 1.0f, "Dry R pan", nullptr },
    { 0, 0.0f, 1.0f, "Wet L pan", nullptr },
    { 0, 0.0f, 1.0f, "Wet R pan", nullptr },
    { 2, 0.0f, 1.0f, "Dry on/off", nullptr },
    { 2, 0.0f, 1.0f, "Wet on/off", nullptr },
};

const ParameterDescriptor gateParameterTable[GateParam::count] = {
    { 2, 0.0f, 1.0f, "Gate", nullptr },
    { 0, -60.0f, 12.0f, "Threshold", nullptr },
    { 1, 0.001f, 1.0f, "Atk time", nullptr },
    { 1, 0.01f, 2.0f, "Rel time", nullptr },
    { 1, 0.001f, 1.0f, "Hld time", nullptr },
    { 2, 0.0f, 1.0f, "Shape", nullptr },
    { 0, 0.0f, 100.0f, "Slope", nullptr },
    { 2, 0.0f, 1.0f, "Rel time Sync", nullptr },
    { 2, 0.0f, 10.0f, "Rel time BPM", nullptr },
    { 2, 0.0f, 1.0f, "Hld time Sync", nullptr },
    { 2, 0.0f, 10.0f, "Hld time BPM", nullptr },
};

const ParameterDescriptor eqParameterTable[EqParam::count] = {
    { 2, 0.0f, 1.0f, "EQ", nullptr },
    { 0, -18.0f, 18.0f, "P1 Gain", nullptr },
    { 1, 40.0f, 20000.0f, "P1 Freq", nullptr },
    { 4, 0.2f, 20.0f, "P1 Q", nullptr },
    { 0, -18.0f, 18.0f, "P2 Gain", nullptr },
    { 1, 40.0f, 20000.0f, "P2 Freq", nullptr },
    { 4, 0.2f, 20.0f, "P2 Q", nullptr },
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
