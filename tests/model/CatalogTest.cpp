/*
 * Builds catalogs from XML and checks what the parsed templates expose: the ten sections of the
 * shipped resource file with their groups, position lists and automation indices, clones made from
 * templates, effects written to preset XML and read back, and how both readers handle faulty
 * input. Each test starts from Catalog::createFromXml, on either the resource file or inline text.
 * It then asks the catalog for templates or fresh effects by id and compares what they report with
 * literal values.
 */
#include "model/Catalog.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// juce::parseXML gives null when the file cannot be read or parsed, so a caller must check the
// result before dereferencing it.
std::unique_ptr<juce::XmlElement> realCatalogXml()
{
    return juce::parseXML (testsupport::resourcesFolder().getChildFile ("catalog.xml"));
}

// Parses inline catalog text and builds a catalog from it; a parse failure shows up as a test
// failure through EXPECT_NE.
std::unique_ptr<kq::Catalog> catalogFrom (const char* xmlText)
{
    auto xml = juce::parseXML (juce::String (xmlText));
    EXPECT_NE (xml, nullptr);
    return kq::Catalog::createFromXml (*xml);
}

// Collects a parameter's position labels by calling getTextFor for each index below a count stored
// on the parameter. Both boolean kinds give an empty list. Syncable parameters read the count from
// int slot 4 and the labels from text slot 3, and every other kind uses slot 6 and text slot 2. A
// count of 11 therefore yields labels for indices 0 to 10.
juce::StringArray positionLabels (const kq::Parameter& parameter)
{
    juce::StringArray labels;

    if (parameter.getType() == kq::Parameter::engineBool || parameter.getType() == kq::Parameter::boolean)
        return labels; // two states, no position list

    const bool syncable = parameter.getType() == kq::Parameter::engineSyncable;
    const int count = parameter.getInt (syncable ? 4 : 6);

    for (int i = 0; i < count; ++i)
        labels.add (parameter.getTextFor (syncable ? 3 : 2, i));

    return labels;
}

// The ten section ids of the shipped catalog, in a different order from getIds (hall and plate are
// swapped), so loops over this array look templates up by id rather than by position.
const char* const sectionTags[] = { "TA_MASTER", "TA_GATE", "TA_EQ", "TA_HALL", "TA_PLATE", "TA_ROOM",
                                    "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };

TEST (Catalog, TheProductCatalogHoldsItsTenSections)
{
    auto xml = realCatalogXml();
    ASSERT_NE (xml, nullptr);
    auto catalog = kq::Catalog::createFromXml (*xml);

    // getIds must return exactly this order, and with a single category that category's effect
    // list equals the full id list.
    EXPECT_EQ (catalog->getIds(), juce::StringArray ({ "TA_MASTER", "TA_GATE", "TA_EQ", "TA_PLATE", "TA_HALL", "TA_ROOM",
                                                       "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" }));
    ASSERT_EQ (catalog->getNumCategories(), 1);
    EXPECT_EQ (catalog->getCategory (0).effectIds, catalog->getIds());

    // Shared by all ten sections, so an automation index may appear only once in the whole
    // catalog, not just once within each effect.
    std::set<int> automationIndices;

    for (auto* tag : sectionTags)
    {
        auto* effect = catalog->getTemplate (tag);
        ASSERT_NE (effect, nullptr) << tag;
        EXPECT_EQ (effect->getProcessingWeight(), 2.0f);
        EXPECT_TRUE (effect->power);
        EXPECT_EQ (effect->getGroup (effect->getNumGroups() - 1).name, "") << "the unnamed group comes last";

        // Every parameter must sit in exactly one group: names counted over all groups must equal
        // the parameter count, and each listed name must report the group it is listed under.
        int groupMembers = 0;

        for (int g = 0; g < effect->getNumGroups(); ++g)
        {
            for (auto& name : effect->getGroup (g).parameterNames)
            {
                ++groupMembers;
                EXPECT_EQ (effect->getParameter (name)->getGroup(), effect->getGroup (g).name);
            }
        }

        EXPECT_EQ (groupMembers, effect->getNumParameters()) << tag;

        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            auto& p = *effect->getParameterAt (i);

            if (p.getTooltip().isNotEmpty())
            {
                // A non-empty tooltip must start with an asterisk and hold a second one later, so
                // "*Hi*" passes while "Hi" or "*Hi" fail.
                EXPECT_TRUE (p.getTooltip().startsWithChar ('*') && p.getTooltip().substring (1).containsChar ('*')) << p.getName();
            }

            if (p.isAutomatable())
            {
                // std::set::insert sets .second to false when the index is already present, which
                // flags a duplicate across sections.
                EXPECT_TRUE (automationIndices.insert (p.getAutomationIndex()).second) << "index used twice: " << p.getAutomationIndex();
            }
            else
            {
                // A parameter without automation must be a constant, with in_level as the one
                // named exception.
                EXPECT_TRUE (p.isConstant() || p.getName() == "in_level") << tag << " " << p.getName();
            }
        }
    }
}

TEST (Catalog, GroupsAndPositionListsOfTheProductCatalog)
{
    auto catalog = kq::Catalog::createFromXml (*realCatalogXml());

    auto& hall = *catalog->getTemplate ("TA_HALL");
    ASSERT_EQ (hall.getNumGroups(), 4);
    EXPECT_EQ (hall.getGroup (0).name, "general");
    EXPECT_EQ (hall.getGroup (0).label, "Main");
    // Group names keep the catalog's listed order; group 2 is not checked here.
    EXPECT_EQ (hall.getGroup (0).parameterNames, juce::StringArray ({ "time", "size", "diffusion", "shape", "spread" }));
    EXPECT_EQ (hall.getGroup (1).parameterNames, juce::StringArray ({ "predelay", "regen_l", "regen_r", "motion", "depth" }));
    EXPECT_EQ (hall.getGroup (3).parameterNames, juce::StringArray ({ "wet", "dry", "mix_offs" }));

    const juce::StringArray notes { "1/32", "1/32d", "1/16", "1/16d", "1/8", "1/8d", "1/4", "1/4d", "1/2", "1/2d", "1" };
    auto& gate = *catalog->getTemplate ("TA_GATE");
    EXPECT_EQ (positionLabels (*gate.getParameter ("hold_time")), notes);
    EXPECT_EQ (positionLabels (*gate.getParameter ("rel_time")), notes);
    EXPECT_EQ (positionLabels (*gate.getParameter ("shape")), juce::StringArray ({ "Gamma", "Sigma" }));

    juce::StringArray predelayNotes (notes);
    // removeRange (9, 2) drops entries 9 and 10, "1/2d" and "1", so every predelay list ends at
    // "1/2" with nine labels.
    predelayNotes.removeRange (9, 2);

    for (auto* tag : { "TA_PLATE", "TA_HALL", "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" })
        EXPECT_EQ (positionLabels (*catalog->getTemplate (tag)->getParameter ("predelay")), predelayNotes) << tag;

    auto& small = *catalog->getTemplate ("TA_SPACES_SMALL");
    auto& large = *catalog->getTemplate ("TA_SPACES_LARGE");
    EXPECT_EQ (positionLabels (*small.getParameter ("rev_space")), juce::StringArray ({ "Studio", "Tight", "Booth", "Fast" }));
    EXPECT_EQ (positionLabels (*large.getParameter ("rev_space")), juce::StringArray ({ "Natural", "Alive", "Smooth", "Open" }));
    EXPECT_EQ (positionLabels (*large.getParameter ("ely_size")), juce::StringArray ({ "Small", "Medium", "Large" }));
    EXPECT_EQ (large.getParameter ("ely_size")->getInt (7), 1);

    // The 35 ely_type labels are spot-checked at the first, seventeenth and last index, then the
    // large spaces' list must match them in full.
    const auto earlyTypes = positionLabels (*small.getParameter ("ely_type"));
    EXPECT_EQ (earlyTypes.size(), 35);
    EXPECT_EQ (earlyTypes[0], "Venue");
    EXPECT_EQ (earlyTypes[16], "Std Room");
    EXPECT_EQ (earlyTypes[34], "Concert Hall");
    EXPECT_EQ (positionLabels (*large.getParameter ("ely_type")), earlyTypes);

    auto& source = *catalog->getTemplate ("TA_SOURCE_REV");
    EXPECT_EQ (positionLabels (*source.getParameter ("rev_space")),
               juce::StringArray ({ "Booth", "Castle", "Church", "Cinema", "Concert Hall", "Dinner Club", "Lounge", "Warehouse", "Stadium", "Venice Hall" }));
    EXPECT_EQ (positionLabels (*source.getParameter ("ely_dist2")), juce::StringArray ({ "0", "1", "2", "3", "4", "5", "6" }));

    auto& holdTime = *gate.getParameter ("hold_time");
    EXPECT_EQ (holdTime.getInt (3), 4);
    EXPECT_EQ (holdTime.getInt (2), 10);
    EXPECT_EQ (holdTime.getInt (1), 9);
    EXPECT_EQ (holdTime.getFloat (7), 0.1f);
    EXPECT_EQ (catalog->getTemplate ("TA_EQ")->getParameter ("eq2_Q")->getTextFor (4), "Qxh");
}

TEST (Catalog, ClonesStartAtTheCatalogDefaults)
{
    auto catalog = kq::Catalog::createFromXml (*realCatalogXml());
    // hasEffect compares ids with case, so the lowercase spelling of TA_HALL is not found.
    EXPECT_FALSE (catalog->hasEffect ("ta_hall"));
    // An unknown id gives null rather than an empty effect.
    EXPECT_EQ (catalog->createEffect ("TA_NOTHING"), nullptr);

    auto first = catalog->createEffect ("TA_HALL");
    first->getParameter ("time")->setFloat (1, 7.5f, false);
    first->getParameter ("predelay")->setBool (0, true, false);
    first->power = false;

    // Edits to the first clone must not reach the template: a new clone still reads the defaults,
    // 2.0 for time, false for predelay and power on.
    auto second = catalog->createEffect ("TA_HALL");
    EXPECT_EQ (second->getParameter ("time")->getFloat (1), 2.0f);
    EXPECT_FALSE (second->getParameter ("predelay")->getBool (0));
    EXPECT_TRUE (second->power);
    EXPECT_EQ (&second->getGroup (0), &first->getGroup (0)) << "clones share the group records";

    // clone copies the edited effect's current values and power state, not the template defaults.
    auto third = first->clone();
    EXPECT_EQ (third->getParameter ("time")->getFloat (1), 7.5f);
    EXPECT_FALSE (third->power);

    // The shared group records outlive the catalog with the clones that use them.
    catalog.reset();
    // Group 3 of TA_HALL lists wet, dry and mix_offs, so a size of 3 shows the record is still
    // readable once the catalog is gone.
    EXPECT_EQ (second->getGroup (3).parameterNames.size(), 3);
}

TEST (Catalog, EffectsRoundTripThroughPresetXml)
{
    auto catalog = kq::Catalog::createFromXml (*realCatalogXml());

    for (auto* tag : sectionTags)
    {
        auto effect = catalog->createEffect (tag);

        // Move every value away from its default so the round trip is seen.
        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            auto& p = *effect->getParameterAt (i);
            p.setFloat (1, p.getFloat (1) + 0.01f, false);
            p.setBool (1, ! p.getBool (1), false);
            p.setInt (7, p.getInt (6) - 1, false);
            p.setInt (5, 1, false);
        }

        auto xml = effect->createXml();
        // Single-line text without a header gives one exact string to compare after the effect is
        // rebuilt from it.
        const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        // Constant parameters are never written; every other one is.
        juce::StringArray written;
        for (auto* element : xml->getChildByName ("parameters")->getChildIterator())
            written.add (element->getStringAttribute ("name"));
        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            auto& p = *effect->getParameterAt (i);
            // EXPECT_NE on two booleans acts as exclusive or: a parameter is written exactly when
            // it is not constant.
            EXPECT_NE (written.contains (p.getName()), p.isConstant()) << tag << " " << p.getName();
        }

        // The saved text is parsed again, so the restored effect sees only what was written, and
        // writing it out again must give the identical string.
        auto restored = catalog->createEffectFromXml (*juce::parseXML (text));
        ASSERT_NE (restored, nullptr) << text;
        EXPECT_EQ (restored->createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), text);
    }

    auto effect = catalog->createEffect ("TA_MASTER");
    // An unedited TA_MASTER writes in_level first, as a bare element with only name and user_value
    // attributes.
    EXPECT_EQ (effect->createXml()->getChildByName ("parameters")->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<parameter name="in_level" user_value="0"/>)");
}

TEST (Catalog, EffectElementsReadEveryValueThatReads)
{
    auto catalog = kq::Catalog::createFromXml (*realCatalogXml());

    // A wrong element name, an unknown id and a missing id each make createEffectFromXml return
    // null.
    for (auto* bad : { R"(<effects id="TA_GATE"/>)", R"(<effect id="TA_NONE"/>)", R"(<effect/>)" })
        EXPECT_EQ (catalog->createEffectFromXml (*juce::parseXML (juce::String (bad))), nullptr) << bad;

    // Element and attribute names are matched without case here: EFFECT, ID, Power and Parameters
    // are all accepted.
    auto partial = catalog->createEffectFromXml (*juce::parseXML (R"(<EFFECT ID="TA_GATE" Power="0"><Parameters><parameter name="threshold" user_value="-20"/></Parameters></EFFECT>)"));
    ASSERT_NE (partial, nullptr);
    EXPECT_FALSE (partial->power);
    EXPECT_EQ (partial->getParameter ("threshold")->getFloat (1), -20.0f);
    EXPECT_EQ (partial->getParameter ("slope")->getFloat (1), 50.0f) << "parameters left out keep their defaults";

    // A value that does not read costs that value only (it keeps its default).
    for (auto* faulty : { R"(<parameter user_value="-30"/>)", R"(<parameter name="threshold" user_value="nan"/>)",
                          R"(<parameter name="threshold" user_value="1e99"/>)", R"(<parameter name="threshold"/>)",
                          R"(<parameter name="invented" user_value="-30"/>)" })
    {
        // createEffectFromXml counts unreadable values through the optional pointer, and each
        // faulty entry here must add exactly one.
        int skipped = 0;
        // Each faulty entry is placed before a valid slope entry, so the slope value of 70 shows
        // that reading carries on past the fault.
        auto effect = catalog->createEffectFromXml (*juce::parseXML (R"(<effect id="TA_GATE"><parameters>)" + juce::String (faulty)
                                                                     + R"(<parameter name="slope" user_value="70"/></parameters></effect>)"),
                                                    &skipped);
        ASSERT_NE (effect, nullptr) << faulty;
        EXPECT_EQ (skipped, 1) << faulty;
        // -10 is the threshold default. It stays whichever way the entry failed: no name, a value
        // that is not a number, one too large for a float, no value, or a name the template lacks.
        EXPECT_EQ (effect->getParameter ("threshold")->getFloat (1), -10.0f) << faulty;
        EXPECT_EQ (effect->getParameter ("slope")->getFloat (1), 70.0f) << faulty;
        EXPECT_FALSE (effect->hasParameter ("invented"));
    }
}

TEST (Catalog, FaultyEntriesAreSkippedAndTheCatalogStillBuilds)
{
    // The inline catalog holds one of each fault. A category is declared twice in different case,
    // and a group is repeated in different case. Parameters include an unknown type, a missing
    // group, a duplicate name and one with no group. There is also an unknown child element, a
    // repeated entry id, an entry with no id, and an entry using autogroups.
    auto catalog = catalogFrom (R"(<catalog>
        <category name="verbs" label="Reverbs"/>
        <CATEGORY name="Verbs" label="All reverbs"/>
        <entry id="TA_A" category="verbs">
          <paramgroup name="main" label="First"/>
          <paramgroup name="other" label="Other"/>
          <paramgroup name="MAIN" label="Main"/>
          <param type="engine_continuous" name="good" group="main"/>
          <param type="no_such_kind" name="unknown" group="main"/>
          <param type="engine_continuous" name="lost" group="missing"/>
          <param type="engine_continuous" name="loose"/>
          <param type="string" name="good" group="other"/>
          <comment-like/>
        </entry>
        <entry id="TA_B" category="undeclared" hidden=" true" processing_weight="2.5" _note="kept"><param type="string" name="s"/></entry>
        <entry id="TA_A"><param type="string" name="again"/></entry>
        <entry label="no id"/>
        <entry id="TA_AUTO" autogroups="yes">
          <paramgroup name="eq1" label="EQ 1"/>
          <param type="engine_continuous" name="eq1.gain"/>
          <param type="engine_continuous" name="gain"/>
        </entry>
      </catalog>)");

    // The repeated TA_A entry and the entry without an id are dropped; the first TA_A stays.
    EXPECT_EQ (catalog->getIds(), juce::StringArray ({ "TA_A", "TA_B", "TA_AUTO" }));
    ASSERT_EQ (catalog->getNumCategories(), 2);
    // Categories match by name without case, so the second declaration merges into the first and
    // its label "All reverbs" replaces "Reverbs".
    EXPECT_EQ (catalog->getCategory (0).label, "All reverbs");
    EXPECT_EQ (catalog->getCategory (0).effectIds, juce::StringArray ({ "TA_A" }));
    // TA_B names an undeclared category and TA_AUTO names none, yet both land in category 1,
    // leaving TA_A as the only member of verbs.
    EXPECT_EQ (catalog->getCategory (1).effectIds, juce::StringArray ({ "TA_B", "TA_AUTO" }));

    auto& a = *catalog->getTemplate ("TA_A");
    // Of the five param elements only the first good and loose survive. unknown has no known type,
    // lost names an undeclared group, and the second good repeats a name.
    EXPECT_EQ (a.getNumParameters(), 2);
    EXPECT_FALSE (a.hasParameter ("unknown"));
    EXPECT_FALSE (a.hasParameter ("lost"));
    // The first good keeps its continuous type; the later string entry of the same name does not
    // replace it.
    EXPECT_EQ (a.getParameter ("good")->getType(), kq::Parameter::engineContinuous);
    // Three groups: main merged with MAIN, then other, then an unnamed group holding loose,
    // appended last.
    ASSERT_EQ (a.getNumGroups(), 3);
    EXPECT_EQ (a.getGroup (0).name, "main") << "a repeated group keeps its first place";
    EXPECT_EQ (a.getGroup (0).label, "Main") << "and takes the later label";
    EXPECT_EQ (a.getGroup (0).parameterNames, juce::StringArray ({ "good" }));
    EXPECT_EQ (a.getGroup (2).parameterNames, juce::StringArray ({ "loose" }));

    auto& b = *catalog->getTemplate ("TA_B");
    // A leading space in hidden=" true" still reads as true.
    EXPECT_TRUE (b.isHidden());
    EXPECT_EQ (b.getProcessingWeight(), 2.5f);
    // Attributes the catalog does not use, such as _note, are kept in the template's properties.
    EXPECT_EQ (b.getProperties().getValue ("_note"), "kept");
    EXPECT_FALSE (a.isHidden());
    EXPECT_EQ (a.getGroup (7).parameterNames.size(), 0) << "an index out of range gives an empty group";

    auto& autoGrouped = *catalog->getTemplate ("TA_AUTO");
    // With autogroups, parameters without a group attribute still land in groups: eq1.gain in
    // group 0 beside the declared eq1, and gain in group 1.
    EXPECT_EQ (autoGrouped.getGroup (0).parameterNames, juce::StringArray ({ "eq1.gain" }));
    EXPECT_EQ (autoGrouped.getGroup (1).parameterNames, juce::StringArray ({ "gain" }));

    // An empty catalog element still builds a catalog, one with no ids.
    EXPECT_EQ (catalogFrom ("<catalog/>")->getIds().size(), 0);
}
} // namespace
