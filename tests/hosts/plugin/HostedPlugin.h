#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Loads our built bundles through JUCE's plug-in hosting, as any host would,
// and renders audio through them.
namespace hostedplugin
{
enum class Format
{
    vst3,
    lv2
};

const char* nameOf (Format format);

// Test failure messages name the format.
inline void PrintTo (Format format, std::ostream* out) { *out << nameOf (format); }

// What every program that hosts the bundles sets up first: the plug-in's data
// folders and the home folder move into a temporary folder, where the built
// LV2 bundle is linked into ~/.lv2 (so JUCE's LV2 host, which always searches
// ~/.lv2, finds the build and never a copy installed in the real home), and
// JUCE's message thread is initialised. Temporary files go into that folder
// too (TMPDIR). Made before the first load.
class Environment
{
public:
    Environment();
    ~Environment();

    const juce::File& getRoot() const noexcept { return root; }

    // The link to the built LV2 bundle in the temporary home, and making it.
    static juce::File installedLv2Bundle();
    static bool installBuiltLv2Bundle();

private:
    juce::File root;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// The built bundle's library, and the path under which the host loaded it
// (none while it is not loaded).
juce::File libraryOf (Format format);
juce::File loadedLibraryOf (Format format);

// A new instance prepared for stereo at the rate and block size, or null
// with the reason in error. Only the bundle built here counts: an instance
// whose library came from anywhere else (a copy that the host's search found
// first) is refused. A VST3 bundle other than the one this build made may be
// named instead (benchmarks compare builds that way).
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize, juce::String& error,
                                                 const juce::File& otherVst3Bundle = {});

// The same with a host format of the caller's (made after the environment).
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& hostFormat, Format format, double sampleRate,
                                                 int blockSize, juce::String& error, const juce::File& otherVst3Bundle = {});

// The plug-in's own state block (its XML preset document behind a magic word
// and a length) inside what the host saved: JUCE's VST3 host wraps it in XML,
// JUCE's LV2 host in a Turtle state. Empty when the host state holds none.
juce::MemoryBlock ownStateOf (Format format, const juce::MemoryBlock& hostState);

// The host state with another block of the plug-in's in place of its own.
juce::MemoryBlock withOwnState (Format format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& ownState);

// The plug-in's state block holding the given document text, and back.
juce::MemoryBlock blockOfText (const juce::String& text);
juce::String textOfBlock (const juce::MemoryBlock& block);

// Runs the signal (one channel, copied to both inputs) and then silence of
// the given length through the plug-in in blocks; returns the left output.
std::vector<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int silentTail, int blockSize);

// The host parameter with this name, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

// Sum of squares of the samples from the index on.
double energyFrom (const std::vector<float>& samples, size_t first);

// Energy of consecutive windows of the given length.
std::vector<double> windowedEnergy (const std::vector<float>& samples, int windowLength);

// Pumps the host's message loop until the condition holds (true), or gives
// up after a time that suits a sanitizer build on a loaded machine (false).
// Each look at the condition counts once.
bool pumpUntil (const std::function<bool()>& condition);

// A host's window around the plug-in's editor, on the desktop; it follows the
// editor's size.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editor);

    void childBoundsChanged (juce::Component*) override;
    void paint (juce::Graphics& g) override;

private:
    juce::AudioProcessorEditor& editor;
};
} // namespace hostedplugin
