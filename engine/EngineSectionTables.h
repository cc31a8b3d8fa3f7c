#pragma once

#include "engine/EffectSections.h"
#include "engine/dsp/MasterGateEqRows.h"

// The row of a master, gate or EQ parameter, or null for any other section or
// an index outside its table.
const ParameterDescriptor* findEngineSectionRow (int sectionId, int index) noexcept;
