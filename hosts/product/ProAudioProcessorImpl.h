#pragma once

#include "model/Core.h"
#include "model/ProAudioProcessor.h"
#include "hosts/product/ProductGuiResources.h"
#include "hosts/product/Vst3MidiMapping.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

// The product's processor, made by every plug-in format through one factory.
// It owns the instance's Core and translates between the host's flat list of
// parameters and the effect's sections: catalog automation indices name
// section parameters, and the indices 2..7 follow the active algorithm's six
// smart faders. MIDI control changes reach levels and faders; state is saved
// and loaded through Core.
//
// VST3 hosts bring control changes only as changes of the parameters they
// are mapped to: the processor maps each controller to the host index its
// route takes, and a master level without one (the input level) to a free
// index that stands in for it, whose changes take the controller's route.
//
// The way of a host value: the host index names a parameter resolved once
// (faders: through the active algorithm's assignment), Core makes the
// undoable edit, Preset has the engine convert it once into its mailbox, and
// Core tells this processor at once, which refreshes its copy of the value.
//
// The host hears of every change of a value it can see, except the one it
// made itself: a fader moves its target's own index and the other way round,
// editor edits, undo and redo, algorithm and assignment changes move what
// they move, and a loaded state announces every value (a stored preset with
// gestures, as the browser loads it).
//
// Threads: hosts read parameter values on their audio thread (the VST3 and
// LV2 wrappers compare incoming values with them), so values for threads
// other than the message thread come from a lock-free copy that follows every
// change; names, texts and defaults for those threads resolve faders through
// a copy of the assignments under a lock of this processor, because the
// preferences are written on the message thread.
class ProAudioProcessorImpl : public kq::ProAudioProcessor,
                              public juce::VST3ClientExtensions,
                              private juce::ActionListener,
                              private Core::Observer
{
public:
    static constexpr int firstFaderIndex = 2;
    static constexpr int numFaders = 6;

    ProAudioProcessorImpl();
    ~ProAudioProcessorImpl() override;

    Core& getCore() noexcept { return core; }

    void prepareToPlay (double sampleRate, int expectedBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // The regeneration can hold the reverb indefinitely, so hosts must never
    // stop processing when the input falls silent.
    double getTailLengthSeconds() const override { return std::numeric_limits<double>::infinity(); }

    // An EditorComponent on this processor's Core.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    float getParameterDefaultValue (int index) override;
    bool isParameterAutomatable (int index) const override;
    bool isMetaParameter (int) const override { return true; }
    void setParameter (int index, float value) override;

    // The latency that the audio thread's blocks need reaches the host from
    // here, and so does every value when a wrapper asked for them.
    void pollOnMessageThread() override;

    // Any thread, wait-free: every host value is announced at the message
    // thread's next poll. A wrapper that sends the host only the values it is
    // told of (JUCE's LV2 wrapper) asks for this after instantiation and when
    // the host asks for every value.
    void requestAllValuesAnnounced() noexcept { allValuesRequested.store (true, std::memory_order_release); }

    // The processor made last on the calling thread and not taken yet (null
    // once it is gone): a format layer that instantiates through JUCE's
    // wrapper takes its own.
    static ProAudioProcessorImpl* takeLastMadeOnThisThread() noexcept;

    void handleMidiMessage (const juce::MidiMessage& message) override;
    void applyParameterChange (int index, float value, int source) override;
    void setStateWithMode (const void* data, int size, int mode) override;
    void getStateWithMode (juce::MemoryBlock& destination, int mode) override;
    bool loadStoredPreset (const void* data, int size, bool includeMaster) override;
    bool acceptsHostState (const void* data, int size) override;
    bool hasHostState (const void* data, int size) override;

    // VST3: the controllers' mapping (IMidiMapping), asked of either half.
    int32_t queryIEditController (const Steinberg::TUID iid, void** object) override
    {
        return solavin2::vst3midi::query (iid, object, controllerTargets);
    }
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** object) override
    {
        return solavin2::vst3midi::query (iid, object, controllerTargets);
    }

    void setDirty (bool dirty) override { core.setDirty (dirty); }
    bool isDirty() const override { return core.isDirty(); }
    void setStateName (const juce::String& text) override { core.setStateName (text); }
    juce::String getStateName() const override { return core.getStateName(); }
    void setStateId (const juce::String& text) override { core.setStateId (text); }
    juce::String getStateId() const override { return core.getStateId(); }

    // Prefix of host parameter names by section slot ("" outside 0..9).
    static juce::String getSectionPrefix (int slot);

private:
    // A host parameter's section parameter; a fader may name one that the
    // section lacks (its parameter is then null).
    using Target = Preset::ParameterRef;
    static bool exists (const Target& target) noexcept { return target.slot >= 0 && target.name.isNotEmpty(); }

    static constexpr int maxHostParameters = kq::AutomationQueue::maxIndices;

    static BusesProperties productBuses();

    // Which host values a refresh tells the host of.
    enum class Announce
    {
        nothing,
        changed,
        everything,
        everythingWithGestures
    };

    Target findTarget (int index) const;
    // The parameter whose value an index reads: its target, or the stand-in's.
    Target valueTarget (int index) const;
    Target findFaderTarget (int fader) const;
    Target readFaderAssignment (int algorithmSlot, int fader) const;
    void refreshFaderCopy();
    void refreshValue (int index, Announce announce);
    void refreshAllValues (Announce announce);
    void announce (int index, float value, Announce how);
    void actionListenerCallback (const juce::String& message) override;
    void parameterChanged (const Target& parameter) override;
    void modelReplaced (bool stateLoaded) override;
    static bool isFaderIndex (int index) noexcept { return index >= firstFaderIndex && index < firstFaderIndex + numFaders; }
    void applyController (int controller, float value);
    void mapControllers();

    // Before the Core, whose first instance builds the shared resources.
    const bool guiResourcesInstalled = ProductGuiResources::install();
    Core core;
    const int numHostParameters;

    // The catalog's automation indices, resolved once (the sections never change).
    std::vector<Target> hostTargets;

    // Every index's host name (a function of the catalog alone): made by the
    // first instance of a catalog and shared by the others, read-only.
    using HostNames = std::vector<juce::String>;
    std::shared_ptr<const HostNames> hostNames;
    juce::String makeHostName (int index) const;
    std::shared_ptr<const HostNames> shareHostNames() const;

    juce::CriticalSection faderLock;
    std::array<std::array<Target, numFaders>, solavin2::effectsections::numAlgorithmSlots> faderCopy;

    std::array<std::atomic<float>, maxHostParameters> values {};

    // The host index each controller moves, and the free index standing in
    // for a controller whose route has none (-1 for no such controller): it
    // reads as the parameter the controller moves, and the host is told of
    // nothing it does.
    solavin2::vst3midi::ControllerTargets controllerTargets {};
    int standInIndex = -1;
    int standInController = -1;
    Target standInTarget;

    // Message thread: the index whose host change is being applied (the host
    // knows that value), and whether a stored preset is being loaded.
    int indexSetByHost = -1;
    bool loadingStoredPreset = false;

    std::atomic<bool> allValuesRequested { false };

    // The host state last accepted and its document, kept for the load that
    // follows (on the host's thread while it holds the message thread, or on
    // the message thread after a hand-over), so that a state is parsed once.
    // Any thread, under the lock.
    std::unique_ptr<juce::XmlElement> takeAcceptedDocument (const void* data, int size);
    juce::CriticalSection acceptedLock;
    juce::MemoryBlock acceptedBytes;
    std::unique_ptr<juce::XmlElement> acceptedDocument;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProAudioProcessorImpl)
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
