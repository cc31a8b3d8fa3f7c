#pragma once

#include "hosts/aax_standin/AAX_Description.h"
#include "hosts/aax_standin/AAX_EffectGUI.h"
#include "hosts/aax_standin/AAX_HostServices.h"
#include "hosts/aax/KestraneAAXWrapper.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A host of the third format as the tests need one: it offers the plug-in
// its controller, transport and automation, renders instances the way the
// format does (the bypass packet posted into field 0, the processor pointer
// reset into field 4) and records every call the plug-in makes. Anything it
// offers can be withheld (std::nullopt) to see how the plug-in copes.
namespace aaxtest
{
// The result of a query the host cannot answer.
constexpr AAX_Result hostHasNone = AAX_ERROR_UNIMPLEMENTED;
// What the host answers when its MIDI queue is empty.
constexpr AAX_Result noMoreMidi = -1;

// An object the host owns: references are counted so that a test can see
// every one given back, but the host deletes it.
template <typename Interface>
class HostObject : public Interface
{
public:
    AAX_Result QueryInterface (acfIID iid, void** result) override
    {
        if (result == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        *result = nullptr;
        if (iid != Interface::interfaceID && iid != IID_IACFUnknown)
            return AAX_ERROR_NULL_OBJECT;
        *result = static_cast<Interface*> (this);
        AddRef();
        return AAX_SUCCESS;
    }

    std::uint32_t AddRef() override { return (std::uint32_t) ++references; }
    std::uint32_t Release() override { return (std::uint32_t) --references; }

    // References the plug-in holds.
    int references = 0;
};

class Controller : public HostObject<AAX_IACFController>
{
public:
    AAX_Result SetSignalLatency (std::int32_t samples) override;
    AAX_Result GetSampleRate (AAX_CSampleRate* rate) override;
    AAX_Result GetInputStemFormat (AAX_EStemFormat* format) override;
    AAX_Result GetOutputStemFormat (AAX_EStemFormat* format) override;
    AAX_Result PostPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size) override;
    AAX_Result GetNextMIDIPacket (AAX_CFieldIndex* port, AAX_CMidiPacket* packet) override;

    std::optional<AAX_CSampleRate> sampleRate = 48000.0f;
    std::optional<AAX_EStemFormat> inputFormat = AAX_eStemFormat_Stereo;
    std::optional<AAX_EStemFormat> outputFormat = AAX_eStemFormat_Stereo;

    std::vector<std::int32_t> latencies;
    // Posted packets by field: the latest bytes and how many posts, each
    // answered with postResult.
    std::map<AAX_CFieldIndex, std::vector<std::uint8_t>> packets;
    int posts = 0;
    AAX_Result postResult = AAX_SUCCESS;
    std::deque<AAX_CMidiPacket> midi;
    int midiFetches = 0;
};

class Transport : public HostObject<AAX_IACFTransport>
{
public:
    AAX_Result GetCurrentTempo (double* bpm) override;
    AAX_Result GetCurrentMeter (std::int32_t* numerator, std::int32_t* denominator) override;
    AAX_Result IsTransportPlaying (bool* playing) override;
    AAX_Result GetCurrentNativeSampleLocation (std::int64_t* sample) override;
    AAX_Result GetTimelineSelectionStartPosition (std::int64_t* sample) override;
    AAX_Result GetCurrentTickPosition (std::int64_t* ticks) override;
    AAX_Result GetTimeCodeInfo (AAX_EFrameRate* rate, std::int32_t* offset) override;

    std::optional<double> tempo = 120.0;
    std::optional<std::pair<std::int32_t, std::int32_t>> meter = std::pair<std::int32_t, std::int32_t> { 4, 4 };
    std::optional<bool> playing = false;
    std::optional<std::int64_t> nativeLocation = 0;
    std::optional<std::int64_t> selectionStart = 0;
    std::optional<std::int64_t> ticks = 0;
    std::optional<std::pair<AAX_EFrameRate, std::int32_t>> timeCode;
};

class Automation : public HostObject<AAX_IACFAutomationDelegate>
{
public:
    AAX_Result RegisterParameter (AAX_CParamID id) override;
    AAX_Result UnregisterParameter (AAX_CParamID id) override;
    AAX_Result RequestValueChange (AAX_CParamID id, double value) override;
    AAX_Result BeginTouch (AAX_CParamID id) override;
    AAX_Result EndTouch (AAX_CParamID id) override;

    struct Event
    {
        std::string what; // "touch", "value" or "release"
        std::string id;
        double value;
    };

    std::vector<std::string> registered;
    std::vector<std::string> unregistered;
    std::vector<Event> events;
};

// The object the plug-in gets at Initialize: it hands out the three above.
class Host : public HostObject<IACFUnknown>
{
public:
    AAX_Result QueryInterface (acfIID iid, void** result) override;

    // References the plug-in holds on any of the host's objects.
    int referencesHeld() const { return references + controller.references + transport.references + automation.references; }

    Controller controller;
    Transport transport;
    Automation automation;
};

// One instance as the host holds it: made by the create procedure,
// initialised with the host, uninitialised and released at the end.
class Instance
{
public:
    explicit Instance (Host& host, bool initialise = true);
    ~Instance();

    KestraneAAXWrapper& operator*() const { return *wrapper; }
    KestraneAAXWrapper* operator->() const { return wrapper; }
    juce::AudioProcessor& processor() const { return wrapper->getProcessor(); }

    // Renders one call of `length` samples: the bypass packet from
    // GenerateCoefficients, the processor pointer from ResetFieldData, the
    // channels as given (inputs and outputs may be the same arrays).
    void render (const std::vector<float*>& inputs, const std::vector<float*>& outputs, int length);

    // The state chunk as the host saves it: the size it is told, a buffer of
    // exactly that size, filled by GetChunk.
    std::vector<std::uint8_t> saveChunk();

private:
    Host& host;
    KestraneAAXWrapper* wrapper = nullptr;
};

// A chunk the way a session hands it back: a heap block of exactly its
// bytes, so that a sanitizer sees any read beyond them.
class ExactBytes
{
public:
    explicit ExactBytes (const std::vector<std::uint8_t>& bytes);
    const AAX_SPlugInChunk* chunk() const { return reinterpret_cast<const AAX_SPlugInChunk*> (data.get()); }
    std::uint32_t size() const { return length; }

private:
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t length;
};

// The host's view container: a native window handle (or another type).
class ViewContainer : public AAX_IViewContainer
{
public:
    ViewContainer (std::int32_t type, void* handle) : type (type), handle (handle) {}

    std::int32_t GetType() override { return type; }
    void* GetPtr() override { return handle; }
    AAX_Result SetViewSize (AAX_Point& size) override;

    std::int32_t type;
    void* handle;
    std::vector<AAX_Point> sizes;
};

//==============================================================================
// The host's side of the description: everything the plug-in adds, in order.
struct ComponentRecord
{
    struct Field
    {
        std::string kind; // "data in", "audio in", "audio out", "buffer length", "private data"
        AAX_CFieldIndex index;
        std::uint32_t size;
        std::int32_t option; // port type or options
    };

    std::vector<Field> fields;
    std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties;
    AAX_CProcessProc process = nullptr;
    bool hadPropertyMap = false;
};

class PropertyMap : public AAX_IPropertyMap
{
public:
    AAX_Result AddProperty (AAX_EProperty id, AAX_CPropertyValue value) override;
    std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties;
};

class ComponentDescriptor : public AAX_IComponentDescriptor
{
public:
    AAX_Result Clear() override;
    AAX_Result AddDataInPort (AAX_CFieldIndex field, std::uint32_t byteSize, AAX_EDataInPortType type) override;
    AAX_Result AddAudioIn (AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut (AAX_CFieldIndex field) override;
    AAX_Result AddAudioBufferLength (AAX_CFieldIndex field) override;
    AAX_Result AddPrivateData (AAX_CFieldIndex field, std::uint32_t byteSize, std::uint32_t options) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native (AAX_CProcessProc process, AAX_IPropertyMap* properties, void*, void*) override;

    bool givesPropertyMaps = true;
    ComponentRecord current;
    std::vector<std::unique_ptr<PropertyMap>> maps;
};

class EffectDescriptor : public AAX_IEffectDescriptor
{
public:
    AAX_Result AddName (const char* name) override;
    AAX_Result AddCategory (std::uint32_t category) override;
    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent (AAX_IComponentDescriptor* component) override;
    AAX_Result AddProcPtr (AAX_CCreateProc procedure, AAX_EProcPtrID id) override;

    bool givesComponentDescriptors = true;
    bool givesPropertyMaps = true;
    std::vector<std::string> names;
    std::vector<std::uint32_t> categories;
    std::vector<ComponentRecord> components;
    std::vector<std::pair<AAX_EProcPtrID, AAX_CCreateProc>> procedures;
    std::vector<std::unique_ptr<ComponentDescriptor>> componentDescriptors;
};

class Collection : public HostObject<AAX_ICollection>
{
public:
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect (const char* effectID, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName (const char* name) override;
    AAX_Result AddPackageName (const char* name) override;
    AAX_Result SetPackageVersion (std::uint32_t version) override;

    bool givesDescriptors = true;
    bool givesComponentDescriptors = true;
    bool givesPropertyMaps = true;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    std::optional<std::uint32_t> packageVersion;
    std::vector<std::pair<std::string, EffectDescriptor*>> effects;
    std::vector<std::unique_ptr<EffectDescriptor>> descriptors;
};

// A host object that offers only its collection (for the registration entry point).
class RegistrationHost : public HostObject<IACFUnknown>
{
public:
    AAX_Result QueryInterface (acfIID iid, void** result) override;
    Collection collection;
};
} // namespace aaxtest
