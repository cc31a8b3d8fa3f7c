#pragma once

#include "model/Catalog.h"

#include "engine/ReverbEngine.h"

#include <array>
#include <atomic>
#include <map>
#include <vector>

// The engine container of one effect instance (not a stored preset): the DSP
// engine, the ten live sections cloned from the catalog, the map from host
// automation index to parameter, the active algorithm and the modified flag.
//
// Threads. Setters, loading and construction run on the message thread; the
// audio calls (configure, process, setTempo, getLatencySamples) run on the
// host's audio thread, and values reach the engine through its own wait-free
// mailbox. Host threads may read values and texts while the message thread
// writes them, so every write of a parameter's value and every read of one
// holds a small lock (never taken by the audio calls). Names, labels, units,
// groups, position labels and the automation map never change after
// construction and are read without it.
class Preset
{
public:
    // The section table's slots (EffectSections.h).
    static constexpr int numSlots = solavin2::effectsections::numSlots;
    static constexpr int firstAlgorithmSlot = solavin2::effectsections::firstAlgorithmSlot;
    static constexpr int lastAlgorithmSlot = solavin2::effectsections::lastAlgorithmSlot;
    static constexpr int defaultReverbSlot = solavin2::effectsections::defaultAlgorithmSlot;

    // Sections the catalog lacks stay empty: their accessors answer defaults.
    explicit Preset (const kq::Catalog& catalog);

    // The catalog its sections were cloned from (shared by the process).
    const kq::Catalog& getCatalog() const noexcept { return catalog; }
    Preset (const kq::Catalog& catalog, ReverbEngine::AlgorithmFactory factory);
    virtual ~Preset();

    // Tag of a slot ("" outside 0..9), slot of a tag (-1 for any other text,
    // case-sensitive), engine section of a slot (-1 outside 0..9).
    static juce::String getEffectIdOfSlot (int slot);
    static int getSlotOfEffectId (const juce::String& tag);
    static int getEngineSectionOfSlot (int slot) noexcept;
    static bool isAlgorithmSlot (int slot) noexcept { return solavin2::effectsections::isAlgorithmSlot (slot); }

    // Audio thread ---------------------------------------------------------
    void configure (int numInputs, float sampleRate, int numOutputs);
    void process (int numSamples, const float* const* inputs, float* const* outputs);
    int getLatencySamples (int blockSize) const noexcept;
    void expectHostBlocks (int blockSize, bool lengthsMayVary) noexcept { engine.expectHostBlocks (blockSize, lengthsMayVary); }
    void setTempo (float bpm);

    // For observers; the engine's own rules say which calls suit which thread.
    const ReverbEngine& getEngine() const noexcept { return engine; }

    // Message thread -------------------------------------------------------
    // Input left, input right, output left, output right; each read clears that peak.
    void getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept;

    // Selects the slot's engine section even when it is already active;
    // true when the stored slot changed.
    bool setReverbSlot (int slot);
    int getReverbSlot() const noexcept { return reverbSlot.load(); }
    bool isDirty() const noexcept { return dirty.load(); }
    bool setDirty (bool shouldBeDirty) noexcept { return dirty.exchange (shouldBeDirty) != shouldBeDirty; }

    // A parameter of a live section, found once by name, so that edits and
    // reads through it need no lookup: the processor keeps one per host
    // parameter and every undoable edit keeps its own. The parameter is null
    // when the section has none of that name; everything below then answers
    // as for an unknown name. Valid as long as this Preset.
    struct ParameterRef
    {
        int slot = -1;
        juce::String name;
        kq::Parameter* parameter = nullptr;

        bool isSameAs (const ParameterRef& other) const noexcept
        {
            return slot == other.slot && parameter == other.parameter && (parameter != nullptr || name == other.name);
        }
    };

    ParameterRef findParameter (const juce::String& name, int slot) const;

    kq::Effect* getEffect (int slot) const noexcept;
    int getNumParameters (int slot) const noexcept;
    juce::String getParameterNameAt (int slot, int index) const;
    int getNumParamGroups (int slot) const noexcept;
    juce::String getParamGroupName (int slot, int group) const;
    juce::String getParamGroupLabel (int slot, int group) const;
    juce::StringArray getParamGroupParameterNames (int slot, int group) const;

    float getParameterNormalValue (const juce::String& name, int slot) const;
    float getParameterUserValue (const juce::String& name, int slot) const;
    float getParameterNormalValue (const ParameterRef& ref) const;
    float getParameterUserValue (const ParameterRef& ref) const;
    bool isParameterSynced (const ParameterRef& ref) const;
    bool getParameterBoolValue (const ParameterRef& ref) const;
    float getParameterDefaultNormalValue (const juce::String& name, int slot) const;
    bool isParameterSynced (const juce::String& name, int slot) const;
    bool getParameterBoolValue (const juce::String& name, int slot) const;
    int getParameterNumPositions (const juce::String& name, int slot) const;
    int getParameterCurrentPosition (const juce::String& name, int slot) const;
    juce::String getParameterPositionLabel (const juce::String& name, int slot, int position) const;
    juce::String getParameterUnit (const juce::String& name, int slot) const;
    juce::String getParameterText (const juce::String& name, int slot, bool withUnit) const;
    int getParameterType (const juce::String& name, int slot) const; // 0 for an unknown name
    juce::String getParameterLabel (const juce::String& name, int slot) const;
    juce::String getParameterGroup (const juce::String& name, int slot) const;
    juce::String getParameterTooltip (const juce::String& name, int slot) const;
    bool isParameterConstant (const juce::String& name, int slot) const;
    int getParameterAutomationIndex (const juce::String& name, int slot) const;

    bool findAutomationIndex (int index, int& slot, juce::String& name) const;
    bool hasAutomationIndex (int index) const { return automationMap.count (index) != 0; }
    int getMaxAutomationIndex() const noexcept { return maxAutomationIndex; }
    int getNumAutomationEntries() const noexcept { return (int) automationMap.size(); }

    // Each returns true when the edit counts as a change (see the kinds each
    // handles); other kinds and unknown names change nothing. Unforced, so a
    // constant parameter keeps its value although the engine call is made.
    // A value that is not a finite number is refused (false, nothing
    // changes); normal values are held to 0..1 and user values to the range
    // the engine plays, so that what is shown and saved is what is heard.
    bool setParameterNormalValue (const juce::String& name, int slot, float value);
    bool setParameterUserValue (const juce::String& name, int slot, float value);
    bool setParameterBoolValue (const juce::String& name, int slot, bool value);
    bool setParameterSynced (const juce::String& name, int slot, bool synced);
    bool setParameterNormalValue (const ParameterRef& ref, float value);
    bool setParameterUserValue (const ParameterRef& ref, float value);
    bool setParameterBoolValue (const ParameterRef& ref, bool value);
    bool setParameterSynced (const ParameterRef& ref, bool synced);

    // Copies every value of a section read from preset XML into the live
    // section of the same tag and the engine (forced, so constants too),
    // held within the engine's ranges like any edit.
    void applyEffect (const kq::Effect& stored);

    // The `preset` element: version, the active algorithm's tag and the ten sections.
    std::unique_ptr<juce::XmlElement> createXml() const;

    struct LoadResult
    {
        bool applied = false; // false: refused, nothing changed
        int numSkipped = 0;   // values, sections or an algorithm that could not be read
    };

    // Applies every value of every known section that reads, and the
    // algorithm, all at once; what cannot be read (a value, a section of a
    // newer version, an unknown algorithm) is passed over and counted. A
    // document of another root or version, or one that holds nothing to
    // apply, is refused and changes nothing. With includeMaster off the
    // master section is left as it is.
    LoadResult restoreFromXml (const juce::XmlElement& document, bool includeMaster);

    // Whether restoreFromXml would apply the document (rather than refuse
    // it). Reads only the catalog, so any thread may ask.
    bool wouldApply (const juce::XmlElement& document, bool includeMaster) const;

protected:
    // Every selection reaches the engine here.
    virtual void selectEngineSection (int sectionId);

private:
    struct AutomationTarget
    {
        int slot;
        juce::String name;
    };

    // A document read into sections, before anything is applied.
    struct ReadDocument
    {
        std::vector<std::unique_ptr<kq::Effect>> sections; // to apply, in document order
        int reverbSlot = -1;                                // -1: none that reads
        int numSkipped = 0;
        bool applicable = false;
    };

    ReadDocument readDocument (const juce::XmlElement& document, bool includeMaster) const;
    static bool isPresetDocument (const juce::XmlElement& document);

    kq::Parameter* find (const juce::String& name, int slot) const;

    // A user value held within the range of the engine's row behind a
    // section's engine index, or to the end value an edit to it would give
    // (unchanged where the engine has no such row or it is within the range).
    float clampToEngineRange (int slot, int engineIndex, float userValue);

    // The engine's row behind a section's engine index; null where there is none.
    const ParameterDescriptor* findEngineRow (int slot, int engineIndex) const;
    const kq::ParameterGroup* findGroup (int slot, int group) const;

    // An on/off value of a parameter of the given kind: the switch's engine
    // index and its flag are read with the given selectors.
    bool setSwitch (const ParameterRef& ref, int kind, int engineIndexSelector, int flagSelector, bool value);
    void prepareSection (int slot);

    const kq::Catalog& catalog;
    ReverbEngine engine;
    std::array<std::unique_ptr<kq::Effect>, numSlots> effects;
    std::map<int, AutomationTarget> automationMap;
    int maxAutomationIndex = 0;
    std::atomic<int> reverbSlot { defaultReverbSlot };
    std::atomic<bool> dirty { false };

    mutable juce::CriticalSection valueLock;

    JUCE_DECLARE_NON_COPYABLE (Preset)
};
