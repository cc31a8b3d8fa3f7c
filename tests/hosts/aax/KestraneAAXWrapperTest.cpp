/*
 * Drives the wrapper through the recording Host and Instance from RecordingHost.h, as a host
 * would. The tests cover parameter ids, names, steps and value strings; the result codes for bad
 * ids, indices, fields and chunks; automation in both directions; the state chunk's bytes and its
 * save/load round trip; bypassed, mono-to-stereo and in-place rendering; latency reports; the
 * private-data pointer field; MIDI fetching; the play head built from the host's transport; and
 * the module handle recorded at load. The AaxBridge fixture gives each test a fresh host and
 * instance. Anything the host records, such as registrations, events, packets and latencies, is
 * read back from host after the calls.
 */
#include "hosts/aax_standin/AAX_Platform.h"
#include "hosts/aax/AaxStateChunk.h"
#include "hosts/PluginLoadRoutine.h"
#include "hosts/product/ProAudioProcessorImpl.h"
#include "tests/hosts/aax/RecordingHost.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

// Silences deprecation warnings for the index-based AudioProcessor parameter calls these tests use
// (getParameter, getNumParameters, setParameterNotifyingHost).
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
using aaxtest::Host;
using aaxtest::Instance;

// Parameter ids are decimal indices; index 0 is the dry level and 34 the hall time, as the name
// rows below confirm.
constexpr int dryLevelIndex = 0;
constexpr int hallTimeIndex = 34;
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// Gives the query a fresh AAX_CString, optionally passes its result code back, and returns
// whatever text it left there.
std::string textOf (const std::function<AAX_Result (AAX_IString*)>& query, AAX_Result* result = nullptr)
{
    AAX_CString text;
    const auto answer = query (&text);
    if (result != nullptr)
        *result = answer;
    return text.Get();
}

std::string idOf (int index)
{
    return std::to_string (index);
}

// Two channels of a fixed noise, and room for the outputs.
struct Channels
{
    // The pointers are taken once, and stay valid because the channel vectors are never resized
    // afterwards.
    explicit Channels (int numChannels, int length) : data ((size_t) numChannels, std::vector<float> ((size_t) length))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    // A fixed seed makes each fill repeatable, so two instances fed the same seeds get identical
    // input.
    void fillWithNoise (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (auto& channel : data)
            for (auto& sample : channel)
                sample = noise (random);
    }

    void fill (float value)
    {
        for (auto& channel : data)
            std::fill (channel.begin(), channel.end(), value);
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Energy of the output from 0.5 s to 2 s after an impulse, rendered through
// the host at 48 kHz after the engine has settled: the late tail, where the
// decay time shows.
double tailEnergyAfterImpulse (Instance& instance)
{
    Channels in (2, blockSize), out (2, blockSize);
    // At 512-sample blocks: settle is (int) 93.75 = 93 blocks, skip is 46, and tail is 187. The
    // impulse lands at sample 0 of block 93, and energy is summed over blocks 139 to 279: 141
    // blocks, or 72192 samples (about 1.5 s).
    const int settleBlocks = (int) (1.0 * sampleRate / blockSize);
    const int skippedBlocks = (int) (0.5 * sampleRate / blockSize);
    const int tailBlocks = (int) (2.0 * sampleRate / blockSize);
    double energy = 0.0;

    for (int block = 0; block < settleBlocks + tailBlocks; ++block)
    {
        in.fill (0.0f);
        if (block == settleBlocks)
            in.data[0][0] = in.data[1][0] = 1.0f;

        instance.render (in.pointers, out.pointers, blockSize);

        if (block >= settleBlocks + skippedBlocks)
            for (auto& channel : out.data)
                for (auto sample : channel)
                    energy += (double) sample * sample;
    }
    return energy;
}

// Energy ratio to decibels: a ratio of 4 gives about 6.02 dB.
double decibels (double energyRatio)
{
    return 10.0 * std::log10 (energyRatio);
}

class AaxBridge : public ::testing::Test
{
protected:
    // Members are built before this body runs, so host and instance exist when the controller's
    // sample rate is set.
    AaxBridge() { host.controller.sampleRate = (float) sampleRate; }

    KestraneAAXWrapper& wrapper() { return **instance; }
    juce::AudioProcessor& processor() { return instance->processor(); }
    // The bypass parameter sits right after the processor's own, so its index equals the
    // processor's parameter count.
    int bypassIndex() { return processor().getNumParameters(); }

    std::vector<std::uint8_t> stateOf (Instance& which)
    {
        juce::MemoryBlock state;
        which.processor().getStateInformation (state);
        auto* bytes = static_cast<const std::uint8_t*> (state.getData());
        return { bytes, bytes + state.getSize() };
    }

    Host host;
    // Held by pointer so that a test can destroy the instance early or replace it after changing
    // the host's formats.
    std::unique_ptr<Instance> instance = std::make_unique<Instance> (host);
};
} // namespace

//==============================================================================
TEST_F (AaxBridge, ParametersAsTheHostSeesThem)
{
    const int n = bypassIndex();
    // 227 processor parameters, so the bypass is id "227" and the host sees 228 parameters.
    ASSERT_EQ (n, 227);
    const auto bypass = idOf (n);

    std::int32_t count = 0;
    EXPECT_EQ (wrapper().GetNumberOfParameters (&count), AAX_SUCCESS);
    EXPECT_EQ (count, n + 1);
    EXPECT_EQ (textOf ([&] (auto* s) { return wrapper().GetMasterBypassParameter (s); }), bypass);

    struct Row
    {
        std::string id;
        std::string name;
        std::int32_t steps;
        AAX_EParameterType type;
        bool automatable;
    };

    // Processor parameters report 0x7FFFFFFF steps as continuous; the bypass reports 2 steps as
    // discrete. Id 9 has an empty name and is not automatable.
    const Row rows[] = {
        { "0", "MASTER:Dry Level", 0x7FFFFFFF, AAX_eParameterType_Continuous, true },
        { "2", "Fader 1", 0x7FFFFFFF, AAX_eParameterType_Continuous, true },
        { "9", "", 0x7FFFFFFF, AAX_eParameterType_Continuous, false },
        { idOf (hallTimeIndex), "HALL:Time", 0x7FFFFFFF, AAX_eParameterType_Continuous, true },
        { bypass, "Master Bypass", 2, AAX_eParameterType_Discrete, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const auto* id = row.id.c_str();
        EXPECT_EQ (textOf ([&] (auto* s) { return wrapper().GetParameterName (id, s); }), row.name);

        std::int32_t steps = 0, index = -1;
        AAX_EParameterType type {};
        AAX_CBoolean automatable = 0;
        double defaultValue = -1.0;
        EXPECT_EQ (wrapper().GetParameterNumberOfSteps (id, &steps), AAX_SUCCESS);
        EXPECT_EQ (wrapper().GetParameterType (id, &type), AAX_SUCCESS);
        EXPECT_EQ (wrapper().GetParameterIsAutomatable (id, &automatable), AAX_SUCCESS);
        EXPECT_EQ (wrapper().GetParameterDefaultNormalizedValue (id, &defaultValue), AAX_SUCCESS);
        EXPECT_EQ (wrapper().GetParameterIndex (id, &index), AAX_SUCCESS);
        EXPECT_EQ (steps, row.steps);
        EXPECT_EQ (type, row.type);
        EXPECT_EQ (automatable != 0, row.automatable);
        EXPECT_EQ (index, std::stoi (row.id));
        EXPECT_EQ (textOf ([&] (auto* s) { return wrapper().GetParameterIDFromIndex (index, s); }), row.id);

        // The bypass defaults to 0 (on); the others take the processor's own default for their
        // index.
        const double expectedDefault = index == n ? 0.0 : (double) processor().getParameterDefaultValue (index);
        EXPECT_DOUBLE_EQ (defaultValue, expectedDefault);
    }

    // Names of several lengths: the bypass keeps its whole name.
    struct Cut
    {
        std::string id;
        std::int32_t length;
        std::string name;
    };

    // Names are cut to their first `length` characters ("HALL:Time" to 4 gives "HALL", "MASTER:Dry
    // Level" to 9 gives "MASTER:Dr"); a length of 0 gives nothing, and 100 gives the whole name.
    // The bypass name is never cut.
    for (const auto& cut : { Cut { "34", 4, "HALL" }, Cut { "34", 0, "" }, Cut { "34", 100, "HALL:Time" },
                             Cut { "0", 9, "MASTER:Dr" }, Cut { bypass, 3, "Master Bypass" } })
        EXPECT_EQ (textOf ([&] (auto* s) { return wrapper().GetParameterNameOfLength (cut.id.c_str(), s, cut.length); }), cut.name)
            << cut.id << " cut to " << cut.length;

    // Ids are read as their leading decimal number.
    for (const auto& [id, expected] : { std::pair<const char*, int> { "12abc", 12 }, { " 7", 7 }, { "xyz", 0 }, { "", 0 } })
    {
        std::int32_t index = -1;
        EXPECT_EQ (wrapper().GetParameterIndex (id, &index), AAX_SUCCESS) << id;
        EXPECT_EQ (index, expected) << id;
    }
}

TEST_F (AaxBridge, ValueStrings)
{
    const auto bypass = idOf (bypassIndex());
    const auto valueString = [&] (const std::string& id, std::int32_t length = 32)
    { return textOf ([&] (auto* s) { return wrapper().GetParameterValueString (id.c_str(), s, length); }); };
    const auto stringFromValue = [&] (const char* id, double value, std::int32_t length = 32)
    { return textOf ([&] (auto* s) { return wrapper().GetParameterStringFromValue (id, value, s, length); }); };

    // The bypass at 0 reads "on" and at 1 reads "bypass", cut to the requested length.
    EXPECT_EQ (valueString (bypass), "on");
    wrapper().UpdateParameterNormalizedValue (bypass.c_str(), 1.0, AAX_eUpdateSource_Unspecified);
    EXPECT_EQ (valueString (bypass), "bypass");
    EXPECT_EQ (valueString (bypass, 3), "byp");

    wrapper().UpdateParameterNormalizedValue ("34", 0.25, AAX_eUpdateSource_Unspecified);
    EXPECT_EQ (valueString ("34"), "0.25");

    // The formatting ignores the id, even an unknown one or junk: the value is shown with two
    // decimals.
    for (const auto* id : { "0", "34", bypass.c_str(), "9999", "junk" })
        EXPECT_EQ (stringFromValue (id, 0.5), "0.50") << id;
    EXPECT_EQ (stringFromValue ("0", 0.5, 3), "0.5");
    // 0.125 is shown rounded up, as "0.13".
    EXPECT_EQ (stringFromValue ("0", 0.125), "0.13");

    // The leading number is taken and trailing text such as a unit is ignored; text with no number
    // gives 0. Each call succeeds.
    for (const auto& [text, expected] : { std::pair<const char*, double> { "0.25", 0.25 }, { "0.75 dB", 0.75 }, { "-1", -1.0 }, { "x", 0.0 } })
    {
        AAX_CString string;
        string.Set (text);
        double value = -2.0;
        EXPECT_EQ (wrapper().GetParameterValueFromString ("0", &value, string), AAX_SUCCESS);
        EXPECT_DOUBLE_EQ (value, expected) << text;
    }
}

TEST_F (AaxBridge, ResultCodesForBadIdsIndicesFieldsAndChunks)
{
    const int n = bypassIndex();
    // n is the bypass, so n + 1 is the first id no parameter has.
    const auto badText = idOf (n + 1);
    const auto* bad = badText.c_str();
    AAX_CString string;
    AAX_CBoolean flag = 0;
    double value = 0.0;
    std::int32_t number = 0;
    std::uint32_t size = 0;
    AAX_CTypeID chunkID = 1;
    AAX_IParameter* parameter = nullptr;
    void* block[2] = {};
    std::uint8_t chunkBytes[128] = {};
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*> (chunkBytes);
    const auto other = AAX_FourCC ("othr");

    struct Code
    {
        const char* call;
        AAX_Result result;
        AAX_Result expected;
    };

    // Every call runs while the array is being built, in this order, so later rows see the state
    // earlier rows left.
    const Code codes[] = {
        { "GetParameterIsAutomatable", wrapper().GetParameterIsAutomatable (bad, &flag), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterName", wrapper().GetParameterName (bad, &string), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterNameOfLength", wrapper().GetParameterNameOfLength (bad, &string, 5), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterDefaultNormalizedValue", wrapper().GetParameterDefaultNormalizedValue (bad, &value), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterIndex", wrapper().GetParameterIndex (bad, &number), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterIndex (-1)", wrapper().GetParameterIndex ("-1", &number), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterIndex (huge)", wrapper().GetParameterIndex ("99999999999999999999", &number), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterValueString", wrapper().GetParameterValueString (bad, &string, 8), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterNormalizedValue", wrapper().GetParameterNormalizedValue (bad, &value), AAX_ERROR_INVALID_PARAMETER_ID },
        { "SetParameterNormalizedValue", wrapper().SetParameterNormalizedValue (bad, 0.5), AAX_ERROR_INVALID_PARAMETER_ID },
        { "SetParameterNormalizedRelative", wrapper().SetParameterNormalizedRelative (bad, 0.1), AAX_ERROR_INVALID_PARAMETER_ID },
        { "UpdateParameterNormalizedValue", wrapper().UpdateParameterNormalizedValue (bad, 0.5, AAX_eUpdateSource_Unspecified), AAX_ERROR_INVALID_PARAMETER_ID },
        { "UpdateParameterNormalizedRelative", wrapper().UpdateParameterNormalizedRelative (bad, 0.1), AAX_ERROR_INVALID_PARAMETER_ID },
        { "GetParameterIDFromIndex (N + 1)", wrapper().GetParameterIDFromIndex (n + 1, &string), AAX_ERROR_INVALID_PARAMETER_INDEX },
        { "GetParameterIDFromIndex (-1)", wrapper().GetParameterIDFromIndex (-1, &string), AAX_ERROR_INVALID_PARAMETER_INDEX },
        { "GetParameterIDFromIndex (N)", wrapper().GetParameterIDFromIndex (n, &string), AAX_SUCCESS },
        { "GetParameter", wrapper().GetParameter ("0", &parameter), AAX_ERROR_UNIMPLEMENTED },
        { "GetParameterValueInfo", wrapper().GetParameterValueInfo ("0", 0, &number), AAX_ERROR_UNIMPLEMENTED },
        { "GetCurveData", wrapper().GetCurveData (0, nullptr, 0, nullptr), AAX_ERROR_UNIMPLEMENTED },
        { "ResetFieldData (0)", wrapper().ResetFieldData (0, block, sizeof (block)), AAX_ERROR_INVALID_FIELD_INDEX },
        { "ResetFieldData (5)", wrapper().ResetFieldData (5, block, sizeof (block)), AAX_ERROR_INVALID_FIELD_INDEX },
        { "GetChunkIDFromIndex (1)", wrapper().GetChunkIDFromIndex (1, &chunkID), AAX_ERROR_INVALID_CHUNK_INDEX },
        { "GetChunkSize (other id)", wrapper().GetChunkSize (other, &size), AAX_ERROR_INVALID_CHUNK_ID },
        { "GetChunk (other id)", wrapper().GetChunk (other, chunk, sizeof (chunkBytes)), AAX_ERROR_INVALID_CHUNK_ID },
        { "SetChunk (other id)", wrapper().SetChunk (other, chunk, sizeof (chunkBytes)), AAX_ERROR_INVALID_CHUNK_ID },
        { "GetNumberOfParameters (no destination)", wrapper().GetNumberOfParameters (nullptr), AAX_ERROR_NULL_OBJECT },
        { "GetChunk (no chunk)", wrapper().GetChunk (solavin2::aaxchunk::chunkID, nullptr, 0), AAX_ERROR_NULL_OBJECT },
    };

    for (const auto& code : codes)
        EXPECT_EQ (code.result, code.expected) << code.call;

    // chunkID started as 1, so reading 0 shows that the failed call wrote its out value.
    EXPECT_EQ (chunkID, 0u) << "an invalid chunk index gives id 0";
    std::int32_t chunks = 0;
    EXPECT_EQ (wrapper().GetNumberOfChunks (&chunks), AAX_SUCCESS);
    EXPECT_EQ (chunks, 1);
    EXPECT_EQ (wrapper().GetChunkIDFromIndex (0, &chunkID), AAX_SUCCESS);
    EXPECT_EQ (AAX_FourCCText (chunkID), "kstr");

    // The bypass packet is posted and answered with success, whatever the
    // host makes of the post.
    for (const AAX_Result answer : { AAX_SUCCESS, AAX_ERROR_NULL_OBJECT })
    {
        host.controller.postResult = answer;
        const int postsBefore = host.controller.posts;
        EXPECT_EQ (wrapper().GenerateCoefficients(), AAX_SUCCESS) << answer;
        EXPECT_EQ (host.controller.posts, postsBefore + 1);
    }
}

//==============================================================================
TEST_F (AaxBridge, TheHostAutomatesEveryProcessorParameterAndHearsTheEditorsEdits)
{
    const int n = bypassIndex();
    const auto bypass = idOf (n);
    const auto time = idOf (hallTimeIndex);

    // Ids 0 to n-1 are registered with the host's automation; the bypass is not.
    ASSERT_EQ ((int) host.automation.registered.size(), n) << "0..N-1, not the bypass";
    EXPECT_EQ (host.automation.registered.front(), "0");
    EXPECT_EQ (host.automation.registered.back(), idOf (n - 1));

    const auto changes = [&]
    {
        std::int32_t count = -1;
        wrapper().GetNumberOfChanges (&count);
        return count;
    };
    const auto normalized = [&] (const std::string& id)
    {
        double value = -1.0;
        wrapper().GetParameterNormalizedValue (id.c_str(), &value);
        return value;
    };

    // The host applies values through Update: they reach the processor.
    EXPECT_EQ (wrapper().UpdateParameterNormalizedValue (time.c_str(), 0.8, AAX_eUpdateSource_Unspecified), AAX_SUCCESS);
    EXPECT_NEAR (processor().getParameter (hallTimeIndex), 0.8f, 1e-4f);
    EXPECT_NEAR (normalized (time), 0.8, 1e-4);
    // 0.8 + 0.5 would exceed 1, so the value stops at 1. Both updates count as changes.
    EXPECT_EQ (wrapper().UpdateParameterNormalizedRelative (time.c_str(), 0.5), AAX_SUCCESS);
    EXPECT_NEAR (normalized (time), 1.0, 1e-4) << "limited to 1";
    EXPECT_EQ (changes(), 2);

    // A set request for a processor parameter is not applied, and says so.
    EXPECT_EQ (wrapper().SetParameterNormalizedValue (time.c_str(), 0.2), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_EQ (wrapper().SetParameterNormalizedRelative (time.c_str(), -0.5), AAX_ERROR_UNIMPLEMENTED);
    EXPECT_NEAR (normalized (time), 1.0, 1e-4);
    EXPECT_EQ (changes(), 2);

    // The bypass is the wrapper's own: set, counted, read back.
    EXPECT_EQ (wrapper().SetParameterNormalizedValue (bypass.c_str(), 1.0), AAX_SUCCESS);
    EXPECT_EQ (normalized (bypass), 1.0);
    // 1.0 - 2.0 stops at 0. Two more changes bring the count to 4.
    EXPECT_EQ (wrapper().SetParameterNormalizedRelative (bypass.c_str(), -2.0), AAX_SUCCESS);
    EXPECT_EQ (normalized (bypass), 0.0);
    EXPECT_EQ (changes(), 4);

    // A smart fader that shows the Time is told of it (another index); the
    // Time itself is never echoed.
    const auto eventsOf = [&] (const std::string& id)
    {
        // The element type of the recorded events, taken from the container itself.
        std::vector<std::decay_t<decltype (host.automation.events.front())>> found;
        for (const auto& event : host.automation.events)
            if (event.id == id)
                found.push_back (event);
        return found;
    };
    EXPECT_TRUE (eventsOf (time).empty()) << "the host's own changes are not sent back to it";
    EXPECT_TRUE (eventsOf (bypass).empty());

    // An edit in the editor: a gesture around a value through the host entry.
    processor().beginParameterChangeGesture (hallTimeIndex);
    processor().setParameterNotifyingHost (hallTimeIndex, 0.3f);
    processor().endParameterChangeGesture (hallTimeIndex);

    const auto edit = eventsOf (time);
    ASSERT_EQ (edit.size(), 3u);
    EXPECT_EQ (edit[0].what, "touch");
    EXPECT_EQ (edit[1].what, "value");
    EXPECT_NEAR (edit[1].value, 0.3, 1e-6);
    EXPECT_EQ (edit[2].what, "release");
    EXPECT_NEAR (normalized (time), 0.3, 1e-4);

    // Destroying the instance unregisters exactly the ids it registered, and returns every host
    // interface it held.
    instance.reset();
    EXPECT_EQ (host.automation.unregistered, host.automation.registered);
    EXPECT_EQ (host.referencesHeld(), 0) << "every host interface is given back";
}

//==============================================================================
TEST_F (AaxBridge, TheChunkCarriesTheStateAndEveryByteItsSizeCounts)
{
    std::uint32_t size = 0;
    ASSERT_EQ (wrapper().GetChunkSize (solavin2::aaxchunk::chunkID, &size), AAX_SUCCESS);

    const auto state = stateOf (*instance);
    // The overhead rule of the chunk code, for this build's pointer width.
    EXPECT_EQ (size, state.size() + (sizeof (void*) == 8 ? 60 : 58)) << "the size rule of this build";

    // The buffer is prefilled, so any byte the chunk leaves unwritten would stay 0xAB and fail the
    // tail check.
    std::vector<std::uint8_t> buffer (size, 0xAB);
    ASSERT_EQ (wrapper().GetChunk (solavin2::aaxchunk::chunkID, reinterpret_cast<AAX_SPlugInChunk*> (buffer.data()), size), AAX_SUCCESS);

    const auto field = [&] (size_t offset) { return (std::uint32_t) juce::ByteOrder::littleEndianInt (buffer.data() + offset); };
    EXPECT_EQ (field (0), size);
    EXPECT_EQ (field (4), 1u);
    EXPECT_EQ (AAX_FourCCText (field (8)), "Kstr");
    EXPECT_EQ (AAX_FourCCText (field (12)), "SLV2");
    EXPECT_EQ (AAX_FourCCText (field (16)), "SLV2");
    EXPECT_EQ (AAX_FourCCText (field (20)), "kstr");
    EXPECT_TRUE (std::equal (state.begin(), state.end(), buffer.begin() + 56));
    EXPECT_TRUE (std::all_of (buffer.begin() + 56 + (long) state.size(), buffer.end(), [] (auto b) { return b == 0; }))
        << "no uninitialised tail in sessions";

    // The state grows after the host sized its buffer: GetChunk without a
    // new size query takes the fresh state, which no longer fits.
    dynamic_cast<ProAudioProcessorImpl&> (processor()).setStateName ("A name long enough to make the state grow beyond the buffer");
    std::vector<std::uint8_t> stale (size, 0xAB);
    // GetChunk serializes the current state rather than the one that was sized. When that no
    // longer fits, it fails with a null-object result before writing anything.
    EXPECT_EQ (wrapper().GetChunk (solavin2::aaxchunk::chunkID, reinterpret_cast<AAX_SPlugInChunk*> (stale.data()), size), AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE (std::all_of (stale.begin(), stale.end(), [] (auto b) { return b == 0xAB; })) << "nothing written";

    const auto fresh = instance->saveChunk();
    // saveChunk builds a chunk from the grown state, which now needs more than the old size.
    EXPECT_GT (fresh.size(), size);
}

TEST_F (AaxBridge, AChunkSavedAndLoadedReproducesTheSound)
{
    // The user's settings, as the host applies them.
    wrapper().UpdateParameterNormalizedValue (idOf (dryLevelIndex).c_str(), 0.0, AAX_eUpdateSource_Unspecified);
    wrapper().UpdateParameterNormalizedValue (idOf (hallTimeIndex).c_str(), 0.9, AAX_eUpdateSource_Unspecified);
    const auto chunk = instance->saveChunk();
    ASSERT_FALSE (chunk.empty());

    Instance reloaded (host), fresh (host);
    const aaxtest::ExactBytes session (chunk);
    ASSERT_EQ (reloaded->SetChunk (solavin2::aaxchunk::chunkID, session.chunk(), session.size()), AAX_SUCCESS);
    // Loading the chunk into a fresh instance reproduces the source's state bytes exactly.
    EXPECT_EQ (stateOf (reloaded), stateOf (*instance));

    const auto original = tailEnergyAfterImpulse (*instance);
    const auto restored = tailEnergyAfterImpulse (reloaded);
    const auto untouched = tailEnergyAfterImpulse (fresh);

    // The restored sound's tail must be within 0.5 dB of the original's.
    EXPECT_NEAR (decibels (restored / original), 0.0, 0.5);
    // More than 6 dB means over about four times the tail energy of an untouched instance, so the
    // saved settings did change the sound.
    EXPECT_GT (decibels (original / untouched), 6.0) << "the settings change the sound (the longer hall)";
}

TEST_F (AaxBridge, TruncatedOversizedAndGarbageChunksLeaveTheStateAsItWas)
{
    wrapper().UpdateParameterNormalizedValue (idOf (hallTimeIndex).c_str(), 0.9, AAX_eUpdateSource_Unspecified);
    const auto good = instance->saveChunk();
    ASSERT_GT (good.size(), 100u);

    Instance target (host);
    const auto before = stateOf (target);

    const auto withSizeField = [] (std::vector<std::uint8_t> bytes, std::uint32_t size)
    {
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) i] = (std::uint8_t) (size >> (8 * i));
        return bytes;
    };

    auto garbage = good;
    std::mt19937 random (7);
    // Overwrites every byte from offset 56 (the serialized state) with seeded random values,
    // keeping the header valid.
    for (size_t i = 56; i < garbage.size(); ++i)
        garbage[i] = (std::uint8_t) random();

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        AAX_Result expected;
    };

    // Truncated, oversized and headerless chunks are refused. Garbage state and a size field of
    // exactly S (an empty state) are accepted, yet neither may change the target's state.
    const Case cases[] = {
        { "truncated", std::vector<std::uint8_t> (good.begin(), good.end() - 40), AAX_ERROR_NULL_OBJECT },
        { "oversized size field", withSizeField (good, 0x7FFFFFF0u), AAX_ERROR_NULL_OBJECT },
        { "header cut short", std::vector<std::uint8_t> (good.begin(), good.begin() + 30), AAX_ERROR_NULL_OBJECT },
        { "garbage data", garbage, AAX_SUCCESS },
        { "size field of S", withSizeField (good, sizeof (void*) == 8 ? 60u : 58u), AAX_SUCCESS },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const aaxtest::ExactBytes session (c.bytes);
        EXPECT_EQ (target->SetChunk (solavin2::aaxchunk::chunkID, session.chunk(), session.size()), c.expected);
        EXPECT_EQ (stateOf (target), before);
    }

    EXPECT_EQ (target->SetChunk (solavin2::aaxchunk::chunkID, nullptr, 0), AAX_ERROR_NULL_OBJECT);

    const aaxtest::ExactBytes session (good);
    // After all the refusals the target still loads a good chunk and matches the source.
    EXPECT_EQ (target->SetChunk (solavin2::aaxchunk::chunkID, session.chunk(), session.size()), AAX_SUCCESS);
    EXPECT_EQ (stateOf (target), stateOf (*instance));
}

//==============================================================================
TEST_F (AaxBridge, BypassedMonoToStereoCopiesTheInputToBothOutputs)
{
    host.controller.inputFormat = AAX_eStemFormat_Mono;
    host.controller.outputFormat = AAX_eStemFormat_Stereo;
    // The instance is rebuilt so that it is created with the mono-in, stereo-out formats just set
    // on the controller.
    instance = std::make_unique<Instance> (host);
    ASSERT_EQ (processor().getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor().getTotalNumOutputChannels(), 2);

    Channels in (1, blockSize), out (2, blockSize);

    // Excite the reverb, so that any block the processor renders differs from its input.
    for (int block = 0; block < 60; ++block)
    {
        in.fillWithNoise ((unsigned) block);
        instance->render (in.pointers, out.pointers, blockSize);
    }
    // After 60 noise blocks the reverb is active, so processed output differs from the input; this
    // makes the bypass check below meaningful.
    EXPECT_NE (out.data[1], in.data[0]);

    const auto bypass = idOf (bypassIndex());
    wrapper().UpdateParameterNormalizedValue (bypass.c_str(), 1.0, AAX_eUpdateSource_Unspecified);
    in.fillWithNoise (1000);
    // Outputs are prefilled with 9, so any sample the render leaves unwritten shows.
    out.fill (9.0f);
    instance->render (in.pointers, out.pointers, blockSize);

    // The bypass state reaches the render through the packet posted for the bypass field; the mono
    // input is copied to both outputs unchanged.
    EXPECT_EQ (host.controller.packets[KestraneRenderContext::bypassField], (std::vector<std::uint8_t> { 1, 0, 0, 0 }));
    EXPECT_EQ (out.data[0], in.data[0]);
    EXPECT_EQ (out.data[1], in.data[0]);

    // Suspended: silence, whatever the outputs held.
    wrapper().UpdateParameterNormalizedValue (bypass.c_str(), 0.0, AAX_eUpdateSource_Unspecified);
    // While the processor is suspended, both outputs are zeroed whatever they held, even with
    // bypass off.
    processor().suspendProcessing (true);
    out.fill (9.0f);
    instance->render (in.pointers, out.pointers, blockSize);
    EXPECT_EQ (host.controller.packets[KestraneRenderContext::bypassField], (std::vector<std::uint8_t> { 0, 0, 0, 0 }));
    for (const auto& channel : out.data)
        EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float s) { return s == 0.0f; }));
    processor().suspendProcessing (false);
}

// Mono in, stereo out: the second output is the host's buffer, not an input,
// so what it held before the call must not reach the sound.
TEST_F (AaxBridge, MonoToStereoHearsOnlyTheInput)
{
    host.controller.inputFormat = AAX_eStemFormat_Mono;
    host.controller.outputFormat = AAX_eStemFormat_Stereo;
    // Two identical instances get the same input. One renders into zeroed outputs and the other
    // into noise-filled ones (seeds offset by 500), so any leak of the old output contents would
    // make their results differ.
    Instance clean (host), dirty (host);
    Channels in (1, blockSize), cleanOut (2, blockSize), dirtyOut (2, blockSize);
    double energy = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        in.fillWithNoise ((unsigned) block);
        cleanOut.fill (0.0f);
        dirtyOut.fillWithNoise ((unsigned) block + 500);
        clean.render (in.pointers, cleanOut.pointers, blockSize);
        dirty.render (in.pointers, dirtyOut.pointers, blockSize);
        for (auto sample : cleanOut.data[1])
            energy += (double) sample * sample;
    }

    EXPECT_EQ (dirtyOut.data, cleanOut.data);
    // Without this, two silent second outputs would pass the equality check trivially.
    EXPECT_GT (energy, 1.0) << "the second output carries sound";
}

TEST_F (AaxBridge, RendersInPlaceWhenTheHostGivesTheSameChannels)
{
    Channels separateIn (2, blockSize), separateOut (2, blockSize), shared (2, blockSize);
    Instance other (host);

    for (int block = 0; block < 40; ++block)
    {
        separateIn.fillWithNoise ((unsigned) block);
        for (size_t channel = 0; channel < 2; ++channel)
            std::copy (separateIn.data[channel].begin(), separateIn.data[channel].end(), shared.data[channel].begin());
        instance->render (separateIn.pointers, separateOut.pointers, blockSize);
        // The second instance gets the same buffers as input and output; its results must match
        // those of the instance rendering between separate buffers.
        other.render (shared.pointers, shared.pointers, blockSize);
    }

    EXPECT_EQ (shared.data, separateOut.data);
}

TEST_F (AaxBridge, LatencyReachesTheHostAtInitializeAndOnEveryChange)
{
    // Initialize reports a latency of 0 once, before any rendering.
    ASSERT_EQ (host.controller.latencies, (std::vector<std::int32_t> { 0 }));

    // A block that is not a multiple of 32 samples makes the engine buffer.
    Channels in (2, 100), out (2, 100);
    // A 100-sample block is not a multiple of 32, so the engine buffers and takes on 32 samples of
    // latency.
    instance->render (in.pointers, out.pointers, 100);

    // The audio thread only notes it; the host hears it from the message thread.
    for (int i = 0; i < 500 && host.controller.latencies.back() != 32; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_FALSE (host.controller.latencies.empty());
    EXPECT_EQ (host.controller.latencies.back(), 32);
    EXPECT_EQ (processor().getLatencySamples(), 32);
}

TEST_F (AaxBridge, ThePrivateDataHoldsThePointerAtItsFullWidth)
{
    juce::AudioProcessor* pointer = nullptr;
    // The processor field hands back the processor's address when the block has room for a whole
    // pointer.
    EXPECT_EQ (wrapper().ResetFieldData (KestraneRenderContext::processorField, &pointer, sizeof (pointer)), AAX_SUCCESS);
    EXPECT_EQ (pointer, &processor());

    std::uint32_t tooSmall = 0xABABABAB;
    // A 4-byte block is refused, untouched, on a 64-bit build, and accepted on a 32-bit one, where
    // a pointer fits.
    EXPECT_EQ (wrapper().ResetFieldData (KestraneRenderContext::processorField, &tooSmall, sizeof (tooSmall)),
               sizeof (void*) > sizeof (tooSmall) ? AAX_ERROR_NULL_OBJECT : AAX_SUCCESS);
    if (sizeof (void*) > sizeof (tooSmall))
    {
        EXPECT_EQ (tooSmall, 0xABABABABu) << "nothing written into a block too small for a pointer";
    }
}

TEST_F (AaxBridge, MidiFromTheHostIsFetchedAndDropped)
{
    host.controller.midi.resize (3);
    // Three queued messages take four fetches: one per message and a last one that finds none. The
    // wrapper returns the host's no-more result and drops the messages.
    EXPECT_EQ (wrapper().DoMIDITransfers(), aaxtest::noMoreMidi);
    EXPECT_TRUE (host.controller.midi.empty());
    EXPECT_EQ (host.controller.midiFetches, 4);

    Instance uninitialised (host, false);
    // An instance built without initialising returns success without fetching.
    EXPECT_EQ (uninitialised->DoMIDITransfers(), AAX_SUCCESS);
}

//==============================================================================
TEST_F (AaxBridge, ThePlayHeadReportsTheHostsTransport)
{
    auto& transport = host.transport;
    transport.tempo = 90.0;
    // A three-four meter at 90 BPM.
    transport.meter = std::pair<std::int32_t, std::int32_t> { 3, 4 };
    transport.playing = true;
    // At 48 kHz, 96000 samples is 2.0 s.
    transport.nativeLocation = 96000;
    transport.selectionStart = 4800;
    // 8 × 960000 ticks is read as a PPQ position of 8, that is 960000 ticks per quarter note.
    transport.ticks = 8 * 960000;
    // 50 frames at 25 fps gives the edit origin of 2.0 s.
    transport.timeCode = std::pair<AAX_EFrameRate, std::int32_t> { AAX_eFrameRate_25Frame, 50 };

    auto position = *wrapper().getPosition();
    EXPECT_EQ (*position.getBpm(), 90.0);
    EXPECT_EQ (position.getTimeSignature()->numerator, 3);
    EXPECT_EQ (position.getTimeSignature()->denominator, 4);
    EXPECT_TRUE (position.getIsPlaying());
    EXPECT_FALSE (position.getIsRecording());
    EXPECT_EQ (*position.getTimeInSamples(), 96000);
    EXPECT_DOUBLE_EQ (*position.getTimeInSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (*position.getPpqPosition(), 8.0);
    EXPECT_DOUBLE_EQ (*position.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_EQ (position.getFrameRate()->getType(), juce::AudioPlayHead::fps25);
    EXPECT_DOUBLE_EQ (*position.getEditOriginTime(), 2.0);

    // Stopped: the selection start, or the play position when the host has none.
    transport.playing = false;
    // When stopped, the position is the selection start, or the play position when the host gives
    // no selection.
    EXPECT_EQ (*wrapper().getPosition()->getTimeInSamples(), 4800);
    transport.selectionStart.reset();
    EXPECT_EQ (*wrapper().getPosition()->getTimeInSamples(), 96000);

    // What the host does not give.
    transport.meter.reset();
    transport.playing.reset();
    transport.timeCode.reset();
    transport.ticks.reset();
    position = *wrapper().getPosition();
    // With no meter the time signature is 4/4. With no timecode the frame rate is unknown and the
    // origin 0. With no ticks the PPQ position is 0.
    EXPECT_EQ (*position.getTimeSignature(), (juce::AudioPlayHead::TimeSignature { 4, 4 }));
    EXPECT_FALSE (position.getIsPlaying());
    EXPECT_EQ (position.getFrameRate()->getType(), juce::AudioPlayHead::fpsUnknown);
    EXPECT_DOUBLE_EQ (*position.getEditOriginTime(), 0.0);
    EXPECT_DOUBLE_EQ (*position.getPpqPosition(), 0.0);
}

TEST (AaxPlayHead, FrameRateCodesMapByMeaning)
{
    using P = juce::AudioPlayHead;

    struct Row
    {
        AAX_EFrameRate code;
        P::FrameRateType type;
        double framesPerSecond;
    };

    // Each known code maps to its JUCE type and frame rate. 29.97 is 30000/1001 for both its drop
    // and non-drop forms. Undeclared, out-of-range and negative codes give fpsUnknown with 24
    // frames per second.
    const Row rows[] = {
        { AAX_eFrameRate_24Frame, P::fps24, 24.0 },
        { AAX_eFrameRate_25Frame, P::fps25, 25.0 },
        { AAX_eFrameRate_2997NonDrop, P::fps2997, 30000.0 / 1001.0 },
        { AAX_eFrameRate_2997DropFrame, P::fps2997drop, 30000.0 / 1001.0 },
        { AAX_eFrameRate_30NonDrop, P::fps30, 30.0 },
        { AAX_eFrameRate_30DropFrame, P::fps30drop, 30.0 },
        { AAX_eFrameRate_23976, P::fps23976, 23.976 },
        { AAX_eFrameRate_Undeclared, P::fpsUnknown, 24.0 },
        { (AAX_EFrameRate) 8, P::fpsUnknown, 24.0 },
        { (AAX_EFrameRate) -3, P::fpsUnknown, 24.0 },
    };

    for (const auto& row : rows)
    {
        const auto [rate, framesPerSecond] = KestraneAAXWrapper::frameRateOf (row.code);
        EXPECT_EQ (rate.getType(), row.type) << "code " << row.code;
        EXPECT_DOUBLE_EQ (framesPerSecond, row.framesPerSecond) << "code " << row.code;
    }
}

TEST_F (AaxBridge, AMissingTempoKeepsTheLastOne)
{
    auto& core = dynamic_cast<ProAudioProcessorImpl&> (processor()).getCore();
    Channels in (2, blockSize), out (2, blockSize);

    host.transport.tempo = 90.0;
    instance->render (in.pointers, out.pointers, blockSize);
    EXPECT_EQ (core.getTempo(), 90.0f);

    // No tempo, zero, NaN and negative values are all treated as missing: the play head and the
    // engine keep the last valid 90 BPM.
    for (const std::optional<double> missing : { std::optional<double>(), std::optional<double> (0.0),
                                                 std::optional<double> (std::nan ("")), std::optional<double> (-5.0) })
    {
        host.transport.tempo = missing;
        EXPECT_EQ (*wrapper().getPosition()->getBpm(), 90.0);
        instance->render (in.pointers, out.pointers, blockSize);
        EXPECT_EQ (core.getTempo(), 90.0f);
    }

    // Before the host has given any, the processor keeps its own.
    host.transport.tempo.reset();
    // A new instance that has never seen a tempo reports none.
    Instance silentHost (host);
    EXPECT_FALSE (silentHost->getPosition()->getBpm().hasValue());
}

//==============================================================================
TEST (AaxLoadStep, TheWrapperHandsTheHandleRecordedAtLoadToTheWindowingCode)
{
    int module = 0;
    LoadRoutineEnvironment environment;
    environment.moduleFileName = [] { return std::string ("/opt/plug-ins/SOLAVIN 2.AAXPLUGIN"); };
    // The other formats' load steps decline, so only the AAX step records the module.
    environment.vstLoadStep = [] (void*, int) { return false; };
    environment.rtasLoadStep = [] (void*, int) { return false; };

    ASSERT_TRUE (pluginLibraryLoadRoutine (&module, processAttach, environment));
    // The recorded handle is cleared here, so the check below can only pass if constructing an
    // Instance sets the handle from what the load routine recorded.
    solavin2::aax::setModuleHandle (nullptr);

    Host host;
    Instance instance (host);
    EXPECT_EQ (solavin2::aax::getModuleHandle(), &module);
}

// Ends the deprecation-warning suppression begun at the top of the file.
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
