#pragma once

#include "tests/hosts/plugin/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>

// What the plug-in benchmarks host, and how: our bundles in both formats
// with one algorithm selected through the host's state, and other makers'
// reverbs from Debian (LV2, default settings) when they are installed, all at
// 48 kHz in stereo with 512-sample blocks.
namespace hostedreverbs
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

constexpr int numAlgorithms = 7;
extern const char* const algorithmTags[numAlgorithms];
extern const char* const algorithmNames[numAlgorithms];

struct Peer
{
    const char* name;
    const char* uri;
    const char* package;
};

constexpr int numPeers = 4;
extern const Peer peers[numPeers];

// The plug-in's data folders and the home folder moved aside, JUCE set up;
// once per process, before the first load.
void setUpHost();

// Deletes the folder those were moved into (JUCE stays up), when the
// program is done with its instances.
void removeHostFolders();

// The host format and description of our bundle or of a peer (null, with the
// reason in error, when it is not there). Found once per process.
struct Found
{
    juce::AudioPluginFormat* format = nullptr;
    juce::PluginDescription description;
};
Found findOurs (hostedplugin::Format format, juce::String& error);
Found findPeer (const Peer& peer, juce::String& error);

// A new instance as a host makes one: created, stereo, prepared.
std::unique_ptr<juce::AudioPluginInstance> create (const Found& found, juce::String& error);

// Our host state (as the instance saved it) with the algorithm of that index
// selected, or empty when the state holds no document of ours.
juce::MemoryBlock stateSelecting (juce::AudioPluginInstance& plugin, hostedplugin::Format format, int algorithm);

// Whether the instance's own state has the algorithm selected.
bool selects (juce::AudioPluginInstance& plugin, hostedplugin::Format format, int algorithm);

// Our processor's own state block with another algorithm selected.
juce::MemoryBlock ownStateSelecting (const juce::MemoryBlock& own, int algorithm);
bool ownStateSelects (const juce::MemoryBlock& own, int algorithm);

int channelsOf (const juce::AudioProcessor& plugin);

// Resident memory of this process, in bytes.
std::size_t residentBytes();
} // namespace hostedreverbs
