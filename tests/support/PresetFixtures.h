#pragma once

#include "model/presets/PresetManager.h"

#include <vector>

// A small factory database whose banks and presets tests can name: three
// banks with a few presets each, in a known order.
namespace testsupport
{
struct FixtureBank
{
    const char* name;
    std::vector<std::pair<int, const char*>> presets; // slot, name
};

inline const std::vector<FixtureBank>& fixtureFactoryBanks()
{
    static const std::vector<FixtureBank> banks {
        { "Halls", { { 0, "Grand Hall" }, { 1, "Small Hall" } } },
        { "Rooms", { { 0, "Booth" } } },
        { "Specials", { { 5, "Reverse Snare" }, { 127, "Last Slot" } } },
    };
    return banks;
}

// Content of a fixture preset: distinct bytes per slot, so that a copy can be
// told from another.
inline juce::MemoryBlock fixturePresetContent (const juce::String& bankName, int slot)
{
    const auto text = "fixture " + bankName + " " + juce::String (slot);
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

inline bool writeFixtureFactoryDatabase (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    if (! kq::PresetManager::createDatabase (file))
        return false;

    kq::PresetManager database ("SOLAVIN 2", file);
    if (! database.openDatabase (true))
        return false;

    for (const auto& bank : fixtureFactoryBanks())
    {
        std::vector<kq::PresetManager::SlotContent> slots;
        for (const auto& [slot, name] : bank.presets)
            slots.push_back ({ slot, name, 0, fixturePresetContent (bank.name, slot) });
        if (! database.insertBank (-1, bank.name, slots))
            return false;
    }
    return true;
}

// "bank: preset@slot, ..." for every bank, in order: what a test compares.
inline juce::StringArray describeBanks (const kq::PresetManager& database)
{
    juce::StringArray banks;
    for (int b = 0; b < database.getNumBanks(); ++b)
    {
        juce::StringArray presets;
        for (int p = 0; p < database.getNumPresets (b); ++p)
            if (! database.isPresetEmpty (b, p))
            {
                juce::MemoryBlock content;
                database.getPresetContent (b, p, content);
                presets.add (database.getPresetName (b, p) + "@" + juce::String (p)
                             + (content == fixturePresetContent (database.getBankName (b), p) ? "" : "(other content)"));
            }
        banks.add (database.getBankName (b) + ": " + presets.joinIntoString (", "));
    }
    return banks;
}

inline juce::StringArray describeFixtureBanks()
{
    juce::StringArray banks;
    for (const auto& bank : fixtureFactoryBanks())
    {
        juce::StringArray presets;
        for (const auto& [slot, name] : bank.presets)
            presets.add (juce::String (name) + "@" + juce::String (slot));
        banks.add (juce::String (bank.name) + ": " + presets.joinIntoString (", "));
    }
    return banks;
}
} // namespace testsupport
