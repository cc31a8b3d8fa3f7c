/*
 * Runs the plug-in's LV2 library in-process as a minimal host: it loads the library, instantiates
 * the first descriptor with URID map/unmap, buffer-size options and bounded block length, and
 * connects each port by the index the bundle's Turtle gives its symbol. Calls to queueGet,
 * queueSet and queueMidi only store messages; the next run writes them all into the input atom
 * sequence, runs one block, and collectOutput records each patch:Set for a "<URI>:p<n>" property
 * in values and counts. Those values build up over runs until forgetReceived clears them. State is
 * saved and restored through the LV2 state interface, with savedState standing in for the host's
 * key-value store.
 */
#include "tests/hosts/plugin/Lv2TestHost.h"

#include "tests/hosts/plugin/HostedPlugin.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses", "-Wold-style-cast", "-Wcast-align")
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace
{
// Reads dsp.ttl from disk on every call, so each parser below sees the file as it is now.
juce::String turtle()
{
    return juce::File (SOLAVIN2_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
}

// The port descriptions of the plug-in's Turtle, one per port.
juce::StringArray portDescriptions()
{
    // Everything after the first port opener; splitting on "]" then gives one block per port,
    // provided no port description nests brackets.
    const auto ports = turtle().fromFirstOccurrenceOf ("lv2:port [", false, false);
    juce::StringArray blocks;
    blocks.addTokens (ports, "]", "");
    return blocks;
}

// Parses the integer after the first occurrence of key, e.g. "lv2:index 5 ;" gives 5; a missing
// key gives 0.
int intAfter (const juce::String& text, const juce::String& key)
{
    return text.fromFirstOccurrenceOf (key, false, false).trimStart().getIntValue();
}

// Returns the lv2:index of the port whose exact lv2:symbol matches, or -1 when no port has it.
int portIndex (const juce::String& symbol)
{
    for (const auto& block : portDescriptions())
        if (block.contains ("lv2:symbol \"" + symbol + "\""))
            return intAfter (block, "lv2:index");
    return -1;
}

// Byte capacity that the Turtle asks for on the "out" atom port; 0 when it gives none, which the
// constructor treats as unusable.
int outputCapacity()
{
    for (const auto& block : portDescriptions())
        if (block.contains ("lv2:symbol \"out\""))
            return intAfter (block, "rsz:minimumSize");
    return 0;
}
} // namespace

// URIDs mapped once at construction, so run, collectOutput and the state calls compare types and
// keys as plain integers. stateString is the key under which the plug-in keeps its own state
// block.
struct Lv2TestHost::Urids
{
    explicit Urids (Lv2TestHost& h)
        : atomSequence (h.map (LV2_ATOM__Sequence)), atomObject (h.map (LV2_ATOM__Object)),
          atomBlank (h.map (LV2_ATOM__Blank)), atomFloat (h.map (LV2_ATOM__Float)), atomUrid (h.map (LV2_ATOM__URID)),
          atomString (h.map (LV2_ATOM__String)), atomInt (h.map (LV2_ATOM__Int)), atomChunk (h.map (LV2_ATOM__Chunk)),
          midiEvent (h.map (LV2_MIDI__MidiEvent)), patchGet (h.map (LV2_PATCH__Get)), patchSet (h.map (LV2_PATCH__Set)),
          patchProperty (h.map (LV2_PATCH__property)), patchValue (h.map (LV2_PATCH__value)),
          stateString (h.map ((juce::String (SOLAVIN2_LV2_URI) + ":StateString").toRawUTF8()))
    {
    }

    const uint32_t atomSequence, atomObject, atomBlank, atomFloat, atomUrid, atomString, atomInt, atomChunk, midiEvent,
        patchGet, patchSet, patchProperty, patchValue, stateString;
};

struct Lv2TestHost::Features
{
    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};
    // Values the options point at; they sit inside the heap-allocated Features so their addresses
    // stay fixed for the instance's lifetime.
    int32_t minBlock = 1, maxBlock = 0, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature map { LV2_URID__map, &mapFeature };
    LV2_Feature unmap { LV2_URID__unmap, &unmapFeature };
    // Its data is filled in by the constructor once the options array exists.
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The feature list handed to instantiate, save and restore ends with nullptr, as LV2 requires.
    const LV2_Feature* list[5] { &map, &unmap, &optionsFeature, &bounded, nullptr };
};

// Assigns URIDs in order starting at 1, so a URID n is looked up again as uris[n - 1] and 0 is
// never handed out; e.g. the first new URI makes uris.size() 1 and gets 1. Repeated URIs return
// the same URID.
uint32_t Lv2TestHost::map (const char* uri)
{
    const auto found = urids.find (uri);
    if (found != urids.end())
        return found->second;

    uris.emplace_back (uri);
    return urids[uri] = (uint32_t) uris.size();
}

// The input port gets 8192 words (65536 bytes). The output rounds the Turtle's capacity up to
// whole 8-byte words plus one spare word, e.g. 4096 bytes gives 4103 / 8 + 1 = 513 words.
Lv2TestHost::Lv2TestHost (double sampleRate, int maxBlockSize)
    : known (std::make_unique<Urids> (*this)), features (std::make_unique<Features>()), maxBlock (maxBlockSize),
      silence ((size_t) maxBlockSize), left ((size_t) maxBlockSize), right ((size_t) maxBlockSize),
      input (8192), output ((size_t) (outputCapacity() + 7) / 8 + 1)
{
    auto& f = *features;
    // The lambdas capture nothing, so they convert to the C function pointers LV2 expects and
    // reach this host through the handle.
    f.mapFeature = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2TestHost*> (h)->map (uri); } };
    f.unmapFeature = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) -> const char*
                       {
                           auto& host = *static_cast<Lv2TestHost*> (h);
                           // URIDs outside 1..uris.size(), including 0, unmap to nullptr.
                           return urid >= 1 && urid <= host.uris.size() ? host.uris[urid - 1].c_str() : nullptr;
                       } };
    f.maxBlock = maxBlockSize;
    // Sequence size is reported in bytes, matching the buffer the forge writes into in run.
    f.sequenceSize = (int32_t) (input.size() * sizeof (uint64_t));
    const auto option = [&] (const char* key, const int32_t* value) {
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, map (key), sizeof (int32_t), known->atomInt, value };
    };
    // The options list ends with an all-zero entry, which LV2 uses as its terminator.
    f.options = { option (LV2_BUF_SIZE__minBlockLength, &f.minBlock), option (LV2_BUF_SIZE__maxBlockLength, &f.maxBlock),
                  option (LV2_BUF_SIZE__sequenceSize, &f.sequenceSize), LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    f.optionsFeature.data = f.options.data();

    const auto library = hostedplugin::libraryOf (hostedplugin::Format::lv2);
    void* loaded = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = loaded != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (loaded, "lv2_descriptor")) : nullptr;
    // Only descriptor 0 of the library is used.
    const auto* d = entry != nullptr ? entry (0) : nullptr;
    // Any failure here leaves handle null, and run, saveState and restoreState then do nothing or
    // fail.
    if (d == nullptr || outputCapacity() <= 0)
        return;

    descriptor = d;
    handle = d->instantiate (d, sampleRate, juce::File (SOLAVIN2_LV2_BUNDLE).getFullPathName().toRawUTF8(), f.list);
    if (handle == nullptr)
        return;

    // Both audio inputs read from the same silence buffer.
    d->connect_port (handle, (uint32_t) portIndex ("audio_in_1"), silence.data());
    d->connect_port (handle, (uint32_t) portIndex ("audio_in_2"), silence.data());
    d->connect_port (handle, (uint32_t) portIndex ("audio_out_1"), left.data());
    d->connect_port (handle, (uint32_t) portIndex ("audio_out_2"), right.data());
    d->connect_port (handle, (uint32_t) portIndex ("in"), input.data());
    d->connect_port (handle, (uint32_t) portIndex ("out"), output.data());
    d->connect_port (handle, (uint32_t) portIndex ("latency"), &latency);
    d->connect_port (handle, (uint32_t) portIndex ("freeWheeling"), &freeWheeling);
    d->connect_port (handle, (uint32_t) portIndex ("enabled"), &enabled);
    d->activate (handle);
}

Lv2TestHost::~Lv2TestHost()
{
    // The library stays loaded: its threads may outlive the instance a little.
    if (handle != nullptr)
    {
        const auto* d = static_cast<const LV2_Descriptor*> (descriptor);
        d->deactivate (handle);
        d->cleanup (handle);
    }
}

// Takes the tokens of the patch:writable list up to its first ";", then for each name like
// "plug:p12" finds its description block, which begins with the name on a line of its own and ends
// at " .", and keys its rdfs:label by 12.
std::map<int, juce::String> Lv2TestHost::offeredParameters()
{
    const auto text = turtle();
    juce::StringArray offered;
    offered.addTokens (text.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false), " ,\t\n", "");
    offered.removeEmptyStrings();

    std::map<int, juce::String> parameters;
    for (const auto& name : offered)
    {
        const auto description = text.fromFirstOccurrenceOf ("\n" + name + "\n", false, false).upToFirstOccurrenceOf (" .\n", false, false);
        parameters[name.fromFirstOccurrenceOf ("plug:p", false, false).getIntValue()]
            = description.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    }
    return parameters;
}

// Gets and sets queued here wait until the next run, which sends them all at frame 0 in queue
// order.
void Lv2TestHost::queueGet()
{
    queued.push_back ({ Message::get, 0, 0.0f, {} });
}

void Lv2TestHost::queueSet (int index, float value)
{
    queued.push_back ({ Message::set, index, value, {} });
}

void Lv2TestHost::queueMidi (std::vector<juce::uint8> bytes)
{
    queued.push_back ({ Message::midi, 0, 0.0f, std::move (bytes) });
}

void Lv2TestHost::run (int numSamples)
{
    if (handle == nullptr)
        return;

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &features->mapFeature);
    // The forge writes straight into the input port's buffer, limited to its byte size.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (uint64_t));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& message : queued)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        if (message.kind == Message::midi)
        {
            // A MIDI event is an atom header of the midiEvent type followed by its raw bytes.
            lv2_atom_forge_atom (&forge, (uint32_t) message.bytes.size(), known->midiEvent);
            lv2_atom_forge_write (&forge, message.bytes.data(), (uint32_t) message.bytes.size());
            continue;
        }

        LV2_Atom_Forge_Frame object;
        // A patch:Get carries no properties; a patch:Set names the parameter by the URID of
        // "<URI>:p<index>" and carries a float value.
        lv2_atom_forge_object (&forge, &object, 0, message.kind == Message::get ? known->patchGet : known->patchSet);
        if (message.kind == Message::set)
        {
            lv2_atom_forge_key (&forge, known->patchProperty);
            lv2_atom_forge_urid (&forge, map ((juce::String (SOLAVIN2_LV2_URI) + ":p" + juce::String (message.index)).toRawUTF8()));
            lv2_atom_forge_key (&forge, known->patchValue);
            lv2_atom_forge_float (&forge, message.value);
        }
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    // Messages go out exactly once: the queue is emptied as soon as they are in the sequence.
    queued.clear();

    // An output port holds its capacity when the block starts.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
    // A Chunk whose size is the capacity minus the atom header tells the plug-in how many bytes it
    // may write; a plug-in that writes output replaces it with a Sequence.
    out->atom.type = known->atomChunk;
    out->atom.size = (uint32_t) (outputCapacity() - (int) sizeof (LV2_Atom));

    // Block length is clamped to the size the buffers were allocated for, e.g. run (1024) with a
    // 256-sample maximum processes 256 samples.
    static_cast<const LV2_Descriptor*> (descriptor)->run (handle, (uint32_t) juce::jmin (numSamples, maxBlock));
    collectOutput();
}

void Lv2TestHost::collectOutput()
{
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
    // If the type is still Chunk, the plug-in wrote nothing this block and there is nothing to
    // read.
    if (out->atom.type != known->atomSequence)
        return;

    const auto prefix = juce::String (SOLAVIN2_LV2_URI) + ":p";
    for (auto* event = lv2_atom_sequence_begin (&out->body); ! lv2_atom_sequence_is_end (&out->body, out->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        if (event->body.type == known->midiEvent)
            ++midiEventsReceived;

        // Only objects are checked past this point; MIDI events were only counted.
        if (event->body.type != known->atomObject && event->body.type != known->atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != known->patchSet)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // Takes the property and value atoms out of the object; sets lacking either, or not a URID
        // and a float, are skipped.
        lv2_atom_object_get (object, known->patchProperty, &property, known->patchValue, &value, 0);
        if (property == nullptr || value == nullptr || property->type != known->atomUrid || value->type != known->atomFloat)
            continue;

        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        // The URID is turned back into its URI through this host's own table; an unknown URID
        // becomes an empty string and fails the prefix test.
        const juce::String uri (urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string());
        if (! uri.startsWith (prefix))
            continue;

        const auto index = uri.fromFirstOccurrenceOf (prefix, false, false).getIntValue();
        // A later set of the same index overwrites the value, while counts tallies every set
        // received since forgetReceived.
        values[index] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        ++counts[index];
    }
}

bool Lv2TestHost::runUntil (const std::function<bool()>& condition, int blockSize)
{
    // Each round runs one block and pauses 2 ms, for up to 5 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! condition() && std::chrono::steady_clock::now() < deadline)
    {
        run (blockSize);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // The condition is checked once more, so one that became true on the last block still counts.
    return condition();
}

void Lv2TestHost::forgetReceived()
{
    values.clear();
    counts.clear();
    midiEventsReceived = 0;
}

juce::MemoryBlock Lv2TestHost::saveState()
{
    // Every key the plug-in stores is kept with its type and bytes, but only the stateString entry
    // is returned, decoded from base64; without it the result is empty.
    savedState.clear();
    const auto* d = static_cast<const LV2_Descriptor*> (descriptor);
    const auto* state = static_cast<const LV2_State_Interface*> (d->extension_data (LV2_STATE__interface));
    if (handle == nullptr || state == nullptr)
        return {};

    const auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
        static_cast<Lv2TestHost*> (h)->savedState[key] = { type, std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    };
    state->save (handle, store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features->list);

    juce::MemoryBlock block;
    const auto found = savedState.find (known->stateString);
    if (found != savedState.end())
        block.fromBase64Encoding (juce::String (found->second.second.c_str()));
    return block;
}

bool Lv2TestHost::restoreState (const juce::MemoryBlock& block)
{
    const auto* d = static_cast<const LV2_Descriptor*> (descriptor);
    const auto* state = static_cast<const LV2_State_Interface*> (d->extension_data (LV2_STATE__interface));
    if (handle == nullptr || state == nullptr)
        return false;

    const auto text = block.toBase64Encoding();
    savedState.clear();
    // The store is replaced by this one entry, a string atom whose size counts the terminating
    // NUL, as LV2 string atoms include it.
    savedState[known->stateString] = { known->atomString, std::string (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1) };

    // Keys other than stateString are reported missing by returning nullptr; found ones are
    // described as POD and portable.
    const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
        auto& saved = static_cast<Lv2TestHost*> (h)->savedState;
        const auto found = saved.find (key);
        if (found == saved.end())
            return nullptr;
        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.second.data();
    };
    // Succeeds only when the plug-in's restore returns LV2_STATE_SUCCESS.
    return state->restore (handle, retrieve, this, 0, features->list) == LV2_STATE_SUCCESS;
}
