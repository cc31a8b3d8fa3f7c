/*
 * Finds a section's table entry from its catalog tag at run time.
 */
#include "engine/EffectSections.h"

#include <cstring>

namespace solavin2::effectsections
{
const EffectSection* ofTag (const char* tag) noexcept
{
    if (tag == nullptr)
        return nullptr;

    // Scans in slot order with an exact, case-sensitive match; any other string gives null.
    for (const auto& section : table)
        if (std::strcmp (section.tag, tag) == 0)
            return &section;

    return nullptr;
}
} // namespace solavin2::effectsections
