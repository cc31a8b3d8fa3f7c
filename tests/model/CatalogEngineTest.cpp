#include "AlgorithmSlots.h"
#include "Catalog.h"
#include "EngineSectionTables.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// The rows of a section's engine table, or none while the section has no
// implementation in this build.
struct SectionTable
{
    std::unique_ptr<ReverbAlgorithm> algorithm;
    const ParameterDescriptor* rows = nullptr;
    int count = 0;
};

SectionTable tableOf (int sectionId)
{
    SectionTable table;

    if (sectionId < 20)
    {
        while (findEngineSectionRow (sectionId, table.count) != nullptr)
            ++table.count;

        table.rows = table.count > 0 ? findEngineSectionRow (sectionId, 0) : nullptr;
        return table;
    }

    table.algorithm = createReverbAlgorithm (sectionId - 20);

    // Every row counts, also those that an information record leaves out.
    if (table.algorithm != nullptr)
    {
        table.rows = table.algorithm->getParameterTable();
        table.count = table.algorithm->getNumParameters();
    }

    return table;
}

// The catalog addresses the engine's tables by index: every index must name a
// row, and every position list must match the range of its row.
TEST (CatalogAgainstEngine, EngineIndicesNameRowsOfTheSectionsTables)
{
    auto catalog = kq::Catalog::createFromXml (*juce::parseXML (testsupport::resourcesFolder().getChildFile ("catalog.xml")));
    const std::pair<const char*, int> sections[] = { { "TA_MASTER", 10 }, { "TA_GATE", 11 }, { "TA_EQ", 12 }, { "TA_HALL", 20 },
                                                     { "TA_PLATE", 21 }, { "TA_ROOM", 22 }, { "TA_INVERSE", 23 },
                                                     { "TA_SPACES_SMALL", 24 }, { "TA_SPACES_LARGE", 25 }, { "TA_SOURCE_REV", 26 } };
    int checkedSections = 0;
    juce::StringArray defaultsOutsideTheirRange;

    for (auto& [tag, sectionId] : sections)
    {
        const auto table = tableOf (sectionId);

        if (table.rows == nullptr)
            continue;

        ++checkedSections;
        auto& effect = *catalog->getTemplate (tag);
        std::set<int> used;

        for (int i = 0; i < effect.getNumParameters(); ++i)
        {
            auto& p = *effect.getParameterAt (i);
            const juce::String where = juce::String (tag) + " " + p.getName();
            const bool syncable = p.getType() == kq::Parameter::engineSyncable;

            for (int selector : syncable ? std::vector<int> { 1, 2, 3 } : std::vector<int> { 0 })
            {
                const int index = p.getInt (selector);
                ASSERT_TRUE (juce::isPositiveAndBelow (index, table.count)) << where << " index " << index;
                EXPECT_TRUE (used.insert (index).second) << where << " shares row " << index;
            }

            auto rowOf = [&] (int selector) -> const ParameterDescriptor& { return table.rows[p.getInt (selector)]; };
            auto positionsOf = [] (const ParameterDescriptor& row) { return (int) (row.max - row.min) + 1; };

            if (p.getType() == kq::Parameter::engineDiscrete)
            {
                EXPECT_EQ (positionsOf (rowOf (0)), p.getInt (6)) << where;
            }

            if (syncable)
            {
                EXPECT_EQ (positionsOf (rowOf (2)), p.getInt (4)) << where;
                EXPECT_EQ (positionsOf (rowOf (1)), 2) << where << ": the sync switch";
            }

            const bool continuous = p.getType() == kq::Parameter::engineContinuous;

            if (continuous || syncable)
            {
                const auto& row = rowOf (syncable ? 3 : 0);
                const float value = p.getFloat (syncable ? 7 : 3);

                if (value < row.min || value > row.max)
                {
                    defaultsOutsideTheirRange.add (where);
                }
            }
        }
    }

    EXPECT_GE (checkedSections, 3);

    // Two catalog defaults lie above their engine ranges (the hall's low cut of
    // 3000 Hz, the inverse reverb's time of 2 s); the engine clamps them when
    // the values are applied.
    defaultsOutsideTheirRange.removeString ("TA_HALL low_cut");
    defaultsOutsideTheirRange.removeString ("TA_INVERSE time");
    EXPECT_EQ (defaultsOutsideTheirRange, juce::StringArray()) << defaultsOutsideTheirRange.joinIntoString (", ");
}
} // namespace
