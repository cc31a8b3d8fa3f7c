#include "hosts/product/ProAudioProcessorImpl.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

// The bytes a host keeps for a saved state must not change when the code
// around them is rearranged: every state below is saved and compared with the
// bytes that an earlier build saved for it (host-states/<name>.bin). Run with
// SOLAVIN2_WRITE_HOST_STATES=1 to write the files instead, and only when a
// change of the saved bytes is meant.

namespace
{
juce::File stateFile (const juce::String& name)
{
    return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/hosts/product/host-states").getChildFile (name + ".bin");
}

// A value in 0..1 that differs for every (slot, parameter) pair.
float spreadValue (int slot, int index, int salt)
{
    return (float) ((slot * 31 + index * 17 + salt * 7) % 101) / 100.0f;
}

// Every parameter of every section edited through the model's setters, by kind.
void editEverySection (Core& core, int salt)
{
    auto& preset = core.getPreset();

    for (int slot = 0; slot < Preset::numSlots; ++slot)
    {
        for (int i = 0; i < preset.getNumParameters (slot); ++i)
        {
            const auto name = preset.getParameterNameAt (slot, i);
            const auto value = spreadValue (slot, i, salt);

            switch (preset.getParameterType (name, slot))
            {
                case kq::Parameter::engineBool:
                    core.setParameterBoolValue (name, slot, value >= 0.5f);
                    break;
                case kq::Parameter::engineSyncable:
                    core.setParameterSynced (name, slot, (i + salt) % 2 == 0);
                    core.setParameterNormalValue (name, slot, value);
                    break;
                default:
                    core.setParameterNormalValue (name, slot, value);
                    break;
            }
        }
    }
}

// Typed user values, many outside their ranges.
void typeUserValues (Core& core)
{
    auto& preset = core.getPreset();
    const float typed[] = { -1.0e6f, 1.0e6f, 0.0f, 0.3333f, -7.5f, 12345.678f };

    for (int slot = 0; slot < Preset::numSlots; ++slot)
        for (int i = 0; i < preset.getNumParameters (slot); ++i)
            core.setParameterUserValue (preset.getParameterNameAt (slot, i), slot, typed[(size_t) (slot + i) % std::size (typed)]);
}

struct StateCase
{
    const char* name;
    int mode;
    std::function<void (ProAudioProcessorImpl&)> make;
};

juce::MemoryBlock save (ProAudioProcessorImpl& processor, int mode)
{
    juce::MemoryBlock bytes;
    processor.getStateWithMode (bytes, mode);
    return bytes;
}

const std::vector<StateCase>& stateCases()
{
    static const std::vector<StateCase> cases = {
        { "fresh", ProAudioProcessorImpl::hostStateMode, [] (ProAudioProcessorImpl&) {} },

        { "host-automation", ProAudioProcessorImpl::hostStateMode, [] (ProAudioProcessorImpl& processor)
          {
              for (int index = 0; index < processor.getNumParameters(); ++index)
                  processor.setParameter (index, (float) ((index * 37) % 101) / 100.0f);
          } },

        { "every-section-edited", ProAudioProcessorImpl::hostStateMode, [] (ProAudioProcessorImpl& processor)
          {
              auto& core = processor.getCore();
              editEverySection (core, 1);
              core.setReverbSlot (7);
              core.setStateName (juce::String (juce::CharPointer_UTF8 ("Hall & \"Plate\" <nine> \xc3\xa9t\xc3\xa9")));
              core.setStateId ("4711");
          } },

        { "every-section-edited-as-preset", ProAudioProcessorImpl::storedPresetMode, [] (ProAudioProcessorImpl& processor)
          {
              editEverySection (processor.getCore(), 1);
              processor.getCore().setReverbSlot (7);
          } },

        { "typed-user-values", ProAudioProcessorImpl::hostStateMode, [] (ProAudioProcessorImpl& processor)
          {
              typeUserValues (processor.getCore());
              processor.getCore().setReverbSlot (4);
          } },

        { "source-with-faders-and-undo", ProAudioProcessorImpl::hostStateMode, [] (ProAudioProcessorImpl& processor)
          {
              auto& core = processor.getCore();
              core.undoableSetReverbSlot (9);
              for (int index = ProAudioProcessorImpl::firstFaderIndex; index < ProAudioProcessorImpl::firstFaderIndex + ProAudioProcessorImpl::numFaders; ++index)
                  processor.setParameter (index, 0.1f * (float) index);
              editEverySection (core, 2);
              core.undo();
              core.undo();
          } },

        { "reloaded", ProAudioProcessorImpl::hostStateMode, [] (ProAudioProcessorImpl& processor)
          {
              ProAudioProcessorImpl source;
              editEverySection (source.getCore(), 3);
              source.getCore().setReverbSlot (8);
              source.getCore().setStateName ("reloaded");
              const auto bytes = save (source, ProAudioProcessorImpl::hostStateMode);
              processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
          } },
    };

    return cases;
}
} // namespace

TEST (HostStateBytes, SavedStatesKeepTheirBytes)
{
    const bool write = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_WRITE_HOST_STATES", {}) == "1";

    for (const auto& c : stateCases())
    {
        SCOPED_TRACE (c.name);
        ProAudioProcessorImpl processor;
        c.make (processor);
        const auto bytes = save (processor, c.mode);
        ASSERT_GT (bytes.getSize(), 8u);

        if (write)
        {
            stateFile (c.name).getParentDirectory().createDirectory();
            ASSERT_TRUE (stateFile (c.name).replaceWithData (bytes.getData(), bytes.getSize()));
            continue;
        }

        juce::MemoryBlock expected;
        ASSERT_TRUE (stateFile (c.name).loadFileAsData (expected)) << stateFile (c.name).getFullPathName();
        EXPECT_TRUE (bytes == expected) << "saved:\n" << bytes.toString() << "\nbefore:\n" << expected.toString();
    }
}

// Sessions saved by earlier builds open, and save again as they were saved.
// The one exception: a fresh state saved while the model kept two catalog
// defaults the engine cannot play (the hall's Low Cut of 3 kHz, the inverse
// Time of 2 s) loads with the values the engine played, which is what a fresh
// state holds now.
TEST (HostStateBytes, StatesOfEarlierBuildsLoadAndSaveAsTheyWere)
{
    struct Case { juce::String stored, savesAs; };
    std::vector<Case> cases { { "earlier/fresh-with-catalog-defaults", "fresh" } };

    for (const auto& c : stateCases())
        if (c.mode == ProAudioProcessorImpl::hostStateMode)
            cases.push_back ({ c.name, c.name });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::MemoryBlock stored, expected;
        ASSERT_TRUE (stateFile (c.stored).loadFileAsData (stored));
        ASSERT_TRUE (stateFile (c.savesAs).loadFileAsData (expected));

        // Loaded into an instance that differs everywhere, so that nothing
        // passes by staying as it was.
        ProAudioProcessorImpl processor;
        editEverySection (processor.getCore(), 5);
        processor.getCore().setReverbSlot (6);
        processor.setStateInformation (stored.getData(), (int) stored.getSize());

        const auto saved = save (processor, ProAudioProcessorImpl::hostStateMode);
        EXPECT_TRUE (saved == expected) << "saved:\n" << saved.toString() << "\nexpected:\n" << expected.toString();
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
