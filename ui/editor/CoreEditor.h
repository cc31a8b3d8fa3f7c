#pragma once

#include "ui/widgets/BandComponent.h"
#include "ui/widgets/ComponentContainer.h"
#include "model/Core.h"
#include "ui/widgets/SourcePositionComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kq
{
class BarMeter;
class PresetManagerComponentBase;
} // namespace kq

// The main panel of the editor window: the algorithm selector, the tab
// buttons and the parameter tab panels, the input, dry and wet levels with
// their pans and switches, the four meters, the six smart faders, the
// preferences panel and the bottom button bar. It builds every child in its
// constructor at a fixed place and registers it in its component tree under
// its name ("panSlider;dry;L", "bottomPanel/undoButton"); everything later is
// done through those names. The panel is 667 pixels wide and as high as the
// window; with more than 625 pixels its drawer of smart-fader sliders is open.
//
// The panel listens to its controls, to its instance's Core and to the
// preferences, and leaves them all in its destructor before the tree deletes
// the controls; an open value field is closed first, while everything it
// might tell is still alive.
//
// Edits that carry a normalised value (knobs, level and pan sliders, smart
// faders) go through the window's processor when the parameter has a host
// index, so the host records them; every other edit goes straight to the
// Core's undoable setters. The controls are only ever set from the model's
// answering messages. Host gestures are paired: whatever begins one ends it,
// at the latest when the panel goes.
//
// Message thread only.
class CoreEditor : public kq::ComponentContainer,
                   public juce::Slider::Listener,
                   public juce::Button::Listener,
                   public juce::ComboBox::Listener,
                   public juce::ActionListener,
                   public juce::DragAndDropContainer,
                   public juce::DragAndDropTarget,
                   public juce::MultiTimer,
                   public juce::TextEditor::Listener,
                   public BandComponentListener,
                   public SourcePositionComponentListener
{
public:
    static constexpr int meterTimerId = 1;
    static constexpr int meterIntervalMs = 50;

    // The browser may be null (the panel then tells no browser anything).
    CoreEditor (const juce::String& componentName, Core& core, kq::PresetManagerComponentBase* browser);
    ~CoreEditor() override;

    Core& getCore() const noexcept { return core; }

    // "pp;" + the effect slot + ";" + the group name: pp;3;general, and pp;2;
    // and pp;1; for the nameless EQ and gate groups.
    static juce::String getPanelName (int slot, const juce::String& groupName);

    // Taller than 625 pixels.
    bool isDrawerOpen() const noexcept;

    // The drawer button's toggle, the hardware picture and the smart sliders
    // follow the panel's height.
    void updateDrawer();

    // The meters show the engine's peaks since the last reading.
    void updateMeters();

    // The meter position (0 at -96 dB and below, 1 at 0 dB) of a peak level:
    // piecewise linear through (-96, 0), (-60, 0.2), (-36, 0.4), (-18, 0.6),
    // (-6, 0.8) and (0, 1), with the last slope above 0 dB.
    static float dbToMeterPosition (float decibels) noexcept;

    // Typed text as a user value in the unit: "2.5 kHz" in Hz is 2500,
    // "120ms" in s is 0.12, "-oo dB" in dB is -1000 (off). Nothing when the
    // text holds no number, so a typo changes nothing.
    static std::optional<float> parseValueText (const juce::String& text, const juce::String& unit);
    std::optional<float> parseParameterValueText (int slot, const juce::String& name, const juce::String& text) const;

    // The tab shown after switching to an algorithm with that many groups
    // (its nameless last group included): a group tab it also has, the EQ
    // tab, or the gate tab unless the algorithm is the source-position one;
    // else the first tab.
    static int tabAfterAlgorithmChange (int currentTab, int newAlgorithmSlot, int numParamGroups) noexcept;

    // Once per process, on the first "er"; true once it has run.
    static bool hasUpdateCheckRun() noexcept;

    // Builders ---------------------------------------------------------------
    int buildParameterControl (int slot, const juce::String& name, const juce::String& panelName, int cell);
    void addParameterBackground (int cell, const juce::String& panelName, int widthInCells, bool knob);
    void buildParameterPanel (const juce::String& panelName, int slot, const juce::StringArray& names);

    // Refreshers -------------------------------------------------------------
    void updateParameterControls (int slot, const juce::String& name);
    void updateSyncedParameter (int slot, const juce::String& name);
    void updateSliderValue (const juce::String& path, int slot, const juce::String& name);
    void updateValueDisplay (const juce::String& path, int slot, const juce::String& name, bool withUnit);
    void updateParameterCombo (const juce::String& path, int slot, const juce::String& name);
    void updateSyncButton (const juce::String& path, int slot, const juce::String& name);
    void updateBoolButton (const juce::String& path, int slot, const juce::String& name);
    void updateAlgorithmCombo();
    void updateTabButtons();
    void updateTabPanels();
    void updateSourcePointLabels();

    void updateSmartFaderControls (int fader);
    void updateSmartFaderSync (int fader);
    void updateSmartFaderValue (int fader);
    void updateAllSmartFaders();

    void updateUndoRedoButtons();
    void updateDirtyIndicator();
    void updateLoadedPresetName();
    void selectLoadedPreset();
    void updatePreferenceToggles();
    void updatePreferencesPanel();
    void updateTooltipsButton();

    // Edit paths -------------------------------------------------------------
    void setParameterFromControl (int slot, const juce::String& name, float normalisedValue);
    void notifyParameterGesture (int slot, const juce::String& name, bool begin);

    // Smart faders -----------------------------------------------------------
    // The host index of fader i.
    static constexpr int firstSmartFaderHostIndex = 2;

    // What a drop does to the assignments; pure, for the rules' table.
    struct DropResult
    {
        enum class Kind { nothing, assign, clear } kind = Kind::nothing;
        int fader = -1;               // the fader that changes
        int slot = -1;                // the parameter given to it (assign)
        juce::String parameter;
    };
    // The source's description and the parent name of the source ("pp;3;general"
    // for a knob), the target's name (empty: no component, or the panel).
    static DropResult dropRule (const juce::String& description, const juce::String& sourceParentName,
                                const juce::String& targetName);
    static int faderOfTarget (const juce::String& componentName);

    void setDropHighlight (bool crossed, int fader);
    int getHighlightedFader() const noexcept { return highlightedFader; }
    bool isHighlightCrossed() const noexcept { return highlightCrossed; }

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void paintOverChildren (juce::Graphics&) override;

    // Listener callbacks ------------------------------------------------------
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerId) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    // The band display of a spaces reverb's "time" tab and the source pad of
    // the source reverb's "early" tab: decays and angles are normalised
    // edits (through the host when the parameter has a host index),
    // crossovers and distances user values straight to the Core.
    void bandDecayChanged (BandComponent&, int band, float value) override;
    void crossoverChanged (BandComponent&, int crossover, float value) override;
    void sourcePositionChanged (SourcePositionComponent&, int point, int distanceStep, float angle) override;

    // The displays show the model's values and the source pad names its
    // points for the input channels: "S" alone for one, else "L" and "R".
    void updateBandDisplay (int slot);
    void updateSourcePad();

private:
    void buildFixedChildren();
    void buildTabPanels();
    void addTabPanel (const juce::String& panelName);
    void addBandDisplay (const juce::String& panelName);
    void addSourcePad (const juce::String& panelName);
    void updateDisplaysOf (int slot, const juce::String& name);
    BandComponent* findBandDisplay (int slot);
    SourcePositionComponent* findSourcePad();
    void buildLevelSection();
    void buildPreferencesPanel();
    void buildSmartFaders();
    void buildBottomPanel();

    // Registers the component and makes the panel its listener by its kind
    // (slider, button, menu or text field); the destructor leaves it again.
    void add (const juce::String& parentPath, juce::Component* component, bool visible = true);
    void listenTo (juce::Component& component);
    void listenToMouseOf (juce::Component& component);

    juce::Slider* makeLevelSlider (const juce::String& name, const juce::String& parameter);
    juce::Slider* makePanSlider (const juce::String& name, const juce::String& parameter);
    juce::Label* makeValueLabel (const juce::String& name, float fontHeight);
    juce::TextEditor* makeEditField (const juce::String& name, float fontHeight);
    juce::TextButton* makeEnableButton (const juce::String& name, int slot, const juce::String& parameter);

    void refreshAll();
    void runUpdateCheck();

    // The processor of the window the panel is in (null outside one).
    juce::AudioProcessor* hostProcessor();
    void beginHostGesture (int hostIndex);
    void endHostGesture (int hostIndex);

    // A control's parameter, resolved once when the control is built: its
    // edits reach the model or the host through it without a lookup by name.
    struct ParameterAttachment
    {
        Preset::ParameterRef parameter;
        int hostIndex = -1; // -1: the host does not record the parameter
    };
    void attach (const juce::Component& control, int slot, const juce::String& name);
    const ParameterAttachment* attachmentOf (const juce::Component* control) const;
    ParameterAttachment resolve (int slot, const juce::String& name) const;
    void setParameterFromControl (const ParameterAttachment&, float normalisedValue);
    void notifyParameterGesture (const ParameterAttachment&, bool begin);

    int activeAlgorithm() const noexcept { return core.getReverbSlot(); }
    // The parameter the active algorithm's fader names; false when the fader
    // is unassigned (or there are no preferences).
    bool faderTarget (int fader, int& slot, juce::String& name) const;
    static int slotOfPanel (const juce::String& panelName);
    void openValueField (juce::Component& display);
    void askToRestoreSmartFaders();
    void panMoved (juce::Slider& slider, const juce::StringArray& tokens);

    Core& core;
    kq::PresetManagerComponentBase* const browser;
    std::array<kq::BarMeter*, 4> meters {};

    // The children this panel listens to, by kind, and those whose mouse it hears.
    std::vector<juce::Component::SafePointer<juce::Component>> listened, mouseHeard;

    std::map<const juce::Component*, ParameterAttachment> attachments;
    juce::AudioProcessor* processor = nullptr;
    std::multiset<int> openGestures; // host indices with a begun gesture
    std::map<juce::String, float> panStartValues; // by parameter name, from a pan drag's start
    bool panGroupOpen = false;       // a pan drag's moves form one undo step
    bool preferencesShown = false;
    int highlightedFader = -1;
    bool highlightCrossed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreEditor)
};
