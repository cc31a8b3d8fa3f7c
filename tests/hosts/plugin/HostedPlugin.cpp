/*
 * Hosts the built VST3 and LV2 bundles through JUCE's plug-in hosting for the tests. Environment
 * points the plug-in's data folders, HOME and TMPDIR at a fresh temporary root and links the LV2
 * bundle into its ~/.lv2 before JUCE starts, so it must exist before any load. load finds the host
 * format, scans the bundle or URI, instantiates the first type found, and refuses the instance if
 * the mapped library is not the expected one. It then sets stereo, prepares the instance and plays
 * warm-up silence through it. ownStateOf and withOwnState reach the plug-in's block inside the
 * host's wrapper, and blockOfText and textOfBlock pack the document into that block.
 */
#include "tests/hosts/plugin/HostedPlugin.h"
#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <link.h>

namespace hostedplugin
{
namespace
{
juce::File makeTemporaryRoot()
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array; if
    // it fails, the fixed path is used instead.
    char pattern[] = "/tmp/solavin2-plugin-host-XXXXXX";
    const char* made = mkdtemp (pattern);
    return juce::File (made != nullptr ? juce::String (made) : juce::String ("/tmp/solavin2-plugin-host"));
}

// Every loaded library whose file has the given name.
juce::Array<juce::File> loadedLibrariesNamed (const juce::String& fileName)
{
    struct Search
    {
        juce::String name;
        juce::Array<juce::File> found;
    } search { fileName, {} };

    // The captureless lambda converts to the plain callback pointer; it is called once per loaded
    // object, and returning 0 continues the walk.
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
                     {
                         auto& s = *static_cast<Search*> (data);
                         // Entries with an empty name, such as the main program, are skipped.
                         if (info->dlpi_name != nullptr && *info->dlpi_name != 0)
                         {
                             const juce::File file (juce::String::fromUTF8 (info->dlpi_name));
                             if (file.getFileName() == s.name)
                                 s.found.add (file);
                         }
                         return 0;
                     },
                     &search);
    return search.found;
}

// A VST3 bundle's library for this platform.
juce::File vst3LibraryIn (const juce::File& bundle)
{
    // For example, /x/Foo.vst3 gives /x/Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::String canonical (const juce::File& file)
{
    // realpath resolves symbolic links, so the ~/.lv2 link and the build path compare equal; if it
    // fails (for example, the file is gone), the path is compared unresolved.
    char resolved[PATH_MAX];
    return realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved)
                                                                               : file.getFullPathName();
}

} // namespace

juce::File loadedLibraryOf (Format format)
{
    const auto built = libraryOf (format);
    // Candidates are narrowed by file name, then matched by resolved path; the result is the path
    // the loader recorded, or an empty File when nothing matches.
    for (const auto& loaded : loadedLibrariesNamed (built.getFileName()))
        if (canonical (loaded) == canonical (built))
            return loaded;
    return {};
}

namespace
{
// Empty when every loaded library of the plug-in's name is the expected one,
// or one that this program loaded on purpose before (a benchmark comparing
// another build's bundle with ours loads both).
juce::String foreignCopyLoaded (const juce::File& expected)
{
    // Kept for the whole run: each expected library joins the set before the check, so a later
    // load of a same-named library from another bundle does not flag an earlier one that was
    // wanted.
    static juce::StringArray loadedOnPurpose;
    loadedOnPurpose.addIfNotAlreadyThere (canonical (expected));

    for (const auto& loaded : loadedLibrariesNamed (expected.getFileName()))
        if (! loadedOnPurpose.contains (canonical (loaded)))
            return "the host loaded the copy at " + loaded.getFullPathName() + " instead of the bundle built at "
                   + expected.getFullPathName();
    return {};
}

juce::AudioPluginFormatManager& formats()
{
    // Made on first use; the default formats are added only while the manager holds none.
    static juce::AudioPluginFormatManager manager;
    if (manager.getNumFormats() == 0)
        manager.addDefaultFormats();
    return manager;
}

juce::AudioPluginFormat* findFormat (Format format)
{
    // Matched by the name nameOf gives; null when this JUCE build lacks that format.
    for (int i = 0; i < formats().getNumFormats(); ++i)
        if (formats().getFormat (i)->getName() == nameOf (format))
            return formats().getFormat (i);
    return nullptr;
}

// JUCE's LV2 host finds bundles where LV2 hosts look (~/.lv2 first), when
// the host format is made; the environment links the build there. (A
// search of further folders would load every bundle's Turtle again, which
// leaks inside lilv.)
juce::String identifierOf (Format format, const juce::File& otherVst3Bundle)
{
    // A VST3 is scanned by bundle path, while LV2 is looked up by plug-in URI among the bundles
    // found at startup.
    if (format == Format::vst3)
        return (otherVst3Bundle != juce::File() ? otherVst3Bundle : juce::File (SOLAVIN2_VST3_BUNDLE)).getFullPathName();

    return SOLAVIN2_LV2_URI;
}
} // namespace

const char* nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

Environment::Environment() : root (makeTemporaryRoot())
{
    // Set before the GUI initialiser at the end, so JUCE and any host format made later see the
    // redirected folders.
    setenv ("SOLAVIN2_USER_DATA", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
    const auto home = root.getChildFile ("home");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // JUCE's LV2 host writes its own bundles into a temporary folder and
    // deletes it when done: kept in this program's root, no two programs
    // running at once can meet there.
    const auto temporary = root.getChildFile ("tmp");
    temporary.createDirectory();
    setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    // This must follow the HOME change, because installedLv2Bundle reads the home directory; its
    // result is not checked.
    installBuiltLv2Bundle();
    // The common folder holds the factory database, as after an installation
    // (without it an opened editor reports a broken installation).
#ifdef SOLAVIN2_FACTORY_DATABASE
    const auto factory = root.getChildFile ("common/Kestrane/SOLAVIN 2/factory-presets.db");
    factory.getParentDirectory().createDirectory();
    juce::File (SOLAVIN2_FACTORY_DATABASE).copyFileTo (factory);
#endif
    gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

juce::File Environment::installedLv2Bundle()
{
    // For a build bundle named X.lv2, this gives $HOME/.lv2/X.lv2.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2").getChildFile (juce::File (SOLAVIN2_LV2_BUNDLE).getFileName());
}

bool Environment::installBuiltLv2Bundle()
{
    const auto link = installedLv2Bundle();
    // Passing true replaces a link left in place, so a second call also succeeds.
    return link.getParentDirectory().createDirectory() && juce::File (SOLAVIN2_LV2_BUNDLE).createSymbolicLink (link, true);
}

Environment::~Environment()
{
    // JUCE is shut down before the folders it may still use are deleted.
    gui.reset();
    root.deleteRecursively();
}

juce::File libraryOf (Format format)
{
    if (format == Format::vst3)
        return vst3LibraryIn (juce::File (SOLAVIN2_VST3_BUNDLE));

    const juce::File bundle (SOLAVIN2_LV2_BUNDLE);
    // The LV2 library sits directly in the bundle as "lib" plus the bundle's stem plus ".so".
    return bundle.getChildFile ("lib" + bundle.getFileNameWithoutExtension() + ".so");
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize, juce::String& error,
                                                 const juce::File& otherVst3Bundle)
{
    auto* hostFormat = findFormat (format);
    if (hostFormat == nullptr)
    {
        error = "no host format";
        return {};
    }

    return load (*hostFormat, format, sampleRate, blockSize, error, otherVst3Bundle);
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& hostFormat, Format format, double sampleRate,
                                                 int blockSize, juce::String& error, const juce::File& otherVst3Bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    const auto identifier = identifierOf (format, otherVst3Bundle);
    hostFormat.findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "nothing found at " + identifier;
        return {};
    }

    auto plugin = hostFormat.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        return {};

    // The library check comes after instantiation, because only then is the plug-in's library
    // mapped.
    const auto expected = otherVst3Bundle != juce::File() && format == Format::vst3 ? vst3LibraryIn (otherVst3Bundle) : libraryOf (format);
    if (const auto foreign = foreignCopyLoaded (expected); foreign.isNotEmpty())
    {
        error = foreign;
        return {};
    }

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    plugin->setBusesLayout (stereo);
    plugin->prepareToPlay (sampleRate, blockSize);

    // A fresh engine fades its algorithm in over its first 0.4 s. Whole
    // blocks, so that no latency is needed yet.
    render (*plugin, {}, blockSize * (int) std::ceil (sampleRate * 0.5 / blockSize), blockSize);
    return plugin;
}

namespace
{
// In the LV2 host's text state, the plug-in's base64 block follows this key up to the next quote.
constexpr auto lv2StateKey = "StateString> \"";
} // namespace

juce::MemoryBlock ownStateOf (Format format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock block;
    if (format == Format::vst3)
    {
        // The VST3 host state is JUCE's binary-wrapped XML; the block is the base64 text of its
        // IComponent child, and the result is an empty block when either is missing.
        const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (const auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr)
            block.fromBase64Encoding (component->getAllSubText());
        return block;
    }

    const auto text = hostState.toString();
    const auto start = text.indexOf (lv2StateKey);
    if (start >= 0)
    {
        const auto from = start + (int) strlen (lv2StateKey);
        block.fromBase64Encoding (text.substring (from, text.indexOfChar (from, '"')));
    }
    return block;
}

juce::MemoryBlock withOwnState (Format format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& ownState)
{
    juce::MemoryBlock result;
    if (format == Format::vst3)
    {
        auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return {};

        // The old text is removed first, or the new base64 would be appended to it.
        component->deleteAllTextElements();
        component->addTextElement (ownState.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*wrapper, result);
        return result;
    }

    const auto text = hostState.toString();
    const auto start = text.indexOf (lv2StateKey);
    if (start < 0)
        return {};

    const auto from = start + (int) strlen (lv2StateKey);
    // The result keeps the text up to and including the key, puts in the new base64, then resumes
    // at the old closing quote.
    const auto replaced = text.substring (0, from) + ownState.toBase64Encoding() + text.substring (text.indexOfChar (from, '"'));
    // The string's bytes are appended without its terminating null.
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}

juce::MemoryBlock blockOfText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // JUCE's streams write little-endian, so the layout is magic, length, UTF-8 bytes, then two
    // zero bytes; for example, "<a/>" makes 4 + 4 + 4 + 2 = 14 bytes.
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeShort (0);
    out.flush();
    return block;
}

juce::String textOfBlock (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    // A block of 8 bytes or fewer, or one with another first word, yields an empty string.
    if (block.getSize() <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356u)
        return {};

    // The stated length is clamped to the bytes after the header; for example, a 14-byte block
    // claiming 255 reads only 6.
    const auto length = juce::jmin ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 8);
    return juce::String::fromUTF8 (bytes + 8, (int) length);
}

std::vector<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int silentTail, int blockSize)
{
    const auto total = input.size() + (size_t) silentTail;
    std::vector<float> output;
    output.reserve (total);

    // At least two channels are needed, because both input channels are written below.
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < total; start += (size_t) blockSize)
    {
        const auto length = (int) juce::jmin ((size_t) blockSize, total - start);
        // With avoidReallocating set, the shorter final block reuses the buffer's memory.
        buffer.setSize (buffer.getNumChannels(), length, false, false, true);
        buffer.clear();

        for (int i = 0; i < length; ++i)
        {
            const auto index = start + (size_t) i;
            // Past the input, zeros are fed; for example, 1000 input samples with a tail of 500 in
            // blocks of 512 make blocks of 512, 512 and 476.
            const auto sample = index < input.size() ? input[index] : 0.0f;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        midi.clear();
        plugin.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    }

    return output;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;
    return nullptr;
}

double energyFrom (const std::vector<float>& samples, size_t first)
{
    double sum = 0.0;
    for (size_t i = first; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return sum;
}

std::vector<double> windowedEnergy (const std::vector<float>& samples, int windowLength)
{
    std::vector<double> windows;
    // A trailing partial window is dropped; for example, 1000 samples in windows of 300 give three
    // windows.
    for (size_t start = 0; start + (size_t) windowLength <= samples.size(); start += (size_t) windowLength)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + (size_t) windowLength; ++i)
            sum += (double) samples[i] * samples[i];
        windows.push_back (sum);
    }
    return windows;
}

bool pumpUntil (const std::function<bool()>& condition)
{
    // The plug-in answers on its own message thread, which a sanitizer build
    // on a loaded machine can hold back for seconds; this only bounds a wait
    // that fails.
    constexpr int timeoutMs = 30000;
    return testsupport::pumpUntil (condition, timeoutMs);
}

HostWindow::HostWindow (juce::AudioProcessorEditor& e) : editor (e)
{
    // The editor is held by reference, so the caller keeps it alive for the window's lifetime; the
    // window opens at (40, 30) at the editor's size.
    setOpaque (true);
    addAndMakeVisible (editor);
    setBounds (40, 30, editor.getWidth(), editor.getHeight());
    addToDesktop (0);
    setVisible (true);
}

// When the editor resizes itself, the window follows.
void HostWindow::childBoundsChanged (juce::Component*) { setSize (editor.getWidth(), editor.getHeight()); }

void HostWindow::paint (juce::Graphics& g) { g.fillAll (juce::Colours::white); }
} // namespace hostedplugin
