/*
 * Supports the plug-in benchmarks by finding, loading and configuring hosted reverbs through
 * JUCE's plug-in formats, and by editing our saved state so that a chosen algorithm is active. A
 * single format manager and a single host environment are made on first use and kept for the whole
 * process. Callers set up the host, then find a description with findOurs or findPeer, and pass it
 * to create. Algorithm selection rewrites the text of our state document inside the host's saved
 * state, and then checks it by reading that state back.
 */
#include "bench/HostedReverbs.h"

#include "model/Core.h"

#include <cstdio>
#include <unistd.h>

namespace hostedreverbs
{
// Indexed by algorithm, in the same order as algorithmNames; each tag is the exact value written
// into the document's reverb attribute.
const char* const algorithmTags[numAlgorithms] = { "TA_HALL", "TA_PLATE", "TA_ROOM", "TA_INVERSE",
                                                   "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };
const char* const algorithmNames[numAlgorithms] = { "hall", "plate", "room", "inverse", "spaces small", "spaces large", "source" };

// Each peer holds a display name, the LV2 URI it is looked up by, and the Debian package named
// when it is missing.
const Peer peers[numPeers] = {
    { "Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb", "dragonfly-reverb-lv2" },
    { "Dragonfly Room", "urn:dragonfly:room", "dragonfly-reverb-lv2" },
    { "Dragonfly Plate", "urn:dragonfly:plate", "dragonfly-reverb-lv2" },
    { "Calf Reverb", "http://calf.sourceforge.net/plugins/Reverb", "calf-plugins" },
};

namespace
{
juce::AudioPluginFormatManager& formats()
{
    static juce::AudioPluginFormatManager manager;
    // Default formats are added only on the first call, so later calls reuse the same manager and
    // the formats it already loaded.
    if (manager.getNumFormats() == 0)
        manager.addDefaultFormats();
    return manager;
}

juce::AudioPluginFormat* formatNamed (const juce::String& name)
{
    for (int i = 0; i < formats().getNumFormats(); ++i)
        if (formats().getFormat (i)->getName() == name)
            return formats().getFormat (i);
    return nullptr;
}

// When the identifier yields several types, only the first is used.
Found describe (juce::AudioPluginFormat* format, const juce::String& identifier, juce::String& error)
{
    if (format == nullptr)
    {
        error = "no such host format";
        return {};
    }
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "cannot describe " + identifier;
        return {};
    }
    return { format, *types[0] };
}

// Our state document with another active algorithm: the document names it
// in its "reverb" attribute.
juce::String withAlgorithm (juce::String text, const juce::String& tag)
{
    // 8 is the length of the attribute's opening text, so start is just past the opening quote;
    // the result keeps the text up to there, inserts the tag, then resumes at the closing quote.
    // For example, reverb="TA_HALL" with TA_ROOM gives reverb="TA_ROOM".
    const auto start = text.indexOf ("reverb=\"") + 8;
    return text.substring (0, start) + tag + text.substring (text.indexOfChar (start, '"'));
}

bool textSelects (const juce::String& text, int algorithm)
{
    // The closing quote is included so that only the whole attribute value matches.
    return text.contains ("reverb=\"" + juce::String (algorithmTags[algorithm]) + "\"");
}
} // namespace

namespace
{
// Returned by reference so that setUpHost can store the environment; it stays null until then,
// which is what removeHostFolders checks.
const hostedplugin::Environment*& environment()
{
    static const hostedplugin::Environment* made = nullptr;
    return made;
}
} // namespace

void setUpHost()
{
    // Never the real home folder. Kept until the process ends: JUCE's hosts
    // and the loaded bundles outlive main.
    if (environment() == nullptr)
    {
        // No windows: the processor run in this program opens no tooltips.
        Core::setTooltipsAtSetUp (false);
        environment() = new hostedplugin::Environment();
    }
}

void removeHostFolders()
{
    if (environment() != nullptr)
        environment()->getRoot().deleteRecursively();
}

Found findOurs (hostedplugin::Format format, juce::String& error)
{
    setUpHost();
    // Our bundle is identified by its VST3 bundle path or by its LV2 URI, both given at build
    // time.
    return describe (formatNamed (hostedplugin::nameOf (format)),
                     format == hostedplugin::Format::vst3 ? juce::File (SOLAVIN2_VST3_BUNDLE).getFullPathName() : juce::String (SOLAVIN2_LV2_URI),
                     error);
}

Found findPeer (const Peer& peer, juce::String& error)
{
    setUpHost();
    // JUCE's LV2 host knows every bundle installed where LV2 hosts look once
    // it is made (searching again would load all their Turtle again).
    auto found = describe (formatNamed ("LV2"), peer.uri, error);
    // Replaces describe's message with one naming the package to install.
    if (found.format == nullptr)
        error = juce::String (peer.name) + " is not installed (Debian package " + peer.package + ")";
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> create (const Found& found, juce::String& error)
{
    if (found.format == nullptr)
        return {};

    auto plugin = found.format->createInstanceFromDescription (found.description, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return {};

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // The stereo layout is set before prepareToPlay, so the instance is prepared with the buses it
    // will be run with.
    plugin->setBusesLayout (stereo);
    plugin->prepareToPlay (sampleRate, blockSize);
    return plugin;
}

juce::MemoryBlock ownStateSelecting (const juce::MemoryBlock& own, int algorithm)
{
    return hostedplugin::blockOfText (withAlgorithm (hostedplugin::textOfBlock (own), algorithmTags[algorithm]));
}

bool ownStateSelects (const juce::MemoryBlock& own, int algorithm)
{
    return textSelects (hostedplugin::textOfBlock (own), algorithm);
}

juce::MemoryBlock stateSelecting (juce::AudioPluginInstance& plugin, hostedplugin::Format format, int algorithm)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // An empty block means the host state holds no document of ours, and the caller gets an empty
    // state back.
    const auto own = hostedplugin::ownStateOf (format, hostState);
    if (own.isEmpty())
        return {};
    return hostedplugin::withOwnState (format, hostState, ownStateSelecting (own, algorithm));
}

bool selects (juce::AudioPluginInstance& plugin, hostedplugin::Format format, int algorithm)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return ownStateSelects (hostedplugin::ownStateOf (format, hostState), algorithm);
}

int channelsOf (const juce::AudioProcessor& plugin)
{
    // Never fewer than 2, so a mono plug-in is still given a stereo buffer.
    return std::max (2, std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()));
}

std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    // The second field of statm is resident pages; if the file cannot be opened or read, the
    // result is 0. For example, 5000 pages of 4096 bytes gives 20480000 bytes.
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (std::size_t) resident * (std::size_t) sysconf (_SC_PAGESIZE);
}
} // namespace hostedreverbs
