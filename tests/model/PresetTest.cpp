/*
 * Exercises Preset against the product catalog: the fixed mapping of slots to effect tags and
 * engine sections, a fresh preset's defaults and automation map, what each setter reports as a
 * change, reverb-slot selection, the dirty flag, and loading a stored hall section.
 * RecordingAlgorithm, made by recordingFactory and handed to the Preset constructor, records every
 * hall value applied to the engine into one static map. SelectionSpy records each engine section
 * the preset selects. processOneBlock runs one silent block, and values applied to the algorithms
 * are only observed after such a block.
 */
#include "engine/AlgorithmSlots.h"
#include "model/Preset.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

namespace
{
// Parses catalog.xml afresh on each call, so every test gets its own Catalog. Tests declare it
// before the Preset built on it, so C++ destroys it after that Preset.
std::unique_ptr<kq::Catalog> productCatalog()
{
    auto xml = juce::parseXML (testsupport::resourcesFolder().getChildFile ("catalog.xml"));
    return kq::Catalog::createFromXml (*xml);
}

// Wraps each real algorithm and keeps the values the engine applies to the
// hall on the audio thread (the test's thread here).
class RecordingAlgorithm : public ReverbAlgorithm
{
public:
    RecordingAlgorithm (std::unique_ptr<ReverbAlgorithm> realAlgorithm, bool record)
        : inner (std::move (realAlgorithm)), recording (record)
    {
        // Takes over the inner algorithm's parameter table and count, so the wrapper exposes the
        // same parameters as the algorithm it wraps.
        setParameterTable (inner->getParameterTable(), inner->getNumParameters());
    }

    // One map shared by every instance and kept across tests. It is keyed by engine parameter
    // index and holds the last user value applied for each index, so a test clears it before the
    // calls it wants to observe.
    static inline std::map<int, float> appliedToHall;

    void reset() override { inner->reset(); }
    void prepare (float rate, int ins, int outs) override { inner->prepare (rate, ins, outs); }
    float setParameterNormalValue (int index, float normal, int convertOnly) override { return inner->setParameterNormalValue (index, normal, convertOnly); }
    void setTempo (float bpm) override { inner->setTempo (bpm); }
    void process (AudioBlock* out, const AudioBlock* in, int flag) override { inner->process (out, in, flag); }
    void setActive (int flag) override { inner->setActive (flag); }

    float setParameterUserValue (int index, float user, int queryOnly) override
    {
        // A nonzero queryOnly only asks for a conversion, so only real applications are recorded.
        // Non-recording instances still pass every call through unchanged.
        if (recording && queryOnly == 0)
            appliedToHall[index] = user;

        return inner->setParameterUserValue (index, user, queryOnly);
    }

private:
    std::unique_ptr<ReverbAlgorithm> inner;
    const bool recording;
};

std::unique_ptr<ReverbAlgorithm> recordingFactory (int type)
{
    auto real = createReverbAlgorithm (type);
    // Only the hallReverb algorithm records. A null result from createReverbAlgorithm is passed on
    // as null instead of being wrapped.
    return real != nullptr ? std::make_unique<RecordingAlgorithm> (std::move (real), type == hallReverb) : nullptr;
}

class SelectionSpy : public Preset
{
public:
    using Preset::Preset;
    juce::Array<int> selections;

protected:
    // Records the section id before calling the base, so the engine still receives every selection
    // the test makes.
    void selectEngineSection (int sectionId) override
    {
        selections.add (sectionId);
        Preset::selectEngineSection (sectionId);
    }
};

void processOneBlock (Preset& preset)
{
    // Two channels of 32 samples, cleared, so the block feeds silence and only lets queued values
    // reach the algorithms.
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    preset.process (32, buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers());
}

// Slot indices as listed in the tag table of the first test: TA_MASTER is 0, TA_GATE 1, TA_HALL 3
// and TA_SOURCE_REV 9.
constexpr int master = 0, gate = 1, hall = 3, source = 9;
} // namespace

TEST (Preset, SlotsTagsAndEngineSections)
{
    const char* tags[] = { "TA_MASTER", "TA_GATE", "TA_EQ", "TA_HALL", "TA_PLATE", "TA_ROOM",
                           "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };
    // Slots 0 to 2 map to sections 10 to 12, and slots 3 to 9 map to sections 20 to 26.
    const int sections[] = { 10, 11, 12, 20, 21, 22, 23, 24, 25, 26 };

    for (int slot = 0; slot < Preset::numSlots; ++slot)
    {
        EXPECT_EQ (Preset::getSlotOfEffectId (tags[slot]), slot);
        EXPECT_EQ (Preset::getEffectIdOfSlot (slot), tags[slot]);
        EXPECT_EQ (Preset::getEngineSectionOfSlot (slot), sections[slot]);
    }

    // Below the range, just past the last slot, and far beyond it: each gives section -1 and an
    // empty tag.
    for (int slot : { -1, 10, 1000 })
    {
        EXPECT_EQ (Preset::getEngineSectionOfSlot (slot), -1);
        EXPECT_EQ (Preset::getEffectIdOfSlot (slot), "");
    }

    // The tag match is exact: a change of case, a trailing space, an empty string or an unknown
    // tag all give -1.
    for (auto* other : { "ta_hall", "", "TA_HALL ", "TA_NONE" })
        EXPECT_EQ (Preset::getSlotOfEffectId (other), -1) << other;
}

TEST (Preset, AFreshPresetHasTheHallActiveAndTheHostMap)
{
    auto catalog = productCatalog();
    Preset preset (*catalog);

    EXPECT_EQ (preset.getReverbSlot(), 3);
    EXPECT_FALSE (preset.isDirty());
    // Automation indices run up to 226 but only 123 are assigned, so the map is sparse and the
    // indices below are gaps.
    EXPECT_EQ (preset.getMaxAutomationIndex(), 226);
    EXPECT_EQ (preset.getNumAutomationEntries(), 123);

    for (int index : { 14, 15, 16, 21, 25, 125, 133, 135, 162, 170, 172, 199, 206, 209 })
        EXPECT_FALSE (preset.hasAutomationIndex (index)) << index;

    int slot = -1;
    juce::String name;
    ASSERT_TRUE (preset.findAutomationIndex (34, slot, name));
    EXPECT_EQ (slot, hall);
    EXPECT_EQ (name, "time");
    EXPECT_FALSE (preset.findAutomationIndex (14, slot, name));

    // Every value starts at its catalog default and the texts follow it.
    EXPECT_FLOAT_EQ (preset.getParameterUserValue ("time", hall), 2.0f);
    EXPECT_FLOAT_EQ (preset.getParameterNormalValue ("time", hall), preset.getParameterDefaultNormalValue ("time", hall));
    EXPECT_TRUE (preset.getParameterBoolValue ("dry_power", master));
    EXPECT_EQ (preset.getParameterUnit ("time", hall), "s");
    EXPECT_EQ (preset.getParameterType ("predelay", hall), kq::Parameter::engineSyncable);
    EXPECT_EQ (preset.getParameterType ("no_such", hall), 0);
    EXPECT_EQ (preset.getParameterPositionLabel ("shape", gate, 1), "Sigma");
    EXPECT_EQ (preset.getNumParamGroups (hall), preset.getEffect (hall)->getNumGroups());
    EXPECT_EQ (preset.getNumParameters (42), 0) << "a slot outside the ten has nothing";
}

TEST (Preset, ChangeRulesOfTheSetters)
{
    auto catalog = productCatalog();
    Preset preset (*catalog);

    // The stored normal value is compared, not the position.
    EXPECT_TRUE (preset.setParameterNormalValue ("ely_dist1", source, 0.19f));
    // Both requests fall on the same discrete position, yet the second still reports a change.
    const int position = preset.getParameterCurrentPosition ("ely_dist1", source);
    EXPECT_TRUE (preset.setParameterNormalValue ("ely_dist1", source, 0.2f));
    EXPECT_EQ (preset.getParameterCurrentPosition ("ely_dist1", source), position);

    // A clamped request reports a change each time, though the stored value stays.
    EXPECT_TRUE (preset.setParameterUserValue ("time", hall, 50.0f));
    // 20 s is the top of the time range in the product catalog, so the request for 50 is clamped
    // to it.
    EXPECT_FLOAT_EQ (preset.getParameterUserValue ("time", hall), 20.0f);
    EXPECT_TRUE (preset.setParameterUserValue ("time", hall, 50.0f));
    EXPECT_TRUE (preset.setParameterUserValue ("time", hall, 3.0f));
    // The stored value is the normal one, so the user value is converted there and back, which
    // needs a tolerance.
    EXPECT_NEAR (preset.getParameterUserValue ("time", hall), 3.0f, 1.0e-4f) << "the user value comes back through the curve";

    EXPECT_FALSE (preset.setParameterBoolValue ("time", hall, true)) << "continuous";
    // dry_power is an engine switch: it takes only the bool setter, and setting the value it
    // already holds reports no change.
    EXPECT_FALSE (preset.setParameterUserValue ("dry_power", master, 0.0f)) << "engine switch";
    EXPECT_TRUE (preset.getParameterBoolValue ("dry_power", master));
    EXPECT_FALSE (preset.setParameterBoolValue ("dry_power", master, true));
    EXPECT_TRUE (preset.setParameterBoolValue ("dry_power", master, false));

    // time cannot be synced, while predelay is of type engineSyncable.
    EXPECT_FALSE (preset.setParameterSynced ("time", hall, true));
    EXPECT_TRUE (preset.setParameterSynced ("predelay", hall, true));
    EXPECT_TRUE (preset.setParameterUserValue ("predelay", hall, 4.0f));
    EXPECT_EQ (preset.getParameterText ("predelay", hall, true), "1/8");
    // Unlike a clamped request, an in-range repeat of the same synced position reports no change.
    EXPECT_FALSE (preset.setParameterUserValue ("predelay", hall, 4.0f));

    EXPECT_FALSE (preset.setParameterUserValue ("no_such", hall, 1.0f));
    EXPECT_FALSE (preset.setParameterNormalValue ("time", 42, 1.0f));
}

TEST (Preset, PlainSwitchesAreLeftToTheirOwners)
{
    // Holds only a hall entry with a bool that is not an engine parameter, an automated continuous
    // value and a constant.
    auto catalog = kq::Catalog::createFromXml (*juce::parseXML (R"(<catalog><entry id="TA_HALL">
        <param type="bool" name="plain" default="0"/>
        <param type="engine_continuous" name="time" engine_index="0" automation="3" default="2"/>
        <param type="engine_continuous" name="fixed" engine_index="1" constant="1" default="50"/>
      </entry></catalog>)"));
    Preset preset (*catalog);

    EXPECT_FALSE (preset.setParameterBoolValue ("plain", hall, true));
    EXPECT_FALSE (preset.setParameterNormalValue ("plain", hall, 1.0f));
    EXPECT_FALSE (preset.getParameterBoolValue ("plain", hall));

    preset.setParameterUserValue ("fixed", hall, 70.0f);
    EXPECT_FLOAT_EQ (preset.getParameterUserValue ("fixed", hall), 50.0f) << "constants keep their value";

    // The single automated parameter sets the highest automation index.
    EXPECT_EQ (preset.getMaxAutomationIndex(), 3);
    EXPECT_EQ (preset.getNumParameters (master), 0) << "sections the catalog lacks stay empty";
    EXPECT_EQ (preset.createXml()->getNumChildElements(), 1);
}

TEST (Preset, SelectingTheActiveSlotStillReachesTheEngine)
{
    auto catalog = productCatalog();
    SelectionSpy preset (*catalog);

    // Slot 3 is already active, so no change is reported, yet the spy still records section 20.
    // Trace: 3 gives 20, 5 gives 22 with a change, 5 again gives 22 with none, and 1 gives 11.
    EXPECT_FALSE (preset.setReverbSlot (3));
    EXPECT_TRUE (preset.setReverbSlot (5));
    EXPECT_FALSE (preset.setReverbSlot (5));
    EXPECT_TRUE (preset.setReverbSlot (1));

    EXPECT_EQ (preset.selections, juce::Array<int> ({ 20, 22, 22, 11 }));
    EXPECT_EQ (preset.getReverbSlot(), 1);
}

TEST (Preset, DirtyFlagReportsChanges)
{
    auto catalog = productCatalog();
    Preset preset (*catalog);

    // Returns whether the flag changed: false to false is no change, and false to true is one.
    EXPECT_FALSE (preset.setDirty (false));
    EXPECT_TRUE (preset.setDirty (true));
    EXPECT_TRUE (preset.isDirty());
    EXPECT_FALSE (preset.setDirty (true));
}

TEST (Preset, LoadingASyncedPredelayReachesTheEngine)
{
    auto catalog = productCatalog();
    Preset preset (*catalog, &recordingFactory);
    // Lets the values applied at construction reach the hall before the map is cleared, so only
    // the load's values are left in it.
    processOneBlock (preset);
    RecordingAlgorithm::appliedToHall.clear();

    auto stored = catalog->createEffectFromXml (*juce::parseXML (R"(<effect id="TA_HALL"><parameters>
        <parameter name="predelay" unsynced_user_value="0.05" synced_user_value="4" sync_user_value="1"/>
        <parameter name="time" user_value="7.5"/></parameters></effect>)"));
    ASSERT_NE (stored, nullptr);
    preset.applyEffect (*stored);
    // The loaded values reach the hall algorithm during this block.
    processOneBlock (preset);

    EXPECT_TRUE (preset.isParameterSynced ("predelay", hall));
    EXPECT_FLOAT_EQ (preset.getParameterUserValue ("predelay", hall), 4.0f);

    // Keys are engine parameter indices of the hall algorithm.
    auto& applied = RecordingAlgorithm::appliedToHall;
    EXPECT_FLOAT_EQ (applied[19], 4.0f) << "synced position";
    EXPECT_FLOAT_EQ (applied[18], 1.0f) << "sync switch";
    EXPECT_FLOAT_EQ (applied[7], 0.05f) << "free predelay kept for switching back";
    EXPECT_FLOAT_EQ (applied[0], 7.5f);
    EXPECT_FLOAT_EQ (applied[1], 50.0f) << "left out of the element: back to the default";
}
