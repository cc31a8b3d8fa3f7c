#pragma once

#include "model/Catalog.h"

#include <juce_core/juce_core.h>

#include <vector>

// Builds the factory preset database from the readable bank files: each
// preset names its reverb and only the values that differ from a fresh
// instance, so the files stay short and the content follows the catalog.
namespace solavin2::factorypresets
{
    struct Setting
    {
        juce::String section;   // catalog entry tag, e.g. "TA_HALL"
        juce::String parameter; // catalog parameter name, e.g. "time"
        float value;            // user value, in the unit the editor shows
        int line;
    };

    struct PresetSource
    {
        juce::String name;
        juce::String reverb;
        std::vector<Setting> settings;
        int line = 0;
    };

    struct BankSource
    {
        juce::String name;
        std::vector<PresetSource> presets;
        juce::File file;
    };

    // Reads one bank file. Errors name the file and line.
    juce::Result parseBank (const juce::File& file, BankSource& bank);

    // The stored-preset content (the preset XML block) for one preset.
    juce::Result renderPreset (const kq::Catalog& catalog, const BankSource& bank, const PresetSource& preset,
                               juce::MemoryBlock& content);

    // Writes a new database holding the banks in the order given. The file is
    // written beside the destination and moved into place only when complete.
    juce::Result buildDatabase (const kq::Catalog& catalog, const juce::Array<juce::File>& bankFiles,
                                const juce::File& destination);
}
