#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A bare LV2 host around one instance of the built bundle: it sends what a
// host sends (blocks, messages on the control port, state) and reads what the
// plug-in sends back (patch:Set values, MIDI, the latency port), with no host
// library's own view of the values in between. Ports are found by their
// symbols and the message buffers sized as the bundle's Turtle asks.
class Lv2TestHost
{
public:
    Lv2TestHost (double sampleRate, int maxBlockSize);
    ~Lv2TestHost();

    bool isValid() const noexcept { return handle != nullptr; }

    // The bundle's parameters as its Turtle describes them: host index and
    // label of every parameter a host is offered (patch:writable).
    static std::map<int, juce::String> offeredParameters();

    // Messages sent with the next block.
    void queueGet();
    void queueSet (int index, float value);
    void queueMidi (std::vector<juce::uint8> bytes);

    // One block of silence.
    void run (int numSamples);

    // Runs blocks until the condition holds or about five seconds have gone
    // by; the plug-in's own message thread goes on meanwhile.
    bool runUntil (const std::function<bool()>& condition, int blockSize);

    // Every value the plug-in has sent (patch:Set), by host index: the last
    // one and how many times.
    std::map<int, float> values;
    std::map<int, int> counts;
    int midiEventsReceived = 0;
    float latency = -1.0f;
    void forgetReceived();

    // The plug-in's state block (its own bytes, without the host's encoding)
    // through the state interface, and a restore of one.
    juce::MemoryBlock saveState();
    bool restoreState (const juce::MemoryBlock& block);

private:
    struct Urids;
    uint32_t map (const char* uri);
    void collectOutput();

    std::map<std::string, uint32_t> urids;
    std::vector<std::string> uris;
    std::unique_ptr<Urids> known;
    struct Features;
    std::unique_ptr<Features> features;

    const void* descriptor = nullptr;
    void* handle = nullptr;

    int maxBlock;
    std::vector<float> silence, left, right;
    std::vector<uint64_t> input, output;
    float freeWheeling = 0.0f, enabled = 1.0f;

    struct Message
    {
        enum Kind { get, set, midi } kind;
        int index = 0;
        float value = 0.0f;
        std::vector<juce::uint8> bytes;
    };
    std::vector<Message> queued;

    std::map<uint32_t, std::pair<uint32_t, std::string>> savedState; // key -> type, bytes
};
