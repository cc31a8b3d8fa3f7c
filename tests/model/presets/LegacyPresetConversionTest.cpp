#include "model/presets/PresetManager.h"

#include <gtest/gtest.h>

// Earlier-generation preset elements taken in by the database that owns a
// converter: converted in place, or refused, and our own elements left alone.
namespace
{
// A converter that accepts elements tagged "old" and records its calls.
struct StubImporter : kq::LegacyPresetImporter
{
    std::unique_ptr<juce::XmlElement> importPreset (const juce::XmlElement& element, const juce::String& name, int flag) const override
    {
        calls.add (name + ";" + juce::String (flag));

        if (! element.hasTagName ("old"))
            return {};

        auto result = std::make_unique<juce::XmlElement> ("preset");
        result->setAttribute ("manager_format_version", 1);
        result->setAttribute ("name", name);
        return result;
    }

    bool canImportPresets() const override { return presets; }
    bool canImportBanks() const override { return false; }

    bool presets = true;
    mutable juce::StringArray calls;
};

TEST (LegacyPresetConversion, OnlyElementsWithoutAFormatVersionAreConvertedInPlace)
{
    kq::PresetManager manager ("SOLAVIN 2", juce::File());
    auto owned = std::make_unique<StubImporter>();
    auto& importer = *owned;

    // No importer: an earlier preset cannot come in; ours pass untouched.
    juce::XmlElement earlier ("old");
    earlier.addChildElement (new juce::XmlElement ("param"));
    EXPECT_FALSE (manager.convertLegacyPresetXml (earlier, "file"));

    juce::XmlElement ours ("preset");
    ours.setAttribute ("MANAGER_FORMAT_VERSION", 1); // names match without regard to case
    EXPECT_TRUE (manager.convertLegacyPresetXml (ours, "file"));

    manager.setLegacyPresetImporter (std::move (owned));
    ASSERT_EQ (manager.getLegacyPresetImporter(), &importer);

    EXPECT_TRUE (manager.convertLegacyPresetXml (ours, "file"));
    EXPECT_TRUE (importer.calls.isEmpty());
    EXPECT_EQ (ours.getStringAttribute ("MANAGER_FORMAT_VERSION"), "1");

    // Replaced whole: tag, attributes and children, with flag 0 and the legacy name.
    ASSERT_TRUE (manager.convertLegacyPresetXml (earlier, "file"));
    EXPECT_EQ (importer.calls, juce::StringArray ("file;0"));
    EXPECT_EQ (earlier.getTagName(), "preset");
    EXPECT_EQ (earlier.getStringAttribute ("name"), "file");
    EXPECT_EQ (earlier.getNumChildElements(), 0);

    // Refused by the importer, or an importer that takes no presets: unchanged.
    juce::XmlElement other ("other");
    other.setAttribute ("kept", 1);
    EXPECT_FALSE (manager.convertLegacyPresetXml (other, "file"));
    EXPECT_EQ (other.getTagName(), "other");
    EXPECT_TRUE (other.hasAttribute ("kept"));

    importer.presets = false;
    juce::XmlElement old ("old");
    EXPECT_FALSE (manager.convertLegacyPresetXml (old, "file"));
    EXPECT_EQ (old.getTagName(), "old");
}
} // namespace
