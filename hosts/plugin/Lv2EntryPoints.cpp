#include "ProAudioProcessorImpl.h"

// The SDK's helpers put their loop variables in parentheses.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses")
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <vector>

// The LV2 bundle's entry points: JUCE's LV2 wrapper (compiled with its entry
// points renamed, see CMakeLists.txt) behind a thin layer of ours. JUCE's
// wrapper sends the host a value only when the processor announces a change,
// and never answers a host that asks for the values (patch:Get). The layer
// has the processor announce every value after instantiation and whenever
// the host asks; JUCE's wrapper then sends them (patch:Set) from the next
// block on. State restores announce every value already (the processor's own
// rule). On the audio thread the layer only reads the host's messages and
// sets a flag: it never allocates, locks or waits there.
extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{
// One instance as the host holds it: JUCE's instance, its processor and the
// host's message port.
struct Instance
{
    LV2_Handle juce = nullptr;
    ProAudioProcessorImpl* processor = nullptr;
    uint32_t controlPort = UINT32_MAX;
    const LV2_Atom_Sequence* control = nullptr;

    LV2_URID plugin = 0, atomSequence = 0, atomObject = 0, atomBlank = 0, atomUrid = 0, patchGet = 0, patchSubject = 0;
};

const LV2_Descriptor& juceDescriptor()
{
    return *juce_lv2_descriptor (0);
}

const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

// A patch:Get about this plug-in (a message without a subject means it).
bool asksForValues (const Instance& instance, const LV2_Atom_Event& event)
{
    if (event.body.type != instance.atomObject && event.body.type != instance.atomBlank)
        return false;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event.body);
    if (object->body.otype != instance.patchGet)
        return false;

    const LV2_Atom* subject = nullptr;
    lv2_atom_object_get (object, instance.patchSubject, &subject, 0);
    return subject == nullptr
        || (subject->type == instance.atomUrid && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == instance.plugin);
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    if (features == nullptr)
        return nullptr;

    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));

    // JUCE's wrapper makes the processor on this thread, and refuses a host
    // without URID mapping.
    ProAudioProcessorImpl::takeLastMadeOnThisThread();
    auto* made = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, features);
    if (made == nullptr || map == nullptr)
        return made;

    auto instance = std::make_unique<Instance>();
    instance->juce = made;
    instance->processor = ProAudioProcessorImpl::takeLastMadeOnThisThread();

    const auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
    instance->plugin = urid (juceDescriptor().URI);
    instance->atomSequence = urid (LV2_ATOM__Sequence);
    instance->atomObject = urid (LV2_ATOM__Object);
    instance->atomBlank = urid (LV2_ATOM__Blank);
    instance->atomUrid = urid (LV2_ATOM__URID);
    instance->patchGet = urid (LV2_PATCH__Get);
    instance->patchSubject = urid (LV2_PATCH__subject);

    if (auto* processor = instance->processor)
    {
        // JUCE's wrapper numbers its ports: the audio inputs, the audio
        // outputs, then the host's message port.
        instance->controlPort = (uint32_t) (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
        processor->requestAllValuesAnnounced();
    }

    return instance.release();
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *static_cast<Instance*> (handle);
    if (port == instance.controlPort)
        instance.control = static_cast<const LV2_Atom_Sequence*> (data);
    juceDescriptor().connect_port (instance.juce, port, data);
}

void activate (LV2_Handle handle)
{
    juceDescriptor().activate (static_cast<Instance*> (handle)->juce);
}

void run (LV2_Handle handle, uint32_t sampleCount)
{
    auto& instance = *static_cast<Instance*> (handle);

    if (instance.processor != nullptr && instance.control != nullptr && instance.control->atom.type == instance.atomSequence)
    {
        const auto* body = &instance.control->body;
        for (auto* event = lv2_atom_sequence_begin (body); ! lv2_atom_sequence_is_end (body, instance.control->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            if (asksForValues (instance, *event))
            {
                instance.processor->requestAllValuesAnnounced();
                break;
            }
        }
    }

    juceDescriptor().run (instance.juce, sampleCount);
}

void deactivate (LV2_Handle handle)
{
    juceDescriptor().deactivate (static_cast<Instance*> (handle)->juce);
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (static_cast<Instance*> (handle));
    juceDescriptor().cleanup (instance->juce);
}

const LV2_State_Interface& juceState()
{
    return *static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    return juceState().save (static_cast<Instance*> (handle)->juce, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    return juceState().restore (static_cast<Instance*> (handle)->juce, retrieve, state, flags, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    return juceDescriptor().extension_data (uri);
}

// JUCE's editor reaches its processor through the instance the host hands
// over (instance access), which is this layer's; it gets JUCE's own.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    if (features == nullptr)
        return nullptr;

    std::vector<LV2_Feature> copies;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
    {
        copies.push_back (**feature);
        if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
            copies.back().data = static_cast<Instance*> ((*feature)->data)->juce;
    }

    std::vector<const LV2_Feature*> pointers;
    for (const auto& copy : copies)
        pointers.push_back (&copy);
    pointers.push_back (nullptr);

    const auto& juceUi = *juce_lv2ui_descriptor (0);
    return juceUi.instantiate (&juceUi, pluginUri, bundlePath, write, controller, widget, pointers.data());
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2UI_Descriptor descriptor = []
    {
        auto ours = *juce_lv2ui_descriptor (0);
        ours.instantiate = instantiateUi;
        return ours;
    }();
    return &descriptor;
}
