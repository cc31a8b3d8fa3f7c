#include "standalone/AudioFilterStreamingDeviceManager.h"

AudioFilterStreamingDeviceManager::AudioFilterStreamingDeviceManager()
{
    addAudioCallback (&player);
    // An empty identifier: the player hears every enabled MIDI input.
    addMidiInputDeviceCallback ({}, &player);
}

AudioFilterStreamingDeviceManager::~AudioFilterStreamingDeviceManager()
{
    setFilter (nullptr);
    removeMidiInputDeviceCallback ({}, &player);
    removeAudioCallback (&player);
    closeAudioDevice();
}

void AudioFilterStreamingDeviceManager::setFilter (juce::AudioProcessor* filter)
{
    // The player swaps processors under its callback lock, so the old one
    // is out of use when this returns.
    player.setProcessor (filter);
}

void AudioFilterStreamingDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add (alsa);
    if (auto* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
        types.add (jack);
}
