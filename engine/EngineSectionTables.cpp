/*
 * Maps a master, gate or EQ section id and a row index to that section's parameter row.
 */
#include "engine/EngineSectionTables.h"

const ParameterDescriptor* findEngineSectionRow (int sectionId, int index) noexcept
{
    const ParameterDescriptor* table = nullptr;
    int count = 0;

    switch (sectionId)
    {
        case Master: table = masterParameterTable; count = MasterParam::count; break;
        case Gate:   table = gateParameterTable;   count = GateParam::count;   break;
        case Eq:     table = eqParameterTable;     count = EqParam::count;     break;
        // Algorithm sections and unknown ids have no rows here.
        default:     return nullptr;
    }

    // Rows run from 0 to count - 1; any index outside that gives null.
    return index >= 0 && index < count ? table + index : nullptr;
}
