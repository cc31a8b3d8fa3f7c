#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ProAudioProcessorImpl;

// The editor that the product hands to hosts and to the standalone window.
// Until the editor shell joins, it is a plain dark panel of the editor
// window's size, and the processor still answers hasEditor with false.
class ProductEditor : public juce::AudioProcessorEditor
{
public:
    explicit ProductEditor (ProAudioProcessorImpl& processor);
    ~ProductEditor() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductEditor)
};
