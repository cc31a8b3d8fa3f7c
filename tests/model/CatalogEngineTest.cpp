// The catalog and the engine describe the same parameters twice: the catalog
// what users see (kinds, units, defaults, position lists) and which engine
// row each value goes to, the engine the rows themselves. These tests hold
// the two together.

#include "engine/AlgorithmSlots.h"
#include "model/Catalog.h"
#include "engine/EngineSectionTables.h"
#include "model/Preset.h"
#include "tests/model/TestSupport.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<kq::Catalog> productCatalog()
{
    return kq::Catalog::createFromXml (*juce::parseXML (testsupport::resourcesFolder().getChildFile ("catalog.xml")));
}

// A section's engine rows: the algorithm's own table, or the engine's table
// of the master, gate and EQ sections.
struct EngineRows
{
    std::unique_ptr<ReverbAlgorithm> algorithm;
    std::vector<const ParameterDescriptor*> rows;
};

EngineRows engineRowsOf (const EffectSection& section)
{
    EngineRows table;
    if (section.reverbType < 0)
    {
        for (int i = 0; findEngineSectionRow (section.engineSection, i) != nullptr; ++i)
            table.rows.push_back (findEngineSectionRow (section.engineSection, i));
        return table;
    }

    table.algorithm = createReverbAlgorithm (section.reverbType);
    for (int i = 0; table.algorithm != nullptr && i < table.algorithm->getNumParameters(); ++i)
        table.rows.push_back (&table.algorithm->getParameterTable()[i]);
    return table;
}

// What an engine row must be for the catalog value that reaches it.
enum class RowUse
{
    continuous, // takes the user value, in the catalog's unit, around its default
    onOff,      // a switch: 0 or 1
    positions   // a position index 0 .. positions - 1 as its user value
};

struct Address
{
    const char* what; // which of the parameter's values
    int index;
    RowUse use;
    int positions;     // positions
    float defaultUser; // continuous
};

// Every engine row a catalog parameter writes to, as the preset pushes it;
// none for the kinds that stay in the model.
std::vector<Address> addressesOf (const kq::Parameter& p)
{
    using namespace kq;
    switch (p.getType())
    {
        case Parameter::engineContinuous:
            return { { .what = "value", .index = p.getInt (IntSelector::engineIndex), .use = RowUse::continuous,
                       .positions = 0, .defaultUser = p.getFloat (FloatSelector::defaultUser) } };
        case Parameter::engineBool:
            return { { .what = "switch", .index = p.getInt (IntSelector::engineIndex), .use = RowUse::onOff, .positions = 2,
                       .defaultUser = 0.0f } };
        case Parameter::engineDiscrete:
            return { { .what = "position", .index = p.getInt (IntSelector::engineIndex), .use = RowUse::positions,
                       .positions = p.getInt (IntSelector::numPositions), .defaultUser = 0.0f } };
        case Parameter::engineSyncable:
            return { { .what = "sync switch", .index = p.getInt (IntSelector::syncEngineIndex), .use = RowUse::onOff,
                       .positions = 2, .defaultUser = 0.0f },
                     { .what = "note", .index = p.getInt (IntSelector::syncedEngineIndex), .use = RowUse::positions,
                       .positions = p.getInt (IntSelector::numSyncedPositions), .defaultUser = 0.0f },
                     { .what = "free time", .index = p.getInt (IntSelector::unsyncedEngineIndex), .use = RowUse::continuous,
                       .positions = 0, .defaultUser = p.getFloat (FloatSelector::defaultUnsyncedUser) } };
        case Parameter::boolean:
        case Parameter::string:
            return {};
        default:
            ADD_FAILURE() << p.getName() << ": no rule for the engine rows of a " << p.getTypeName();
            return {};
    }
}

// The same unit, however each table spells it.
bool sameUnit (const juce::String& catalogUnit, const char* engineUnit)
{
    const auto spelling = [] (juce::String unit) {
        unit = unit.trim();
        return unit.equalsIgnoreCase ("sec") || unit.equalsIgnoreCase ("s") ? juce::String ("s") : unit;
    };
    return spelling (catalogUnit) == spelling (engineUnit);
}

// Catalog defaults above what their engine rows play: the preset plays and
// shows them held to the range.
const juce::StringArray defaultsHeldToTheirRows { "TA_HALL low_cut", "TA_INVERSE time" };

TEST (CatalogAgainstEngine, EveryValueReachesARowOfItsSectionThatFitsIt)
{
    const auto catalog = productCatalog();

    for (const auto& section : solavin2::effectsections::table)
    {
        const auto* effect = catalog->getTemplate (section.tag);
        ASSERT_NE (effect, nullptr) << section.tag;
        const auto engine = engineRowsOf (section);
        ASSERT_FALSE (engine.rows.empty()) << section.tag;
        std::map<int, juce::String> users;

        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            const auto& p = *effect->getParameterAt (i);
            for (const auto& address : addressesOf (p))
            {
                const auto where = juce::String (section.tag) + " " + p.getName() + " (" + address.what + ", row " + juce::String (address.index) + ")";
                ASSERT_TRUE (juce::isPositiveAndBelow (address.index, (int) engine.rows.size())) << where << ": no such row";
                const auto& row = *engine.rows[(size_t) address.index];

                const auto [other, first] = users.emplace (address.index, p.getName());
                EXPECT_TRUE (first) << where << " shares its row with " << other->second;

                switch (address.use)
                {
                    case RowUse::continuous:
                        if (row.unit != nullptr && p.getTextFor (kq::TextSelector::unit).isNotEmpty())
                        {
                            EXPECT_TRUE (sameUnit (p.getTextFor (kq::TextSelector::unit), row.unit))
                                << where << ": " << p.getTextFor (kq::TextSelector::unit) << " against " << row.unit;
                        }
                        if (! defaultsHeldToTheirRows.contains (juce::String (section.tag) + " " + p.getName()))
                        {
                            EXPECT_GE (address.defaultUser, row.min) << where << ": the default";
                            EXPECT_LE (address.defaultUser, row.max) << where << ": the default";
                        }
                        break;

                    case RowUse::onOff:
                    case RowUse::positions:
                        EXPECT_EQ (row.min, 0.0f) << where;
                        EXPECT_EQ (row.max, (float) (address.positions - 1)) << where << ": " << address.positions << " positions";
                        break;
                }
            }
        }

        // The engine's own sections have no row that users cannot reach.
        if (engine.algorithm == nullptr)
        {
            for (int index = 0; index < (int) engine.rows.size(); ++index)
                EXPECT_EQ (users.count (index), 1u) << section.tag << " row " << index << " (" << engine.rows[(size_t) index]->name << ")";
        }
    }
}

TEST (CatalogAgainstEngine, DefaultsHeldToTheirRowsStillLieOutsideThem)
{
    // Each exception above must still be one: once the catalog or the row
    // changes, it goes from the list.
    const auto catalog = productCatalog();
    for (const auto& entry : defaultsHeldToTheirRows)
    {
        const auto tag = entry.upToFirstOccurrenceOf (" ", false, false);
        const auto* section = solavin2::effectsections::ofTag (tag.toRawUTF8());
        ASSERT_NE (section, nullptr) << entry;
        const auto& p = *catalog->getTemplate (tag)->getParameter (entry.fromFirstOccurrenceOf (" ", false, false));
        const auto engine = engineRowsOf (*section);
        const auto& row = *engine.rows[(size_t) p.getInt (kq::IntSelector::engineIndex)];
        const float value = p.getFloat (kq::FloatSelector::defaultUser);
        EXPECT_TRUE (value < row.min || value > row.max) << entry;
    }
}

// The algorithms built for one preset, so that a test can reach their rows
// that the catalog leaves out.
ReverbAlgorithm* builtAlgorithms[numReverbTypes] {};

std::unique_ptr<ReverbAlgorithm> recordingFactory (int reverbType)
{
    auto algorithm = createReverbAlgorithm (reverbType);
    if (juce::isPositiveAndBelow (reverbType, (int) numReverbTypes))
        builtAlgorithms[reverbType] = algorithm.get();
    return algorithm;
}

// What the effect plays with the catalog's defaults and one algorithm row
// set to a normal value behind the catalog's back.
std::vector<float> playWithRow (const kq::Catalog& catalog, const EffectSection& section, int row, float normalValue)
{
    const float rate = 44100.0f;
    const int block = 256, blocks = (int) rate / block;

    Preset preset (catalog, recordingFactory);
    preset.configure (2, rate, 2);
    preset.setReverbSlot (section.slot);

    const auto left = testsignals::noise (block * blocks, 1), right = testsignals::noise (block * blocks, 2);
    std::vector<float> played;
    std::vector<float> outL ((size_t) block), outR ((size_t) block);
    for (int b = 0; b < blocks; ++b)
    {
        const float* ins[] = { left.data() + b * block, right.data() + b * block };
        float* outs[] = { outL.data(), outR.data() };
        preset.process (block, ins, outs);

        // Once the catalog's values have reached the engine.
        if (b == 0)
            builtAlgorithms[section.reverbType]->setParameterNormalValue (row, normalValue, 0);
        played.insert (played.end(), outL.begin(), outL.end());
        played.insert (played.end(), outR.begin(), outR.end());
    }
    return played;
}

// An algorithm row that no catalog parameter reaches must be one that
// changes nothing of the sound: whatever the effect plays, users can set.
TEST (CatalogAgainstEngine, AlgorithmRowsTheCatalogLeavesOutChangeNothing)
{
    const auto catalog = productCatalog();

    for (const auto& section : solavin2::effectsections::table)
    {
        if (section.reverbType < 0)
            continue;

        std::map<int, bool> reached;
        const auto* effect = catalog->getTemplate (section.tag);
        for (int i = 0; i < effect->getNumParameters(); ++i)
            for (const auto& address : addressesOf (*effect->getParameterAt (i)))
                reached[address.index] = true;

        const auto engine = engineRowsOf (section);
        for (int row = 0; row < (int) engine.rows.size(); ++row)
        {
            if (reached.count (row) != 0)
                continue;

            EXPECT_EQ (playWithRow (*catalog, section, row, 0.0f), playWithRow (*catalog, section, row, 1.0f))
                << section.tag << " row " << row << " (" << engine.rows[(size_t) row]->name << ") is heard but no parameter sets it";
        }
    }
}
} // namespace
