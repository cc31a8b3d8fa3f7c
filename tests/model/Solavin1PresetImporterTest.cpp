/*
 * Tests the importer that turns an earlier-generation preset element into an exchange-preset
 * element whose "content" attribute holds a base64-encoded XML block. The fixture reads a fixture
 * file with the untrusted-XML reader and hands its root to importPreset. load then decodes the
 * content, reads the block back into a document and restores it into a fresh Preset built from the
 * product catalog, so each check covers the same round trip a real import takes. Expected rows
 * each describe one parameter, and expectParameters compares them against the restored preset.
 */
#include "model/Base64.h"
#include "model/Preset.h"
#include "model/SharedRes.h"
#include "model/Solavin1PresetImporter.h"
#include "tests/model/TestSupport.h"
#include "model/presets/UntrustedXml.h"
#include "model/XmlBlock.h"

#include <gtest/gtest.h>

// Earlier-generation preset files (tests/model/legacy-presets) taken in as
// exchange presets: every value lands in its parameter, values of another
// algorithm's EQ, gate and pre-delay are ignored, both values of a syncable
// parameter come across with the mode the file chose, and foreign files are
// refused.
namespace
{
// Resolves a fixture under the legacy-presets folder of the source tree named by the
// SOLAVIN2_SOURCE_DIR macro, so the files are read from the checkout itself.
juce::File fixture (const char* name)
{
    return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/model/legacy-presets").getChildFile (name);
}

// Both the fixture and the trimmed-catalog test build catalogs through this one path.
std::unique_ptr<kq::Catalog> catalogFromXml (const juce::XmlElement& xml)
{
    return kq::Catalog::createFromXml (xml);
}

// Parses catalog.xml afresh on each call, so a test may edit the returned tree without touching
// the catalog other tests use.
std::unique_ptr<juce::XmlElement> productCatalogXml()
{
    return juce::parseXML (testsupport::resourcesFolder().getChildFile ("catalog.xml"));
}

// Result of load: element is null when the file was unreadable or refused, and preset is null when
// that happened or when the content did not restore.
struct Import
{
    std::unique_ptr<juce::XmlElement> element;
    std::unique_ptr<Preset> preset; // the content, loaded into a fresh Preset
};

class Solavin1ImportTest : public ::testing::Test
{
protected:
    // catalog is declared before importer, so it already exists when importer is constructed from
    // it.
    std::unique_ptr<kq::Catalog> catalog = catalogFromXml (*productCatalogXml());
    Solavin1PresetImporter importer { *catalog, SharedRes::productName };

    // Returns null both for a file that is no readable XML and for one the importer refuses, so
    // callers cannot tell the two apart; the default name and flag are values the content checks
    // never look at.
    std::unique_ptr<juce::XmlElement> importFile (const char* name, const juce::String& presetName = "legacy", int flag = 0)
    {
        auto root = kq::readUntrustedXmlFile (fixture (name));
        return root != nullptr ? importer.importPreset (*root, presetName, flag) : nullptr;
    }

    Import load (const char* name)
    {
        Import result;
        result.element = importFile (name);

        if (result.element == nullptr)
            return result;

        // The content attribute is base64 text; decoding it gives the XML block that readXmlBlock
        // turns back into a document.
        const auto block = kq::base64Decode (result.element->getStringAttribute ("content"));
        auto document = kq::readXmlBlock (block.getData(), block.getSize());
        result.preset = std::make_unique<Preset> (*catalog);

        // A block that does not parse, or a document the Preset does not apply, is reported as no
        // preset, so a caller's ASSERT_NE on preset catches either case.
        if (document == nullptr || ! result.preset->restoreFromXml (*document, true).applied)
            result.preset.reset();

        return result;
    }

    // What a fresh preset holds after the setter is given this user value.
    float userValueAfterWriting (int slot, const char* name, float value)
    {
        // A throwaway Preset makes the expected value follow whatever clamping or mapping the
        // setter applies, instead of hard-coding it.
        Preset reference (*catalog);
        reference.setParameterUserValue (name, slot, value);
        return reference.getParameterUserValue (name, slot);
    }
};

// What one parameter must hold after an import.
struct Expected
{
    // Selects which getter expectParameters compares, and which of the fields below it uses.
    enum Kind { user, onOff, syncable };

    // Index of the parameter group, as in the slot constants the tests declare (0 master, 1 gate,
    // 2 eq, 3 to 6 the algorithms).
    int slot;
    const char* name;
    Kind kind;
    float value = 0;         // user value; on/off as 0 or 1
    bool synced = false;     // syncable: the mode
    int position = 0;        // syncable: the note value
    float freeTime = 0;      // syncable: the free time
};

// The trace names file, slot and parameter, so a failure points at one row; the ASSERT_NE on a
// missing parameter returns from this function only, and the calling test carries on.
void expectParameters (Preset& preset, const std::vector<Expected>& table, const char* file)
{
    for (const auto& e : table)
    {
        SCOPED_TRACE (juce::String (file) + ": slot " + juce::String (e.slot) + " " + e.name);
        const auto ref = preset.findParameter (e.name, e.slot);
        ASSERT_NE (ref.parameter, nullptr);

        switch (e.kind)
        {
            case Expected::user:
                // The tolerance is relative above magnitude 1 and absolute below: 4000 allows 0.4,
                // while 0.5 allows 1e-4.
                EXPECT_NEAR (preset.getParameterUserValue (ref), e.value, 1.0e-4f * juce::jmax (1.0f, std::abs (e.value)));
                break;
            case Expected::onOff:
                EXPECT_EQ (preset.getParameterBoolValue (ref), e.value != 0);
                break;
            case Expected::syncable:
                EXPECT_EQ (preset.isParameterSynced (ref), e.synced);
                // Both stored values of a syncable parameter are checked whatever its mode, so the
                // import must keep the note value and the free time even though only one of them
                // is in use.
                EXPECT_EQ (ref.parameter->getInt (kq::IntSelector::syncedPosition), e.position);
                // The free time is read raw through the unsynced-user selector rather than through
                // the preset's user-value getter.
                EXPECT_NEAR (ref.parameter->getFloat (kq::FloatSelector::unsyncedUser), e.freeTime, 1.0e-6f);
                break;
        }
    }
}

Expected user (int slot, const char* name, float value) { return { slot, name, Expected::user, value }; }
// The aggregate is filled positionally; the bool becomes 1 or 0 in value, which the onOff case
// compares as value != 0.
Expected onOff (int slot, const char* name, bool on) { return { slot, name, Expected::onOff, on ? 1.0f : 0.0f }; }
Expected syncable (int slot, const char* name, bool synced, int position, float freeTime)
{
    // value stays 0 because the syncable case never reads it.
    return { slot, name, Expected::syncable, 0, synced, position, freeTime };
}

TEST_F (Solavin1ImportTest, EveryAlgorithmsFileLandsInItsParameters)
{
    // The four algorithm slots double as the values getReverbSlot must report for the file of each
    // case.
    constexpr int master = 0, gate = 1, eq = 2, hall = 3, plate = 4, room = 5, inverse = 6;
    // hall.slv gives low_cut as a "param" without "value", so the expected value is what the
    // setter makes of 0, not 0 itself.
    const float hallLowCutWhenMissing = userValueAfterWriting (hall, "low_cut", 0);

    struct Case
    {
        const char* file;
        int algorithmSlot;
        std::vector<Expected> expected;
    };

    // Each case lists only the rows it checks; a parameter it leaves out is not compared at all.
    const Case cases[] = {
        { "hall.slv", hall, {
              user (master, "in_level", -3), user (master, "dry_level", -6), user (master, "wet_level", -2),
              user (master, "dry_L_pan", 0.2f), user (master, "dry_R_pan", 0.8f),
              user (master, "wet_L_pan", 0.1f), user (master, "wet_R_pan", 0.9f),
              user (hall, "time", 3.5f), user (hall, "size", 70), user (hall, "diffusion", 30), user (hall, "shape", 60),
              user (hall, "spread", 40), user (hall, "regen_l", 25), user (hall, "regen_r", 35), user (hall, "motion", 33),
              user (hall, "depth", 44), user (hall, "low", 1.2f), user (hall, "low_freq", 500), user (hall, "high", 0.8f),
              user (hall, "high_freq", 4000), user (hall, "damping", 7000),
              user (hall, "low_cut", hallLowCutWhenMissing), // a "param" without "value" writes 0
              syncable (hall, "predelay", false, 2, 0.05f),
              onOff (eq, "eq", true), // plate.eqEnable 0 is another algorithm's
              user (eq, "eq1_gain", 3), // not room.eq.p1Gain's 9
              user (eq, "eq1_freq", 500), user (eq, "eq1_Q", 2),
              user (eq, "eq2_gain", -4), user (eq, "eq2_freq", 4000), user (eq, "eq2_Q", 0.5f),
              onOff (gate, "power", true), user (gate, "threshold", -30), user (gate, "atk_time", 0.05f),
              user (gate, "shape", 1), user (gate, "slope", 70),
              syncable (gate, "rel_time", true, 3, 0.5f),  // mode 1, Div and release: both kept, synced
              syncable (gate, "hold_time", false, 5, 0.2f),
              user (room, "time", 1.5f), // the other algorithms' own values are still written
          } },
        { "plate.slv", plate, {
              user (plate, "time", 4.5f), user (plate, "size", 65), user (plate, "diffusion", 55), user (plate, "shape", 20),
              user (plate, "regen", 15), user (plate, "motion", 45), user (plate, "low", 1.5f), user (plate, "low_freq", 250),
              user (plate, "high", 0.6f), user (plate, "high_freq", 6000), user (plate, "RtHC", 9000),
              syncable (plate, "predelay", true, 4, 0.02f),
              syncable (hall, "predelay", false, 0, 0.01f), // master.hallPreDelayMode is not this preset's
              user (eq, "eq1_gain", -5), user (gate, "threshold", -20),
          } },
        { "room.slv", room, {
              user (room, "time", 1.2f), user (room, "size", 35), user (room, "diffusion", 75), user (room, "decay", 60),
              user (room, "motion", 12), user (room, "depth", 22), user (room, "low", 200), user (room, "high", 5000),
              user (room, "damping", 4000), syncable (room, "predelay", false, 0, 0.03f),
              onOff (eq, "eq", true), user (eq, "eq2_gain", 6),
              syncable (gate, "hold_time", true, 7, 0.3f),
              user (hall, "time", 5), user (gate, "threshold", -10), // hall.gate.threshold is not this preset's
          } },
        { "inverse.slv", inverse, {
              user (inverse, "time", 0.8f), user (inverse, "diffusion", 80), user (inverse, "motion", 5),
              user (inverse, "depth", 15), user (inverse, "low", 150), user (inverse, "high", 8000),
              syncable (inverse, "predelay", true, 6, 0.1f),
              onOff (gate, "power", false), onOff (eq, "eq", true), // 0.5 and more is on
          } },
    };

    // An ASSERT failure here returns from the whole test, so the files after a failing one go
    // unchecked.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto imported = load (c.file);
        ASSERT_NE (imported.element, nullptr);
        ASSERT_NE (imported.preset, nullptr);
        EXPECT_EQ (imported.preset->getReverbSlot(), c.algorithmSlot);
        expectParameters (*imported.preset, c.expected, c.file);
    }
}

TEST_F (Solavin1ImportTest, NumbersBeyondTheRangeAreClampedAndTextThatIsNoNumberCountsAsMissing)
{
    constexpr int master = 0, eq = 2, hall = 3;
    // One fixture carries every edge value; if the whole file were refused, the test would stop at
    // the assertion before comparing any row.
    auto imported = load ("out-of-range.slv");
    ASSERT_NE (imported.preset, nullptr);

    expectParameters (*imported.preset, {
        // Clamped to the range, as the setters do.
        user (hall, "time", 20),                                         // 20.5 of 0.6..20
        user (hall, "size", 100),                                        // 250 of 0..100
        user (hall, "diffusion", 100),                                   // 1e40, beyond a float too
        user (hall, "low_cut", 20),                                      // 5 of 20..1000
        syncable (hall, "predelay", false, 8, 0.01f),                    // note value 42 of 0..8
        user (master, "in_level", userValueAfterWriting (master, "in_level", -100)), // below the range: "off", which it takes
        user (eq, "eq1_gain", 18),                                       // the end of the range in decimal text
        // No number: as if the file had given no value, 0 as the setter takes it.
        user (hall, "shape", 0),                                         // -inf
        user (hall, "spread", 0),                                        // nan
        user (hall, "damping", userValueAfterWriting (hall, "damping", 0)), // "loud"
    }, "out-of-range.slv");
}

TEST_F (Solavin1ImportTest, TheResultIsAnExchangePresetOfTheGivenNameAndFlag)
{
    auto result = importFile ("room.slv", "My Room", 7);
    ASSERT_NE (result, nullptr);

    EXPECT_EQ (result->getTagName(), "preset");
    // Both the count and the order of the attributes are fixed, so an extra or reordered attribute
    // fails even if every value is right.
    ASSERT_EQ (result->getNumAttributes(), 5);
    const char* const order[] = { "manager_format_version", "name", "flag", "product_name", "content" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (result->getAttributeName (i), order[i]);

    EXPECT_EQ (result->getStringAttribute ("manager_format_version"), "1");
    EXPECT_EQ (result->getStringAttribute ("name"), "My Room");
    EXPECT_EQ (result->getStringAttribute ("flag"), "7");
    // The product name is the one this fixture's importer was constructed with, while earlier
    // files name "SOLAVIN" as their product.
    EXPECT_EQ (result->getStringAttribute ("product_name"), "SOLAVIN 2");

    // The content is the n + 10 block: the magic, the length, the text, a NUL and a spare byte.
    const auto block = kq::base64Decode (result->getStringAttribute ("content"));
    // More than 10 bytes guarantees that both four-byte header reads below stay inside the block.
    ASSERT_GT (block.getSize(), 10u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), kq::xmlBlockMagic);
    // The second little-endian word is the text length n, and the block must be exactly n + 10
    // bytes: a 300-byte text gives a 310-byte block.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4) + 10, block.getSize());

    // An empty preset name falls back to "Imported preset".
    auto unnamed = importFile ("room.slv", "", 0);
    ASSERT_NE (unnamed, nullptr);
    EXPECT_EQ (unnamed->getStringAttribute ("name"), "Imported preset");
}

TEST_F (Solavin1ImportTest, ForeignFilesAreRefused)
{
    const char* const refused[] = {
        "wrong-product.slv",  // "solavin": the product is compared exactly
        "wrong-version.slv",  // preset_version 3
        "not-xml.slv",
        "entity-bomb.slv",    // a document type: refused before any expansion
    };

    for (auto* file : refused)
    {
        SCOPED_TRACE (file);
        // Each refusal must also take less than a second, so a document that expands entities or
        // parses slowly fails even if it is refused in the end.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (importFile (file), nullptr);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    }

    // Elements that are no earlier preset: each attribute in turn.
    const char* const elements[] = {
        R"(<presets product="SOLAVIN" preset_version="2" algorithm="HALL"/>)",
        R"(<preset product="SOLAVIN 2" preset_version="2" algorithm="HALL"/>)",
        R"(<preset preset_version="2" algorithm="HALL"/>)",
        R"(<preset product="SOLAVIN" algorithm="HALL"/>)",
        R"(<preset product="SOLAVIN" preset_version="1" algorithm="HALL"/>)",
        R"(<preset product="SOLAVIN" preset_version="2" algorithm="SPACES"/>)",
        R"(<preset product="SOLAVIN" preset_version="2"/>)",
    };

    // Each element differs from an accepted header (tag "preset", product "SOLAVIN",
    // preset_version 2, a known algorithm) in the tag or in one attribute, which is wrong or
    // missing.
    for (auto* text : elements)
    {
        SCOPED_TRACE (text);
        // These go through the untrusted parser from text and straight to importPreset, without
        // the file reader.
        auto element = kq::parseUntrustedXml (juce::String (text));
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (importer.importPreset (*element, "x", 0), nullptr);
    }
}

TEST_F (Solavin1ImportTest, RulesForParametersTheCatalogLacksAreSkipped)
{
    // A catalog without the plate's damping ("RtHC") and the gate's release:
    // the rules that name them are skipped, the others still apply.
    auto xml = productCatalogXml();
    // Drops the RtHC param child from the TA_PLATE entry and the rel_time child from the TA_GATE
    // entry before the trimmed catalog is built.
    for (auto* entry : xml->getChildIterator())
    {
        for (auto* param = entry->getFirstChildElement(); param != nullptr;)
        {
            // next is taken before the removal, because removeChildElement with true deletes
            // param.
            auto* next = param->getNextElement();
            const auto id = entry->getStringAttribute ("id");
            const auto name = param->getStringAttribute ("name");
            if ((id == "TA_PLATE" && name == "RtHC") || (id == "TA_GATE" && name == "rel_time"))
                entry->removeChildElement (param, true);
            param = next;
        }
    }

    auto trimmed = catalogFromXml (*xml);
    Solavin1PresetImporter trimmedImporter (*trimmed, SharedRes::productName);
    // Slot 4 is the plate; this confirms the trimmed catalog really lacks RtHC before anything is
    // imported.
    ASSERT_EQ (Preset (*trimmed).findParameter ("RtHC", 4).parameter, nullptr);

    // plate.slv carries RtHC and hall.slv a synced gate release; both must still import, and their
    // time values, which the removed parameters do not touch, must still land.
    for (auto* file : { "plate.slv", "hall.slv" })
    {
        SCOPED_TRACE (file);
        auto root = kq::readUntrustedXmlFile (fixture (file));
        ASSERT_NE (root, nullptr);
        auto result = trimmedImporter.importPreset (*root, "x", 0);
        ASSERT_NE (result, nullptr);

        const auto block = kq::base64Decode (result->getStringAttribute ("content"));
        auto document = kq::readXmlBlock (block.getData(), block.getSize());
        ASSERT_NE (document, nullptr);
        Preset preset (*trimmed);
        ASSERT_TRUE (preset.restoreFromXml (*document, true).applied);
        // Slot 4 is plate and slot 3 hall; the expected times match the rows of the first test.
        EXPECT_NEAR (preset.getParameterUserValue ("time", juce::String (file) == "plate.slv" ? 4 : 3),
                     juce::String (file) == "plate.slv" ? 4.5f : 3.5f, 1.0e-4f);
    }
}

TEST (Solavin1Import, TheUserDatabaseOwnsTheImporterAndConvertsEarlierPresets)
{
    // This test works on the shared singleton rather than a fixture, and deletes the instance at
    // its end so later tests do not see it.
    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared, nullptr);

    auto* user = shared->getUserPresetManager();
    auto* importer = user->getLegacyPresetImporter();
    ASSERT_NE (importer, nullptr);
    // Only the user preset manager owns an importer, for single *.slv presets and not banks; the
    // factory manager has none.
    EXPECT_EQ (importer->getPresetFilePattern(), "*.slv");
    EXPECT_TRUE (importer->canImportPresets());
    EXPECT_FALSE (importer->canImportBanks());
    EXPECT_EQ (shared->getFactoryPresetManager()->getLegacyPresetImporter(), nullptr);

    // The browser's path: the file's root element, converted in place under
    // the file's name.
    auto element = kq::readUntrustedXmlFile (fixture ("inverse.slv"));
    ASSERT_NE (element, nullptr);
    // convertLegacyPresetXml rewrites the element it is given: afterwards that same element
    // carries the exchange attributes, the given name, flag 0 and no children.
    ASSERT_TRUE (user->convertLegacyPresetXml (*element, "inverse"));
    EXPECT_EQ (element->getStringAttribute ("manager_format_version"), "1");
    EXPECT_EQ (element->getStringAttribute ("name"), "inverse");
    EXPECT_EQ (element->getStringAttribute ("flag"), "0");
    EXPECT_EQ (element->getNumChildElements(), 0);

    auto refused = kq::readUntrustedXmlFile (fixture ("wrong-version.slv"));
    ASSERT_NE (refused, nullptr);
    // A file the importer refuses leaves the conversion reporting false.
    EXPECT_FALSE (user->convertLegacyPresetXml (*refused, "x"));

    auto earlier = kq::readUntrustedXmlFile (fixture ("inverse.slv"));
    ASSERT_NE (earlier, nullptr);
    // The factory manager, having no importer, refuses even a file the user manager converts.
    EXPECT_FALSE (shared->getFactoryPresetManager()->convertLegacyPresetXml (*earlier, "x"));

    SharedRes::deleteInstance();
}
} // namespace
