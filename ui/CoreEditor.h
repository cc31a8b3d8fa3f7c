#pragma once

#include "BandComponent.h"
#include "ComponentContainer.h"
#include "Core.h"
#include "SourcePositionComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
// Message thread only.
class CoreEditor : public kq::ComponentContainer,
                   public juce::Slider::Listener,
                   public juce::Button::Listener,
                   public juce::ComboBox::Listener,
                   public juce::ActionListener,
                   public juce::DragAndDropContainer,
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

    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerId) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    // The band display of a spaces reverb's "time" tab and the source pad of
    // the source reverb's "early" tab: decays and angles are normalised
    // edits (through the host when the parameter has a host index),
    // crossovers and distances user values straight to the Core.
    void bandDecayChanged (BandComponent&, int band, float value) override;
    void crossoverChanged (BandComponent&, int crossover, float value) override;
    void sourcePositionChanged (SourcePositionComponent&, int point, int distanceStep, float angle) override;

    // An edit of a normalised value: through the window's processor, so that
    // the host records it, when the parameter has a host index and the panel
    // sits in a processor's editor; else an undoable edit of the Core.
    void setParameterFromControl (int slot, const juce::String& name, float normalValue);

    // The displays show the model's values and the source pad names its
    // points for the input channels: "S" alone for one, else "L" and "R".
    void updateBandDisplay (int slot);
    void updateSourcePad();
    void updateSourcePointLabels();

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

    // Everything a full refresh shows of what is built.
    void refreshAll();

    Core& core;
    kq::PresetManagerComponentBase* const browser;
    std::array<kq::BarMeter*, 4> meters {};

    // The children this panel listens to, by kind, and those whose mouse it hears.
    std::vector<juce::Component::SafePointer<juce::Component>> listened, mouseHeard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreEditor)
};
