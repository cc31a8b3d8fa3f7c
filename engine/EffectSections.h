#pragma once

// The ten sections of the effect in one table that every layer reads: the
// slot by which the model, stored presets, preferences and the editor know a
// section (the order of the catalog tags), the engine section id by which its
// values reach the engine, the reverb type of an algorithm's section, the
// catalog tag, and the prefix of its host parameter names.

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

struct EffectSection
{
    int slot;
    EngineSection engineSection;
    int reverbType;         // -1 for the master, gate and EQ sections
    const char* tag;        // the catalog's effect id
    const char* hostPrefix; // what the section's host parameter names begin with
    const char* menuName;   // the editor's algorithm menu item; "" for the master, gate and EQ sections
};

namespace solavin2::effectsections
{
constexpr int numSlots = 10;
constexpr int masterSlot = 0;
constexpr int gateSlot = 1;
constexpr int eqSlot = 2;

// The algorithms' slots, one per reverb type.
constexpr int firstAlgorithmSlot = 3;
constexpr int lastAlgorithmSlot = 9;
constexpr int numAlgorithmSlots = lastAlgorithmSlot - firstAlgorithmSlot + 1;
constexpr int defaultAlgorithmSlot = firstAlgorithmSlot;

inline constexpr EffectSection table[numSlots] = {
    { 0, Master, -1, "TA_MASTER", "MASTER:", "" },
    { 1, Gate, -1, "TA_GATE", "GATE:", "" },
    { 2, Eq, -1, "TA_EQ", "EQ:", "" },
    { 3, Hall, hallReverb, "TA_HALL", "HALL:", "HALL" },
    { 4, Plate, plateReverb, "TA_PLATE", "PLATE:", "PLATE" },
    { 5, Room, roomReverb, "TA_ROOM", "ROOM:", "ROOM" },
    { 6, Inverse, inverseReverb, "TA_INVERSE", "INVERSE:", "INVERSE" },
    { 7, SpacesSmall, spacesSmallReverb, "TA_SPACES_SMALL", "SPC SMALL:", "SPACES SMALL" },
    { 8, SpacesLarge, spacesLargeReverb, "TA_SPACES_LARGE", "SPC LARGE:", "SPACES LARGE" },
    { 9, SourceRev, sourceReverb, "TA_SOURCE_REV", "SOURCE:", "SOURCE" },
};

constexpr bool isSlot (int slot) noexcept { return slot >= 0 && slot < numSlots; }
constexpr bool isAlgorithmSlot (int slot) noexcept { return slot >= firstAlgorithmSlot && slot <= lastAlgorithmSlot; }

// The entry of a slot, an engine section id or a reverb type; null for any other value.
constexpr const EffectSection* ofSlot (int slot) noexcept { return isSlot (slot) ? &table[slot] : nullptr; }

constexpr const EffectSection* ofEngineSection (int sectionId) noexcept
{
    for (const auto& section : table)
        if (section.engineSection == sectionId)
            return &section;
    return nullptr;
}

constexpr const EffectSection* ofReverbType (int reverbType) noexcept
{
    return reverbType >= 0 && reverbType < numReverbTypes ? &table[firstAlgorithmSlot + reverbType] : nullptr;
}

// The entry of a catalog tag (compared exactly), or null.
const EffectSection* ofTag (const char* tag) noexcept;

// -1 where the entry above is null.
constexpr int slotOfEngineSection (int sectionId) noexcept
{
    const auto* section = ofEngineSection (sectionId);
    return section != nullptr ? section->slot : -1;
}

constexpr int engineSectionOfSlot (int slot) noexcept
{
    return isSlot (slot) ? table[slot].engineSection : -1;
}

constexpr int reverbTypeOfEngineSection (int sectionId) noexcept
{
    const auto* section = ofEngineSection (sectionId);
    return section != nullptr ? section->reverbType : -1;
}

static_assert (numAlgorithmSlots == numReverbTypes, "one algorithm slot per reverb type");
static_assert (ofReverbType (sourceReverb)->engineSection == SourceRev, "the algorithms' slots follow their types");
} // namespace solavin2::effectsections
