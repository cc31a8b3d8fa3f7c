/*
 * Builds the reverb editor's whole child tree once, at construction: hardware picture, meters,
 * algorithm menu, tabs with one hidden panel per parameter group, level section, preferences
 * panel, smart faders, drawer button and bottom bar, each reachable by a path name. Controls built
 * through add() get this editor as their listener, and the band displays and the source pad get it
 * through their own listener lists. Edits made on the displays go back to the Core as parameter
 * changes, and Core values flow back to the displays through updateBandDisplay and
 * updateSourcePad. A timer polls the Core's meter levels, and the height of the editor decides
 * whether the drawer counts as open. The destructor closes open gestures, edit groups and text
 * fields before it unhooks every listener it added.
 */
#include "ui/editor/CoreEditor.h"
#include "ui/editor/CoreEditorParts.h"

#include "model/presets/ActionCodes.h"
#include "ui/widgets/BarMeter.h"
#include "ui/widgets/EditorLayout.h"
#include "ui/widgets/HackedTextEditor1.h"
#include "ui/widgets/ProSlider.h"
#include "ui/lookandfeel/ProductLookAndFeels.h"
#include "model/SharedRes.h"
#include "ui/widgets/SpriteComponent.h"
#include "model/Tokens.h"

#include <iterator>
#include <tuple>

using namespace solavin2::coreeditor;

namespace
{
namespace names = solavin2::lookAndFeelNames;

// Used as the edit fields' background and as the colour of highlighted text, which sits on the
// accent-coloured highlight.
constexpr juce::uint32 fieldBackground = 0xFF000000u;
constexpr int levelInterval = 520;       // steps of a level slider, and its pixels for the whole range
// Passed to each pan slider as its base drag sensitivity.
constexpr int panDragSensitivity = 170;
constexpr float panSnapLow = 0.42f, panSnapHigh = 0.58f;
// Passed to each BarMeter through setDecayRate.
constexpr float meterFallPerSecond = 0.67f;
// Heights for the level value text, the smart fader name labels, and the smart fader values and
// fields.
constexpr float levelFontHeight = 14.0f, smartNameFontHeight = 12.0f, smartValueFontHeight = 17.0f;

// The band display is the whole "time" tab of the two spaces reverbs; the
// source pad fills the left two thirds of the source reverb's "early" tab.
constexpr int sourceSlot = sourcePositionSlot;
// These group names decide which panel buildTabPanels makes special, and they also rebuild the
// panel paths that findBandDisplay and findSourcePad look up.
const juce::String bandDisplayGroup ("time"), sourcePadGroup ("early");
const juce::String sourcePadName ("sourcePosition");

// Only the two spaces slots get a band display; findBandDisplay and updateDisplaysOf use this to
// skip every other slot.
bool hasBandDisplay (int slot) { return slot == spacesSmallSlot || slot == spacesLargeSlot; }

// The parameters of the bands, low to high, and of the crossovers between them.
const char* const bandDecayParameters[BandComponent::numBands] { "lo_decay", "lo_mid_decay", "hi_mid_decay", "hi_decay" };
// The index into each array is the band or crossover index that the display reports, so
// bandDecayChanged and crossoverChanged can use it directly as a subscript.
const char* const crossoverParameters[BandComponent::numCrossovers] { "lo_xover", "mid_xover", "hi_xover" };

// The band display's axes: 20 Hz to 20 kHz with a line at each decade, and
// decays 0..1 with one line at the middle (the multiplier 1).
constexpr float crossoverMinimum = 20.0f, crossoverMaximum = 20000.0f;
// The frequency grid starts at 20 and multiplies by 10, giving lines at 20, 200, 2000 and 20000
// inside the 20 to 20000 range.
constexpr float frequencyGridStart = 20.0f, frequencyGridFactor = 10.0f, frequencyLabelHeight = 12.0f;
// Starting at 0.5 with a step of 1.0 inside the 0 to 1 decay range leaves room for just one line,
// at 0.5.
constexpr float decayGridStart = 0.5f, decayGridStep = 1.0f;
constexpr float bandLabelHeight = 12.0f;

// The source pad: seven arcs from 0.5 to 1.0 of its radius.
const char* const sourceDistanceParameters[SourcePositionComponent::numPoints] { "ely_dist1", "ely_dist2" };
// Index 0 is the first point and index 1 the second; sourcePositionChanged folds every other point
// index onto 0.
const char* const sourceAngleParameters[SourcePositionComponent::numPoints] { "ely_radial1", "ely_radial2" };
constexpr float sourceMinDistance = 0.5f, sourceMaxDistance = 1.0f;
// Margins and point radius, in pixels, passed straight to the source pad.
constexpr float sourceTopMargin = 5.0f, sourceBottomMargin = 5.0f, sourceSideMargin = 10.0f, sourcePointRadius = 7.0f;

// Pictures in the displays keep their own size, centred.
const juce::RectanglePlacement displayPicturePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);

// Linear search that returns the position of name in a fixed array of C strings, or -1 when it is
// absent; the array length n is deduced from the argument.
template <size_t n>
int indexOf (const char* const (&names)[n], const juce::String& name)
{
    for (size_t i = 0; i < n; ++i)
        if (name == names[i])
            return (int) i;
    return -1;
}

// The meter scale's corners, decibels to position.
constexpr std::pair<float, float> meterScale[] { { -96.0f, 0.0f }, { -60.0f, 0.2f }, { -36.0f, 0.4f },
                                                 { -18.0f, 0.6f }, { -6.0f, 0.8f },  { 0.0f, 1.0f } };

// These three arrays run in step with meters: entry i gives meter i its name, picture prefix and
// bounds, in the order inL, inR, outL, outR that getMeterLevels fills.
const char* const meterNames[] { "inLMeter", "inRMeter", "outLMeter", "outRMeter" };
const char* const meterPictures[] { "vmeter-inL", "vmeter-inR", "vmeter-outL", "vmeter-outR" };
constexpr layout::Rect meterBounds[] { layout::inLMeter, layout::inRMeter, layout::outLMeter, layout::outRMeter };

} // namespace

// The children are built before the Core listener is added, so the first refresh, called directly
// here, finds every control in place; only after that is editorBuilt sent and the meter timer
// started.
CoreEditor::CoreEditor (const juce::String& componentName, Core& coreToEdit, kq::PresetManagerComponentBase* presetBrowser)
    : kq::ComponentContainer (componentName),
      core (coreToEdit),
      browser (presetBrowser)
{
    buildFixedChildren();

    setWantsKeyboardFocus (true);

    core.addActionListener (this);
    actionListenerCallback (solavin2::actioncodes::editorFirstRefresh);
    core.sendActionMessage (solavin2::actioncodes::editorBuilt);
    if (auto* preferences = shared().getPreferencesManager())
        preferences->addActionListener (this);

    startTimer (meterTimerId, meterIntervalMs);
}

// The timer stops first so that no meter update runs on a panel that is being torn down.
CoreEditor::~CoreEditor()
{
    stopTimer (meterTimerId);

    // A drag cut short by the window closing still ends its host gestures
    // and its undo step.
    while (! openGestures.empty())
        endHostGesture (*openGestures.begin());
    // The flag is cleared before endEditGroup is called, so the group is never ended twice.
    if (panGroupOpen)
    {
        panGroupOpen = false;
        core.endEditGroup();
    }

    // The preferences and Core listeners are removed before the children are unhooked, so no late
    // message can refresh controls that are being detached.
    if (auto* preferences = shared().getPreferencesManager())
        preferences->removeActionListener (this);
    core.removeActionListener (this);

    // An open value field closes now, while everything it may tell is alive
    // (a lifted field returns into this panel), and no child the tree is
    // about to delete may call back into this half-destroyed panel.
    for (auto& component : listened)
        if (auto* field = dynamic_cast<juce::TextEditor*> (component.getComponent()); field != nullptr && field->hasKeyboardFocus (true))
            field->giveAwayKeyboardFocus();

    // Each entry is cast in the same order listenTo used, so each control is removed from the same
    // listener list it was added to.
    for (auto& component : listened)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (component.getComponent()))
            slider->removeListener (this);
        else if (auto* button = dynamic_cast<juce::Button*> (component.getComponent()))
            button->removeListener (this);
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (component.getComponent()))
            combo->removeListener (this);
        else if (auto* field = dynamic_cast<juce::TextEditor*> (component.getComponent()))
            field->removeListener (this);
    }

    // Entries can be null here, so each one is checked before use.
    for (auto& component : mouseHeard)
        if (component != nullptr)
            component->removeMouseListener (this);

    // The band displays and the source pad were registered with their own addListener, not through
    // listenTo, so they are unhooked one by one.
    for (int slot : { spacesSmallSlot, spacesLargeSlot })
        if (auto* display = findBandDisplay (slot))
            display->removeListener (this);
    if (auto* pad = findSourcePad())
        pad->removeListener (this);
}

// Names a panel as the tokens "pp", slot and group; for slot 3 and group "time" that gives the
// tokens pp, 3, time. bandDecayChanged and crossoverChanged split a display's name to get the slot
// back, so this format must stay in step with them.
juce::String CoreEditor::getPanelName (int slot, const juce::String& groupName)
{
    return kq::joinTokens ({ "pp", juce::String (slot), groupName });
}

// The drawer's state is never stored; it is read from the current height each time, which is why
// resized calls updateDrawer.
bool CoreEditor::isDrawerOpen() const noexcept
{
    return getHeight() >= layout::drawerOpenMinHeight;
}

//==============================================================================
void CoreEditor::add (const juce::String& parentPath, juce::Component* component, bool visible)
{
    // The component goes into the tree first and is then registered; listenTo ignores anything
    // that is not a slider, button, combo box or text field.
    addComponent (parentPath, component, visible);
    listenTo (*component);
}

// Only components that match one of the four types are recorded in listened, which is what lets
// the destructor unhook exactly those.
void CoreEditor::listenTo (juce::Component& component)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&component))
        slider->addListener (this);
    else if (auto* button = dynamic_cast<juce::Button*> (&component))
        button->addListener (this);
    else if (auto* combo = dynamic_cast<juce::ComboBox*> (&component))
        combo->addListener (this);
    else if (auto* field = dynamic_cast<juce::TextEditor*> (&component))
        field->addListener (this);
    else
        return;

    listened.emplace_back (&component);
}

void CoreEditor::listenToMouseOf (juce::Component& component)
{
    // Passing false means events from the component's children are not forwarded to this listener.
    component.addMouseListener (this, false);
    mouseHeard.emplace_back (&component);
}

void CoreEditor::buildFixedChildren()
{
    // Frame 0 is the closed hardware and frame 1 the open one; updateDrawer switches between them.
    auto* hardware = new kq::SpriteComponent ("hardwareSprite", 2);
    hardware->setFrame (0, image ("hw-closed"), {}, 1.0f);
    hardware->setFrame (1, image ("hw-open"), {}, 1.0f);
    hardware->setBounds (bounds (layout::hardwareSprite));
    add ({}, hardware);

    // Each meter is stored in meters as well as in the tree, so updateMeters can reach it without
    // a path lookup.
    for (size_t i = 0; i < meters.size(); ++i)
    {
        const juce::String picture (meterPictures[i]);
        auto* meter = new kq::BarMeter (meterNames[i], image (picture + "-off"), image (picture + "-on"));
        meter->setDecayRate (meterFallPerSecond);
        meter->setBounds (bounds (meterBounds[i]));
        add ({}, meter);
        meters[i] = meter;
    }

    auto* algorithms = new juce::ComboBox ("algoCombo");
    algorithms->setLookAndFeel (sharedLookAndFeel (names::interface));
    // Item IDs are slot + 1 because a ComboBox treats ID 0 as no selection; the first algorithm
    // slot therefore gets ID 1 when firstAlgorithmSlot is 0.
    for (int slot = firstAlgorithmSlot; slot <= lastAlgorithmSlot; ++slot)
        algorithms->addItem (solavin2::effectsections::ofSlot (slot)->menuName, slot + 1);
    algorithms->setBounds (bounds (layout::algoCombo));
    add ({}, algorithms);

    for (int i = 0; i < layout::tabCount; ++i)
    {
        auto* tab = new juce::TextButton (kq::joinTokens ({ "paramTabButton", juce::String (i) }));
        tab->setButtonText ({}); // the tab refresh names it; never show the component's name
        tab->setLookAndFeel (sharedLookAndFeel (names::tabButton));
        tab->setClickingTogglesState (true);
        // Sharing radio group 1 means that pressing one tab releases the others.
        tab->setRadioGroupId (1);
        tab->setBounds (bounds (layout::tabButton (i)));
        add ({}, tab);
    }

    // The EQ and gate tabs carry their on/off parameters, "eq" and "power", on enable buttons;
    // buildTabPanels removes those same names from the two panels.
    for (const auto& [tab, slot, parameter] : { std::tuple (eqTab, eqSlot, "eq"), std::tuple (gateTab, gateSlot, "power") })
    {
        auto* enable = makeEnableButton (kq::joinTokens ({ "paramTabEnableButton", juce::String (tab) }), slot, parameter);
        enable->setBounds (bounds (layout::tabEnableButton (tab)));
        add ({}, enable);
    }

    buildTabPanels();
    buildLevelSection();
    buildPreferencesPanel();
    buildSmartFaders();

    auto* drawer = new juce::TextButton ("drawerButton");
    drawer->setLookAndFeel (sharedLookAndFeel (names::drawerButton));
    drawer->setClickingTogglesState (true);
    drawer->setBounds (bounds (layout::drawerButton));
    // Added without add(), so this editor does not register as its listener.
    addComponent ({}, drawer); // the shell listens to it

    buildBottomPanel();
}

void CoreEditor::buildTabPanels()
{
    // Every group of every algorithm has its panel, the nameless last group
    // included; the EQ and the gate have one each, without their on/off
    // parameter, which lives on the tab's enable button. All start hidden.
    const auto& preset = core.getPreset();
    // Every algorithm slot gets one panel per group, named by getPanelName.
    for (int slot = firstAlgorithmSlot; slot <= lastAlgorithmSlot; ++slot)
    {
        for (int group = 0; group < preset.getNumParamGroups (slot); ++group)
        {
            const auto groupName = preset.getParamGroupName (slot, group);
            const auto panelName = getPanelName (slot, groupName);

            if (hasBandDisplay (slot) && groupName == bandDisplayGroup)
            {
                // The display is itself the panel, so the time group's parameters get no separate
                // cells.
                addBandDisplay (panelName); // the whole tab
            }
            else if (slot == sourceSlot && groupName == sourcePadGroup)
            {
                // The source pad fills the two left columns, the two source
                // levels the right one.
                addTabPanel (panelName);
                // The panel must exist before the pad and the level controls are added under its
                // path.
                addSourcePad (panelName);
                buildParameterControl (slot, "ely_src1lev", panelName, 2);
                buildParameterControl (slot, "ely_src2lev", panelName, 5);
            }
            else
            {
                buildParameterPanel (panelName, slot, preset.getParamGroupParameterNames (slot, group));
            }
        }
    }

    // The names are taken by value, so removing the on/off parameter leaves the preset's own list
    // untouched.
    auto without = [] (juce::StringArray names, const char* removed)
    {
        names.removeString (removed);
        return names;
    };
    buildParameterPanel (getPanelName (eqSlot, {}), eqSlot, without (preset.getParamGroupParameterNames (eqSlot, 0), "eq"));
    buildParameterPanel (getPanelName (gateSlot, {}), gateSlot, without (preset.getParamGroupParameterNames (gateSlot, 0), "power"));
}

void CoreEditor::addTabPanel (const juce::String& panelName)
{
    // An empty, hidden container; its contents are added later by path under panelName.
    auto* panel = new juce::Component (panelName);
    panel->setBounds (bounds (layout::tabPanel));
    addComponent ({}, panel, false);
}

void CoreEditor::addBandDisplay (const juce::String& panelName)
{
    // Naming the display after its panel puts the slot into its name, which the band callbacks
    // parse back out.
    auto* display = new BandComponent (panelName);
    display->setBounds (bounds (layout::tabPanel));
    display->setBackgroundImage (image ("bg-graph"), displayPicturePlacement);
    display->setLabelTypeface (shared().getFont ("Myriad Web Pro Plain"));
    display->setCrossoverRange (crossoverMinimum, crossoverMaximum);
    display->setDecayRange (0.0f, 1.0f);
    display->setAxisLabels (frequencyGridStart, true, frequencyGridFactor, frequencyLabelHeight, "Hz");
    display->setAxisLabels (decayGridStart, false, decayGridStep, 0.0f, {});
    // Sets the band labels and their height.
    display->setBandLabels ("x", bandLabelHeight);
    display->addListener (this);
    addComponent ({}, display, false);
}

void CoreEditor::addSourcePad (const juce::String& panelName)
{
    // The level knobs of the two sources join the panel's right column with
    // the parameter cells.
    auto* pad = new SourcePositionComponent (sourcePadName);
    pad->setBounds (bounds (layout::sourcePad));
    pad->setBackgroundImage (image ("bg-source"), displayPicturePlacement);
    pad->setTypeface (shared().getFont ("Myriad Web Pro Bold"));
    pad->setMinDistance (sourceMinDistance);
    pad->setMaxDistance (sourceMaxDistance);
    pad->setMargins (sourceTopMargin, sourceBottomMargin, sourceSideMargin);
    pad->setPointRadius (sourcePointRadius);
    // These names are the stereo defaults; updateSourcePointLabels renames point 0 when the input
    // is mono.
    pad->setPointName (0, "L");
    pad->setPointName (1, "R");
    pad->addListener (this);
    addComponent (panelName, pad);
}

BandComponent* CoreEditor::findBandDisplay (int slot)
{
    // Returns nullptr for any slot without a band display, and does no lookup in that case.
    return hasBandDisplay (slot) ? getComponent<BandComponent> (getPanelName (slot, bandDisplayGroup)) : nullptr;
}

SourcePositionComponent* CoreEditor::findSourcePad()
{
    // Returns nullptr when the lookup finds nothing; updateSourcePad and updateSourcePointLabels
    // both check for that.
    return getComponent<SourcePositionComponent> (getPanelName (sourceSlot, sourcePadGroup) + "/" + sourcePadName);
}

void CoreEditor::buildLevelSection()
{
    // Each level shows its value in a label, and a hidden edit field with the same bounds sits
    // under it so it can take the label's place; the label's mouse events reach this editor.
    auto* inDisplay = makeValueLabel ("inLevelDisplay", levelFontHeight);
    inDisplay->setTooltip (core.getPreset().getParameterTooltip ("in_level", masterSlot));
    inDisplay->setBounds (bounds (layout::inLevelDisplay));
    add ({}, inDisplay);
    listenToMouseOf (*inDisplay);

    auto* inEditor = makeEditField ("inLevelEditor", levelFontHeight);
    inEditor->setBounds (bounds (layout::inLevelDisplay));
    add ({}, inEditor, false);

    auto* inSlider = makeLevelSlider ("inLevelSlider", "in_level");
    inSlider->setBounds (bounds (layout::inLevelSlider));
    add ({}, inSlider);

    // Dry and wet share one layout recipe; only the input level has no enable button and no pan
    // sliders.
    struct Side
    {
        const char* side;
        layout::Rect enable, display, slider, leftPan, rightPan;
    };
    const Side sides[] { { "dry", layout::dryEnableButton, layout::dryLevelDisplay, layout::dryLevelSlider, layout::dryLPan, layout::dryRPan },
                         { "wet", layout::wetEnableButton, layout::wetLevelDisplay, layout::wetLevelSlider, layout::wetLPan, layout::wetRPan } };

    for (const auto& side : sides)
    {
        const juce::String s (side.side);

        // Parameter names are built from the side, for example "dry_power", "dry_level" and,
        // further down, "dry_L_pan".
        auto* enable = makeEnableButton (s + "EnableButton", masterSlot, s + "_power");
        enable->setBounds (bounds (side.enable));
        add ({}, enable);

        auto* display = makeValueLabel (s + "LevelDisplay", levelFontHeight);
        display->setTooltip (core.getPreset().getParameterTooltip (s + "_level", masterSlot));
        display->setBounds (bounds (side.display));
        add ({}, display);
        listenToMouseOf (*display);

        auto* editor = makeEditField (s + "LevelEditor", levelFontHeight);
        editor->setBounds (bounds (side.display));
        add ({}, editor, false);

        auto* slider = makeLevelSlider (s + "LevelSlider", s + "_level");
        slider->setBounds (bounds (side.slider));
        add ({}, slider);

        for (const auto& [channel, place] : { std::pair ("L", side.leftPan), std::pair ("R", side.rightPan) })
        {
            auto* pan = makePanSlider (kq::joinTokens ({ "panSlider", s, channel }), s + "_" + channel + "_pan");
            pan->setBounds (bounds (place));
            add ({}, pan);
        }
    }
}

void CoreEditor::buildPreferencesPanel()
{
    // Its children are added under preferencesPanelName, and the panel starts hidden.
    auto* panel = new kq::SpriteComponent (preferencesPanelName, 1);
    panel->setFrame (0, image ("bg-preferences"), {}, 1.0f);
    panel->setBounds (bounds (layout::preferencesPanel));
    addComponent ({}, panel, false);

    const char* const toggles[][2] { { "confirmLosingChangesButton", "Ask confirmation when losing unsaved changes" },
                                     { "confirmOverwritingPresetButton", "Ask confirmation when overwriting another preset" },
                                     { "ignoreMasterParametersWithPresetButton", "Don't change IN, DRY and WET upon preset loading" } };

    // The count of 3 matches the rows of toggles.
    for (int i = 0; i < 3; ++i)
    {
        // The constructor takes the button text, and setName then gives the component its path
        // name.
        auto* toggle = new juce::ToggleButton (toggles[i][1]);
        toggle->setName (toggles[i][0]);
        toggle->setColour (juce::ToggleButton::textColourId, juce::Colour (layout::colourGrey));
        toggle->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack); // no focus frame
        toggle->setBounds (bounds (layout::preferencesToggle (i)));
        add (preferencesPanelName, toggle);
    }

    auto* reset = new juce::TextButton ("resetSlidersButton");
    reset->setButtonText ("Restore Smart Faders factory associations");
    reset->setBounds (bounds (layout::preferencesResetButton));
    add (preferencesPanelName, reset);

    auto* close = new juce::TextButton ("closePreferencesButton");
    close->setButtonText ("X");
    close->setColour (juce::TextButton::textColourOffId, juce::Colour (valueColour));
    close->setBounds (bounds (layout::preferencesCloseButton));
    add (preferencesPanelName, close);
}

void CoreEditor::buildSmartFaders()
{
    // Each fader has a name label, a value display, a transparent knob over that display, a sync
    // button, a hidden edit field and a vertical slider; updateDrawer shows the sliders only while
    // the drawer is open.
    for (int i = 0; i < layout::smartFaderCount; ++i)
    {
        const juce::String index (i);

        auto* label = makeValueLabel (kq::joinTokens ({ "smartLabel", index }), smartNameFontHeight);
        label->setBounds (bounds (layout::smartLabel (i)));
        add ({}, label);

        auto* display = makeValueLabel (kq::joinTokens ({ "smartDisplay", index }), smartValueFontHeight);
        display->setBounds (bounds (layout::smartDisplay (i)));
        add ({}, display);

        // Both the knob and the slider work on a normalised 0 to 1 range, and Ctrl resets them.
        auto* knob = new kq::ProSlider (kq::joinTokens ({ "smartDisplaySlider", index }));
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setLookAndFeel (sharedLookAndFeel (names::transparentKnob));
        knob->setRange (0.0, 1.0);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->enableUnboundedDrag();
        knob->setResetModifiers (juce::ModifierKeys::ctrlModifier);
        knob->setBounds (bounds (layout::smartDisplaySlider (i)));
        add ({}, knob);
        listenToMouseOf (*knob);

        auto* sync = new juce::TextButton (kq::joinTokens ({ "smartSyncButton", index }));
        sync->setLookAndFeel (sharedLookAndFeel (names::smartSyncButton));
        sync->setClickingTogglesState (true);
        sync->setBounds (bounds (layout::smartSyncButton (i)));
        add ({}, sync);

        auto* editor = makeEditField (kq::joinTokens ({ "smartEditor", index }), smartValueFontHeight);
        editor->setBounds (bounds (layout::smartEditor (i)));
        add ({}, editor, false);

        auto* slider = new kq::ProSlider (kq::joinTokens ({ "smartSlider", index }));
        slider->setSliderStyle (juce::Slider::LinearVertical);
        slider->setLookAndFeel (sharedLookAndFeel (names::sliderSmart (i)));
        slider->setRange (0.0, 1.0);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->enableUnboundedDrag();
        slider->setResetModifiers (juce::ModifierKeys::ctrlModifier);
        slider->setBounds (bounds (layout::smartSlider (i)));
        add ({}, slider);
    }
}

void CoreEditor::buildBottomPanel()
{
    // Only the size is set here; resized moves the bar to the bottom edge each time the editor
    // changes size.
    auto* bar = new juce::Component (bottomPanelName);
    bar->setSize (layout::bottomBarWidth, layout::bottomBarHeight);
    addComponent ({}, bar);

    auto* interface = sharedLookAndFeel (names::interface);

    const std::pair<const char*, const char*> drawnButtons[] { { "undoButton", "button-undo" }, { "redoButton", "button-redo" } };
    for (const auto& [name, picture] : drawnButtons)
    {
        auto* button = new juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground);
        // When the picture is missing, the button is left without an image. setImages keeps its
        // own copy, so the local drawable can go out of scope.
        if (auto* pictureImage = image (picture))
        {
            juce::DrawableImage drawable;
            drawable.setImage (*pictureImage);
            button->setImages (&drawable);
        }
        button->setEdgeIndent (7);
        button->setLookAndFeel (interface);
        // Undo and redo get their bounds and edges after the loop, by path lookup.
        add (bottomPanelName, button);
    }

    struct TextButtonSpec
    {
        const char* name;
        const char* text;
        layout::Rect place;
        int connectedEdges;
        bool toggles;
        bool listened;
    };
    using B = juce::Button;
    const TextButtonSpec textButtons[] {
        { "preferencesButton", "Preferences", layout::bottomPreferencesButton, B::ConnectedOnRight, true, true },
        { "manualButton", "Manual", layout::bottomManualButton, B::ConnectedOnLeft | B::ConnectedOnRight, false, true },
        { "showAboutButton", "About", layout::bottomAboutButton, B::ConnectedOnLeft | B::ConnectedOnRight, false, false },
        { "tooltipsButton", "?", layout::bottomTooltipsButton, B::ConnectedOnLeft, true, true },
    };
    for (const auto& spec : textButtons)
    {
        auto* button = new juce::TextButton (spec.name);
        button->setButtonText (spec.text);
        button->setClickingTogglesState (spec.toggles);
        button->setLookAndFeel (interface);
        button->setConnectedEdges (spec.connectedEdges);
        button->setBounds (bounds (spec.place));
        // About is added without a listener, so this editor never hears its clicks.
        if (spec.listened)
            add (bottomPanelName, button);
        else
            addComponent (bottomPanelName, button); // the shell listens to "About"
    }

    // Held for two seconds, the button repeats its click once: that reveals
    // the user's data folder.
    getComponent<juce::Button> (bottomPanelName + "/preferencesButton")->setRepeatSpeed (2000, 100000000);

    auto* undo = getComponent<juce::Button> (bottomPanelName + "/undoButton");
    undo->setBounds (bounds (layout::bottomUndoButton));
    undo->setConnectedEdges (B::ConnectedOnRight);
    auto* redo = getComponent<juce::Button> (bottomPanelName + "/redoButton");
    redo->setBounds (bounds (layout::bottomRedoButton));
    redo->setConnectedEdges (B::ConnectedOnLeft);
}

//==============================================================================
juce::Slider* CoreEditor::makeLevelSlider (const juce::String& name, const juce::String& parameter)
{
    const auto& preset = core.getPreset();
    auto* slider = new kq::ProSlider (name);
    slider->setSliderStyle (juce::Slider::LinearVertical);
    slider->setLookAndFeel (sharedLookAndFeel (names::sliderBig));
    slider->setSliderSnapsToMousePosition (false);
    // An interval of 1/520 with a drag sensitivity of 520 means a full-range drag covers 520
    // pixels, about one step per pixel.
    slider->setRange (0.0, 1.0, 1.0 / levelInterval);
    slider->setBaseDragSensitivity (levelInterval);
    // The default is the normalised master value, which the reset modifier returns the slider to.
    slider->setDefaultValue (preset.getParameterDefaultNormalValue (parameter, masterSlot));
    slider->setResetModifiers (juce::ModifierKeys::ctrlModifier);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setDragAndDrop (true, nullptr);
    slider->enableUnboundedDrag();
    slider->setTooltip (preset.getParameterTooltip (parameter, masterSlot));
    attach (*slider, masterSlot, parameter);
    return slider;
}

juce::Slider* CoreEditor::makePanSlider (const juce::String& name, const juce::String& parameter)
{
    const auto& preset = core.getPreset();
    // Its range is the normalised 0 to 1, so 0.5 is the centre that the snap range below pulls
    // toward.
    auto* slider = new kq::ProSlider (name);
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setLookAndFeel (sharedLookAndFeel (names::sliderBalance));
    slider->setSliderSnapsToMousePosition (false);
    slider->setRange (0.0, 1.0);
    slider->setBaseDragSensitivity (panDragSensitivity);
    slider->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    slider->setDefaultValue (preset.getParameterDefaultNormalValue (parameter, masterSlot));
    slider->setTooltip (preset.getParameterTooltip (parameter, masterSlot));
    slider->setResetModifiers (juce::ModifierKeys::ctrlModifier);
    // The bounds as single-precision values, the way the centre was tuned.
    slider->addSnapRange (0.5, (double) panSnapLow, (double) panSnapHigh);
    slider->setSnapBypassModifiers (juce::ModifierKeys::altModifier);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->enableUnboundedDrag();
    attach (*slider, masterSlot, parameter);
    return slider;
}

juce::Label* CoreEditor::makeValueLabel (const juce::String& name, float fontHeight)
{
    // Starts empty; the refresh fills in the value text.
    auto* label = new juce::Label (name, {});
    label->setColour (juce::Label::textColourId, juce::Colour (valueColour));
    label->setFont (productFontOfHeight (fontHeight));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

juce::TextEditor* CoreEditor::makeEditField (const juce::String& name, float fontHeight)
{
    // The editor is released from its unique pointer, and ownership passes to the component tree
    // when the caller adds it.
    auto* field = kq::createTextEditor (name).release();
    // Text, caret, outlines and highlight all use the accent colour, and highlighted text turns
    // black on the accent.
    const juce::Colour accent (valueColour), black (fieldBackground);
    field->setColour (juce::TextEditor::textColourId, accent);
    field->setColour (juce::TextEditor::backgroundColourId, black);
    field->setColour (juce::CaretComponent::caretColourId, accent);
    field->setColour (juce::TextEditor::outlineColourId, accent);
    field->setColour (juce::TextEditor::focusedOutlineColourId, accent);
    field->setColour (juce::TextEditor::highlightColourId, accent);
    field->setColour (juce::TextEditor::highlightedTextColourId, black);
    field->setFont (productFontOfHeight (fontHeight));
    // Typed where the value text stood: centred, as it is.
    field->setJustification (juce::Justification::centred);
    return field;
}

juce::TextButton* CoreEditor::makeEnableButton (const juce::String& name, int slot, const juce::String& parameter)
{
    // Its text is never set; the look and feel named tabEnableButton draws it.
    auto* button = new juce::TextButton();
    button->setName (name);
    button->setLookAndFeel (sharedLookAndFeel (names::tabEnableButton));
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->setClickingTogglesState (true);
    button->setTooltip (core.getPreset().getParameterTooltip (parameter, slot));
    // The tooltip and the attachment both use the same slot and parameter, so the button toggles
    // that parameter.
    attach (*button, slot, parameter);
    return button;
}

//==============================================================================
void CoreEditor::resized()
{
    // The drawer state depends on the new height, so it is refreshed before the bar is placed.
    updateDrawer();

    // The bar's height was fixed when it was built, so its top is the editor's height minus that
    // height.
    if (auto* bar = getComponent (bottomPanelName))
        bar->setTopLeftPosition (0, getHeight() - bar->getHeight());
}

void CoreEditor::updateDrawer()
{
    const bool open = isDrawerOpen();

    // No notification is sent, so updating the toggle here never counts as a click.
    if (auto* drawer = getComponent<juce::Button> ("drawerButton"))
        drawer->setToggleState (open, juce::dontSendNotification);

    if (auto* hardware = getComponent<kq::SpriteComponent> ("hardwareSprite"))
        hardware->setCurrentFrame (open ? 1 : 0);

    for (int i = 0; i < layout::smartFaderCount; ++i)
        if (auto* slider = getComponent (kq::joinTokens ({ "smartSlider", juce::String (i) })))
            slider->setVisible (open);
}

// Maps decibels onto a piecewise linear scale. For example, -12 dB moves upper to 4, between (-18,
// 0.6) and (-6, 0.8), and gives 0.6 + 6 × 0.2 / 12 = 0.7. Any value at or below -96 gives 0, and
// values above 0 dB carry on the last slope, so +3 dB gives 1.1.
float CoreEditor::dbToMeterPosition (float decibels) noexcept
{
    if (decibels <= meterScale[0].first)
        return 0.0f;

    // Between two corners, or beyond the last with the last slope.
    size_t upper = 1;
    // Stopping at the last index keeps upper inside the table even when decibels is above every
    // corner.
    while (upper + 1 < std::size (meterScale) && decibels > meterScale[upper].first)
        ++upper;

    const auto [x0, y0] = meterScale[upper - 1];
    const auto [x1, y1] = meterScale[upper];
    return y0 + (decibels - x0) * (y1 - y0) / (x1 - x0);
}

void CoreEditor::updateMeters()
{
    // The Core fills these in the meters' own order, so level i goes to meter i.
    float levels[4] {};
    core.getMeterLevels (levels[0], levels[1], levels[2], levels[3]);

    for (size_t i = 0; i < meters.size(); ++i)
        meters[i]->setLevel (dbToMeterPosition (levels[i]));
}

//==============================================================================
void CoreEditor::updateBandDisplay (int slot)
{
    auto* display = findBandDisplay (slot);
    if (display == nullptr)
        return;

    // Decays are read as normalised values and crossovers as user values, matching how
    // bandDecayChanged and crossoverChanged write them.
    const auto& preset = core.getPreset();
    for (int b = 0; b < BandComponent::numBands; ++b)
        display->setBandDecay (b, preset.getParameterNormalValue (bandDecayParameters[b], slot), false);
    for (int c = 0; c < BandComponent::numCrossovers; ++c)
        display->setCrossover (c, preset.getParameterUserValue (crossoverParameters[c], slot), false);
}

void CoreEditor::updateSourcePad()
{
    auto* pad = findSourcePad();
    if (pad == nullptr)
        return;

    const auto& preset = core.getPreset();
    for (int p = 0; p < SourcePositionComponent::numPoints; ++p)
    {
        // The distance's user value is truncated to an int step.
        pad->setPointDistance (p, (int) preset.getParameterUserValue (sourceDistanceParameters[p], sourceSlot));
        // Maps the normalised angle 0 to 1 onto -1 to 1; for example, 0.25 becomes -0.5.
        // sourcePositionChanged applies the inverse.
        pad->setPointAngle (p, 2.0f * preset.getParameterNormalValue (sourceAngleParameters[p], sourceSlot) - 1.0f);
    }
}

void CoreEditor::updateSourcePointLabels()
{
    if (auto* pad = findSourcePad())
    {
        // With one input, point 0 is relabelled "S" and the second point is hidden; otherwise the
        // stereo labels come back.
        const bool mono = core.getNumInputs() == 1;
        pad->setPointName (0, mono ? "S" : "L");
        pad->setSecondPointVisible (! mono);
    }
}

void CoreEditor::updateDisplaysOf (int slot, const juce::String& name)
{
    // Only a parameter that belongs to a display refreshes it; any other name does nothing.
    if (hasBandDisplay (slot) && (indexOf (bandDecayParameters, name) >= 0 || indexOf (crossoverParameters, name) >= 0))
        updateBandDisplay (slot);
    else if (slot == sourceSlot && (indexOf (sourceDistanceParameters, name) >= 0 || indexOf (sourceAngleParameters, name) >= 0))
        updateSourcePad();
}

void CoreEditor::bandDecayChanged (BandComponent& display, int band, float value)
{
    // The name's tokens come from getPanelName: tokens[0] must be "pp", and tokens[1] holds the
    // slot. A bad prefix or an out-of-range band is ignored.
    const auto tokens = kq::splitTokens (display.getName());
    if (tokens[0] != "pp" || ! juce::isPositiveAndBelow (band, BandComponent::numBands))
        return;
    setParameterFromControl (tokens[1].getIntValue(), bandDecayParameters[band], value);
}

void CoreEditor::crossoverChanged (BandComponent& display, int crossover, float value)
{
    const auto tokens = kq::splitTokens (display.getName());
    if (tokens[0] != "pp" || ! juce::isPositiveAndBelow (crossover, BandComponent::numCrossovers))
        return;
    // Unlike the decays, the crossover is written as a user value through the Core's undoable
    // setter.
    core.undoableSetParameterUserValue (crossoverParameters[crossover], tokens[1].getIntValue(), value);
}

void CoreEditor::sourcePositionChanged (SourcePositionComponent&, int point, int distanceStep, float angle)
{
    // Any index other than 1 maps to point 0, so the parameter arrays are never indexed out of
    // range.
    const int p = point == 1 ? 1 : 0;
    core.undoableSetParameterUserValue (sourceDistanceParameters[p], sourceSlot, (float) distanceStep);
    // Turns the pad's -1 to 1 angle back into a normalised value; for example, -0.5 becomes 0.25.
    setParameterFromControl (sourceSlot, sourceAngleParameters[p], (angle + 1.0f) * 0.5f);
}
