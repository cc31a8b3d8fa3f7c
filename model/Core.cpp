/*
 * Ties the editable preset to the host, the editor and the undo history. Direct setters change the
 * preset, mark it dirty, post an action code to listeners and tell the observer. The undoable
 * variants hand UndoManager actions built with this Core, grouped into transactions by the last
 * edited parameter or by an explicit edit group. getState and setState move the whole preset
 * through XML, and the audio callbacks pass configuration, tempo and blocks on to the preset.
 */
#include "model/Core.h"

#include "model/presets/ActionCodes.h"
#include "model/SharedRes.h"
#include "model/Tokens.h"
#include "model/XmlAttributes.h"
#include "model/UndoableActions.h"

#include <cmath>

namespace
{
// Process-wide hooks read without a lock. installRecorder is called from initialiseSharedState
// with the maker and product names; tooltipsAtSetUp decides whether that set-up turns tooltips on.
std::atomic<Core::InstallRecorder> installRecorder { nullptr };
std::atomic<bool> tooltipsAtSetUp { true };

// Stands in when the resources hold no catalog, so that an instance still
// builds (with empty sections) rather than crashing.
const kq::Catalog& sharedCatalog()
{
    if (auto* shared = SharedRes::getInstanceWithoutCreating())
        if (auto* catalog = shared->getCatalog())
            return *catalog;

    // Built once from an empty catalog element: it holds only the unnamed category and no
    // templates.
    static const auto empty = kq::Catalog::createFromXml (juce::XmlElement ("catalog"));
    return *empty;
}

} // namespace

Core::Core()
    : preset (sharedCatalog())
{
    // The preset starts sized to the current channel counts and sample rate; configurationChanged
    // resizes it later.
    preset.configure (getNumInputs(), getSampleRate(), getNumOutputs());
}

Core::~Core() = default;

//==============================================================================
void Core::initialiseSharedState()
{
    // The process locale is left alone: every number text we write is locale-free.
    juce::Random::getSystemRandom().setSeedRandomly();

    // getInstance may create the shared resources; if it returns null, seeding the random
    // generator is the only set-up done.
    auto* shared = SharedRes::getInstance();

    if (shared == nullptr)
        return;

    if (auto* preferences = shared->getPreferencesManager())
    {
        const auto file = shared->getUserDataFolder().getChildFile ("preferences.xml");
        // The preferences file is preferences.xml in the user data folder; the update address
        // below is then taken from these preferences.
        preferences->setPropertiesFile (&file);

        // The preferences may name another update service.
        if (auto* endpoint = shared->getUpdateEndpoint())
            endpoint->url = SharedRes::getUpdateServiceAddress (preferences);
    }

    // Set-up only ever turns tooltips on here; with the flag false, they stay as the resources
    // started.
    if (tooltipsAtSetUp.load())
        shared->setTooltipsEnabled (true);

    if (auto* recorder = installRecorder.load())
        recorder (SharedRes::makerName, SharedRes::productName);
}

void Core::releaseSharedState()
{
    SharedRes::deleteInstance();
}

void Core::setInstallRecorder (InstallRecorder recorder) noexcept
{
    installRecorder.store (recorder);
}

void Core::setTooltipsAtSetUp (bool enabled) noexcept
{
    tooltipsAtSetUp.store (enabled);
}

//==============================================================================
juce::String Core::getStateName() const
{
    const juce::ScopedLock lock (stateTextLock);
    return stateName;
}

juce::String Core::getStateId() const
{
    const juce::ScopedLock lock (stateTextLock);
    return stateId;
}

void Core::getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept
{
    preset.getMeterLevels (inLeft, inRight, outLeft, outRight);
}

//==============================================================================
void Core::post (const char* code)
{
    sendActionMessage (code);
}

void Core::postParameter (const char* code, int slot, const juce::String& name)
{
    // Joins the code, slot number and name into one message, so listeners learn which parameter
    // changed.
    sendActionMessage (kq::joinTokens ({ code, juce::String (slot), name }));
}

// Shared tail of every direct setter. Only a real change marks the preset dirty, posts the code
// with slot and name, and reaches the observer; an unchanged value returns false with no message.
bool Core::parameterEdited (bool changed, const char* code, const ParameterRef& parameter)
{
    if (changed)
    {
        preset.setDirty (true);
        postParameter (code, parameter.slot, parameter.name);

        if (observer != nullptr)
            observer->parameterChanged (parameter);
    }

    return changed;
}

// The name-and-slot forms pass whatever findParameter returns on to the reference forms.
bool Core::setParameterUserValue (const juce::String& name, int slot, float value)
{
    return setParameterUserValue (preset.findParameter (name, slot), value);
}

bool Core::setParameterNormalValue (const juce::String& name, int slot, float value)
{
    return setParameterNormalValue (preset.findParameter (name, slot), value);
}

bool Core::setParameterBoolValue (const juce::String& name, int slot, bool value)
{
    return setParameterBoolValue (preset.findParameter (name, slot), value);
}

bool Core::setParameterSynced (const juce::String& name, int slot, bool synced)
{
    return setParameterSynced (preset.findParameter (name, slot), synced);
}

bool Core::setParameterUserValue (const ParameterRef& parameter, float value)
{
    return parameterEdited (preset.setParameterUserValue (parameter, value), solavin2::actioncodes::parameterUserValue, parameter);
}

bool Core::setParameterNormalValue (const ParameterRef& parameter, float value)
{
    return parameterEdited (preset.setParameterNormalValue (parameter, value), solavin2::actioncodes::parameterNormalValue, parameter);
}

bool Core::setParameterBoolValue (const ParameterRef& parameter, bool value)
{
    return parameterEdited (preset.setParameterBoolValue (parameter, value), solavin2::actioncodes::parameterBoolValue, parameter);
}

bool Core::setParameterSynced (const ParameterRef& parameter, bool synced)
{
    return parameterEdited (preset.setParameterSynced (parameter, synced), solavin2::actioncodes::parameterSynced, parameter);
}

// A new reverb slot changes the whole model, so the observer gets modelReplaced(false) rather than
// parameterChanged.
bool Core::setReverbSlot (int slot)
{
    if (! preset.setReverbSlot (slot))
        return false;

    preset.setDirty (true);
    post (solavin2::actioncodes::algorithmChanged);

    if (observer != nullptr)
        observer->modelReplaced (false);

    return true;
}

bool Core::setCurrentTab (int tab)
{
    // exchange stores and compares in one step; selecting the current tab again posts nothing.
    if (currentTab.exchange (tab) == tab)
        return false;

    post (solavin2::actioncodes::tabChanged);
    return true;
}

bool Core::setDirty (bool shouldBeDirty)
{
    if (! preset.setDirty (shouldBeDirty))
        return false;

    post (solavin2::actioncodes::dirtyChanged);
    return true;
}

bool Core::setStateName (const juce::String& name)
{
    return setStateText (stateName, name, solavin2::actioncodes::stateNameChanged);
}

bool Core::setStateId (const juce::String& id)
{
    return setStateText (stateId, id, solavin2::actioncodes::stateIdChanged);
}

// The lock covers only the compare and store. The post happens after it is released, so a listener
// calling getStateName does not meet the lock still held.
bool Core::setStateText (juce::String& text, const juce::String& newText, const char* code)
{
    {
        const juce::ScopedLock lock (stateTextLock);

        if (text == newText)
            return false;

        text = newText;
    }

    post (code);
    return true;
}

//==============================================================================
void Core::beginValueTransaction (const ParameterRef& parameter)
{
    // Successive edits of the same parameter merge into one undo step: a drag from 0.2 through 0.5
    // to 0.7 undoes in one go back to 0.2. Inside an edit group no new transaction starts at all.
    if (editGroupDepth > 0 || parameter.isSameAs (lastEdited))
        return;

    lastEdited = parameter;
    undoManager.beginNewTransaction();
}

void Core::beginOwnTransaction()
{
    if (editGroupDepth > 0)
        return;

    // Clearing lastEdited makes the next value edit, even of the same parameter, start a step of
    // its own.
    lastEdited = {};
    undoManager.beginNewTransaction();
}

void Core::undoableSetParameterUserValue (const juce::String& name, int slot, float value)
{
    undoableSetParameterUserValue (preset.findParameter (name, slot), value);
}

void Core::undoableSetParameterNormalValue (const juce::String& name, int slot, float value)
{
    undoableSetParameterNormalValue (preset.findParameter (name, slot), value);
}

void Core::undoableSetParameterBoolValue (const juce::String& name, int slot, bool value)
{
    undoableSetParameterBoolValue (preset.findParameter (name, slot), value);
}

void Core::undoableSetParameterSynced (const juce::String& name, int slot, bool synced)
{
    undoableSetParameterSynced (preset.findParameter (name, slot), synced);
}

// A value that is no number never enters the history (the setters would
// refuse it anyway); a normal value is held to 0..1 before it does.
void Core::undoableSetParameterUserValue (const ParameterRef& parameter, float value)
{
    // NaN and infinities are rejected before a transaction begins, so they leave no empty undo
    // step.
    if (! std::isfinite (value))
        return;

    beginValueTransaction (parameter);
    undoManager.perform (new SetParameterUserValueAction (*this, parameter, value));
}

void Core::undoableSetParameterNormalValue (const ParameterRef& parameter, float value)
{
    if (! std::isfinite (value))
        return;

    beginValueTransaction (parameter);
    // Clamped before it is recorded, so 1.3 is stored and undone as 1.0.
    undoManager.perform (new SetParameterNormalValueAction (*this, parameter, juce::jlimit (0.0f, 1.0f, value)));
}

void Core::undoableSetParameterBoolValue (const ParameterRef& parameter, bool value)
{
    beginOwnTransaction();
    undoManager.perform (new SetParameterBoolValueAction (*this, parameter, value));
}

void Core::undoableSetParameterSynced (const ParameterRef& parameter, bool synced)
{
    beginOwnTransaction();
    undoManager.perform (new SetParameterSyncedAction (*this, parameter, synced));
}

void Core::undoableSetReverbSlot (int slot)
{
    beginOwnTransaction();
    undoManager.perform (new SetReverbSlotAction (*this, slot));
}

void Core::undoableSetCurrentTab (int tab)
{
    beginOwnTransaction();
    undoManager.perform (new SetCurrentTabAction (*this, tab));
}

void Core::beginEditGroup()
{
    // Only the outermost begin opens a transaction; nested groups just count, so the edits at
    // every level undo together.
    if (editGroupDepth++ == 0)
    {
        lastEdited = {};
        undoManager.beginNewTransaction();
    }
}

void Core::endEditGroup()
{
    jassert (editGroupDepth > 0);
    // An unbalanced end asserts in debug builds and is otherwise ignored, so the depth never goes
    // below zero.
    if (editGroupDepth > 0 && --editGroupDepth == 0)
        lastEdited = {}; // the next edit starts a step of its own
}

bool Core::undo()
{
    if (! undoManager.undo())
        return false;

    post (solavin2::actioncodes::undoneOrRedone);
    return true;
}

bool Core::redo()
{
    if (! undoManager.redo())
        return false;

    post (solavin2::actioncodes::undoneOrRedone);
    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Core::getState (int mode) const
{
    auto document = preset.createXml();

    // Only host state carries the state's name and id; other modes get the bare preset XML.
    if (mode == hostStateMode)
    {
        document->setAttribute ("_statename", getStateName());
        document->setAttribute ("_stateid", getStateId());
    }

    return document;
}

bool Core::setState (int mode, const juce::XmlElement& document)
{
    if (mode == storedPresetMode)
    {
        auto* preferences = SharedRes::findPreferencesManager();
        // A stored preset includes master parameters only when the preferences ask for it; without
        // a preferences manager includeMaster is false. This path never reads the name and id
        // attributes.
        return loadStoredPreset (document, preferences != nullptr && preferences->getLoadMasterParametersWithPreset());
    }

    if (! stateApplied (preset.restoreFromXml (document, true)))
        return false;

    if (mode == hostStateMode)
    {
        if (auto* name = kq::findAttribute (document, "_statename"))
            setStateName (*name);

        if (auto* id = kq::findAttribute (document, "_stateid"))
            setStateId (*id);
    }

    // stateLoaded is posted after the name and id are set, so listeners see the new ones.
    post (solavin2::actioncodes::stateLoaded);
    return true;
}

bool Core::loadStoredPreset (const juce::XmlElement& document, bool includeMaster)
{
    if (! stateApplied (preset.restoreFromXml (document, includeMaster)))
        return false;

    post (solavin2::actioncodes::stateLoaded);
    return true;
}

// A refused load changes nothing and tells nobody. One that applied, whole
// or with what could not be read passed over, replaces the model: the undo
// history goes, and the observer hears of it at once ("cs" follows once the
// state's name and id are in).
bool Core::stateApplied (const Preset::LoadResult& result)
{
    if (! result.applied)
        return false;

    // A load replaces the model, so the old history is cleared, and beginOwnTransaction makes the
    // next edit start a fresh step.
    undoManager.clearUndoHistory();
    beginOwnTransaction();

    if (observer != nullptr)
        observer->modelReplaced (true);

    return true;
}

//==============================================================================
void Core::prepareToPlay (juce::AudioProcessor& processor, int expectedBlockSize, bool blockLengthsMayVary)
{
    // The processor's settings are taken first, then the preset learns the block size, and the
    // latency is updated last.
    updateFromProcessor (processor);
    preset.expectHostBlocks (expectedBlockSize, blockLengthsMayVary);
    updateLatency (expectedBlockSize, processor);
}

void Core::process (juce::AudioProcessor* processor, juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    if (processor != nullptr)
    {
        // With a null processor, the processor update, latency note and play-head update are
        // skipped, but the buffer is still processed.
        updateFromProcessor (*processor);
        noteLatency (numSamples);
        updatePlayHead (*processor);
    }

    const int available = buffer.getNumChannels();

    if (available <= 0 || numSamples <= 0)
        return;

    // A layout wider than the buffer (or than the arrays) repeats the last
    // channel rather than reading past either.
    const float* inputs[maxChannels] {};
    float* outputs[maxChannels] {};

    // A stereo layout over a one-channel buffer has available 1, so inputs[0] and inputs[1] both
    // read channel 0. Slots at or beyond the layout's channel count stay null.
    for (int i = 0; i < juce::jmin (getNumInputs(), maxChannels); ++i)
        inputs[i] = buffer.getReadPointer (juce::jmin (i, available - 1));

    for (int i = 0; i < juce::jmin (getNumOutputs(), maxChannels); ++i)
        outputs[i] = buffer.getWritePointer (juce::jmin (i, available - 1));

    preset.process (numSamples, inputs, outputs);
}

void Core::configurationChanged (bool, int numInputs, bool, int numOutputs, bool, float sampleRate)
{
    preset.configure (numInputs, sampleRate, numOutputs);
    // Queues a configurationChanged note only after the preset has been reconfigured.
    audioMessages.push (CoreAudioMessages::configurationChanged);
}

void Core::tempoChanged (float bpm)
{
    preset.setTempo (bpm);
    audioMessages.push (CoreAudioMessages::tempoChanged);
}

int Core::getLatencySamples (int blockSize)
{
    return preset.getLatencySamples (blockSize);
}
