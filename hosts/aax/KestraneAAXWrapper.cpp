/*
 * Presents a JUCE AudioProcessor as the host's effect-parameters object. Parameter ids are decimal
 * indices: the processor's parameters come first, and an extra bypass sits at index bypassIndex.
 * Initialize creates the controller, transport and automation objects, and Uninitialize drops
 * them. The state travels as one chunk through aaxchunk, with a cache shared by GetChunkSize and
 * GetChunk. The static processAudio renders each instance from a render context whose processor
 * field ResetFieldData filled. The wrapper also listens to the processor, forwarding its changes
 * to automation, and serves as its play head.
 */
#include "hosts/aax/KestraneAAXWrapper.h"

#include "hosts/aax_standin/AAX_Platform.h"
#include "hosts/aax/AaxStateChunk.h"
#include "model/NumberText.h"
#include "hosts/PluginLoadRoutine.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
constexpr const char* bypassName = "Master Bypass";
// The step count given for every parameter that is not the bypass.
constexpr std::int32_t continuousSteps = 0x7FFFFFFF;
constexpr std::int32_t bypassSteps = 2;
// A tick position of 1,920,000 gives a ppq position of 2.0.
constexpr double ticksPerQuarterNote = 960000.0;
// Values are shown with two decimals, for example 0.5 as "0.50".
constexpr int valueDecimals = 2;

// A parameter id is the decimal text of its index; no heap, as gestures and
// values may come from the host's threads.
struct IdText
{
    // Any int fits in 16 bytes, since "-2147483648" is 11 characters plus the terminator.
    explicit IdText (int index) { std::snprintf (text, sizeof (text), "%d", index); }
    char text[16];
};

// The leading decimal number of an id ("12abc" is 12, text without one is
// 0); -1 when it is negative or too large for any index.
int parseLeadingIndex (AAX_CParamID id) noexcept
{
    // A null id counts as text without a number and gives 0, which findParameter accepts as
    // parameter 0.
    if (id == nullptr)
        return 0;

    while (std::isspace ((unsigned char) *id))
        ++id;

    const bool negative = *id == '-';
    if (negative || *id == '+')
        ++id;

    long long value = 0;
    for (; *id >= '0' && *id <= '9'; ++id)
    {
        value = value * 10 + (*id - '0');
        // The check after each digit stops before the long long can overflow: "99999999999" gives
        // -1.
        if (value > std::numeric_limits<int>::max())
            return -1;
    }

    // "-0" gives 0 and "-3" gives -1.
    return negative && value != 0 ? -1 : (int) value;
}

void setText (AAX_IString* destination, const juce::String& text, int maximumLength)
{
    // A negative length gives an empty text instead of an error.
    destination->Set (text.substring (0, juce::jmax (0, maximumLength)).toRawUTF8());
}

juce::AudioProcessor* createProcessor()
{
    // The windowing code gets the library's handle before anything is made.
    solavin2::aax::setModuleHandle (getAaxModuleHandle());
    return createPluginFilter();
}
} // namespace

// ACFCanUnloadNow reads this count.
std::atomic<int> KestraneAAXWrapper::liveWrappers { 0 };

IACFUnknown* KestraneAAXWrapper::createInstance()
{
    // The new object is handed out through its effect-parameters interface.
    return static_cast<AAX_IACFEffectParameters*> (new KestraneAAXWrapper());
}

KestraneAAXWrapper::KestraneAAXWrapper()
    : processor (createProcessor()),
      bypassIndex (processor->getNumParameters())
{
    ++liveWrappers;
    processor->addListener (this);
    // The processor asks getPosition for the transport from now on.
    processor->setPlayHead (this);
}

KestraneAAXWrapper::~KestraneAAXWrapper()
{
    // The steps are undone in reverse order, so the processor does not call back into a wrapper
    // being destroyed.
    processor->setPlayHead (nullptr);
    processor->removeListener (this);
    --liveWrappers;
}

//==============================================================================
AAX_Result KestraneAAXWrapper::Initialize (IACFUnknown* hostController)
{
    // A second Initialize first unregisters the earlier ids and drops the old host objects.
    Uninitialize();

    controller = std::make_unique<AAX_VController> (hostController);
    // The latency is told as soon as a controller exists; audioProcessorChanged tells it again on
    // later changes.
    tellHostTheLatency();

    transport = std::make_unique<AAX_VTransport> (hostController);
    automation = std::make_unique<AAX_VAutomationDelegate> (hostController);

    // Only the processor's parameters are registered; the bypass is not.
    for (int index = 0; index < bypassIndex; ++index)
        automation->RegisterParameter (IdText (index).text);

    AAX_EStemFormat inputFormat = AAX_eStemFormat_None, outputFormat = AAX_eStemFormat_None;
    controller->GetSampleRate (&sampleRate);
    controller->GetInputStemFormat (&inputFormat);
    // Only the output-format query decides the result; the sample rate and input queries are not
    // checked.
    const auto result = controller->GetOutputStemFormat (&outputFormat);

    // Any format that is not mono, including None left by a failed query, counts as two channels.
    const int inputs = inputFormat == AAX_eStemFormat_Mono ? 1 : 2;
    const int outputs = outputFormat == AAX_eStemFormat_Mono ? 1 : 2;
    const int blockSize = processor->getBlockSize();

    processor->setPlayConfigDetails (inputs, outputs, sampleRate, blockSize);
    // The channel layout is set before prepareToPlay, so the processor prepares for it.
    processor->prepareToPlay (sampleRate, blockSize);
    return result;
}

AAX_Result KestraneAAXWrapper::Uninitialize()
{
    // Before the first Initialize there is nothing to unregister.
    if (automation != nullptr)
        for (int index = 0; index < bypassIndex; ++index)
            automation->UnregisterParameter (IdText (index).text);

    automation.reset();
    transport.reset();
    controller.reset();
    return AAX_SUCCESS;
}

//==============================================================================
KestraneAAXWrapper::ParameterID KestraneAAXWrapper::findParameter (AAX_CParamID id) const noexcept
{
    const int index = parseLeadingIndex (id);
    // The range includes the bypass: with bypassIndex 30, "30" is valid, while "31" and "-2" give
    // -1.
    return { index >= 0 && index <= bypassIndex ? index : -1 };
}

// The count includes the bypass.
AAX_Result KestraneAAXWrapper::GetNumberOfParameters (std::int32_t* count) const
{
    if (count == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *count = bypassIndex + 1;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetMasterBypassParameter (AAX_IString* id) const
{
    if (id == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    id->Set (IdText (bypassIndex).text);
    return AAX_SUCCESS;
}

// The bypass is always automatable; other parameters take the processor's answer.
AAX_Result KestraneAAXWrapper::GetParameterIsAutomatable (AAX_CParamID id, AAX_CBoolean* automatable) const
{
    const auto parameter = findParameter (id);
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (automatable == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *automatable = isBypass (parameter) || processor->isParameterAutomatable (parameter.index);
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterNumberOfSteps (AAX_CParamID id, std::int32_t* steps) const
{
    // Two steps make the bypass an on/off switch.
    if (steps == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *steps = isBypass (findParameter (id)) ? bypassSteps : continuousSteps;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterName (AAX_CParamID id, AAX_IString* name) const
{
    // No length limit, so the processor's full name is returned.
    return GetParameterNameOfLength (id, name, std::numeric_limits<std::int32_t>::max());
}

// A processor name is cut to length characters: with 4, "Decay Time" becomes "Deca".
AAX_Result KestraneAAXWrapper::GetParameterNameOfLength (AAX_CParamID id, AAX_IString* name, std::int32_t length) const
{
    const auto parameter = findParameter (id);
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (name == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // The bypass keeps its whole name at any length.
    if (isBypass (parameter))
        name->Set (bypassName);
    else
        setText (name, processor->getParameterName (parameter.index), length);

    return AAX_SUCCESS;
}

// The bypass defaults to 0, not bypassed.
AAX_Result KestraneAAXWrapper::GetParameterDefaultNormalizedValue (AAX_CParamID id, double* value) const
{
    const auto parameter = findParameter (id);
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (value == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *value = isBypass (parameter) ? 0.0 : (double) processor->getParameterDefaultValue (parameter.index);
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterType (AAX_CParamID id, AAX_EParameterType* type) const
{
    if (type == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *type = isBypass (findParameter (id)) ? AAX_eParameterType_Discrete : AAX_eParameterType_Continuous;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterOrientation (AAX_CParamID, AAX_EParameterOrientation* orientation) const
{
    if (orientation == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *orientation = AAX_eParameterOrientation_Default;
    return AAX_SUCCESS;
}

// No parameter objects are offered, so the output is nulled.
AAX_Result KestraneAAXWrapper::GetParameter (AAX_CParamID, AAX_IParameter** parameter)
{
    if (parameter != nullptr)
        *parameter = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result KestraneAAXWrapper::GetParameterIndex (AAX_CParamID id, std::int32_t* index) const
{
    const auto parameter = findParameter (id);
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (index == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *index = parameter.index;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterIDFromIndex (std::int32_t index, AAX_IString* id) const
{
    // Valid indices run from 0 to bypassIndex inclusive.
    if (index < 0 || index > bypassIndex)
        return AAX_ERROR_INVALID_PARAMETER_INDEX;
    if (id == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    id->Set (IdText (index).text);
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterValueInfo (AAX_CParamID, std::int32_t, std::int32_t* value) const
{
    if (value != nullptr)
        *value = 0;
    return AAX_ERROR_UNIMPLEMENTED;
}

// The same parse serves every id: "0.75 dB" gives 0.75 and "abc" gives 0.0.
AAX_Result KestraneAAXWrapper::GetParameterValueFromString (AAX_CParamID, double* value, const AAX_IString& text) const
{
    if (value == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // JUCE reads the leading number without looking at the process locale.
    *value = juce::String::fromUTF8 (text.Get()).getDoubleValue();
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterStringFromValue (AAX_CParamID, double value, AAX_IString* text, std::int32_t maximumLength) const
{
    if (text == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // The value appears as the normalised number it is, not in the parameter's units.
    setText (text, kq::formatFixed (value, valueDecimals), maximumLength);
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterValueString (AAX_CParamID id, AAX_IString* text, std::int32_t maximumLength) const
{
    const auto parameter = findParameter (id);
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (text == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // The bypass reads "bypass" or "on"; other parameters show their normalised value.
    if (isBypass (parameter))
        setText (text, bypassed.load() ? "bypass" : "on", maximumLength);
    else
        setText (text, kq::formatFixed (processor->getParameter (parameter.index), valueDecimals), maximumLength);

    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::readNormalizedValue (ParameterID parameter, double& value) const
{
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;

    // The bypass reads as exactly 1.0 or 0.0.
    value = isBypass (parameter) ? (bypassed.load() ? 1.0 : 0.0) : (double) processor->getParameter (parameter.index);
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetParameterNormalizedValue (AAX_CParamID id, double* value) const
{
    if (value == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    return readNormalizedValue (findParameter (id), *value);
}

// The host's request to set a value. Only the bypass is the wrapper's own;
// the processor's values change through UpdateParameterNormalizedValue, which
// the host calls when it applies a value, so a request for them is refused
// rather than counted as a change that never happened.
AAX_Result KestraneAAXWrapper::SetParameterNormalizedValue (AAX_CParamID id, double value)
{
    const auto parameter = findParameter (id);
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (! isBypass (parameter))
        return AAX_ERROR_UNIMPLEMENTED;

    // Any nonzero value bypasses: 0.3 counts as on.
    bypassed = value != 0.0;
    // GetNumberOfChanges reports this counter.
    ++changeCount;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::SetParameterNormalizedRelative (AAX_CParamID id, double delta)
{
    const auto parameter = findParameter (id);
    double value = 0.0;
    if (const auto result = readNormalizedValue (parameter, value); result != AAX_SUCCESS)
        return result;

    // The sum is clamped: 0.0 + 0.6 sets the bypass. For the processor's parameters the read
    // succeeds, but SetParameterNormalizedValue then refuses.
    return SetParameterNormalizedValue (id, juce::jlimit (0.0, 1.0, value + delta));
}

AAX_Result KestraneAAXWrapper::UpdateParameterNormalizedValue (AAX_CParamID id, double value, AAX_EUpdateSource)
{
    const auto parameter = findParameter (id);
    if (! parameter.isValid())
        return AAX_ERROR_INVALID_PARAMETER_ID;

    // The processor receives the value as a float.
    if (isBypass (parameter))
        bypassed = value != 0.0;
    else
        processor->setParameter (parameter.index, (float) value);

    // Every applied update counts, whether to the bypass or to the processor.
    ++changeCount;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::UpdateParameterNormalizedRelative (AAX_CParamID id, double delta)
{
    double value = 0.0;
    if (const auto result = readNormalizedValue (findParameter (id), value); result != AAX_SUCCESS)
        return result;

    // 0.9 + 0.3 is clamped to 1.0.
    return UpdateParameterNormalizedValue (id, juce::jlimit (0.0, 1.0, value + delta), AAX_eUpdateSource_Unspecified);
}

//==============================================================================
AAX_Result KestraneAAXWrapper::GenerateCoefficients()
{
    // Before Initialize there is no controller to post to.
    if (controller == nullptr)
        return AAX_SUCCESS;

    // Success in any case: a packet the host refuses is the host's to report.
    const std::int32_t packet = bypassed.load() ? 1 : 0;
    // The 4-byte packet matches the size of the bypass port declared in describeComponent.
    controller->PostPacket (KestraneRenderContext::bypassField, &packet, sizeof (packet));
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::ResetFieldData (AAX_CFieldIndex field, void* destination, std::uint32_t size) const
{
    // Only the processor field is given initial data.
    if (field != KestraneRenderContext::processorField)
        return AAX_ERROR_INVALID_FIELD_INDEX;

    // The block holds a pointer: 8 bytes in a 64-bit library.
    auto* pointer = processor.get();
    // A block smaller than a pointer is refused: 4 bytes suffices in a 32-bit library but not in a
    // 64-bit one.
    if (destination == nullptr || size < sizeof (pointer))
        return AAX_ERROR_NULL_OBJECT;

    // The pointer's own bytes go into the block; renderInstance reads them back through
    // context.processor.
    std::memcpy (destination, &pointer, sizeof (pointer));
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result KestraneAAXWrapper::GetNumberOfChunks (std::int32_t* count) const
{
    if (count == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetChunkIDFromIndex (std::int32_t index, AAX_CTypeID* chunkID) const
{
    if (chunkID == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *chunkID = index == 0 ? solavin2::aaxchunk::chunkID : 0;
    // Any index but 0 gets id 0 and an error.
    return index == 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_CHUNK_INDEX;
}

void KestraneAAXWrapper::fillStateCache()
{
    // Emptied first, so the cache holds only this call's state.
    stateCache.reset();
    processor->getStateInformation (stateCache);
}

AAX_Result KestraneAAXWrapper::GetChunkSize (AAX_CTypeID chunkID, std::uint32_t* size)
{
    if (chunkID != solavin2::aaxchunk::chunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (size == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // The state read here is kept, so the GetChunk that follows writes the same bytes this size
    // was counted for.
    fillStateCache();
    *size = solavin2::aaxchunk::chunkSize (stateCache.getSize());
    // A state too large for the size field reports an error.
    return *size != 0 ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

// Writes the state of the last size query (a fresh one without it) into the
// host's buffer; a buffer too small for it gets nothing.
AAX_Result KestraneAAXWrapper::GetChunk (AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk, std::uint32_t capacity)
{
    if (chunkID != solavin2::aaxchunk::chunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    if (stateCache.isEmpty())
        fillStateCache();

    const bool written = solavin2::aaxchunk::write (stateCache.getData(), stateCache.getSize(), chunk, capacity);
    // The cache is cleared after each write, so a GetChunk with no size query before it takes a
    // fresh state.
    stateCache.reset();
    return written ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

// A chunk that claims more bytes than the host handed over is refused
// whole; one with a size field of S or less holds nothing and is ignored.
AAX_Result KestraneAAXWrapper::SetChunk (AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk, std::uint32_t length)
{
    if (chunkID != solavin2::aaxchunk::chunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;

    // Dropping the cache keeps a later GetChunk from writing the state from before this load.
    stateCache.reset();

    // In a 64-bit library, a size field of 60 or less is empty. A size field of 160 in 156 bytes
    // gives 100 state bytes, which fit exactly after byte 56.
    const auto contents = solavin2::aaxchunk::read (chunk, length);

    switch (contents.kind)
    {
        case solavin2::aaxchunk::Contents::Kind::unusable:
            return AAX_ERROR_NULL_OBJECT;
        case solavin2::aaxchunk::Contents::Kind::empty:
            return AAX_SUCCESS;
        case solavin2::aaxchunk::Contents::Kind::state:
            break;
    }

    processor->setStateInformation (contents.state, (int) contents.stateLength);
    return AAX_SUCCESS;
}

// Every chunk is reported as equal to the active state.
AAX_Result KestraneAAXWrapper::CompareActiveChunk (const AAX_SPlugInChunk*, std::uint32_t, AAX_CBoolean* isEqual) const
{
    if (isEqual == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *isEqual = 1;
    return AAX_SUCCESS;
}

AAX_Result KestraneAAXWrapper::GetNumberOfChanges (std::int32_t* changes) const
{
    if (changes == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *changes = changeCount.load();
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result KestraneAAXWrapper::GetCustomData (AAX_CTypeID, std::uint32_t, void*, std::uint32_t* written) const
{
    // No custom data: zero bytes are written.
    if (written != nullptr)
        *written = 0;
    return AAX_SUCCESS;
}

// The product takes no MIDI from this host: packets are fetched and dropped
// until the host has none left, whose answer is the result.
AAX_Result KestraneAAXWrapper::DoMIDITransfers()
{
    if (controller == nullptr)
        return AAX_SUCCESS;

    AAX_CFieldIndex port = 0;
    AAX_CMidiPacket packet;

    // The loop ends only on the host's first answer that is not success, and that answer is
    // returned.
    for (;;)
        if (const auto result = controller->GetNextMIDIPacket (&port, &packet); result != AAX_SUCCESS)
            return result;
}

//==============================================================================
void KestraneAAXWrapper::processAudio (void* const instancesBegin[], const void* instancesEnd)
{
    if (instancesBegin == nullptr)
        return;

    // The entries between the two bounds are instance pointers; null ones are skipped.
    for (auto* const* instance = instancesBegin; instance < static_cast<void* const*> (instancesEnd); ++instance)
        if (*instance != nullptr)
            renderInstance (*static_cast<const KestraneRenderContext*> (*instance));
}

// Audio thread: no allocation (the buffer refers to the host's channels, the
// MIDI buffer stays empty) and no lock.
void KestraneAAXWrapper::renderInstance (const KestraneRenderContext& context)
{
    if (context.processor == nullptr || *context.processor == nullptr || context.outputs == nullptr
        || context.bufferLength == nullptr)
        return;

    auto& processor = **context.processor;
    // A negative buffer length renders 0 samples.
    const int length = juce::jmax (0, *context.bufferLength);
    // Clamped to maxChannels so the channels array cannot overrun.
    const int outputs = juce::jlimit (0, (int) maxChannels, processor.getTotalNumOutputChannels());
    // Without an input list there are no inputs to copy.
    const int inputs = context.inputs != nullptr ? juce::jlimit (0, (int) maxChannels, processor.getTotalNumInputChannels()) : 0;

    // While suspended the outputs are silenced and nothing else runs.
    if (processor.isSuspended())
    {
        for (int channel = 0; channel < outputs; ++channel)
            juce::FloatVectorOperations::clear (context.outputs[channel], length);
        return;
    }

    // The outputs carry the inputs and the processor works on them in place;
    // inputs beyond the outputs follow in the list.
    float* channels[maxChannels] {};

    for (int channel = 0; channel < outputs; ++channel)
    {
        channels[channel] = context.outputs[channel];

        // The copy is skipped when the host passes the same buffer for input and output.
        if (channel < inputs && context.inputs[channel] != context.outputs[channel])
            juce::FloatVectorOperations::copy (context.outputs[channel], context.inputs[channel], length);
    }

    // With 2 inputs and 1 output, channels[0] is output 0, holding input 0, and channels[1] is
    // input 1 itself.
    for (int channel = outputs; channel < inputs; ++channel)
        channels[channel] = context.inputs[channel];

    // When bypassed, the outputs already hold their inputs, so only the outputs with no input of
    // their own are filled.
    if (context.bypass != nullptr && *context.bypass != 0)
    {
        // Mono in, stereo out: every output beyond the inputs carries the last input.
        if (inputs > 0)
            for (int channel = inputs; channel < outputs; ++channel)
                juce::FloatVectorOperations::copy (context.outputs[channel], context.inputs[inputs - 1], length);
        return;
    }

    // The buffer has as many channels as the larger of inputs and outputs.
    juce::AudioBuffer<float> buffer (channels, juce::jmax (inputs, outputs), length);
    juce::MidiBuffer noMidi;
    processor.processBlock (buffer, noMidi);
}

//==============================================================================
std::pair<juce::AudioPlayHead::FrameRate, double> KestraneAAXWrapper::frameRateOf (AAX_EFrameRate rate) noexcept
{
    // An undeclared rate divides by 24 so that frames never divide by zero: an offset of 48 frames
    // at 24 fps is 2.0 seconds.
    switch (rate)
    {
        case AAX_eFrameRate_24Frame:      return { FrameRate (fps24), 24.0 };
        case AAX_eFrameRate_23976:        return { FrameRate (fps23976), 23.976 };
        case AAX_eFrameRate_25Frame:      return { FrameRate (fps25), 25.0 };
        case AAX_eFrameRate_2997NonDrop:  return { FrameRate (fps2997), 30000.0 / 1001.0 };
        case AAX_eFrameRate_2997DropFrame: return { FrameRate (fps2997drop), 30000.0 / 1001.0 };
        case AAX_eFrameRate_30NonDrop:    return { FrameRate (fps30), 30.0 };
        case AAX_eFrameRate_30DropFrame:  return { FrameRate (fps30drop), 30.0 };
        case AAX_eFrameRate_Undeclared:
        default:                          return { FrameRate (fpsUnknown), 24.0 };
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> KestraneAAXWrapper::getPosition() const
{
    // Before Initialize the queries go to a transport built on no host object.
    const AAX_VTransport none (nullptr);
    const auto& host = transport != nullptr ? *transport : none;
    PositionInfo position;

    // A missing tempo (or one that is no tempo) keeps the last one the host
    // gave, never 0 BPM; before the first the processor keeps its own.
    double bpm = 0.0;
    // A tempo of 0, a negative one or one that is not finite leaves lastValidTempo as it was.
    if (host.GetCurrentTempo (&bpm) == AAX_SUCCESS && std::isfinite (bpm) && bpm > 0.0)
        lastValidTempo = bpm;
    if (const auto tempo = lastValidTempo.load(); tempo > 0.0)
        position.setBpm (tempo);

    std::int32_t numerator = 4, denominator = 4;
    // A failed query or a non-positive part gives 4/4.
    if (host.GetCurrentMeter (&numerator, &denominator) != AAX_SUCCESS || numerator <= 0 || denominator <= 0)
        numerator = denominator = 4;
    position.setTimeSignature (TimeSignature { numerator, denominator });

    bool playing = false;
    if (host.IsTransportPlaying (&playing) != AAX_SUCCESS)
        playing = false;
    position.setIsPlaying (playing);
    position.setIsRecording (false);

    std::int64_t samples = 0;
    // When stopped, the selection start is used if the host gives one. When playing, or without a
    // selection, the current sample location is used. If both fail, the time is 0.
    if (playing || host.GetTimelineSelectionStartPosition (&samples) != AAX_SUCCESS)
        if (host.GetCurrentNativeSampleLocation (&samples) != AAX_SUCCESS)
            samples = 0;
    position.setTimeInSamples (samples);
    // 96,000 samples at 48,000 Hz give 2.0 seconds; a sample rate of 0 gives 0.
    position.setTimeInSeconds (sampleRate > 0.0f ? (double) samples / (double) sampleRate : 0.0);

    std::int64_t ticks = 0;
    if (host.GetCurrentTickPosition (&ticks) != AAX_SUCCESS)
        ticks = 0;
    position.setPpqPosition ((double) ticks / ticksPerQuarterNote);
    // The last bar start is always reported as 0.
    position.setPpqPositionOfLastBarStart (0.0);

    AAX_EFrameRate rate = AAX_eFrameRate_Undeclared;
    std::int32_t offset = 0;
    if (host.GetTimeCodeInfo (&rate, &offset) == AAX_SUCCESS)
    {
        const auto [frameRate, framesPerSecond] = frameRateOf (rate);
        position.setFrameRate (frameRate);
        // The offset in frames divided by frames per second: 50 frames at 25 fps give 2.0 seconds.
        position.setEditOriginTime ((double) offset / framesPerSecond);
    }
    else
    {
        position.setFrameRate (FrameRate (fpsUnknown));
        position.setEditOriginTime (0.0);
    }

    return position;
}

//==============================================================================
void KestraneAAXWrapper::tellHostTheLatency() const
{
    // Before Initialize there is no controller, so nothing is told.
    if (controller != nullptr)
        controller->SetSignalLatency (processor->getLatencySamples());
}

void KestraneAAXWrapper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    tellHostTheLatency();
}

void KestraneAAXWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The bypass and indices out of range are not forwarded; only the processor's parameters reach
    // automation.
    if (automation != nullptr && juce::isPositiveAndBelow (index, bypassIndex))
        automation->RequestValueChange (IdText (index).text, (double) value);
}

void KestraneAAXWrapper::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // The same index filter applies as for value changes.
    if (automation != nullptr && juce::isPositiveAndBelow (index, bypassIndex))
        automation->BeginTouch (IdText (index).text);
}

void KestraneAAXWrapper::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    // The same index filter applies as for value changes.
    if (automation != nullptr && juce::isPositiveAndBelow (index, bypassIndex))
        automation->EndTouch (IdText (index).text);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
