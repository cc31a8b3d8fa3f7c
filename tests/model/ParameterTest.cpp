/*
 * Exercises the parameter kinds that kq::createParameterFromXml builds from catalog XML: which
 * kind each type attribute picks, and how numbered selectors read and write a value, its normal
 * 0..1 form, its position, texts and defaults. It also covers how each kind writes itself to a
 * parameter element and reads one back, and which error code each restore failure gives. Each test
 * parses fresh parameters from the shared catalog strings through makeParameter and drives them
 * only through the Parameter interface. Two tests cast to EngineListParameter to reach
 * findNearestPosition.
 */
#include "model/Base64.h"
#include "model/BoolParameter.h"
#include "model/EngineDiscreteParameter.h"
#include "model/EngineSyncableParameter.h"
#include "model/Parameter.h"
#include "model/ParameterFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// A parse failure is recorded as a test failure and yields null, which the callers that need a
// parameter assert on.
std::unique_ptr<kq::Parameter> makeParameter (const char* xmlText, bool autoGroups = false)
{
    auto xml = juce::parseXML (juce::String (xmlText));
    EXPECT_NE (xml, nullptr) << xmlText;
    return xml != nullptr ? kq::createParameterFromXml (*xml, autoGroups) : nullptr;
}

// One line with no XML header, so written elements compare as exact strings, quoting and attribute
// order included.
juce::String xmlText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

const char* const continuousXml = R"(<param type="engine_continuous" name="atk_time" label="Attack Time" engine_index="2" automation="18" unit="s" default="0.01" tooltip="*Attack*"/>)";
// Holds three engine indices, one each for the unsynced value, the synced position and the sync
// flag, plus five synced positions.
const char* const syncableXml = R"(<param type="engine_syncable" name="predelay" label="Predelay" group="pre" engine_unsynced="7" engine_synced="19" engine_sync="18" automation="41" unit="s" default_unsynced="0.01" default_synced="0" default_sync="0">
    <position label="1/32"/><position label="1/32d"/><position label="1/16"/><position label="1/16d"/><position label="1/8"/>
  </param>)";
// default="1" makes the second position, Medium, the default.
const char* const discreteXml = R"(<param type="engine_discrete" name="ely_size" label="Early Size" engine_index="7" automation="135" default="1">
    <position label="Small"/><position label="Medium"/><position label="Large"/><position label="Huge"/><position label="Vast"/>
  </param>)";
// Two positions share the user value 2; the tie tests below rely on that.
const char* const listXml = R"(<param type="engine_list" name="ratio" engine_index="3" default="0">
    <position label="one" user_value="1"/><position label="two" user_value="2"/><position label="two again" user_value="2"/><position label="four" user_value="4"/>
  </param>)";
const char* const boolXml = R"(<param type="bool" name="flag" off_display="No" on_display="Yes" default="yes"/>)";
const char* const engineBoolXml = R"(<param type="engine_bool" name="power" engine_index="0" automation="16" off_display="Off" on_display="On" default="0"/>)";
const char* const rawXml = R"(<param type="engine_raw" name="table" engine_index="4" hash="md5" default="Zm9vYmFy"/>)";
const char* const stringXml = R"(<param type="string" name="title" default="untitled"/>)";

TEST (Parameter, KindsAreChosenByTypeAndReadTheirCatalogAttributes)
{
    // The numeric type is checked alongside the type name, and a clone must keep the same kind.
    struct Expected { const char* xml; int type; const char* typeName; };
    const Expected kinds[] = {
        { continuousXml, 1, "engine_continuous" }, { boolXml, 2, "bool" }, { engineBoolXml, 5, "engine_bool" },
        { discreteXml, 6, "engine_discrete" }, { listXml, 7, "engine_list" }, { syncableXml, 8, "engine_syncable" },
        { rawXml, 9, "engine_raw" }, { stringXml, 10, "string" },
    };

    for (auto& kind : kinds)
    {
        auto parameter = makeParameter (kind.xml);
        ASSERT_NE (parameter, nullptr) << kind.typeName;
        EXPECT_EQ (parameter->getType(), kind.type);
        EXPECT_EQ (parameter->getTypeName(), kind.typeName);
        EXPECT_EQ (parameter->clone()->getType(), kind.type);
    }

    // A type value in another case, or a missing type, gives no parameter at all.
    EXPECT_EQ (makeParameter (R"(<param type="Engine_Continuous" name="x"/>)"), nullptr); // type is case-sensitive
    EXPECT_EQ (makeParameter (R"(<param name="x"/>)"), nullptr);

    // Attribute names match in any case, and Constant=" yes" with its leading space still makes
    // the parameter constant. Underscore-prefixed attributes in any case land in the properties,
    // while catalog attributes such as label do not.
    auto continuous = makeParameter (R"(<PARAM Type="engine_continuous" NAME="gain" Label="Gain" AUTOMATION="7" Constant=" yes" _extra="42" _Other="x" Engine_Index="3" Default="-6"/>)");
    ASSERT_NE (continuous, nullptr) << "attribute names are matched without case, the type value is not";
    EXPECT_EQ (continuous->getName(), "gain");
    EXPECT_EQ (continuous->getLabel(), "Gain");
    EXPECT_EQ (continuous->getAutomationIndex(), 7);
    EXPECT_TRUE (continuous->isAutomatable());
    EXPECT_TRUE (continuous->isConstant());
    EXPECT_FALSE (continuous->isVolatile());
    // Here selector 0 reads the engine index and selector 3 reads the default user value.
    EXPECT_EQ (continuous->getInt (0), 3);
    EXPECT_EQ (continuous->getFloat (3), -6.0f);
    EXPECT_EQ (continuous->getProperties().getValue ("_extra"), "42");
    EXPECT_TRUE (continuous->getProperties().containsKey ("_Other"));
    EXPECT_FALSE (continuous->getProperties().containsKey ("label"));

    auto plain = makeParameter (stringXml);
    // With no automation attribute, the index is -1 and the parameter is not automatable.
    EXPECT_EQ (plain->getAutomationIndex(), -1);
    EXPECT_FALSE (plain->isAutomatable());
}

TEST (Parameter, AutomaticGroupsComeFromTheNameBeforeItsFirstDot)
{
    // With automatic groups, the prefix before the first dot replaces any group attribute, and a
    // name without a dot gets an empty group.
    EXPECT_EQ (makeParameter (R"(<param type="string" name="eq1.gain" group="other"/>)", true)->getGroup(), "eq1");
    EXPECT_EQ (makeParameter (R"(<param type="string" name="a.b.c"/>)", true)->getGroup(), "a");
    EXPECT_EQ (makeParameter (R"(<param type="string" name="gain" group="other"/>)", true)->getGroup(), "");
    EXPECT_EQ (makeParameter (R"(<param type="string" name="eq1.gain" group="other"/>)", false)->getGroup(), "other");
}

TEST (Parameter, PositionsFromNormalValues)
{
    // The expectations match position = round(normal × (count − 1)). With 5 positions, 0.6 × 4 =
    // 2.4 gives 2 and 0.63 × 4 = 2.52 gives 3, and back again 3 / 4 = 0.75. A single position
    // takes every normal to 0 and reports 0.5.
    EXPECT_EQ (kq::positionFromNormal (1, 0.9f), 0);
    EXPECT_EQ (kq::normalFromPosition (1, 0), 0.5f);
    EXPECT_EQ (kq::positionFromNormal (5, 0.5f), 2);
    EXPECT_EQ (kq::positionFromNormal (5, 0.6f), 2);
    EXPECT_EQ (kq::positionFromNormal (5, 0.63f), 3);
    EXPECT_EQ (kq::positionFromNormal (5, 1.0f), 4);
    EXPECT_EQ (kq::normalFromPosition (5, 3), 0.75f);

    auto single = makeParameter (R"(<param type="engine_discrete" name="one"><position label="only"/></param>)");
    single->setFloat (0, 0.9f, false);
    EXPECT_EQ (single->getInt (7), 0);
    EXPECT_EQ (single->getFloat (0), 0.5f);

    auto discrete = makeParameter (discreteXml);
    // Selector 6 gives the position count (5), and selector 8 gives the default position (1).
    EXPECT_EQ (discrete->getInt (6), 5);
    EXPECT_EQ (discrete->getInt (8), 1);
    EXPECT_EQ (discrete->getTextFor (0), "Medium");
    // 0.63 lands on position 3. Selector 1 reads that position as a float, while selector 2 stays
    // the default's normal, 1 / 4 = 0.25.
    discrete->setFloat (0, 0.63f, false);
    EXPECT_EQ (discrete->getInt (7), 3);
    EXPECT_EQ (discrete->getFloat (1), 3.0f);
    EXPECT_EQ (discrete->getFloat (2), 0.25f);
    EXPECT_EQ (discrete->getTextFor (0), "Huge");
    // The second argument names a given position instead of the current one.
    EXPECT_EQ (discrete->getTextFor (2, 4), "Vast");
    // A user value of 1.5 lands on position 2.
    discrete->setFloat (1, 1.5f, false);
    EXPECT_EQ (discrete->getInt (7), 2);
}

TEST (Parameter, ListTiesGoToPositionZeroElseToTheHighestPosition)
{
    auto list = makeParameter (listXml);
    auto* typed = dynamic_cast<kq::EngineListParameter*> (list.get());
    ASSERT_NE (typed, nullptr);
    // Values are 1, 2, 2, 4. For 2.0, positions 1 and 2 tie and the higher one wins. For 0.0, the
    // nearest value is 1, at position 0.
    EXPECT_EQ (typed->findNearestPosition (2.0f), 2);
    EXPECT_EQ (typed->findNearestPosition (0.0f), 0);
    EXPECT_EQ (typed->findNearestPosition (3.0f), 3); // 2 and 4 tie; the highest wins

    // Here positions 0 and 2 both hold 2, and position 0 wins over the higher one.
    auto zeroWins = makeParameter (R"(<param type="engine_list" name="r"><position user_value="2"/><position user_value="5"/><position user_value="2"/></param>)");
    EXPECT_EQ (dynamic_cast<kq::EngineListParameter&> (*zeroWins).findNearestPosition (2.0f), 0);

    // 3.9 is nearest to 4, at position 3, so selector 1 reads back 4.0 and not 3.9. Selector 3 is
    // the default's value, the 1 at position 0.
    list->setFloat (1, 3.9f, false);
    EXPECT_EQ (list->getInt (7), 3);
    EXPECT_EQ (list->getFloat (1), 4.0f);
    EXPECT_EQ (list->getFloat (3), 1.0f);
}

TEST (Parameter, BoolKindsFollowTheHalfwayRuleAndTheirTexts)
{
    auto flag = makeParameter (boolXml);
    // default="yes" makes both the current value (selector 1) and the default (selector 2) true.
    EXPECT_TRUE (flag->getBool (1));
    EXPECT_TRUE (flag->getBool (2));
    EXPECT_EQ (flag->getTextFor (0), "Yes");
    // 0.49 is below the halfway point, so the value turns off and its normal reads exactly 0. The
    // default's normal stays 1, the count is 2 and the position is 0.
    flag->setFloat (0, 0.49f, false);
    EXPECT_FALSE (flag->getBool (1));
    EXPECT_EQ (flag->getFloat (0), 0.0f);
    EXPECT_EQ (flag->getFloat (2), 1.0f);
    EXPECT_EQ (flag->getInt (6), 2);
    EXPECT_EQ (flag->getInt (7), 0);
    EXPECT_EQ (flag->getTextFor (0), "No");
    // Selectors 5 and 6 give the off and on texts, whatever the current value.
    EXPECT_EQ (flag->getTextFor (5), "No");
    EXPECT_EQ (flag->getTextFor (6), "Yes");
    // Exactly 0.5 already counts as on.
    flag->setFloat (0, 0.5f, false);
    EXPECT_TRUE (flag->getBool (1));

    auto power = makeParameter (engineBoolXml);
    EXPECT_EQ (power->getInt (0), 0);
    EXPECT_EQ (power->getTextFor (0), "Off");
}

TEST (Parameter, SyncableKeepsBothValuesAcrossTheSyncSwitch)
{
    auto predelay = makeParameter (syncableXml);
    EXPECT_EQ (predelay->getGroup(), "pre");
    // The unsynced user value of 0.25 s shows as 250 ms, and while unsynced, selector 0 gives the
    // unsynced engine index 7.
    predelay->setFloat (1, 0.25f, false);
    predelay->setFloat (0, 0.4f, false);
    EXPECT_EQ (predelay->getInt (0), 7);
    EXPECT_EQ (predelay->getTextFor (0), "250 ms");

    // Turning the flag on switches selector 0 to the synced engine index 19; selector 1 then gives
    // the sync flag's index, 18.
    predelay->setBool (0, true, false);
    EXPECT_EQ (predelay->getInt (0), 19);
    EXPECT_EQ (predelay->getInt (1), 18);
    // While synced, a normal of 0.75 × 4 = 3 picks position 3, "1/16d", and leaves the unsynced
    // 0.25 untouched.
    predelay->setFloat (0, 0.75f, false);
    EXPECT_EQ (predelay->getInt (5), 3);
    EXPECT_EQ (predelay->getTextFor (0), "1/16d");
    EXPECT_EQ (predelay->getFloat (1), 3.0f);
    EXPECT_EQ (predelay->getFloat (5), 0.25f) << "selectors 4 to 7 address the free value whatever the flag";

    // Turning the flag off again shows the unsynced values once more, while synced position 3 is
    // kept.
    predelay->setBool (0, false, false);
    EXPECT_EQ (predelay->getFloat (1), 0.25f);
    EXPECT_EQ (predelay->getFloat (0), 0.4f);
    EXPECT_EQ (predelay->getFloat (3), 0.01f);
    EXPECT_EQ (predelay->getInt (5), 3);
    EXPECT_EQ (predelay->getTextFor (3, 4), "1/8");
}

TEST (Parameter, ConstantParametersIgnoreEveryUnforcedSetter)
{
    auto constant = makeParameter (R"(<param type="engine_continuous" name="wet" engine_index="5" constant="1" unit="%" default="100"/>)");
    // An unforced set on a constant is refused with false and leaves the default in place.
    EXPECT_FALSE (constant->setFloat (1, 50.0f, false));
    EXPECT_EQ (constant->getFloat (1), 100.0f);

    auto element = juce::parseXML (R"(<parameter name="wet" user_value="50"/>)");
    EXPECT_TRUE (constant->restoreFromXml (*element)) << "a restore succeeds but leaves a constant alone";
    EXPECT_EQ (constant->getFloat (1), 100.0f);

    // The force argument bypasses the constant rule.
    EXPECT_TRUE (constant->setFloat (1, 50.0f, true));
    EXPECT_EQ (constant->getFloat (1), 50.0f);

    auto constantRaw = makeParameter (R"(<param type="engine_raw" name="t" constant="1" default="Zm9v"/>)");
    juce::MemoryBlock data;
    EXPECT_TRUE (constantRaw->getData (0, data));
    EXPECT_EQ (data.toString(), "foo") << "a constant raw parameter starts with its default data";
}

TEST (Parameter, EveryKindRoundTripsThroughItsXmlElement)
{
    struct Case
    {
        const char* catalogXml;
        std::function<void (kq::Parameter&)> edit;
        const char* expectedXml;
    };

    // 0.01f is written with nine significant digits, which is enough for the same float to read
    // back. The list writes position 3's user value 4 rather than the position. The syncable
    // writes all three of its values, and the string escapes its quotes and ampersand.
    const Case cases[] = {
        { continuousXml, [] (kq::Parameter& p) { p.setFloat (1, 0.01f, false); },
          R"(<parameter name="atk_time" user_value="0.00999999978"/>)" },
        { continuousXml, [] (kq::Parameter& p) { p.setFloat (1, -1234.5f, false); },
          R"(<parameter name="atk_time" user_value="-1234.5"/>)" },
        { boolXml, [] (kq::Parameter& p) { p.setBool (1, false, false); },
          R"(<parameter name="flag" user_value="0"/>)" },
        { engineBoolXml, [] (kq::Parameter& p) { p.setBool (1, true, false); },
          R"(<parameter name="power" user_value="1"/>)" },
        { discreteXml, [] (kq::Parameter& p) { p.setInt (7, 4, false); },
          R"(<parameter name="ely_size" user_value="4"/>)" },
        { listXml, [] (kq::Parameter& p) { p.setInt (7, 3, false); },
          R"(<parameter name="ratio" user_value="4"/>)" },
        { syncableXml, [] (kq::Parameter& p) { p.setFloat (5, 0.1f, false); p.setInt (5, 2, false); p.setBool (0, true, false); },
          R"(<parameter name="predelay" unsynced_user_value="0.100000001" synced_user_value="2" sync_user_value="1"/>)" },
        { rawXml, [] (kq::Parameter& p) { p.setData (0, juce::MemoryBlock ("fo", 2), false); },
          R"(<parameter name="table" data="Zm8="/>)" },
        { stringXml, [] (kq::Parameter& p) { p.setString (8, "Big \"hall\" & more", false); },
          R"(<parameter name="title" value="Big &quot;hall&quot; &amp; more"/>)" },
    };

    for (auto& c : cases)
    {
        auto original = makeParameter (c.catalogXml);
        c.edit (*original);
        auto written = original->createXml();
        EXPECT_EQ (xmlText (*written), c.expectedXml);

        // Read into a fresh parameter and write again: the same text, byte for byte.
        auto restored = makeParameter (c.catalogXml);
        // The code is only shown in the failure message.
        int code = 0;
        ASSERT_TRUE (restored->restoreFromXml (*juce::parseXML (xmlText (*written)), &code)) << c.expectedXml << " code " << code;
        EXPECT_EQ (xmlText (*restored->createXml()), c.expectedXml);
    }

    auto raw = makeParameter (rawXml);
    EXPECT_EQ (raw->getTextFor (7), "3858f62230ac3c915f300c664312c63f") << "MD5 of the default data";
}

TEST (Parameter, RestoreFailuresGiveTheKindsErrorCodes)
{
    struct Case { const char* catalogXml; const char* storedXml; int code; };

    // Each kind gives its own codes for a wrong tag, a name that differs in case, and a missing
    // value. nan, inf and -inf count as a missing value. The syncable kind has a separate code for
    // each of its three attributes.
    const Case cases[] = {
        { continuousXml, R"(<value name="atk_time" user_value="1"/>)", 201 },
        { continuousXml, R"(<parameter name="ATK_TIME" user_value="1"/>)", 202 },
        { continuousXml, R"(<parameter name="atk_time"/>)", 203 },
        { continuousXml, R"(<parameter name="atk_time" user_value="nan"/>)", 203 },
        { continuousXml, R"(<parameter name="atk_time" user_value="-inf"/>)", 203 },
        { boolXml, R"(<other name="flag" user_value="1"/>)", 301 },
        { engineBoolXml, R"(<parameter name="Power" user_value="1"/>)", 302 },
        { engineBoolXml, R"(<parameter name="power"/>)", 303 },
        { discreteXml, R"(<x name="ely_size" user_value="1"/>)", 501 },
        { discreteXml, R"(<parameter name="ely_Size" user_value="1"/>)", 502 },
        { discreteXml, R"(<parameter name="ely_size"/>)", 503 },
        { listXml, R"(<x/>)", 801 },
        { listXml, R"(<parameter name="Ratio" user_value="1"/>)", 802 },
        { listXml, R"(<parameter name="ratio" user_value="inf"/>)", 803 },
        { syncableXml, R"(<x name="predelay"/>)", 405 },
        { syncableXml, R"(<parameter name="PREDELAY"/>)", 401 },
        { syncableXml, R"(<parameter name="predelay" synced_user_value="1" sync_user_value="1"/>)", 402 },
        { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.5" sync_user_value="1"/>)", 403 },
        { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.5" synced_user_value="2"/>)", 404 },
        { rawXml, R"(<x/>)", 701 },
        { rawXml, R"(<parameter name="Table" data=""/>)", 702 },
        { rawXml, R"(<parameter name="table"/>)", 703 },
        { stringXml, R"(<x/>)", 901 },
        { stringXml, R"(<parameter name="Title" value=""/>)", 902 },
        { stringXml, R"(<parameter name="title"/>)", 903 },
    };

    for (auto& c : cases)
    {
        auto parameter = makeParameter (c.catalogXml);
        int code = 0;
        EXPECT_FALSE (parameter->restoreFromXml (*juce::parseXML (juce::String (c.storedXml)), &code)) << c.storedXml;
        EXPECT_EQ (code, c.code) << c.storedXml;
        // Leaving out the code pointer must still fail, without writing anything.
        EXPECT_FALSE (parameter->restoreFromXml (*juce::parseXML (juce::String (c.storedXml)))) << "no code wanted";
    }

    // Tag and attribute names are matched without case; the name value is not.
    auto continuous = makeParameter (continuousXml);
    // Tag and attribute names in any case still restore; only the name value is compared with
    // case.
    EXPECT_TRUE (continuous->restoreFromXml (*juce::parseXML (R"(<PARAMETER NAME="atk_time" User_Value="0.5"/>)")));
    EXPECT_EQ (continuous->getFloat (1), 0.5f);
}

TEST (Parameter, SyncableRestoreAppliesEachValueBeforeCheckingTheNext)
{
    // The unsynced 0.5 and the synced 2 are applied before the missing sync flag is found. The
    // call fails with those two values kept, and the flag stays at its default, off.
    auto predelay = makeParameter (syncableXml);
    int code = 0;
    EXPECT_FALSE (predelay->restoreFromXml (*juce::parseXML (R"(<parameter name="predelay" unsynced_user_value="0.5" synced_user_value="2"/>)"), &code));
    EXPECT_EQ (code, 404);
    EXPECT_EQ (predelay->getFloat (5), 0.5f);
    EXPECT_EQ (predelay->getInt (5), 2);
    EXPECT_FALSE (predelay->getBool (0));
}

TEST (Parameter, PositionsFromOutsideAreClampedBeforeTheyIndexAnything)
{
    struct Case { const char* catalogXml; const char* storedXml; int selector; int expected; };
    // Stored positions beyond either end are clamped to the first or last position: 99 and
    // 2147483647 go to 4, and -3 and -40 go to 0. For the list, 1000 goes to the position of the
    // largest value.
    const Case cases[] = {
        { discreteXml, R"(<parameter name="ely_size" user_value="99"/>)", 7, 4 },
        { discreteXml, R"(<parameter name="ely_size" user_value="-3"/>)", 7, 0 },
        { listXml, R"(<parameter name="ratio" user_value="1000"/>)", 7, 3 },
        { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.5" synced_user_value="2147483647" sync_user_value="1"/>)", 5, 4 },
        { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.5" synced_user_value="-40" sync_user_value="1"/>)", 5, 0 },
    };

    for (auto& c : cases)
    {
        auto parameter = makeParameter (c.catalogXml);
        ASSERT_TRUE (parameter->restoreFromXml (*juce::parseXML (juce::String (c.storedXml)))) << c.storedXml;
        EXPECT_EQ (parameter->getInt (c.selector), c.expected) << c.storedXml;
        // A clamped position must still give a normal inside 0..1 and a non-empty label.
        EXPECT_GE (parameter->getFloat (0), 0.0f);
        EXPECT_LE (parameter->getFloat (0), 1.0f);
        EXPECT_TRUE (parameter->getTextFor (0).isNotEmpty()) << c.storedXml;
    }

    // The same holds for positions set through the accessors and for normal
    // values outside 0..1.
    auto discrete = makeParameter (discreteXml);
    // The same clamping holds through the setters: 1000 goes to 4, a NaN normal to 0, a huge user
    // value to 4, and a normal of 7 to 4.
    discrete->setInt (7, 1000, false);
    EXPECT_EQ (discrete->getInt (7), 4);
    discrete->setFloat (0, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (discrete->getInt (7), 0);
    discrete->setFloat (1, 1.0e30f, false);
    EXPECT_EQ (discrete->getInt (7), 4);
    discrete->setFloat (0, 7.0f, false);
    EXPECT_EQ (discrete->getInt (7), 4);
}

TEST (Parameter, UnhandledSelectorsChangeNothing)
{
    auto continuous = makeParameter (continuousXml);
    // A continuous parameter accepts none of these: the default (selector 3), a position int or a
    // bool. An unknown getter selector returns 0.
    EXPECT_FALSE (continuous->setFloat (3, 5.0f, false));
    EXPECT_FALSE (continuous->setInt (7, 1, false));
    EXPECT_FALSE (continuous->setBool (1, true, false));
    EXPECT_EQ (continuous->getFloat (9), 0.0f);

    juce::String untouched ("keep");
    // An unhandled text selector leaves the output string as it was, for continuous and syncable
    // parameters alike.
    continuous->getText (3, untouched);
    EXPECT_EQ (untouched, "keep");
    makeParameter (syncableXml)->getText (1, untouched);
    EXPECT_EQ (untouched, "keep");
}
} // namespace
