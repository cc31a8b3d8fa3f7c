#pragma once

#include "model/Catalog.h"
#include "model/presets/LegacyPresetImporter.h"

// Presets of the product's earlier generation ("*.slv"): a root "preset" of
// product "SOLAVIN", version 2, with one of the algorithms hall, plate, room
// or inverse, and "param" children that give values by dotted paths, each in
// its own units. A fresh Preset takes the values by a table of rules and
// becomes the content of an exchange "preset" element. Banks were never
// written by that generation.
//
// A rule whose parameter the catalog lacks is skipped. A value that is not a
// number, or lies outside its parameter's range, counts as missing, like a
// "param" without "value": 0 is written (and the setter clamps it).
//
// Owned by the user preset database; message thread.
class Solavin1PresetImporter : public kq::LegacyPresetImporter
{
public:
    // The catalog must outlive the importer; the converted presets carry
    // productName, the name of the database that takes them in.
    Solavin1PresetImporter (const kq::Catalog& catalog, const juce::String& productName);

    std::unique_ptr<juce::XmlElement> importPreset (const juce::XmlElement& element, const juce::String& name,
                                                    int flag) const override;
    juce::String getPresetFilePattern() const override { return "*.slv"; }
    bool canImportPresets() const override { return true; }
    bool canImportBanks() const override { return false; }

    static constexpr const char* defaultPresetName = "Imported preset";

private:
    const kq::Catalog& catalog;
    const juce::String productName;
};
