// What reaches the model's values: never a value that is no number, and
// never one beyond what the engine plays, whichever way it comes in (the
// setters, undo, a loaded state, the catalog's own defaults).
#include "tests/model/CoreFixture.h"
#include "model/SharedRes.h"
#include "model/XmlBlock.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

juce::MemoryBlock stateOf (const Core& core)
{
    juce::MemoryBlock block;
    kq::writeXmlBlock (*core.getState (Core::hostStateMode), block);
    return block;
}

// The engine row behind a section parameter of a fresh model.
const ParameterDescriptor* rowOf (const Preset& preset, int slot, int engineIndex)
{
    const auto& section = solavin2::effectsections::table[slot];

    if (section.reverbType < 0)
        return findEngineSectionRow (section.engineSection, engineIndex);

    const auto* algorithm = preset.getEngine().getAlgorithm (section.reverbType);
    return algorithm != nullptr && engineIndex < algorithm->getNumParameters() ? &algorithm->getParameterTable()[engineIndex] : nullptr;
}

class ValueGuard : public CoreFixture
{
protected:
    Preset& preset() { return core->getPreset(); }
    float normal (const char* name, int slot) { return preset().getParameterNormalValue (name, slot); }
    float user (const char* name, int slot) { return preset().getParameterUserValue (name, slot); }

    static constexpr int inverse = 6;
};
} // namespace

TEST_F (ValueGuard, ValuesThatAreNoNumberNeverEnterTheModel)
{
    // One parameter of each kind that takes numbers: continuous, a level with
    // its "off" end, a syncable one free and synced, a position list, a switch.
    core->setParameterSynced ("rel_time", gate, true);
    const auto before = stateOf (*core);
    listener.take();

    struct Target { const char* name; int slot; };
    for (const auto& t : { Target { "time", hall }, Target { "dry_level", master }, Target { "hold_time", gate },
                           Target { "rel_time", gate }, Target { "shape", gate }, Target { "dry_power", master } })
    {
        for (const float bad : { notANumber, inf, -inf })
        {
            SCOPED_TRACE (juce::String (t.name) + " " + juce::String (bad));
            EXPECT_FALSE (core->setParameterNormalValue (t.name, t.slot, bad));
            EXPECT_FALSE (core->setParameterUserValue (t.name, t.slot, bad));
            core->undoableSetParameterNormalValue (t.name, t.slot, bad);
            core->undoableSetParameterUserValue (t.name, t.slot, bad);
        }
    }

    EXPECT_EQ (stateOf (*core), before);
    EXPECT_EQ (listener.take(), juce::StringArray());
    EXPECT_FALSE (core->canUndo()) << "nothing entered the history";
}

TEST_F (ValueGuard, ValuesBeyondTheirRangeAreHeldToIt)
{
    // Normal values: 0..1, whichever way they come.
    core->setParameterNormalValue ("time", hall, 5.0f);
    EXPECT_EQ (normal ("time", hall), 1.0f);
    EXPECT_FLOAT_EQ (user ("time", hall), 20.0f);
    EXPECT_EQ (preset().getParameterText ("time", hall, true), "20.0 s") << "not 24691354 s";
    core->undoableSetParameterNormalValue ("time", hall, -1.0f);
    EXPECT_EQ (normal ("time", hall), 0.0f);
    EXPECT_FLOAT_EQ (user ("time", hall), 0.6f);
    core->undo();
    EXPECT_EQ (normal ("time", hall), 1.0f) << "undo restores what was held";

    // User values: the engine's range, and a position among the positions.
    struct Case { const char* name; int slot; float typed; float held; };
    const Case cases[] = {
        { "time", hall, 1.0e6f, 20.0f },
        { "time", hall, -3.0f, 0.6f },
        { "low_cut", hall, 3000.0f, 1000.0f },
        { "predelay", inverse, -1.0f, 0.0f },
        { "predelay", inverse, 9.0f, 0.5f },
        { "shape", gate, 99.0f, 1.0f },
        { "shape", gate, -99.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        if (preset().getParameterType (c.name, c.slot) == 0)
        {
            ADD_FAILURE() << "no " << c.name << " in slot " << c.slot;
            continue;
        }

        core->setParameterUserValue (c.name, c.slot, c.typed);
        EXPECT_FLOAT_EQ (user (c.name, c.slot), c.held) << c.name << " " << c.typed;
    }

    core->setParameterSynced ("hold_time", gate, true);
    core->setParameterUserValue ("hold_time", gate, 40.0f);
    EXPECT_EQ (preset().getParameterText ("hold_time", gate, true), "1") << "the last note value";

    // A loaded state is held like an edit, and so it saves.
    core = std::make_unique<Core>();
    ASSERT_TRUE (core->setState (Core::hostStateMode, *juce::parseXML (R"(<preset version="1" reverb="TA_HALL">
        <effect id="TA_HALL"><parameters><parameter name="time" user_value="24691354"/><parameter name="low_cut" user_value="3000"/></parameters></effect>
        <effect id="TA_MASTER"><parameters><parameter name="dry_L_pan" user_value="-7"/></parameters></effect></preset>)")));
    EXPECT_FLOAT_EQ (user ("time", hall), 20.0f);
    EXPECT_FLOAT_EQ (user ("low_cut", hall), 1000.0f);
    EXPECT_FLOAT_EQ (user ("dry_L_pan", master), 0.0f);
    const auto saved = core->getState (Core::hostStateMode)->toString();
    EXPECT_TRUE (saved.contains (R"(name="time" user_value="20")")) << saved;
}

// The catalog gives two defaults the engine cannot take (the hall's Low Cut
// of 3 kHz in 20 Hz .. 1 kHz, the inverse Time of 2 s in 0.1 .. 1.5 s): the
// model holds every default to what the engine plays, so that the value
// shown and saved is the one heard.
TEST_F (ValueGuard, DefaultsAreWhatTheEnginePlays)
{
    EXPECT_EQ (preset().getParameterText ("low_cut", hall, true), "1.00 kHz");
    EXPECT_EQ (preset().getParameterText ("time", inverse, true), "1.50 s");
    EXPECT_EQ (preset().getParameterDefaultNormalValue ("low_cut", hall), 1.0f);
    EXPECT_TRUE (core->getState (Core::hostStateMode)->toString().contains (R"(name="low_cut" user_value="1000")"));

    int checked = 0;

    for (int slot = 0; slot < Preset::numSlots; ++slot)
    {
        for (int i = 0; i < preset().getNumParameters (slot); ++i)
        {
            const auto name = preset().getParameterNameAt (slot, i);
            auto* parameter = preset().getEffect (slot)->getParameter (name);
            const int kind = parameter->getType();

            if (kind != kq::Parameter::engineContinuous && kind != kq::Parameter::engineSyncable)
                continue;

            const bool syncable = kind == kq::Parameter::engineSyncable;
            const auto* row = rowOf (preset(), slot, parameter->getInt (syncable ? kq::IntSelector::unsyncedEngineIndex : kq::IntSelector::engineIndex));
            ASSERT_NE (row, nullptr) << name << " in slot " << slot << " has no engine row";

            for (const int selector : { syncable ? kq::FloatSelector::defaultUnsyncedUser : kq::FloatSelector::defaultUser,
                                        syncable ? kq::FloatSelector::unsyncedUser : kq::FloatSelector::user })
            {
                const float value = parameter->getFloat (selector);
                EXPECT_EQ (row->clampUserValue (value), value) << name << " in slot " << slot;
            }

            ++checked;
        }
    }

    EXPECT_GT (checked, 120);
}

// A fresh instance plays as it did when the model still pushed the catalog's
// raw defaults (which the engine held to its ranges itself): its output is
// bit for bit that of an engine given exactly those values.
TEST_F (ValueGuard, AFreshInstanceSoundsAsWithTheCatalogsRawDefaults)
{
    const auto& catalog = *SharedRes::getInstanceWithoutCreating()->getCatalog();

    for (const int algorithm : { hall, inverse })
    {
        setNoiseSeed (1u);
        Core fresh;
        fresh.setReverbSlot (algorithm);

        setNoiseSeed (1u);
        ReverbEngine raw;

        for (int slot = 0; slot < Preset::numSlots; ++slot)
        {
            const auto section = Preset::getEngineSectionOfSlot (slot);
            auto effect = catalog.createEffect (Preset::getEffectIdOfSlot (slot));

            for (int i = 0; i < effect->getNumParameters(); ++i)
            {
                auto& p = *effect->getParameterAt (i);

                switch (p.getType())
                {
                    case kq::Parameter::engineContinuous:
                        raw.setParameterUserValue (section, p.getInt (kq::IntSelector::engineIndex), p.getFloat (kq::FloatSelector::defaultUser), 0);
                        break;
                    case kq::Parameter::engineSyncable:
                        raw.setParameterNormalValue (section, p.getInt (kq::IntSelector::syncEngineIndex), p.getBool (kq::BoolSelector::sync) ? 1.0f : 0.0f, 0);
                        raw.setParameterUserValue (section, p.getInt (kq::IntSelector::unsyncedEngineIndex), p.getFloat (kq::FloatSelector::defaultUnsyncedUser), 0);
                        raw.setParameterUserValue (section, p.getInt (kq::IntSelector::syncedEngineIndex), (float) p.getInt (kq::IntSelector::syncedPosition), 0);
                        break;
                    case kq::Parameter::engineBool:
                        raw.setParameterNormalValue (section, p.getInt (kq::IntSelector::engineIndex), p.getBool (kq::BoolSelector::value) ? 1.0f : 0.0f, 0);
                        break;
                    case kq::Parameter::engineDiscrete:
                        raw.setParameterUserValue (section, p.getInt (kq::IntSelector::engineIndex), p.getFloat (kq::FloatSelector::user), 0);
                        break;
                    default:
                        break;
                }
            }
        }

        raw.selectSection (Preset::getEngineSectionOfSlot (algorithm));
        raw.prepare (44100.0f, 2, 2);

        // An impulse after the switch fade, then the tail.
        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        bool identical = true;
        double energy = 0.0;

        for (int block = 0; block < 400 && identical; ++block)
        {
            a.clear();
            if (block == 80)
                a.setSample (0, 0, 1.0f), a.setSample (1, 7, 0.5f);
            b.makeCopyOf (a);

            fresh.process (nullptr, a);
            raw.process (b.getArrayOfWritePointers(), b.getArrayOfReadPointers(), 256);

            for (int channel = 0; channel < 2; ++channel)
            {
                identical = identical && std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), 256 * sizeof (float)) == 0;
                for (int i = 0; i < 256; ++i)
                    energy += (double) a.getSample (channel, i) * a.getSample (channel, i);
            }
        }

        EXPECT_TRUE (identical) << "slot " << algorithm;
        EXPECT_GT (energy, 1.0e-3) << "slot " << algorithm << " is heard";
    }
}
