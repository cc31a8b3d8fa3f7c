/*
 * Fake AAX host objects that record each call a plug-in wrapper makes and answer queries from
 * values a test sets in advance. Host hands out its controller, transport and automation members
 * by interface ID. Instance creates, drives and saves a wrapper against that host. The descriptor
 * classes (Collection, EffectDescriptor, ComponentDescriptor, PropertyMap) capture what the
 * wrapper describes at registration, and RegistrationHost exposes the collection. Descriptor
 * pointers stay valid because each owner keeps its children in unique_ptr vectors, and the gives*
 * flags pass down from collection to effect to component.
 */
#include "tests/hosts/aax/RecordingHost.h"

#include "hosts/aax/AaxStateChunk.h"

#include <cstring>

namespace aaxtest
{
namespace
{
// Shared by the getters: an unset optional or a null target yields hostHasNone, and otherwise the
// value is cast to the target type and written, e.g. a sampleRate of 48000 is written into *rate
// and AAX_SUCCESS is returned.
template <typename Value, typename Target>
AAX_Result answer (const std::optional<Value>& value, Target* target)
{
    if (! value.has_value() || target == nullptr)
        return hostHasNone;
    *target = (Target) *value;
    return AAX_SUCCESS;
}
} // namespace

//==============================================================================
AAX_Result Controller::SetSignalLatency (std::int32_t samples)
{
    // Every call is appended, so a test can check the whole sequence of latency reports and not
    // just the last one.
    latencies.push_back (samples);
    return AAX_SUCCESS;
}

AAX_Result Controller::GetSampleRate (AAX_CSampleRate* rate) { return answer (sampleRate, rate); }
AAX_Result Controller::GetInputStemFormat (AAX_EStemFormat* format) { return answer (inputFormat, format); }
AAX_Result Controller::GetOutputStemFormat (AAX_EStemFormat* format) { return answer (outputFormat, format); }

AAX_Result Controller::PostPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size)
{
    // Each post replaces any earlier bytes for the same field, so packets holds only the latest
    // payload per field, while posts counts every call; the return is whatever postResult is set
    // to.
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    packets[field].assign (bytes, bytes + size);
    ++posts;
    return postResult;
}

AAX_Result Controller::GetNextMIDIPacket (AAX_CFieldIndex* port, AAX_CMidiPacket* packet)
{
    // The counter rises even on the call that finds the queue empty, so a drain of two packets
    // counts three fetches.
    ++midiFetches;
    // When empty, port and packet are left unwritten; otherwise packets come out in FIFO order and
    // always on port 0.
    if (midi.empty())
        return noMoreMidi;

    *port = 0;
    *packet = midi.front();
    midi.pop_front();
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result Transport::GetCurrentTempo (double* bpm) { return answer (tempo, bpm); }

AAX_Result Transport::GetCurrentMeter (std::int32_t* numerator, std::int32_t* denominator)
{
    // Unlike answer, this does not check the output pointers for null; first is the numerator and
    // second the denominator.
    if (! meter.has_value())
        return hostHasNone;
    *numerator = meter->first;
    *denominator = meter->second;
    return AAX_SUCCESS;
}

AAX_Result Transport::IsTransportPlaying (bool* isPlaying) { return answer (playing, isPlaying); }
AAX_Result Transport::GetCurrentNativeSampleLocation (std::int64_t* sample) { return answer (nativeLocation, sample); }
AAX_Result Transport::GetTimelineSelectionStartPosition (std::int64_t* sample) { return answer (selectionStart, sample); }
AAX_Result Transport::GetCurrentTickPosition (std::int64_t* position) { return answer (ticks, position); }

AAX_Result Transport::GetTimeCodeInfo (AAX_EFrameRate* rate, std::int32_t* offset)
{
    if (! timeCode.has_value())
        return hostHasNone;
    *rate = timeCode->first;
    *offset = timeCode->second;
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result Automation::RegisterParameter (AAX_CParamID id)
{
    registered.emplace_back (id);
    return AAX_SUCCESS;
}

AAX_Result Automation::UnregisterParameter (AAX_CParamID id)
{
    unregistered.emplace_back (id);
    return AAX_SUCCESS;
}

AAX_Result Automation::RequestValueChange (AAX_CParamID id, double value)
{
    // Value changes, touches and releases go into one list in call order, so tests can check that
    // a touch comes before its value change and the release after.
    events.push_back ({ "value", id, value });
    return AAX_SUCCESS;
}

AAX_Result Automation::BeginTouch (AAX_CParamID id)
{
    events.push_back ({ "touch", id, 0.0 });
    return AAX_SUCCESS;
}

AAX_Result Automation::EndTouch (AAX_CParamID id)
{
    events.push_back ({ "release", id, 0.0 });
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result Host::QueryInterface (acfIID iid, void** result)
{
    // A null result is rejected before any routing; known interface IDs go to the matching member
    // object, and anything else falls back to the base HostObject.
    if (result == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    if (iid == AAX_IACFController::interfaceID)
        return controller.QueryInterface (iid, result);
    if (iid == AAX_IACFTransport::interfaceID)
        return transport.QueryInterface (iid, result);
    if (iid == AAX_IACFAutomationDelegate::interfaceID)
        return automation.QueryInterface (iid, result);

    return HostObject<IACFUnknown>::QueryInterface (iid, result);
}

//==============================================================================
Instance::Instance (Host& h, bool initialise) : host (h)
{
    // The wrapper is reached through QueryInterface rather than used straight from createInstance,
    // and the dynamic_cast recovers the concrete type from the effect-parameters pointer.
    auto* created = KestraneAAXWrapper::createInstance();
    void* found = nullptr;
    created->QueryInterface (AAX_IACFEffectParameters::interfaceID, &found);
    created->Release(); // the reference QueryInterface added is the host's now
    wrapper = dynamic_cast<KestraneAAXWrapper*> (static_cast<AAX_IACFEffectParameters*> (found));

    // With initialise false, Initialize is skipped, yet the destructor still calls Uninitialize
    // before Release.
    if (initialise)
        wrapper->Initialize (&host);
}

Instance::~Instance()
{
    wrapper->Uninitialize();
    wrapper->Release();
}

void Instance::render (const std::vector<float*>& inputs, const std::vector<float*>& outputs, int length)
{
    // The host posts what GenerateCoefficients gave into field 0.
    host.controller.packets.erase (KestraneRenderContext::bypassField);
    wrapper->GenerateCoefficients();
    std::int32_t bypass = 0;
    // operator[] inserts an empty entry if nothing was posted; only a payload of exactly four
    // bytes is copied, so anything else leaves bypass at 0.
    if (const auto& packet = host.controller.packets[KestraneRenderContext::bypassField]; packet.size() == sizeof (bypass))
        std::memcpy (&bypass, packet.data(), sizeof (bypass));

    juce::AudioProcessor* privateData = nullptr;
    // ResetFieldData is expected to fill privateData with the processor pointer that the context
    // then carries.
    wrapper->ResetFieldData (KestraneRenderContext::processorField, &privateData, sizeof (privateData));

    const std::int32_t bufferLength = length;
    // The context holds pointers to locals, which is sound only because processAudio runs
    // synchronously within this call on a one-element range of instances.
    KestraneRenderContext context { &bypass, inputs.data(), outputs.data(), &bufferLength, &privateData };
    void* const instances[] = { &context };
    KestraneAAXWrapper::processAudio (instances, instances + 1);
}

std::vector<std::uint8_t> Instance::saveChunk()
{
    std::uint32_t size = 0;
    // The size is queried first so the buffer can be sized exactly; any failure from either call
    // gives an empty vector, which a test cannot tell apart from a zero-size chunk.
    if (wrapper->GetChunkSize (solavin2::aaxchunk::chunkID, &size) != AAX_SUCCESS)
        return {};

    auto buffer = std::make_unique<std::uint8_t[]> (size);
    if (wrapper->GetChunk (solavin2::aaxchunk::chunkID, reinterpret_cast<AAX_SPlugInChunk*> (buffer.get()), size) != AAX_SUCCESS)
        return {};

    return { buffer.get(), buffer.get() + size };
}

//==============================================================================
ExactBytes::ExactBytes (const std::vector<std::uint8_t>& bytes)
    : data (std::make_unique<std::uint8_t[]> (bytes.size())), length ((std::uint32_t) bytes.size())
{
    // memcpy is skipped for empty input; length stores the byte count cast to 32 bits.
    if (! bytes.empty())
        std::memcpy (data.get(), bytes.data(), bytes.size());
}

AAX_Result ViewContainer::SetViewSize (AAX_Point& size)
{
    // Each requested size is kept in order, so a test can see every resize and not only the last.
    sizes.push_back (size);
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result PropertyMap::AddProperty (AAX_EProperty id, AAX_CPropertyValue value)
{
    properties.emplace_back (id, value);
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::Clear()
{
    // Resets the in-progress record, including fields, process, properties and hadPropertyMap, so
    // nothing carries over from the previous component.
    current = {};
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddDataInPort (AAX_CFieldIndex field, std::uint32_t byteSize, AAX_EDataInPortType type)
{
    current.fields.push_back ({ "data in", field, byteSize, type });
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddAudioIn (AAX_CFieldIndex field)
{
    // Audio and buffer-length ports record zero for byte size and type, since the call supplies
    // neither.
    current.fields.push_back ({ "audio in", field, 0, 0 });
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddAudioOut (AAX_CFieldIndex field)
{
    current.fields.push_back ({ "audio out", field, 0, 0 });
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddAudioBufferLength (AAX_CFieldIndex field)
{
    current.fields.push_back ({ "buffer length", field, 0, 0 });
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddPrivateData (AAX_CFieldIndex field, std::uint32_t byteSize, std::uint32_t options)
{
    // The options are stored in the type slot, cast to a signed 32-bit value.
    current.fields.push_back ({ "private data", field, byteSize, (std::int32_t) options });
    return AAX_SUCCESS;
}

AAX_IPropertyMap* ComponentDescriptor::NewPropertyMap()
{
    // Returning null lets tests check how the wrapper copes with a host that cannot supply
    // property maps.
    if (! givesPropertyMaps)
        return nullptr;

    maps.push_back (std::make_unique<PropertyMap>());
    current.hadPropertyMap = true;
    return maps.back().get();
}

AAX_Result ComponentDescriptor::AddProcessProc_Native (AAX_CProcessProc process, AAX_IPropertyMap* properties, void*, void*)
{
    current.process = process;
    // Properties are copied only from this file's PropertyMap; a null or foreign map leaves
    // current.properties as it was.
    if (auto* map = dynamic_cast<PropertyMap*> (properties))
        current.properties = map->properties;
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result EffectDescriptor::AddName (const char* name)
{
    names.emplace_back (name);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddCategory (std::uint32_t category)
{
    categories.push_back (category);
    return AAX_SUCCESS;
}

AAX_IComponentDescriptor* EffectDescriptor::NewComponentDescriptor()
{
    if (! givesComponentDescriptors)
        return nullptr;

    componentDescriptors.push_back (std::make_unique<ComponentDescriptor>());
    // A new component descriptor inherits the effect's property-map flag, just as the effect
    // inherited it from the collection.
    componentDescriptors.back()->givesPropertyMaps = givesPropertyMaps;
    return componentDescriptors.back().get();
}

AAX_Result EffectDescriptor::AddComponent (AAX_IComponentDescriptor* component)
{
    if (auto* descriptor = dynamic_cast<ComponentDescriptor*> (component))
        components.push_back (descriptor->current);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddProcPtr (AAX_CCreateProc procedure, AAX_EProcPtrID id)
{
    procedures.emplace_back (id, procedure);
    return AAX_SUCCESS;
}

//==============================================================================
AAX_IEffectDescriptor* Collection::NewDescriptor()
{
    if (! givesDescriptors)
        return nullptr;

    descriptors.push_back (std::make_unique<EffectDescriptor>());
    descriptors.back()->givesComponentDescriptors = givesComponentDescriptors;
    descriptors.back()->givesPropertyMaps = givesPropertyMaps;
    return descriptors.back().get();
}

AAX_Result Collection::AddEffect (const char* effectID, AAX_IEffectDescriptor* descriptor)
{
    // A descriptor not made by this Collection is stored as a null EffectDescriptor pointer next
    // to its ID.
    effects.emplace_back (effectID, dynamic_cast<EffectDescriptor*> (descriptor));
    return AAX_SUCCESS;
}

AAX_Result Collection::SetManufacturerName (const char* name)
{
    manufacturer = name;
    return AAX_SUCCESS;
}

AAX_Result Collection::AddPackageName (const char* name)
{
    packageNames.emplace_back (name);
    return AAX_SUCCESS;
}

AAX_Result Collection::SetPackageVersion (std::uint32_t version)
{
    packageVersion = version;
    return AAX_SUCCESS;
}

AAX_Result RegistrationHost::QueryInterface (acfIID iid, void** result)
{
    // Only the collection interface is routed here, and unlike Host there is no null check on
    // result before forwarding.
    if (iid == AAX_ICollection::interfaceID)
        return collection.QueryInterface (iid, result);
    return HostObject<IACFUnknown>::QueryInterface (iid, result);
}
} // namespace aaxtest
