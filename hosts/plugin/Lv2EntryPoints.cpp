#include "hosts/plugin/EditorWindowSizeHints.h"
#include "hosts/product/ProAudioProcessorImpl.h"

// The SDK's helpers put their loop variables in parentheses.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses")
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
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

    // JUCE's wrapper makes the processor on this thread (and refuses a host
    // without URID mapping).
    ProAudioProcessorImpl::takeLastMadeOnThisThread();
    auto* made = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, features);
    if (made == nullptr)
        return nullptr;
    if (map == nullptr)
    {
        juceDescriptor().cleanup (made);
        return nullptr;
    }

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

// JUCE's editor as this layer holds it. The editor tells the host each new
// size it takes (the host's resize feature); hosts that embed it with suil
// (jalv, Ardour) size their window by the editor window's size hints, which
// JUCE rewrites whenever it resizes the window, right after it asked. So the
// request waits for the host's next idle call, which writes the hints first.
struct Editor
{
    LV2UI_Handle juce = nullptr;
    LV2UI_Resize hostResize {};
    LV2UI_Resize askForSize {};
    unsigned long window = 0;
    int width = 0, height = 0;
    bool sizeAskedFor = false;
    EditorWindowSizeHints hints;
};

const LV2UI_Descriptor& juceUi()
{
    return *juce_lv2ui_descriptor (0);
}

int askForSize (LV2UI_Feature_Handle handle, int width, int height)
{
    auto& editor = *static_cast<Editor*> (handle);
    editor.width = width;
    editor.height = height;
    editor.sizeAskedFor = true;
    return 0;
}

// JUCE's editor reaches its processor through the instance the host hands
// over (instance access), which is this layer's; it gets JUCE's own.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    if (features == nullptr || widget == nullptr)
        return nullptr;

    auto editor = std::make_unique<Editor>();
    editor->askForSize = { editor.get(), askForSize };

    std::vector<LV2_Feature> copies;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
    {
        copies.push_back (**feature);
        if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
            copies.back().data = static_cast<Instance*> ((*feature)->data)->juce;

        if (std::strcmp ((*feature)->URI, LV2_UI__resize) == 0 && (*feature)->data != nullptr)
        {
            editor->hostResize = *static_cast<const LV2UI_Resize*> ((*feature)->data);
            copies.back().data = &editor->askForSize;
        }
    }

    std::vector<const LV2_Feature*> pointers;
    for (const auto& copy : copies)
        pointers.push_back (&copy);
    pointers.push_back (nullptr);

    editor->juce = juceUi().instantiate (&juceUi(), pluginUri, bundlePath, write, controller, widget, pointers.data());
    if (editor->juce == nullptr)
        return nullptr;

    editor->window = (unsigned long) reinterpret_cast<std::uintptr_t> (*widget);
    return editor.release();
}

void cleanupUi (LV2UI_Handle handle)
{
    std::unique_ptr<Editor> editor (static_cast<Editor*> (handle));
    juceUi().cleanup (editor->juce);
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    juceUi().port_event (static_cast<Editor*> (handle)->juce, port, size, format, buffer);
}

int idle (LV2UI_Handle handle)
{
    auto& editor = *static_cast<Editor*> (handle);
    const auto* juceIdle = static_cast<const LV2UI_Idle_Interface*> (juceUi().extension_data (LV2_UI__idleInterface));
    const int result = juceIdle->idle (editor.juce);

    if (editor.sizeAskedFor)
    {
        editor.sizeAskedFor = false;
        editor.hints.fix (editor.window, editor.width, editor.height);
        if (editor.hostResize.ui_resize != nullptr)
            editor.hostResize.ui_resize (editor.hostResize.handle, editor.width, editor.height);
    }

    return result;
}

const LV2_Options_Interface& juceUiOptions()
{
    return *static_cast<const LV2_Options_Interface*> (juceUi().extension_data (LV2_OPTIONS__interface));
}

uint32_t getUiOptions (LV2_Handle handle, LV2_Options_Option* options)
{
    return juceUiOptions().get (static_cast<Editor*> (handle)->juce, options);
}

uint32_t setUiOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    return juceUiOptions().set (static_cast<Editor*> (handle)->juce, options);
}

// The editor sets its own size: it offers no resize of the host's.
const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2_Options_Interface options { getUiOptions, setUiOptions };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return nullptr;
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

    static const LV2UI_Descriptor descriptor { juceUi().URI, instantiateUi, cleanupUi, portEvent, uiExtensionData };
    return &descriptor;
}
