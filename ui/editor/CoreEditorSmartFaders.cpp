// The six smart faders: their refresh, drag-and-drop assignment and the drop
// highlight. Their edits go to the host's fader parameters (index i + 2),
// which the processor maps to whatever the fader stands for.

#include "ui/editor/CoreEditor.h"
#include "ui/editor/CoreEditorParts.h"

#include "ui/widgets/ProSlider.h"
#include "model/Tokens.h"

using namespace solavin2::coreeditor;

namespace
{
// This is the fill opacity of the drop highlight, while the outline and the cross are drawn at
// full opacity.
constexpr float highlightAlpha = 0.1f;
constexpr float highlightCorner = 5.0f;
constexpr float highlightLine = 2.0f;
// Pixels by which the cross is kept inside the highlight frame.
constexpr int crossInset = 2;

// Builds a component name from a prefix and a fader index, and faderOfTarget reads such names back
// by their prefix and by the number after the last ';'.
juce::String faderPart (const char* first, int fader) { return kq::joinTokens ({ first, juce::String (fader) }); }

// Drags that start on a parameter slider or on one of the three level sliders can assign a fader.
bool isParameterSource (const juce::String& description)
{
    return description.startsWith ("paramSlider;") || description == "inLevelSlider" || description == "dryLevelSlider"
           || description == "wetLevelSlider";
}

// Drags that start on a fader's own slider or knob, whose descriptions end in that fader's index.
bool isFaderSource (const juce::String& description)
{
    return description.startsWith ("smartSlider;") || description.startsWith ("smartDisplaySlider;");
}

// Reads the index after the last ';', so "smartSlider;4" gives 4.
int numberAfterLastSeparator (const juce::String& text) { return text.fromLastOccurrenceOf (";", false, false).getIntValue(); }

PreferencesManager* preferences() { return shared().getPreferencesManager(); }
} // namespace

//==============================================================================
void CoreEditor::updateSmartFaderControls (int fader)
{
    auto* label = getComponent<juce::Label> (faderPart ("smartLabel", fader));
    auto* display = getComponent<juce::Label> (faderPart ("smartDisplay", fader));
    auto* knob = getComponent<kq::ProSlider> (faderPart ("smartDisplaySlider", fader));
    auto* slider = getComponent<kq::ProSlider> (faderPart ("smartSlider", fader));
    auto* sync = getComponent<juce::Button> (faderPart ("smartSyncButton", fader));
    auto* prefs = preferences();
    // All five controls and the preferences must be found, otherwise nothing is changed.
    if (label == nullptr || display == nullptr || knob == nullptr || slider == nullptr || sync == nullptr || prefs == nullptr)
        return;

    const auto* dragImage = image ("smart-display-drag");
    const bool assigned = ! prefs->isSmartFaderUnassigned (activeAlgorithm(), fader);

    // An unassigned fader is blanked without notifications, so no value change reaches listeners,
    // and its sync button is hidden.
    if (! assigned)
    {
        label->setText ({}, juce::dontSendNotification);
        slider->setValue (0.0, juce::dontSendNotification);
        knob->setValue (0.0, juce::dontSendNotification);
        sync->setToggleState (false, juce::dontSendNotification);
        display->setText ({}, juce::dontSendNotification);
        sync->setVisible (false);
    }
    else
    {
        int slot = -1;
        juce::String name;
        // The preferences fill in slot and name for this algorithm and fader.
        prefs->getSmartFaderAssignment (activeAlgorithm(), fader, slot, name);
        const auto& preset = core.getPreset();

        label->setText (preset.getParameterLabel (name, slot), juce::dontSendNotification);
        // The sync button shows only when the assigned parameter is syncable.
        sync->setVisible (preset.getParameterType (name, slot) == kq::Parameter::engineSyncable);
        slider->setDefaultValue (preset.getParameterDefaultNormalValue (name, slot));
        knob->setDefaultValue (preset.getParameterDefaultNormalValue (name, slot));
    }

    // In both branches the enabled state of all five controls follows the assignment.
    for (juce::Component* part : { (juce::Component*) label, (juce::Component*) display, (juce::Component*) knob,
                                   (juce::Component*) slider, (juce::Component*) sync })
        part->setEnabled (assigned);

    // Only an assigned fader can be dragged away.
    slider->setDragAndDrop (assigned, nullptr);
    // Only the knob gets the drag image, and the slider drags without one.
    knob->setDragAndDrop (assigned, dragImage);
}

// Returns false and leaves slot and name untouched when the preferences are missing or the fader
// is unassigned, so callers set both before calling.
bool CoreEditor::faderTarget (int fader, int& slot, juce::String& name) const
{
    auto* prefs = preferences();
    if (prefs == nullptr || prefs->isSmartFaderUnassigned (activeAlgorithm(), fader))
        return false;
    prefs->getSmartFaderAssignment (activeAlgorithm(), fader, slot, name);
    return true;
}

void CoreEditor::updateSmartFaderSync (int fader)
{
    int slot = -1;
    juce::String name;
    if (! faderTarget (fader, slot, name))
        return;
    const auto& preset = core.getPreset();
    // For a non-syncable parameter the toggle keeps the state that updateSmartFaderControls left
    // it in.
    if (preset.getParameterType (name, slot) != kq::Parameter::engineSyncable)
        return;

    if (auto* sync = getComponent<juce::Button> (faderPart ("smartSyncButton", fader)))
        sync->setToggleState (preset.isParameterSynced (name, slot), juce::dontSendNotification);

    // The default depends on the sync flag.
    for (const char* part : { "smartSlider", "smartDisplaySlider" })
        if (auto* slider = getComponent<kq::ProSlider> (faderPart (part, fader)))
            slider->setDefaultValue (preset.getParameterDefaultNormalValue (name, slot));
}

void CoreEditor::updateSmartFaderValue (int fader)
{
    int slot = -1;
    juce::String name;
    if (! faderTarget (fader, slot, name))
        return;

    updateValueDisplay (faderPart ("smartDisplay", fader), slot, name, true);
    updateSliderValue (faderPart ("smartSlider", fader), slot, name);
    updateSliderValue (faderPart ("smartDisplaySlider", fader), slot, name);
}

void CoreEditor::updateAllSmartFaders()
{
    // Controls are refreshed before values, so each value goes into controls that already show the
    // current assignment.
    for (int fader = 0; fader < layout::smartFaderCount; ++fader)
    {
        updateSmartFaderControls (fader);
        updateSmartFaderValue (fader);
    }
}

//==============================================================================
int CoreEditor::faderOfTarget (const juce::String& componentName)
{
    // The prefix "smartDisplay;" cannot match "smartDisplaySlider;4" because of the ';', so the
    // order of these prefixes does not matter, and any other name gives -1.
    for (const char* first : { "smartSlider;", "smartDisplaySlider;", "smartDisplay;", "smartLabel;", "smartSyncButton;" })
        if (componentName.startsWith (first))
            return numberAfterLastSeparator (componentName);
    return -1;
}

// Decides what a drop does without changing anything: it either assigns a parameter to the target
// fader, clears the dragged fader, or returns the default result for no action.
CoreEditor::DropResult CoreEditor::dropRule (const juce::String& description, const juce::String& sourceParentName,
                                             const juce::String& targetName)
{
    DropResult result;
    // An empty target name, which itemDropped passes when the drop lands on no child, always means
    // no action.
    if (targetName.isEmpty())
        return result;

    const int target = faderOfTarget (targetName);

    if (isParameterSource (description))
    {
        if (target < 0)
            return result;

        result.kind = DropResult::Kind::assign;
        result.fader = target;
        // For example, "paramSlider;gain" dropped on "smartLabel;2" gives fader 2 the second token
        // "gain" and the slot of the panel that holds the slider.
        if (description.startsWith ("paramSlider;"))
        {
            result.slot = slotOfPanel (sourceParentName);
            result.parameter = kq::splitTokens (description)[1];
        }
        else
        {
            result.slot = masterSlot;
            // Level sliders map to the master slot, so "dryLevelSlider" becomes "dry_level".
            result.parameter = description.upToFirstOccurrenceOf ("LevelSlider", false, false) + "_level";
        }
        // A source panel with no slot, or a missing parameter name, cancels the whole assignment.
        if (result.slot < 0 || result.parameter.isEmpty())
            result = {};
        return result;
    }

    if (isFaderSource (description))
    {
        // On itself nothing changes; anywhere else in the panel the fader is cleared.
        const int source = numberAfterLastSeparator (description);
        if (target != source)
        {
            result.kind = DropResult::Kind::clear;
            result.fader = source;
        }
    }
    return result;
}

void CoreEditor::setDropHighlight (bool crossed, int fader)
{
    // Repaints only when the highlight state actually changes, because drag moves arrive many
    // times.
    if (crossed == highlightCrossed && fader == highlightedFader)
        return;

    highlightCrossed = crossed;
    highlightedFader = fader;
    repaint();
}

bool CoreEditor::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    if (isParameterSource (description))
        return true;

    // A fader drag is accepted only while that fader is assigned, which matches the fader being
    // draggable only then.
    if (isFaderSource (description))
        if (auto* prefs = preferences())
            return ! prefs->isSmartFaderUnassigned (activeAlgorithm(), numberAfterLastSeparator (description));

    return false;
}

void CoreEditor::itemDragMove (const SourceDetails& details)
{
    const auto description = details.description.toString();
    auto* target = getComponentAt (details.localPosition);

    // Over nothing, or over the panel background, the highlight is removed.
    if (target == nullptr || target == this)
    {
        setDropHighlight (false, -1);
        return;
    }

    const int targetFader = faderOfTarget (target->getName());

    if (isParameterSource (description))
        setDropHighlight (false, targetFader);
    else if (isFaderSource (description))
    {
        const int source = numberAfterLastSeparator (description);
        // A fader drag keeps highlighting its own fader and crosses it out whenever the pointer
        // leaves it, which shows that the drop will clear it.
        setDropHighlight (targetFader != source, source);
    }
}

void CoreEditor::itemDropped (const SourceDetails& details)
{
    // Takes the keyboard focus back only while the editor is on screen.
    if (isShowing())
        grabKeyboardFocus();
    // The highlight is cleared before the rule runs, whatever the drop turns out to do.
    setDropHighlight (false, -1);

    auto* target = getComponentAt (details.localPosition);
    auto* source = details.sourceComponent.get();
    // The parent's name tells dropRule which slot panel a parameter slider came from, and a
    // missing source or parent gives an empty name.
    const auto sourceParent = source != nullptr && source->getParentComponent() != nullptr ? source->getParentComponent()->getName()
                                                                                             : juce::String();

    const auto rule = dropRule (details.description.toString(), sourceParent,
                                target == nullptr || target == this ? juce::String() : target->getName());

    // The preferences answer "cm", which refreshes the fader.
    if (auto* prefs = preferences())
    {
        // Nothing happens when the preferences are missing or the rule is neither assign nor
        // clear, and clearing stores slot -1 with an empty name.
        if (rule.kind == DropResult::Kind::assign)
            prefs->setSmartFaderAssignment (activeAlgorithm(), rule.fader, rule.slot, rule.parameter);
        else if (rule.kind == DropResult::Kind::clear)
            prefs->setSmartFaderAssignment (activeAlgorithm(), rule.fader, -1, {});
    }
}

void CoreEditor::paintOverChildren (juce::Graphics& g)
{
    // A fader of -1 means no highlight is shown.
    if (highlightedFader < 0)
        return;

    // The slider part of the highlight is drawn only while the drawer is open.
    const bool tall = isDrawerOpen();
    const auto accent = juce::Colour (valueColour);
    const auto display = bounds (layout::smartDisplayHighlight (highlightedFader)).toFloat();
    const auto slider = bounds (layout::smartSliderHighlight (highlightedFader)).toFloat();

    g.setOpacity (1.0f);
    g.setColour (accent.withAlpha (highlightAlpha));
    g.fillRoundedRectangle (display, highlightCorner);
    if (tall)
        g.fillRoundedRectangle (slider, highlightCorner);

    // Draws the full-opacity frame and, for a crossed highlight, both diagonals of the frame
    // shrunk by crossInset.
    auto outline = [&] (juce::Rectangle<float> frame)
    {
        g.setColour (accent);
        g.drawRoundedRectangle (frame, highlightCorner, highlightLine);
        if (highlightCrossed)
        {
            const auto inner = frame.reduced ((float) crossInset);
            g.drawLine (inner.getX(), inner.getY(), inner.getRight(), inner.getBottom(), highlightLine);
            g.drawLine (inner.getRight(), inner.getY(), inner.getX(), inner.getBottom(), highlightLine);
        }
    };

    outline (display);
    if (tall)
        outline (slider);
}

void CoreEditor::askToRestoreSmartFaders()
{
    // Asynchronous: a plug-in must not run a modal loop inside the host.
    juce::Component::SafePointer<CoreEditor> self (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, "Restore Smart Faders factory associations",
                                        "Do you really want to restore the default slider associations? This operation cannot be undone",
                                        "Yes", "No", findParentComponentOfClass<juce::AudioProcessorEditor>(),
                                        juce::ModalCallbackFunction::create ([self] (int answer)
                                                                             {
                                                                                 // Only a nonzero answer, from the Yes button,
                                                                                 // restores the defaults, and only if the editor
                                                                                 // still exists when the box closes.
                                                                                 if (answer != 0 && self != nullptr)
                                                                                     if (auto* prefs = preferences())
                                                                                         prefs->restoreDefaultSmartFaders (true);
                                                                             }));
}
