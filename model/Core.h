#pragma once

#include "model/CoreAudioMessages.h"
#include "model/CoreBase.h"
#include "model/InstanceCounter.h"
#include "model/Palette.h"
#include "model/Preset.h"

#include <juce_data_structures/juce_data_structures.h>

// The model of one effect instance: its engine container, undo history,
// host configuration, current editor tab and the name and identifier of the
// loaded state. It is the only writer of parameter values and announces every
// change as an action message (ActionCodes.h holds the codes, their
// arguments and who posts each). Editors send theirs through it too.
//
// The first live Core of the process sets up the shared state (SharedRes,
// preferences, tooltips, and in the plug-in library the install record); the
// last one to go deletes it.
//
// Threads: everything runs on the message thread except process and the host
// configuration updates, which run on the audio thread; "cw" and "cb" reach
// listeners through CoreAudioMessages.
class Core : public kq::CoreBase,
             public juce::ActionBroadcaster,
             public kq::InstanceCounter<Core>
{
public:
    static constexpr int storedPresetMode = 1;
    static constexpr int hostStateMode = 2;
    static constexpr int maxChannels = 8;

    using ParameterRef = Preset::ParameterRef;

    // The owner's synchronous view of the model (the processor keeps its
    // copy of the host values with it): told on the editing thread, right
    // after each change and its message, so that nothing waits for the
    // asynchronous messages.
    class Observer
    {
    public:
        virtual ~Observer() = default;

        // A parameter's value changed (any of its views).
        virtual void parameterChanged (const ParameterRef& parameter) = 0;

        // The active algorithm changed, or a state was loaded (stateLoaded):
        // any value may have changed.
        virtual void modelReplaced (bool stateLoaded) = 0;
    };

    // One observer at a time (null for none); the owner removes itself before it goes.
    void setObserver (Observer* newObserver) noexcept { observer = newObserver; }

    Core();
    ~Core() override;

    // Shared state ------------------------------------------------------------
    static void initialiseSharedState();
    static void releaseSharedState();

    // Records where the library was installed; the plug-in library sets
    // registerRunPath before its first instance, programs leave it unset.
    using InstallRecorder = bool (*) (const juce::String& maker, const juce::String& product);
    static void setInstallRecorder (InstallRecorder recorder) noexcept;

    // Whether the shared state switches tooltips on (default); their window
    // comes with the first editor shown. A process without a display (a
    // build-time plug-in scan) turns them off.
    static void setTooltipsAtSetUp (bool enabled) noexcept;

    // Reads -------------------------------------------------------------------
    Preset& getPreset() noexcept { return preset; }
    const Preset& getPreset() const noexcept { return preset; }
    int getReverbSlot() const noexcept { return preset.getReverbSlot(); }
    int getCurrentTab() const noexcept { return currentTab.load(); }
    bool isDirty() const noexcept { return preset.isDirty(); }
    juce::String getStateName() const;
    juce::String getStateId() const;
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    void getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept;
    const juce::UndoManager& getUndoManager() const noexcept { return undoManager; }

    // Direct setters (no undo); each posts its message when something changed
    // and marks the state modified without "cd".
    bool setParameterUserValue (const juce::String& name, int slot, float value);
    bool setParameterNormalValue (const juce::String& name, int slot, float value);
    bool setParameterBoolValue (const juce::String& name, int slot, bool value);
    bool setParameterSynced (const juce::String& name, int slot, bool synced);
    bool setParameterUserValue (const ParameterRef& parameter, float value);
    bool setParameterNormalValue (const ParameterRef& parameter, float value);
    bool setParameterBoolValue (const ParameterRef& parameter, bool value);
    bool setParameterSynced (const ParameterRef& parameter, bool synced);
    bool setReverbSlot (int slot);
    bool setCurrentTab (int tab);
    bool setDirty (bool shouldBeDirty);
    bool setStateName (const juce::String& name);
    bool setStateId (const juce::String& id);

    // Undoable edits: consecutive user or normal value edits of one parameter
    // join one transaction; every other edit is a transaction of its own.
    void undoableSetParameterUserValue (const juce::String& name, int slot, float value);
    void undoableSetParameterNormalValue (const juce::String& name, int slot, float value);
    void undoableSetParameterBoolValue (const juce::String& name, int slot, bool value);
    void undoableSetParameterSynced (const juce::String& name, int slot, bool synced);
    void undoableSetParameterUserValue (const ParameterRef& parameter, float value);
    void undoableSetParameterNormalValue (const ParameterRef& parameter, float value);
    void undoableSetParameterBoolValue (const ParameterRef& parameter, bool value);
    void undoableSetParameterSynced (const ParameterRef& parameter, bool synced);
    void undoableSetReverbSlot (int slot);
    void undoableSetCurrentTab (int tab);
    bool undo();
    bool redo();

    // The undoable edits made between these form one undo step (the moves
    // of one drag, an algorithm and the tab it implies). Groups may nest;
    // the outermost decides.
    void beginEditGroup();
    void endEditGroup();

    struct ScopedEditGroup
    {
        explicit ScopedEditGroup (Core& c) : core (c) { core.beginEditGroup(); }
        ~ScopedEditGroup() { core.endEditGroup(); }
        Core& core;
        JUCE_DECLARE_NON_COPYABLE (ScopedEditGroup)
    };

    // State -------------------------------------------------------------------
    // Mode 1 (stored preset) or 2 (host state, which adds the state's name and id).
    std::unique_ptr<juce::XmlElement> getState (int mode) const;

    // True when the document was applied: every value that could be read
    // (Preset::restoreFromXml), with the undo history then cleared and "cs"
    // posted; false when it was refused, and then nothing changed. Mode 1 is
    // loadStoredPreset with the master section included as the preferences
    // say; mode 2 loads host state.
    bool setState (int mode, const juce::XmlElement& document);

    // Loads a stored preset: every section, the master section only when
    // includeMaster is set (the caller decides, usually from the preference
    // loadMasterParametersWithPreset). True and false as for setState.
    bool loadStoredPreset (const juce::XmlElement& document, bool includeMaster);

    // Host side ---------------------------------------------------------------
    // The latency reported here holds for the blocks to come: a host whose
    // blocks may come shorter than it prepared for, or are not multiples of
    // 32, gets the 32 samples of the block FIFO from now on.
    void prepareToPlay (juce::AudioProcessor& processor, int expectedBlockSize, bool blockLengthsMayVary = false);

    // Audio thread. Without a processor the last configuration is used. At
    // most maxChannels channels each way are passed on.
    void process (juce::AudioProcessor* processor, juce::AudioBuffer<float>& buffer);

    void configurationChanged (bool inputsChanged, int numInputs, bool outputsChanged, int numOutputs,
                               bool rateChanged, float sampleRate) override;
    void tempoChanged (float bpm) override;
    int getLatencySamples (int blockSize) override;

    // Message thread: posts the "cw" and "cb" raised so far now rather than
    // at the next poll.
    void deliverAudioThreadMessages() { audioMessages.deliver(); }

private:
    void post (const char* code);
    void postParameter (const char* code, int slot, const juce::String& name);
    bool parameterEdited (bool changed, const char* code, const ParameterRef& parameter);
    bool setStateText (juce::String& text, const juce::String& newText, const char* code);
    bool stateApplied (const Preset::LoadResult& result);
    void beginValueTransaction (const ParameterRef& parameter);
    void beginOwnTransaction();

    Preset preset;
    mutable juce::CriticalSection stateTextLock; // host threads may read the texts
    juce::String stateName, stateId;
    std::atomic<int> currentTab { 0 };
    ParameterRef lastEdited;
    int editGroupDepth = 0;
    Observer* observer = nullptr;
    juce::UndoManager undoManager;
    CoreAudioMessages audioMessages { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Core)
};
