#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kq
{
// Converts preset files of a product's earlier generation into the preset
// element of the exchange format, so that the database that owns the
// converter can take them in like its own files. The base converts nothing.
//
// Message thread, like the database that calls it.
class LegacyPresetImporter
{
public:
    virtual ~LegacyPresetImporter() = default;

    // The exchange format's "preset" element for one earlier preset, or null
    // when the element is not one this converter accepts.
    virtual std::unique_ptr<juce::XmlElement> importPreset (const juce::XmlElement& element,
                                                            const juce::String& name, int flag) const
    {
        juce::ignoreUnused (element, name, flag);
        return {};
    }

    // The file pattern of such presets ("*.ext"), appended to the import
    // dialog's own; empty when there is none.
    virtual juce::String getPresetFilePattern() const { return {}; }

    virtual std::unique_ptr<juce::XmlElement> importBank (const juce::XmlElement& element, const juce::String& name) const
    {
        juce::ignoreUnused (element, name);
        return {};
    }

    virtual juce::String getBankFilePattern() const { return {}; }

    virtual bool canImportPresets() const = 0;
    virtual bool canImportBanks() const = 0;
};
} // namespace kq
