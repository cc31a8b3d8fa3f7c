// What keeps the core editor in line with the model and the preferences:
// the message dispatcher, the meters' timer, the bottom bar and the
// preferences panel.

#include "ui/editor/CoreEditor.h"
#include "ui/editor/CoreEditorParts.h"

#include "model/presets/ActionCodes.h"
#include "ui/widgets/EditorPlatform.h"
#include "ui/browser/PresetManagerComponentBase.h"
#include "model/Tokens.h"
#include "ui/editor/UpdateDialogs.h"

#include <atomic>

using namespace solavin2::coreeditor;

namespace
{
// The update check runs once per process, on the first editor told "er".
std::atomic<bool> updateCheckRan { false };

// The manual is looked up under this file name in the all-users data folder that openManual is
// given.
const juce::String manualFileName ("SOLAVIN 2 Manual.pdf");

// The manual lies in the all-users data folder, where the plug-ins'
// install puts it. When it is not there, or no program could be started for
// it, the user learns where it belongs rather than seeing nothing happen.
void openManual (const juce::File& commonDataFolder, juce::Component* over)
{
    const auto manual = commonDataFolder.getChildFile (manualFileName);
    auto& platform = EditorPlatform::get();

    // Existence is checked first, so the second message only appears when the file is in place but
    // opening it failed; each box names the full path the user needs.
    if (! manual.existsAsFile())
        platform.showErrorBox ("Manual not found", "The manual is not installed. It belongs here:\n" + manual.getFullPathName()
                                                       + "\n\nInstall SOLAVIN 2 again to put it there.",
                               over);
    else if (! platform.openDocument (manual))
        platform.showErrorBox ("The manual could not be opened",
                               "No program for PDF documents could be started. The manual is here:\n" + manual.getFullPathName(),
                               over);
}
} // namespace

// Reads the process-wide flag that runUpdateCheck sets; it stays true for the rest of the process,
// whichever editor set it.
bool CoreEditor::hasUpdateCheckRun() noexcept
{
    return updateCheckRan.load();
}

//==============================================================================
void CoreEditor::actionListenerCallback (const juce::String& message)
{
    // The first token is the action code and the rest are its arguments: for parameter messages
    // the slot and the parameter name, for smart-fader messages the algorithm slot and the fader.
    const auto tokens = kq::splitTokens (message);
    const auto& code = tokens[0];

    // A first refresh and a loaded state can each change any value at once, so every control is
    // set again from the model.
    if (code == solavin2::actioncodes::editorFirstRefresh || code == solavin2::actioncodes::stateLoaded)
        refreshAll();
    else if (code == solavin2::actioncodes::editorBuilt)
        runUpdateCheck();
    else if (code == solavin2::actioncodes::algorithmChanged)
    {
        // Smart faders come first because their assignments belong to the algorithm. The tab
        // buttons and panels follow the new algorithm's groups, and undo and dirty follow because
        // switching is an undoable edit.
        updateAllSmartFaders();
        updateAlgorithmCombo();
        updateTabButtons();
        updateTabPanels();
        updateUndoRedoButtons();
        updateDirtyIndicator();
    }
    else if (code == solavin2::actioncodes::tabChanged)
    {
        updateTabButtons();
        updateTabPanels();
        updateUndoRedoButtons();
    }
    else if (code == solavin2::actioncodes::parameterUserValue || code == solavin2::actioncodes::parameterNormalValue
             || code == solavin2::actioncodes::parameterBoolValue || code == solavin2::actioncodes::parameterSynced)
    {
        // The sync flag is applied before the value, so the knob's default already matches the
        // flag when the value and its text are refreshed.
        if (code == solavin2::actioncodes::parameterSynced)
            updateSyncedParameter (tokens[1].getIntValue(), tokens[2]);
        updateParameterControls (tokens[1].getIntValue(), tokens[2]);
        updateUndoRedoButtons();
        updateDirtyIndicator();
    }
    else if (code == solavin2::actioncodes::smartFaderChanged)
    {
        // Only the active algorithm's faders are on screen, so a change to another algorithm's
        // assignment updates no fader. It is still an edit, so undo and dirty are refreshed in
        // both cases.
        if (tokens[1].getIntValue() == activeAlgorithm())
        {
            const int fader = tokens[2].getIntValue();
            updateSmartFaderControls (fader);
            updateSmartFaderSync (fader);
            updateSmartFaderValue (fader);
        }
        updateUndoRedoButtons();
        updateDirtyIndicator();
    }
    else if (code == solavin2::actioncodes::undoneOrRedone)
    {
        updateUndoRedoButtons();
        updateDirtyIndicator();
    }
    else if (code == solavin2::actioncodes::dirtyChanged)
        updateDirtyIndicator();
    else if (code == solavin2::actioncodes::stateNameChanged)
        updateLoadedPresetName();
    else if (code == solavin2::actioncodes::stateIdChanged)
        selectLoadedPreset();
    else if (code == solavin2::actioncodes::preferenceChanged)
    {
        updatePreferenceToggles();
        updateTooltipsButton();
    }
    else if (code == solavin2::actioncodes::configurationChanged)
        updateSourcePointLabels();
}

// Walks every slot's parameters and then every other part of the panel, in the same order the
// individual messages use.
void CoreEditor::refreshAll()
{
    const auto& preset = core.getPreset();

    for (int slot = 0; slot < solavin2::effectsections::numSlots; ++slot)
    {
        for (int i = 0; i < preset.getNumParameters (slot); ++i)
        {
            const auto name = preset.getParameterNameAt (slot, i);
            // Constant parameters get no control, so there is nothing to update for them.
            if (preset.isParameterConstant (name, slot))
                continue;

            updateParameterControls (slot, name);
            // Only syncable parameters have a sync button and a default that depends on the flag.
            if (preset.getParameterType (name, slot) == kq::Parameter::engineSyncable)
                updateSyncedParameter (slot, name);
        }
    }

    updateAllSmartFaders();
    updateAlgorithmCombo();
    updateTabButtons();
    updateTabPanels();
    updateUndoRedoButtons();
    updateDrawer();
    updateDirtyIndicator();
    updateLoadedPresetName();
    selectLoadedPreset();
    updateSourcePointLabels();
    updatePreferenceToggles();
    updateTooltipsButton();
    // The meters are read once now rather than waiting for the first tick of the timer.
    updateMeters();
}

void CoreEditor::runUpdateCheck()
{
    // exchange returns the previous value, so only the first caller sees false and goes on. Every
    // later caller, from any editor instance, returns here.
    if (updateCheckRan.exchange (true))
        return;

    // The dialogs belong to the editor window; a panel shown on its own is its own window.
    juce::Component* window = findParentComponentOfClass<juce::AudioProcessorEditor>();
    // Without an enclosing processor editor, the dialogs are placed over the panel's top-level
    // component.
    kq::runFirstUpdateCheck (window != nullptr ? *window : *getTopLevelComponent());
}

void CoreEditor::timerCallback (int timerId)
{
    if (timerId == meterTimerId)
        updateMeters();
}

//==============================================================================
void CoreEditor::updateUndoRedoButtons()
{
    // The buttons are found by path; a missing one is skipped.
    if (auto* undo = getComponent (bottomPanelName + "/undoButton"))
        undo->setEnabled (core.canUndo());
    if (auto* redo = getComponent (bottomPanelName + "/redoButton"))
        redo->setEnabled (core.canRedo());
}

// The browser beside this panel shows the processor's loaded preset: the
// dot while it has unsaved changes, its name, and its slot selected.
void CoreEditor::updateDirtyIndicator()
{
    // Without a browser there is nothing to tell.
    if (browser != nullptr)
        browser->setDirtyIndicatorVisible (core.isDirty());
}

void CoreEditor::updateLoadedPresetName()
{
    if (browser != nullptr)
        browser->setLoadedPresetName (core.getStateName());
}

void CoreEditor::selectLoadedPreset()
{
    if (browser != nullptr)
        browser->selectPresetById (core.getStateId());
}

void CoreEditor::updatePreferenceToggles()
{
    auto* prefs = shared().getPreferencesManager();
    if (prefs == nullptr)
        return;

    // The box shows the opposite of the stored preference: the preference is about loading the
    // master levels, while the box is about not loading them.
    const std::pair<const char*, bool> toggles[] {
        // The box reads "Don't change IN, DRY and WET upon preset loading".
        { "ignoreMasterParametersWithPresetButton", ! prefs->getLoadMasterParametersWithPreset() },
        { "confirmLosingChangesButton", prefs->getConfirmLosingChanges() },
        { "confirmOverwritingPresetButton", prefs->getConfirmOverwritingPreset() },
    };
    // The toggles are set without notification, so buttonClicked does not write the same value
    // back to the preferences.
    for (const auto& [name, state] : toggles)
        if (auto* toggle = getComponent<juce::Button> (preferencesPanelName + "/" + name))
            toggle->setToggleState (state, juce::dontSendNotification);
}

void CoreEditor::updatePreferencesPanel()
{
    if (auto* panel = getComponent (preferencesPanelName))
    {
        // Hidden panels go to the back. A shown one comes to the front and takes the focus only if
        // it is actually on screen.
        panel->setVisible (preferencesShown);
        if (preferencesShown)
            panel->toFront (panel->isShowing());
        else
            panel->toBack();
    }

    // Set without notification, so the button does not click itself and toggle preferencesShown
    // again.
    if (auto* button = getComponent<juce::Button> (bottomPanelName + "/preferencesButton"))
        button->setToggleState (preferencesShown, juce::dontSendNotification);
}

void CoreEditor::updateTooltipsButton()
{
    auto* prefs = shared().getPreferencesManager();
    if (prefs == nullptr)
        return;

    const bool enabled = prefs->getShowTooltips();
    // The preference is pushed to the shared state here, so an edit made in another window also
    // reaches this instance.
    shared().setTooltipsEnabled (enabled);
    // This editor is shown (its first refresh runs as it is built): its tips
    // need the tooltip window, which no instance without an editor makes.
    shared().editorShown();
    if (auto* button = getComponent<juce::Button> (bottomPanelName + "/tooltipsButton"))
        button->setToggleState (enabled, juce::dontSendNotification);
}

//==============================================================================
void CoreEditor::buttonClicked (juce::Button* button)
{
    // Taking the focus makes an open value field lose it, and losing the focus closes that field
    // without applying it.
    if (isShowing())
        grabKeyboardFocus(); // closes an open value field

    const auto& name = button->getName();
    const auto tokens = kq::splitTokens (name);
    // For toggling buttons this is the state after the click.
    const bool on = button->getToggleState();
    auto* prefs = shared().getPreferencesManager();
    const auto* attachment = attachmentOf (button);

    // tokens[1] is the tab index. The buttons themselves change only when the Core answers with
    // its tab message.
    if (tokens[0] == "paramTabButton")
        core.undoableSetCurrentTab (tokens[1].getIntValue());
    else if (tokens[0] == "paramTabEnableButton" || name == "dryEnableButton" || name == "wetEnableButton")
    {
        // The tab enable buttons and the dry and wet power buttons write their attached bool
        // parameter; a button with no attachment does nothing.
        if (attachment != nullptr)
            core.undoableSetParameterBoolValue (attachment->parameter, on);
    }
    else if (tokens[0] == "paramSyncButton")
    {
        if (attachment != nullptr)
            core.undoableSetParameterSynced (attachment->parameter, on);
    }
    else if (tokens[0] == "decParamButton" || tokens[0] == "incParamButton")
    {
        if (attachment == nullptr)
            return;
        const int slot = attachment->parameter.slot;
        const auto& parameter = attachment->parameter.name;
        const auto& preset = core.getPreset();
        // The new position is clamped to the parameter's positions. With 4 positions, last is 3:
        // incrementing at 3 gives 4, which is held at 3, and decrementing at 0 gives -1, which
        // becomes 0. jmax keeps the range valid when there are no positions.
        const int last = preset.getParameterNumPositions (parameter, slot) - 1;
        const int position = preset.getParameterCurrentPosition (parameter, slot) + (tokens[0] == "incParamButton" ? 1 : -1);
        core.undoableSetParameterUserValue (attachment->parameter, (float) juce::jlimit (0, juce::jmax (0, last), position));
    }
    else if (tokens[0] == "smartSyncButton")
    {
        // The fader's target is resolved at click time; an unassigned fader changes nothing.
        int slot = -1;
        juce::String parameter;
        if (faderTarget (tokens[1].getIntValue(), slot, parameter))
            core.undoableSetParameterSynced (parameter, slot, on);
    }
    else if (name == "undoButton")
        core.undo();
    else if (name == "redoButton")
        core.redo();
    else if (name == "manualButton")
        openManual (shared().getCommonDataFolder(), this);
    else if (name == "preferencesButton")
    {
        // Held for two seconds, the button repeats its click while the mouse
        // still holds it down: that shows the user's data folder and nothing
        // else. (A click from the keyboard also shows the button down.)
        if (button->isDown() && button->isMouseButtonDown())
            EditorPlatform::get().revealToUser (shared().getUserDataFolder());
        else
        {
            // The panel follows the button's new state.
            preferencesShown = on;
            updatePreferencesPanel();
        }
    }
    else if (name == "tooltipsButton")
    {
        // Only the preference is written here; the button and the tooltip state follow when the
        // preference answers through updateTooltipsButton.
        if (prefs != nullptr)
            prefs->setShowTooltips (on);
    }
    else if (name == "closePreferencesButton")
    {
        preferencesShown = false;
        updatePreferencesPanel();
    }
    else if (prefs == nullptr)
        return;
    else if (name == "confirmLosingChangesButton")
        prefs->setConfirmLosingChanges (on);
    else if (name == "confirmOverwritingPresetButton")
        prefs->setConfirmOverwritingPreset (on);
    else if (name == "ignoreMasterParametersWithPresetButton")
        prefs->setLoadMasterParametersWithPreset (! on);
    else if (name == "resetSlidersButton")
        askToRestoreSmartFaders();
}
