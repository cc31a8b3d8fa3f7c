#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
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

// A new instance prepared for stereo at the rate and block size, or null
// with the reason in error. A VST3 bundle other than the one this build
// made may be named (benchmarks compare builds that way).
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize, juce::String& error,
                                                 const juce::File& otherVst3Bundle = {});

// Runs the signal (one channel, copied to both inputs) and then silence of
// the given length through the plug-in in blocks; returns the left output.
std::vector<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int silentTail, int blockSize);

// The host parameter with this name, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

// Sum of squares of the samples from the index on.
double energyFrom (const std::vector<float>& samples, size_t first);

// Energy of consecutive windows of the given length.
std::vector<double> windowedEnergy (const std::vector<float>& samples, int windowLength);

// Pumps the host's message loop until the condition holds or about two
// seconds of pumping have gone by.
bool pumpUntil (const std::function<bool()>& condition);
} // namespace hostedplugin
