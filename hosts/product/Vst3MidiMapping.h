#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

// Which parameter each MIDI control change moves, as VST3 hosts ask it
// (IMidiMapping): VST3 brings control changes to a plug-in no other way,
// each as a change of the parameter it is mapped to. The same on every
// channel.
//
// Threads: made on the message thread with the processor; answered on any
// thread (the table never changes). Hosts hold the mapping as a counted
// reference and may release it after the processor has gone, so it lives
// as long as its last reference.
namespace solavin2::vst3midi
{
// A host index per controller number, -1 for a controller that moves nothing.
using ControllerTargets = std::array<int, 128>;

// For the VST3 wrapper's interface queries (juce::VST3ClientExtensions): a
// new reference to a mapping with these targets when IMidiMapping is asked
// for (0, kResultOk), else -1 and null.
std::int32_t query (const Steinberg::TUID iid, void** object, const ControllerTargets& targets);
} // namespace solavin2::vst3midi
