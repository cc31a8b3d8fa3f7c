// The parameter side of the core editor: the cells of the tab panels, the
// level and pan sliders, tabs and algorithm menu, typed values, and the way
// each edit reaches the model (through the host when the host records it).

#include "ui/editor/CoreEditor.h"
#include "ui/editor/CoreEditorParts.h"

#include "ui/widgets/ProSlider.h"
#include "ui/widgets/SpriteComponent.h"
#include "model/Tokens.h"
#include "model/ValueText.h"

using namespace solavin2::coreeditor;

namespace
{
namespace names = solavin2::lookAndFeelNames;

// One level row: the names of its slider, its value label and its text field, and the master
// parameter they edit.
struct LevelControl
{
    const char* slider;
    const char* display;
    const char* editor;
    const char* parameter;
};

// The three level sections of the master, one row each.
constexpr LevelControl levelControls[] { { "inLevelSlider", "inLevelDisplay", "inLevelEditor", "in_level" },
                                         { "dryLevelSlider", "dryLevelDisplay", "dryLevelEditor", "dry_level" },
                                         { "wetLevelSlider", "wetLevelDisplay", "wetLevelEditor", "wet_level" } };

// Any of the row's three component names finds the row. For example, "dryLevelEditor" gives the
// dry row; any other name gives null.
const LevelControl* levelControlOf (const juce::String& componentName)
{
    for (const auto& level : levelControls)
        if (componentName == level.slider || componentName == level.display || componentName == level.editor)
            return &level;
    return nullptr;
}

// The master parameters that some fixed control shows, with its path.
struct MasterControl
{
    const char* parameter;
    const char* path;
    enum class Kind { slider, bool_ } kind;
};

// The pans are normalised sliders and the powers are on/off buttons; updateParameterControls finds
// a master parameter's control through this table.
constexpr MasterControl masterControls[] {
    { "dry_L_pan", "panSlider;dry;L", MasterControl::Kind::slider }, { "dry_R_pan", "panSlider;dry;R", MasterControl::Kind::slider },
    { "wet_L_pan", "panSlider;wet;L", MasterControl::Kind::slider }, { "wet_R_pan", "panSlider;wet;R", MasterControl::Kind::slider },
    { "dry_power", "dryEnableButton", MasterControl::Kind::bool_ },  { "wet_power", "wetEnableButton", MasterControl::Kind::bool_ },
};

// Two-cell menus with step buttons: the early reflection types of the spaces algorithms.
bool isSteppedMenu (int slot, const juce::String& name)
{
    return (slot == spacesSmallSlot || slot == spacesLargeSlot) && name == "ely_type";
}

// These parameters are shown by the band display (all of a spaces algorithm's "time" group) or by
// the source pad (the source algorithm's "early" group, except the two source levels).
// updateParameterControls sends them to those displays instead of to a knob.
bool isDisplayGroup (int slot, const juce::String& group, const juce::String& name)
{
    if ((slot == spacesSmallSlot || slot == spacesLargeSlot) && group == "time")
        return true;
    return slot == sourcePositionSlot && group == "early" && name != "ely_src1lev" && name != "ely_src2lev";
}

// The processor's host parameters are index-based (its wrappers still route
// JUCE's index calls), so the editor uses the same calls.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
void setHostParameter (juce::AudioProcessor& host, int index, float value) { host.setParameterNotifyingHost (index, value); }
// The gesture calls mirror setHostParameter, so a drag the host records is bracketed by a begin
// and an end on the same index.
void beginHostParameterGesture (juce::AudioProcessor& host, int index) { host.beginParameterChangeGesture (index); }
void endHostParameterGesture (juce::AudioProcessor& host, int index) { host.endParameterChangeGesture (index); }
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A leading number, as getFloatValue would read it: a sign, then digits or a
// point and a digit.
bool startsWithNumber (const juce::String& s)
{
    // Examples: "-.5" and "+3" count as numbers, while "abc", "+" and ".x" do not.
    auto p = s.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit (*p);
}

// A source angle as its value text reads ("12 Left", "Center") or as a
// signed number of degrees, left negative; to the user value.
std::optional<float> parseSourceAngle (const juce::String& s)
{
    // A centred angle has no number in its text, so it is matched by name first.
    if (s.startsWithIgnoreCase ("center") || s.startsWithIgnoreCase ("centre"))
        return 0.0f;
    if (! startsWithNumber (s))
        return std::nullopt;

    // The leading number gives the size of the angle and the text after it gives the side: "12
    // Left" becomes -12 and "-12 Right" becomes 12. With no side word, the typed sign is kept. The
    // maximum angle in degrees maps to the full scale.
    float degrees = s.getFloatValue();
    const auto side = s.trimCharactersAtStart ("+-.0123456789").trim();
    if (side.startsWithIgnoreCase ("l"))
        degrees = -std::abs (degrees);
    else if (side.startsWithIgnoreCase ("r"))
        degrees = std::abs (degrees);
    return degrees / juce::radiansToDegrees (kq::sourceMaxAngle) * kq::sourceAngleFullScale;
}
} // namespace

//==============================================================================
int CoreEditor::buildParameterControl (int slot, const juce::String& name, const juce::String& panelName, int cell)
{
    // Returns the number of cells the control takes: 2 for a stepped menu, otherwise 1, so
    // buildParameterPanel can advance through the grid.
    const auto& preset = core.getPreset();
    const auto origin = layout::cellOrigin (cell);
    const auto kind = preset.getParameterType (name, slot);
    const auto tooltip = preset.getParameterTooltip (name, slot);
    // The layout rectangles are relative to a cell and are moved to this cell's origin.
    auto place = [origin] (layout::Rect r) { return bounds (r.translated (origin.x, origin.y)); };
    // Child names are the kind and the parameter joined as tokens, for example "paramSlider;time";
    // the update and edit paths later split them back apart.
    auto named = [&name] (const char* first) { return kq::joinTokens ({ first, name }); };

    int width = 1;

    if (kind == kq::Parameter::engineDiscrete)
    {
        int inset = layout::cellComboInset;

        if (isSteppedMenu (slot, name))
        {
            width = 2;
            inset = layout::cellComboInsetStepped;

            // The decrement button joins the menu on its right and the increment button on its
            // left; only the increment button shows the tooltip.
            const std::tuple<const char*, const char*, layout::Rect, int, bool> steps[] {
                { "decParamButton", "/param-dec-arrow", layout::cellDecButton, juce::Button::ConnectedOnRight, false },
                { "incParamButton", "/param-inc-arrow", layout::cellIncButton, juce::Button::ConnectedOnLeft, true }
            };
            // Both step buttons are attached to the parameter, and buttonClicked moves its
            // position by one through that attachment.
            for (const auto& [first, drawable, where, edge, withTooltip] : steps)
            {
                auto* step = new juce::DrawableButton (named (first), juce::DrawableButton::ImageOnButtonBackground);
                if (auto* picture = shared().getDrawable (drawable))
                    step->setImages (picture);
                step->setEdgeIndent (7);
                step->setLookAndFeel (sharedLookAndFeel (names::interface));
                step->setConnectedEdges (edge);
                if (withTooltip)
                    step->setTooltip (tooltip);
                step->setBounds (place (where));
                add (panelName, step);
                attach (*step, slot, name);
            }
        }

        auto* combo = new juce::ComboBox (named ("paramCombo"));
        combo->setLookAndFeel (sharedLookAndFeel (names::interface));
        // Item ids are the position plus 1, because id 0 means no selection; comboBoxChanged and
        // updateParameterCombo subtract and add that 1.
        for (int position = 0; position < preset.getParameterNumPositions (name, slot); ++position)
            combo->addItem (preset.getParameterPositionLabel (name, slot, position), position + 1);
        combo->setTooltip (tooltip);
        // A double-width menu spans both cells, less the inset on each side.
        combo->setBounds (place ({ layout::cellComboX, layout::cellComboY, layout::cellSize.x * width - inset - layout::cellComboInset,
                                   layout::cellComboHeight }));
        add (panelName, combo);
        attach (*combo, slot, name);
    }
    else if (isKnobKind (kind))
    {
        // A syncable parameter gets a sync button as well, and a narrower value display beside it.
        const bool syncable = kind == kq::Parameter::engineSyncable;

        if (syncable)
        {
            auto* sync = new juce::TextButton (named ("paramSyncButton"));
            sync->setLookAndFeel (sharedLookAndFeel (names::parameterKnobSyncButton));
            sync->setClickingTogglesState (true);
            sync->setTooltip (tooltip);
            sync->setBounds (place (layout::cellSyncButton));
            add (panelName, sync);
            attach (*sync, slot, name);
        }

        auto* knob = new kq::ProSlider (named ("paramSlider"));
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setLookAndFeel (sharedLookAndFeel (names::parameterKnob));
        // The knob works in normalised values, which its edits pass to setParameterFromControl
        // unchanged.
        knob->setRange (0.0, 1.0);
        // Ctrl-click resets the knob to this default; updateSyncedParameter replaces the default
        // when the sync flag changes.
        knob->setDefaultValue (preset.getParameterDefaultNormalValue (name, slot));
        knob->setResetModifiers (juce::ModifierKeys::ctrlModifier);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The knob can be dragged; a drop is resolved from the knob's name and its panel's name.
        knob->setDragAndDrop (true, nullptr);
        knob->enableUnboundedDrag();
        knob->setTooltip (tooltip);
        knob->setBounds (place (layout::cellKnob));
        add (panelName, knob);
        attach (*knob, slot, name);

        // The panel hears the display's mouse, so a double-click on it opens the value field.
        auto* display = makeValueLabel (named ("paramDisplay"), cellFontHeight);
        display->setTooltip (tooltip);
        display->setBounds (place (syncable ? layout::cellValueSynced : layout::cellValue));
        if (syncable)
        {
            // Beside the sync button there is no room for margins: the text
            // is centred in what the button leaves free, never squeezed.
            constexpr int underButton = layout::cellValueSynced.right() - layout::cellSyncButton.x;
            display->setBorderSize ({ 1, 0, 1, underButton });
        }
        add (panelName, display);
        listenToMouseOf (*display);

        // The field is added hidden; openValueField shows it over the display.
        auto* field = makeEditField (named ("paramEditor"), cellFontHeight);
        field->setTooltip (tooltip);
        field->setBounds (place (syncable ? layout::cellEditorSynced : layout::cellEditor));
        add (panelName, field, false);
    }

    // Every kind gets its label under the control, spanning as many cells as the control does.
    auto* label = makeValueLabel (named ("paramLabel"), cellFontHeight);
    label->setText (preset.getParameterLabel (name, slot), juce::dontSendNotification);
    label->setTooltip (tooltip);
    label->setBounds (place ({ layout::cellLabel.x, layout::cellLabel.y, layout::cellLabel.w * width, layout::cellLabel.h }));
    add (panelName, label);

    // Every kind except a discrete menu gets the knob background.
    addParameterBackground (cell, panelName, width, kind != kq::Parameter::engineDiscrete);
    return width;
}

void CoreEditor::addParameterBackground (int cell, const juce::String& panelName, int widthInCells, bool knob)
{
    const auto origin = layout::cellOrigin (cell);
    // The background is named by its cell number and sent to the back of its panel, behind the
    // cell's controls.
    auto* background = new kq::SpriteComponent (kq::joinTokens ({ "paramBg", juce::String (cell) }), 1);
    // Knob cells get the knob picture; menu cells get the double or the single menu picture by
    // width.
    background->setFrame (0, image (knob ? "parameter-knob-bg" : widthInCells == 2 ? "parameter-combo-bg-double" : "parameter-combo-bg-single"), {}, 1.0f);
    background->setBounds (origin.x, origin.y, layout::cellSize.x * widthInCells, layout::cellSize.y);
    addComponent (panelName, background);
    background->toBack();
}

void CoreEditor::buildParameterPanel (const juce::String& panelName, int slot, const juce::StringArray& parameterNames)
{
    addTabPanel (panelName);

    // The panel is a grid of two rows of cellColumns cells, counted along a row first.
    constexpr int cells = layout::cellColumns * 2;
    int cell = 0;
    // Constant parameters take no cell; a stepped menu advances the cell count by two.
    for (const auto& name : parameterNames)
        if (! core.getPreset().isParameterConstant (name, slot))
            cell += buildParameterControl (slot, name, panelName, cell);

    // The cells left over get empty single-menu backgrounds, so the grid is always drawn in full.
    for (; cell < cells; ++cell)
        addParameterBackground (cell, panelName, 1, false);
}

//==============================================================================
int CoreEditor::slotOfPanel (const juce::String& panelName)
{
    // "pp;3;general" gives 3; any name that does not start with "pp" gives -1.
    const auto tokens = kq::splitTokens (panelName);
    return tokens[0] == "pp" ? tokens[1].getIntValue() : -1;
}

void CoreEditor::updateParameterControls (int slot, const juce::String& name)
{
    const auto& preset = core.getPreset();
    const auto kind = preset.getParameterType (name, slot);

    // Master parameters are found through the two tables; a name in neither table updates no fixed
    // control.
    if (slot == masterSlot)
    {
        for (const auto& level : levelControls)
            if (name == level.parameter)
            {
                updateSliderValue (level.slider, slot, name);
                updateValueDisplay (level.display, slot, name, false);
            }

        for (const auto& control : masterControls)
            if (name == control.parameter)
            {
                if (control.kind == MasterControl::Kind::slider)
                    updateSliderValue (control.path, slot, name);
                else
                    updateBoolButton (control.path, slot, name);
            }
    }
    else if (slot == eqSlot && name == "eq")
    {
        // The EQ's switch is the enable button on its tab button.
        updateBoolButton (kq::joinTokens ({ "paramTabEnableButton", juce::String (eqTab) }), slot, name);
    }
    else if (slot == gateSlot && name == "power")
    {
        updateBoolButton (kq::joinTokens ({ "paramTabEnableButton", juce::String (gateTab) }), slot, name);
    }
    else
    {
        // Only algorithm parameters belong to a named group; the EQ and gate panels are named with
        // an empty group.
        const auto group = slot >= firstAlgorithmSlot ? preset.getParameterGroup (name, slot) : juce::String();
        const auto panel = getPanelName (slot, group);

        if (isDisplayGroup (slot, group, name))
        {
            updateDisplaysOf (slot, name); // the band display or the source pad
        }
        else if (isKnobKind (kind))
        {
            updateSliderValue (panel + "/paramSlider;" + name, slot, name);
            updateValueDisplay (panel + "/paramDisplay;" + name, slot, name, true);
        }
        else if (kind == kq::Parameter::engineDiscrete)
        {
            updateParameterCombo (panel + "/paramCombo;" + name, slot, name);
        }
    }

    // Any smart fader of the active algorithm assigned to this parameter shows its value too.
    if (auto* preferences = shared().getPreferencesManager())
        for (int fader = 0; fader < layout::smartFaderCount; ++fader)
            if (preferences->isSmartFaderAssignedTo (activeAlgorithm(), fader, slot, name))
                updateSmartFaderValue (fader);
}

void CoreEditor::updateSyncedParameter (int slot, const juce::String& name)
{
    const auto& preset = core.getPreset();
    const auto group = slot >= firstAlgorithmSlot ? preset.getParameterGroup (name, slot) : juce::String();
    const auto panel = getPanelName (slot, group);

    updateSyncButton (panel + "/paramSyncButton;" + name, slot, name);
    // A syncable parameter's default depends on its sync flag.
    if (auto* knob = getComponent<kq::ProSlider> (panel + "/paramSlider;" + name))
        knob->setDefaultValue (preset.getParameterDefaultNormalValue (name, slot));

    // A fader assigned to this parameter shows the same sync state.
    if (auto* preferences = shared().getPreferencesManager())
        for (int fader = 0; fader < layout::smartFaderCount; ++fader)
            if (preferences->isSmartFaderAssignedTo (activeAlgorithm(), fader, slot, name))
                updateSmartFaderSync (fader);
}

void CoreEditor::updateSliderValue (const juce::String& path, int slot, const juce::String& name)
{
    // No notification is sent, so a value coming from the model does not come back as a new edit
    // through sliderValueChanged.
    if (auto* slider = getComponent<juce::Slider> (path))
        slider->setValue (core.getPreset().getParameterNormalValue (name, slot), juce::dontSendNotification);
}

void CoreEditor::updateValueDisplay (const juce::String& path, int slot, const juce::String& name, bool withUnit)
{
    if (auto* label = getComponent<juce::Label> (path))
        label->setText (core.getPreset().getParameterText (name, slot, withUnit), juce::dontSendNotification);
}

void CoreEditor::updateParameterCombo (const juce::String& path, int slot, const juce::String& name)
{
    if (auto* combo = getComponent<juce::ComboBox> (path))
        combo->setSelectedId (core.getPreset().getParameterCurrentPosition (name, slot) + 1, juce::dontSendNotification);
}

void CoreEditor::updateSyncButton (const juce::String& path, int slot, const juce::String& name)
{
    if (auto* button = getComponent<juce::Button> (path))
        button->setToggleState (core.getPreset().isParameterSynced (name, slot), juce::dontSendNotification);
}

void CoreEditor::updateBoolButton (const juce::String& path, int slot, const juce::String& name)
{
    if (auto* button = getComponent<juce::Button> (path))
        button->setToggleState (core.getPreset().getParameterBoolValue (name, slot), juce::dontSendNotification);
}

void CoreEditor::updateAlgorithmCombo()
{
    if (auto* combo = getComponent<juce::ComboBox> ("algoCombo"))
        combo->setSelectedId (activeAlgorithm() + 1, juce::dontSendNotification);
}

void CoreEditor::updateTabButtons()
{
    const auto& preset = core.getPreset();
    const int slot = activeAlgorithm();
    // The last group has no tab of its own, so an algorithm with 3 groups gets group tabs 0 and 1.
    const int groupTabs = preset.getNumParamGroups (slot) - 1;

    for (int i = 0; i < layout::tabCount; ++i)
    {
        auto* tab = getComponent<juce::Button> (kq::joinTokens ({ "paramTabButton", juce::String (i) }));
        if (tab == nullptr)
            continue;

        juce::String text;
        // The EQ and gate tabs are fixed, and the source-position algorithm has no gate tab. Other
        // tabs beyond the algorithm's groups get no text, and a button without text is hidden.
        if (i == eqTab)
            text = "EQ";
        else if (i == gateTab)
            text = slot == sourcePositionSlot ? juce::String() : juce::String ("Gate");
        else if (i < groupTabs)
            text = preset.getParamGroupLabel (slot, i);

        tab->setButtonText (text);
        tab->setVisible (text.isNotEmpty());
    }

    if (auto* gateEnable = getComponent (kq::joinTokens ({ "paramTabEnableButton", juce::String (gateTab) })))
        gateEnable->setVisible (slot != sourcePositionSlot);

    // Only the current tab's button is set on here.
    if (auto* current = getComponent<juce::Button> (kq::joinTokens ({ "paramTabButton", juce::String (core.getCurrentTab()) })))
        current->setToggleState (true, juce::dontSendNotification);
}

void CoreEditor::updateTabPanels()
{
    const auto& preset = core.getPreset();
    const int active = activeAlgorithm(), tab = core.getCurrentTab();

    // Every algorithm's panels exist at once; only the active algorithm's panel for the current
    // tab is shown, and jmin caps the count at maxGroupTabs.
    for (int slot = firstAlgorithmSlot; slot <= lastAlgorithmSlot; ++slot)
        for (int group = 0; group < juce::jmin (preset.getNumParamGroups (slot) - 1, maxGroupTabs); ++group)
            if (auto* panel = getComponent (getPanelName (slot, preset.getParamGroupName (slot, group))))
                panel->setVisible (slot == active && group == tab);

    // The EQ and gate panels do not depend on the algorithm, only on the tab.
    if (auto* eq = getComponent (getPanelName (eqSlot, {})))
        eq->setVisible (tab == eqTab);
    if (auto* gate = getComponent (getPanelName (gateSlot, {})))
        gate->setVisible (tab == gateTab);
}

int CoreEditor::tabAfterAlgorithmChange (int currentTab, int newAlgorithmSlot, int numParamGroups) noexcept
{
    // A tab is kept if the new algorithm has it. For example, tab 1 with 3 groups is kept (1 < 2),
    // while tab 2 with 3 groups is not, unless it is the EQ or gate tab.
    const bool keeps = currentTab < numParamGroups - 1 || currentTab == eqTab
                       || (currentTab == gateTab && newAlgorithmSlot != sourcePositionSlot);
    return keeps ? currentTab : 0;
}

//==============================================================================
juce::AudioProcessor* CoreEditor::hostProcessor()
{
    // The processor is cached once found; outside a window it stays null and is searched for again
    // on the next call.
    if (processor == nullptr)
        if (auto* window = findParentComponentOfClass<juce::AudioProcessorEditor>())
            processor = window->getAudioProcessor();
    return processor;
}

void CoreEditor::attach (const juce::Component& control, int slot, const juce::String& name)
{
    // Attachments are keyed by the control's address and resolved once, when the control is built.
    attachments[&control] = resolve (slot, name);
}

const CoreEditor::ParameterAttachment* CoreEditor::attachmentOf (const juce::Component* control) const
{
    // A control without an attachment gives null, and each caller then skips the edit.
    const auto found = attachments.find (control);
    return found != attachments.end() ? &found->second : nullptr;
}

CoreEditor::ParameterAttachment CoreEditor::resolve (int slot, const juce::String& name) const
{
    const auto& preset = core.getPreset();
    // The reference and the host index come from the preset together; the index is -1 when the
    // host does not record the parameter.
    return { preset.findParameter (name, slot), preset.getParameterAutomationIndex (name, slot) };
}

void CoreEditor::setParameterFromControl (int slot, const juce::String& name, float normalisedValue)
{
    // The by-name overload resolves the parameter on every call, for callers that hold no control.
    setParameterFromControl (resolve (slot, name), normalisedValue);
}

void CoreEditor::setParameterFromControl (const ParameterAttachment& attachment, float normalisedValue)
{
    // A parameter without a host index, or a panel outside a window, is edited through the Core's
    // undoable setter; otherwise the value goes to the host so the host records it.
    auto* host = attachment.hostIndex >= 0 ? hostProcessor() : nullptr;

    if (host == nullptr)
        core.undoableSetParameterNormalValue (attachment.parameter, normalisedValue);
    else
        setHostParameter (*host, attachment.hostIndex, normalisedValue);
}

void CoreEditor::notifyParameterGesture (int slot, const juce::String& name, bool begin)
{
    notifyParameterGesture (resolve (slot, name), begin);
}

void CoreEditor::notifyParameterGesture (const ParameterAttachment& attachment, bool begin)
{
    // Parameters the host does not record have no gestures.
    if (attachment.hostIndex < 0)
        return;

    if (begin)
        beginHostGesture (attachment.hostIndex);
    else
        endHostGesture (attachment.hostIndex);
}

void CoreEditor::beginHostGesture (int hostIndex)
{
    // A second begin without an end (a press the slider never released)
    // would leave the host with an unpaired gesture.
    if (openGestures.count (hostIndex) != 0)
        return;

    // Without a processor nothing is recorded as open, so the matching end finds nothing and sends
    // nothing.
    if (auto* host = hostProcessor())
    {
        openGestures.insert (hostIndex);
        beginHostParameterGesture (*host, hostIndex);
    }
}

void CoreEditor::endHostGesture (int hostIndex)
{
    // An end without a recorded begin is ignored, which keeps the host's begins and ends paired.
    const auto open = openGestures.find (hostIndex);
    if (open == openGestures.end())
        return;

    openGestures.erase (open);
    // The processor was cached by the begin, so the stored pointer is used instead of searching
    // again.
    if (processor != nullptr)
        endHostParameterGesture (*processor, hostIndex);
}

//==============================================================================
void CoreEditor::sliderValueChanged (juce::Slider* slider)
{
    const auto tokens = kq::splitTokens (slider->getName());
    const auto value = (float) slider->getValue();

    // Smart fader i edits host index firstSmartFaderHostIndex + i: fader 0 edits index 2 and fader
    // 3 edits index 5. Without a processor the move changes nothing.
    if (tokens[0] == "smartSlider" || tokens[0] == "smartDisplaySlider")
    {
        if (auto* host = hostProcessor())
            setHostParameter (*host, firstSmartFaderHostIndex + tokens[1].getIntValue(), value);
    }
    else if (tokens[0] == "panSlider")
        panMoved (*slider, tokens);
    else if (auto* attachment = attachmentOf (slider))
        setParameterFromControl (*attachment, value); // knobs and level sliders
}

void CoreEditor::panMoved (juce::Slider& slider, const juce::StringArray& tokens)
{
    const auto* own = attachmentOf (&slider);
    // The partner is the other channel of the same pair: "panSlider;dry;L" pairs with
    // "panSlider;dry;R".
    const auto* partner = attachmentOf (getComponent (kq::joinTokens ({ "panSlider", tokens[1], tokens[2] == "L" ? "R" : "L" })));
    if (own == nullptr || partner == nullptr)
        return;
    const auto& preset = core.getPreset();

    // The pan's value from the start of the drag, or its current value when no drag start was
    // recorded.
    auto startOf = [&] (const ParameterAttachment& pan)
    {
        const auto found = panStartValues.find (pan.parameter.name);
        return found != panStartValues.end() ? found->second : preset.getParameterNormalValue (pan.parameter);
    };

    const auto value = (float) slider.getValue();
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    float delta = 0.0f;
    // Shift moves the partner by the same amount, and Shift with Alt mirrors it. For example, with
    // both pans at 0.5, moving L to 0.7 gives R 0.7 with Shift and 0.3 with Shift and Alt; without
    // Shift the partner stays at its start value.
    if (mods.isShiftDown())
        delta = mods.isAltDown() ? startOf (*own) - value : value - startOf (*own);

    // The result is clamped: a partner starting at 0.9 with a delta of 0.2 stops at 1.
    const float partnerValue = juce::jlimit (0.0f, 1.0f, startOf (*partner) + delta);

    setParameterFromControl (*own, value);
    // An unchanged partner is not edited again: each would be an undo step.
    if (partnerValue != preset.getParameterNormalValue (partner->parameter))
        setParameterFromControl (*partner, partnerValue);
}

void CoreEditor::sliderDragStarted (juce::Slider* slider)
{
    if (isShowing())
        grabKeyboardFocus(); // closes an open value field

    const auto tokens = kq::splitTokens (slider->getName());

    if (tokens[0] == "smartSlider" || tokens[0] == "smartDisplaySlider")
        beginHostGesture (firstSmartFaderHostIndex + tokens[1].getIntValue());
    else if (tokens[0] == "panSlider")
    {
        // Both channels' start values are recorded under their parameter names, for example
        // "dry_L_pan" and "dry_R_pan".
        panStartValues.clear();
        for (const char* channel : { "L", "R" })
        {
            const auto name = tokens[1] + "_" + channel + "_pan";
            panStartValues[name] = core.getPreset().getParameterNormalValue (name, masterSlot);
        }
        // The flag makes sure a second drag start before the end opens no second edit group, so
        // each drag is one undo step.
        if (! panGroupOpen)
        {
            panGroupOpen = true;
            core.beginEditGroup();
        }
    }
    else if (auto* attachment = attachmentOf (slider))
        notifyParameterGesture (*attachment, true); // knobs and levels with a host index
}

void CoreEditor::sliderDragEnded (juce::Slider* slider)
{
    const auto tokens = kq::splitTokens (slider->getName());

    if (tokens[0] == "smartSlider" || tokens[0] == "smartDisplaySlider")
        endHostGesture (firstSmartFaderHostIndex + tokens[1].getIntValue());
    else if (tokens[0] == "panSlider")
    {
        if (panGroupOpen)
        {
            panGroupOpen = false;
            core.endEditGroup();
        }
    }
    else if (auto* attachment = attachmentOf (slider))
        notifyParameterGesture (*attachment, false);
}

void CoreEditor::comboBoxChanged (juce::ComboBox* combo)
{
    if (isShowing())
        grabKeyboardFocus();

    const auto tokens = kq::splitTokens (combo->getName());
    const int id = combo->getSelectedId();

    // Ids are the algorithm slot plus 1; id 0 (no selection) gives -1, which is not an algorithm
    // slot and is ignored.
    if (combo->getName() == "algoCombo")
    {
        const int slot = id - 1;
        if (! solavin2::effectsections::isAlgorithmSlot (slot))
            return;

        // The algorithm and the tab it implies are one step to undo.
        Core::ScopedEditGroup step (core);
        core.undoableSetReverbSlot (slot);
        // The tab is judged against the new algorithm's groups, and it is set only if it changes,
        // so no empty undo step is added.
        const int tab = tabAfterAlgorithmChange (core.getCurrentTab(), slot, core.getPreset().getNumParamGroups (slot));
        if (tab != core.getCurrentTab())
            core.undoableSetCurrentTab (tab);
    }
    else if (auto* attachment = attachmentOf (combo); attachment != nullptr && id > 0)
    {
        // For a menu, the user value is the position index.
        core.undoableSetParameterUserValue (attachment->parameter, (float) (id - 1));
    }
}

//==============================================================================
std::optional<float> CoreEditor::parseValueText (const juce::String& text, const juce::String& unit)
{
    // The unit is cut off from its last occurrence, ignoring case; if the unit is not there, the
    // whole text is kept. For example, "3 k" with unit "Hz" stays "3 k", which gives 3000.
    const auto s = text.upToLastOccurrenceOf (unit, false, true).trim();

    // "-oo" is not a number, so the off value is recognised before the number test.
    if (unit == "dB" && s.startsWithIgnoreCase ("-oo"))
        return -1000.0f;

    if (unit == kq::sourceAngleUnit)
        return parseSourceAngle (s);

    if (! startsWithNumber (s))
        return std::nullopt;

    float multiplier = 1.0f;
    // The suffix letter left after cutting off the unit scales the number read from the front of
    // the text.
    if (s.endsWithChar ('m'))
        multiplier = 0.001f;
    else if (s.endsWithChar ('k') || s.endsWithChar ('K'))
        multiplier = 1000.0f;

    return s.getFloatValue() * multiplier;
}

std::optional<float> CoreEditor::parseParameterValueText (int slot, const juce::String& name, const juce::String& text) const
{
    // The unit comes from the preset, so the same text can read differently for different
    // parameters.
    return parseValueText (text, core.getPreset().getParameterUnit (name, slot));
}

void CoreEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Only children whose mouse the panel hears reach this, and a double-click on the panel itself
    // opens nothing.
    if (event.eventComponent != this && event.eventComponent != nullptr)
        openValueField (*event.eventComponent);
}

void CoreEditor::openValueField (juce::Component& source)
{
    const auto& sourceName = source.getName();
    const auto tokens = kq::splitTokens (sourceName);
    int slot = -1;
    juce::String parameter;
    juce::TextEditor* field = nullptr;
    juce::Label* valueText = nullptr;

    // A cell display's parent is its tab panel, whose name gives the slot, and its field is the
    // sibling with the same parameter suffix.
    if (tokens[0] == "paramDisplay" && source.getParentComponent() != nullptr)
    {
        const auto panel = source.getParentComponent()->getName();
        slot = slotOfPanel (panel);
        parameter = tokens[1];
        field = getComponent<juce::TextEditor> (panel + "/paramEditor;" + sourceName.fromFirstOccurrenceOf (";", false, false));
        valueText = dynamic_cast<juce::Label*> (&source);
    }
    else if (tokens[0] == "smartDisplaySlider")
    {
        // An unassigned fader has no value to type, so no field opens.
        if (! faderTarget (tokens[1].getIntValue(), slot, parameter))
            return;
        field = getComponent<juce::TextEditor> (kq::joinTokens ({ "smartEditor", tokens[1] }));
        valueText = getComponent<juce::Label> (kq::joinTokens ({ "smartDisplay", tokens[1] }));
    }
    else if (auto* level = levelControlOf (sourceName); level != nullptr && sourceName == level->display)
    {
        slot = masterSlot;
        parameter = level->parameter;
        field = getComponent<juce::TextEditor> (level->editor);
        valueText = dynamic_cast<juce::Label*> (&source);
    }

    // Both the field and the text it starts from are needed.
    if (field == nullptr || valueText == nullptr)
        return;

    // A synced value is a note length, not typed.
    const auto& preset = core.getPreset();
    // A synced value is a note length, so no field opens for it.
    if (preset.getParameterType (parameter, slot) == kq::Parameter::engineSyncable && preset.isParameterSynced (parameter, slot))
        return;

    // Typing replaces the number and keeps the unit.
    const auto text = valueText->getText();
    field->setText (text, false);
    field->setVisible (true);
    const int space = text.indexOfChar (' ');
    // Only the number is selected: in "2.50 kHz" that is "2.50", and typing replaces it and keeps
    // " kHz". Text without a space is selected whole.
    field->setHighlightedRegion ({ 0, space < 0 ? text.length() : space });
    // The focus is taken only on screen; losing it later closes the field.
    if (field->isShowing())
        field->grabKeyboardFocus();
}

void CoreEditor::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    const auto& fieldName = field.getName();
    const auto tokens = kq::splitTokens (fieldName);
    int slot = -1;
    juce::String parameter;

    if (tokens[0] == "paramEditor")
    {
        // From the path the field was registered under ("pp;3;general/paramEditor;time"):
        // a field lifted onto the desktop while it has the focus has no parent.
        const auto path = kq::ComponentContainer::getComponentPath (field);
        // The last segment before the field's own name is its panel:
        // "pp;3;general/paramEditor;time" gives "pp;3;general", which is slot 3.
        slot = slotOfPanel (path.upToLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("/", false, false));
        parameter = tokens[1];
    }
    else if (tokens[0] == "smartEditor")
    {
        // The fader may have been cleared in another window since the field
        // opened: then there is nothing to give the text to.
        faderTarget (tokens[1].getIntValue(), slot, parameter);
    }
    else if (auto* level = levelControlOf (fieldName); level != nullptr && fieldName == level->editor)
    {
        slot = masterSlot;
        parameter = level->parameter;
    }
    else
        return;

    // A fader cleared since the field opened leaves slot at -1, so nothing is set; text that does
    // not parse sets nothing either.
    if (slot >= 0 && parameter.isNotEmpty())
        if (const auto value = parseParameterValueText (slot, parameter, field.getText()))
            core.undoableSetParameterUserValue (parameter, slot, *value);

    // Text without a number changes nothing: the value shown stays.
    field.setVisible (false);
}

void CoreEditor::textEditorEscapeKeyPressed (juce::TextEditor& field)
{
    // Closing a field applies nothing.
    if (isValueField (field.getName()))
        field.setVisible (false);
}

void CoreEditor::textEditorFocusLost (juce::TextEditor& field)
{
    // Losing the focus discards the text just as Escape does; only Return applies it. This is how
    // a click on another control closes an open field.
    textEditorEscapeKeyPressed (field);
}
