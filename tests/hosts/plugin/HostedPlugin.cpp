#include "HostedPlugin.h"

namespace hostedplugin
{
namespace
{
juce::AudioPluginFormatManager& formats()
{
    static juce::AudioPluginFormatManager manager;
    if (manager.getNumFormats() == 0)
        manager.addDefaultFormats();
    return manager;
}

juce::AudioPluginFormat* findFormat (Format format)
{
    for (int i = 0; i < formats().getNumFormats(); ++i)
        if (formats().getFormat (i)->getName() == nameOf (format))
            return formats().getFormat (i);
    return nullptr;
}

juce::String identifierOf (Format format, juce::AudioPluginFormat& hostFormat, const juce::File& otherVst3Bundle)
{
    if (format == Format::vst3)
        return (otherVst3Bundle != juce::File() ? otherVst3Bundle : juce::File (SOLAVIN2_VST3_BUNDLE)).getFullPathName();

    // JUCE's LV2 host ignores LV2_PATH; bundles elsewhere are found by search.
    const auto found = hostFormat.searchPathsForPlugins (juce::FileSearchPath (juce::File (SOLAVIN2_LV2_BUNDLE).getParentDirectory().getFullPathName()), false, false);
    return found.contains (SOLAVIN2_LV2_URI) ? juce::String (SOLAVIN2_LV2_URI) : juce::String();
}
} // namespace

const char* nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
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

    juce::OwnedArray<juce::PluginDescription> types;
    const auto identifier = identifierOf (format, *hostFormat, otherVst3Bundle);
    hostFormat->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "nothing found at " + identifier;
        return {};
    }

    auto plugin = formats().createPluginInstance (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        return {};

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

std::vector<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int silentTail, int blockSize)
{
    const auto total = input.size() + (size_t) silentTail;
    std::vector<float> output;
    output.reserve (total);

    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < total; start += (size_t) blockSize)
    {
        const auto length = (int) juce::jmin ((size_t) blockSize, total - start);
        buffer.setSize (buffer.getNumChannels(), length, false, false, true);
        buffer.clear();

        for (int i = 0; i < length; ++i)
        {
            const auto index = start + (size_t) i;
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
    for (int i = 0; i < 400 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}
} // namespace hostedplugin
