#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// An audio device manager that plays one processor: it owns the player that
// feeds the processor from the open device and from every enabled MIDI
// input. The device types are ALSA, then JACK.
//
// Threads: built, set up and destroyed on the message thread. The player
// calls the processor on the device's thread; setFilter returns only once
// the player has let go of the old processor, so after setFilter (nullptr)
// no further audio or MIDI reaches it.
class AudioFilterStreamingDeviceManager : public juce::AudioDeviceManager
{
public:
    AudioFilterStreamingDeviceManager();
    ~AudioFilterStreamingDeviceManager() override;

    // The processor to play, or null to detach the current one.
    void setFilter (juce::AudioProcessor* filter);

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    juce::AudioProcessorPlayer player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFilterStreamingDeviceManager)
};
