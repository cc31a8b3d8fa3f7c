#include "model/presets/ActionCodes.h"
#include "tests/ui/editor/EditorFixture.h"
#include "tests/support/MessagePump.h"
#include "ui/browser/PresetManagerComponent.h"
#include "ui/widgets/ProSlider.h"

#include <gtest/gtest.h>

// The core editor's controls at work in the real processor's editor: what
// typed text means, which tab follows an algorithm change, where meters
// stand, what a drop does to the smart faders, which edits the host hears
// (with their gestures), how the controls follow the model, and how many
// undo steps a drag leaves.
namespace
{
using testsupport::deliverPendingMessages;

// Every parameter change and gesture the host is told of, in order.
struct HostRecord : juce::AudioProcessorListener
{
    struct Event
    {
        char what; // 'v' value, 'b' begin, 'e' end
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { events.push_back ({ 'v', index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index, 0.0f }); }

    std::vector<Event> events;
};

struct EditorAtWork : EditorFixture
{
    explicit EditorAtWork (const juce::String& name, const Prepare& prepare = {}) : EditorFixture (name, prepare)
    {
        openEditor();
        processor->addListener (&host);
        deliverPendingMessages();
    }

    ~EditorAtWork() { processor->removeListener (&host); }

    CoreEditor& panel() { return editor->getCoreEditor(); }
    Core& core() { return processor->getCore(); }
    const Preset& preset() { return core().getPreset(); }
    int undoSteps() { return core().getUndoManager().getUndoDescriptions().size(); }

    template <typename T = juce::Component>
    T& part (const juce::String& path)
    {
        auto* found = panel().getComponent<T> (path);
        if (found == nullptr)
            throw std::runtime_error (("no component at " + path).toStdString());
        return *found;
    }

    // A slider drag as JUCE reports it: start, the moves, end.
    void drag (juce::Slider& slider, std::initializer_list<double> values)
    {
        panel().sliderDragStarted (&slider);
        for (auto v : values)
            slider.setValue (v, juce::sendNotificationSync);
        panel().sliderDragEnded (&slider);
    }

    HostRecord host;
};

// Modifier keys held for a scope (JUCE reads them from this global).
struct HeldModifiers
{
    explicit HeldModifiers (int flags) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }
    ~HeldModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};
} // namespace

//==============================================================================
TEST (ValueText, TypedTextInTheParameterUnit)
{
    struct Case
    {
        const char* text;
        const char* unit;
        std::optional<float> value;
    };
    const Case cases[] {
        { "2.5 kHz", "Hz", 2500.0f },  { "120ms", "s", 0.12f },     { "-OO dB", "dB", -1000.0f }, { "-oo", "dB", -1000.0f },
        { "3.5 s", "s", 3.5f },        { "-6", "dB", -6.0f },       { "40 %", "%", 40.0f },       { "2K", "Hz", 2000.0f },
        { "  7 HZ ", "Hz", 7.0f },     { ".5", "", 0.5f },          { "+3 dB", "dB", 3.0f },
        { "120 M", "s", 120.0f },      // only a lower-case m means milli
        { "-oo", "%", std::nullopt },  // minus infinity is only a level's
        { "abc", "dB", std::nullopt }, // a typo is refused, not read as 0
        { "", "Hz", std::nullopt },    { "kHz", "Hz", std::nullopt },
        // Source angles in degrees, as their text reads; 30 degrees is the full 100.
        { "10 Left", "angle-LR", -100.0f / 3.0f }, { "30 Right", "angle-LR", 100.0f }, { "Center", "angle-LR", 0.0f },
        { "-15", "angle-LR", -50.0f },             { "15 l", "angle-LR", -50.0f },     { "Left", "angle-LR", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto parsed = CoreEditor::parseValueText (c.text, c.unit);
        ASSERT_EQ (parsed.has_value(), c.value.has_value()) << c.text;
        if (c.value.has_value())
        {
            EXPECT_NEAR (*parsed, *c.value, 1e-5f * std::abs (*c.value)) << c.text;
        }
    }
}

TEST (TabRule, AfterAnAlgorithmChange)
{
    // HALL 3 named groups + 1, INVERSE 2 + 1, SOURCE 4 + 1.
    struct Case
    {
        int tab, slot, groups, expected;
    };
    const Case cases[] {
        { 2, 6, 3, 0 }, // to INVERSE: no third tab
        { 1, 6, 3, 1 }, { 2, 9, 5, 2 }, { 3, 9, 5, 3 }, { 3, 3, 4, 0 },
        { 4, 9, 5, 4 }, { 4, 6, 3, 4 }, // the EQ tab stays
        { 5, 9, 5, 0 }, // SOURCE has no gate
        { 5, 6, 3, 5 }, { 0, 6, 3, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CoreEditor::tabAfterAlgorithmChange (c.tab, c.slot, c.groups), c.expected) << c.tab << " to " << c.slot;
}

TEST (Meter, DecibelsToPosition)
{
    const std::pair<float, float> cases[] { { -200.0f, 0.0f }, { -96.0f, 0.0f }, { -78.0f, 0.1f }, { -60.0f, 0.2f },
                                            { -36.0f, 0.4f },  { -18.0f, 0.6f }, { -12.0f, 0.7f }, { -6.0f, 0.8f },
                                            { 0.0f, 1.0f },    { 3.0f, 1.1f } };
    for (const auto& [db, position] : cases)
        EXPECT_NEAR (CoreEditor::dbToMeterPosition (db), position, 1e-6f) << db;
}

TEST (SmartFaderDrop, SourceOnTargetGivesAssignment)
{
    using Kind = CoreEditor::DropResult::Kind;
    struct Case
    {
        const char* description;
        const char* sourceParent;
        const char* target;
        Kind kind;
        int fader, slot;
        const char* parameter;
    };
    const Case cases[] {
        { "paramSlider;time", "pp;3;general", "smartDisplay;2", Kind::assign, 2, 3, "time" },
        { "paramSlider;time", "pp;3;general", "smartLabel;0", Kind::assign, 0, 3, "time" },
        { "paramSlider;time", "pp;3;general", "smartSyncButton;5", Kind::assign, 5, 3, "time" },
        { "paramSlider;time", "pp;3;general", "smartSlider;1", Kind::assign, 1, 3, "time" },
        { "dryLevelSlider", "coreEditor", "smartDisplaySlider;4", Kind::assign, 4, 0, "dry_level" },
        { "inLevelSlider", "coreEditor", "smartDisplay;3", Kind::assign, 3, 0, "in_level" },
        { "paramSlider;time", "pp;3;general", "smartEditor;2", Kind::nothing, -1, -1, "" }, // the field is no target
        { "paramSlider;time", "pp;3;general", "algoCombo", Kind::nothing, -1, -1, "" },
        { "paramSlider;time", "pp;3;general", "", Kind::nothing, -1, -1, "" },
        { "smartSlider;2", "coreEditor", "smartDisplay;2", Kind::nothing, -1, -1, "" },   // onto itself
        { "smartDisplaySlider;2", "coreEditor", "smartLabel;2", Kind::nothing, -1, -1, "" },
        { "smartSlider;2", "coreEditor", "smartDisplay;3", Kind::clear, 2, -1, "" },      // onto another fader
        { "smartDisplaySlider;2", "coreEditor", "paramSlider;time", Kind::clear, 2, -1, "" },
        { "panSlider;dry;L", "coreEditor", "smartDisplay;1", Kind::nothing, -1, -1, "" }, // not a source
    };
    for (const auto& c : cases)
    {
        const auto result = CoreEditor::dropRule (c.description, c.sourceParent, c.target);
        const auto label = juce::String (c.description) + " on " + c.target;
        EXPECT_EQ (result.kind, c.kind) << label;
        EXPECT_EQ (result.fader, c.fader) << label;
        if (c.kind == Kind::assign)
        {
            EXPECT_EQ (result.slot, c.slot) << label;
            EXPECT_EQ (result.parameter, c.parameter) << label;
        }
    }
}

//==============================================================================
// Knobs, level sliders and faders go through the host with gestures; pans
// through the host without; menus, typed values, sync, tabs, crossovers,
// source distances and the input level (no host index) go straight to the
// model, which the host then only hears of as the parameter's new value.
TEST (ControlRouting, WhatTheHostHears)
{
    EditorAtWork at ("routing");
    auto& panel = at.panel();
    const auto& preset = at.preset();
    const int timeIndex = preset.getParameterAutomationIndex ("time", 3);
    const int dryIndex = preset.getParameterAutomationIndex ("dry_level", 0);
    const int dryLeftPan = preset.getParameterAutomationIndex ("dry_L_pan", 0);
    const int radialIndex = preset.getParameterAutomationIndex ("ely_radial1", 9);
    const int sizeIndex = preset.getParameterAutomationIndex ("size", 3);
    const int diffusionIndex = preset.getParameterAutomationIndex ("diffusion", 3);

    // Faders 0 and 1 stand for Diffusion and Size, the others for nothing:
    // the host hears a fader's move and the move of its parameter.
    auto& prefs = *at.shared().getPreferencesManager();
    for (int i = 0; i < 6; ++i)
        prefs.setSmartFaderAssignment (3, i, -1, {});
    prefs.setSmartFaderAssignment (3, 0, 3, "diffusion");
    prefs.setSmartFaderAssignment (3, 1, 3, "size");
    deliverPendingMessages();
    ASSERT_GE (timeIndex, 0);
    ASSERT_GE (dryIndex, 0);
    ASSERT_LT (preset.getParameterAutomationIndex ("in_level", 0), 0);

    using Events = std::vector<std::tuple<char, int, float>>;
    struct Case
    {
        const char* what;
        std::function<void()> act;
        Events expected;
        // Edits made straight on the model: the processor still tells the
        // host of the parameter's new value, with no gesture; those
        // announcements are left out of the comparison.
        std::vector<int> announced {};
    };
    const Case cases[] {
        { "knob", [&] { at.drag (at.part<juce::Slider> ("pp;3;general/paramSlider;time"), { 0.25, 0.5 }); },
          { { 'b', timeIndex, 0 }, { 'v', timeIndex, 0.25f }, { 'v', timeIndex, 0.5f }, { 'e', timeIndex, 0 } } },
        { "dry level", [&] { at.drag (at.part<juce::Slider> ("dryLevelSlider"), { 0.5 }); },
          { { 'b', dryIndex, 0 }, { 'v', dryIndex, 0.5f }, { 'e', dryIndex, 0 } } },
        { "smart fader", [&] { at.drag (at.part<juce::Slider> ("smartSlider;1"), { 0.75 }); },
          { { 'b', 3, 0 }, { 'v', sizeIndex, 0.75f }, { 'v', 3, 0.75f }, { 'e', 3, 0 } } },
        { "smart display knob", [&] { at.drag (at.part<juce::Slider> ("smartDisplaySlider;0"), { 0.3 }); },
          { { 'b', 2, 0 }, { 'v', diffusionIndex, 0.3f }, { 'v', 2, 0.3f }, { 'e', 2, 0 } } },
        { "pan", [&] { at.drag (at.part<juce::Slider> ("panSlider;dry;L"), { 0.2 }); }, { { 'v', dryLeftPan, 0.2f } } },
        { "input level", [&] { at.drag (at.part<juce::Slider> ("inLevelSlider"), { 0.4 }); }, {} },
        { "menu", [&] { at.part<juce::ComboBox> ("pp;7;main/paramCombo;rev_space").setSelectedId (2, juce::sendNotificationSync); }, {},
          { preset.getParameterAutomationIndex ("rev_space", 7) } },
        { "typed value", [&]
          {
              auto& field = at.part<juce::TextEditor> ("pp;3;general/paramEditor;time");
              field.setText ("2.5 s", false);
              panel.textEditorReturnKeyPressed (field);
          },
          {}, { timeIndex } },
        { "sync", [&] { at.part<juce::Button> ("pp;3;pre/paramSyncButton;predelay").triggerClick(); }, {},
          { preset.getParameterAutomationIndex ("predelay", 3) } },
        { "tab", [&] { at.part<juce::Button> ("paramTabButton;1").triggerClick(); }, {} },
        { "crossover", [&] { panel.crossoverChanged (at.part<BandComponent> ("pp;7;time"), 1, 900.0f); }, {},
          { preset.getParameterAutomationIndex ("mid_xover", 7) } },
        // The pad's distance goes straight to the model, its angle through the host, without gestures.
        { "source pad", [&] { panel.sourcePositionChanged (at.part<SourcePositionComponent> ("pp;9;early/sourcePosition"), 0, 3, 0.0f); },
          { { 'v', radialIndex, 0.5f } }, { preset.getParameterAutomationIndex ("ely_dist1", 9) } },
    };

    for (const auto& c : cases)
    {
        at.host.events.clear();
        c.act();
        deliverPendingMessages();
        Events seen;
        for (const auto& e : at.host.events)
            if (e.what != 'v' || std::find (c.announced.begin(), c.announced.end(), e.index) == c.announced.end())
                seen.emplace_back (e.what, e.index, e.value);
        juce::String trace;
        for (const auto& [w, i, v] : seen)
            trace << w << i << "=" << v << " ";
        ASSERT_EQ (seen.size(), c.expected.size()) << c.what << ": " << trace;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ (std::get<0> (seen[i]), std::get<0> (c.expected[i])) << c.what << " #" << i;
            EXPECT_EQ (std::get<1> (seen[i]), std::get<1> (c.expected[i])) << c.what << " #" << i;
            EXPECT_NEAR (std::get<2> (seen[i]), std::get<2> (c.expected[i]), 1e-6f) << c.what << " #" << i;
        }
    }
    prefs.restoreDefaultSmartFaders (false);
}

// The model answers and the controls follow: the typed time reads back in
// the knob's value text; a refused text leaves the value.
TEST (ControlRouting, TypedValuesReachTheModelAndCome_back)
{
    EditorAtWork at ("typed");
    auto& field = at.part<juce::TextEditor> ("pp;3;general/paramEditor;time");
    auto& display = at.part<juce::Label> ("pp;3;general/paramDisplay;time");

    field.setText ("2500ms", false);
    at.panel().textEditorReturnKeyPressed (field);
    deliverPendingMessages();
    EXPECT_NEAR (at.preset().getParameterUserValue ("time", 3), 2.5f, 1e-4f);
    EXPECT_EQ (display.getText(), at.preset().getParameterText ("time", 3, true));
    EXPECT_FALSE (field.isVisible());

    const auto steps = at.undoSteps();
    field.setVisible (true);
    field.setText ("two seconds", false);
    at.panel().textEditorReturnKeyPressed (field);
    deliverPendingMessages();
    EXPECT_NEAR (at.preset().getParameterUserValue ("time", 3), 2.5f, 1e-4f);
    EXPECT_EQ (at.undoSteps(), steps);
    EXPECT_FALSE (field.isVisible());
}

// A fader cleared in another window meanwhile: Return does nothing.
TEST (ControlRouting, ReturnInAClearedFadersField)
{
    EditorAtWork at ("cleared fader");
    auto& prefs = *at.shared().getPreferencesManager();
    ASSERT_FALSE (prefs.isSmartFaderUnassigned (3, 0));
    auto& field = at.part<juce::TextEditor> ("smartEditor;0");
    field.setVisible (true);
    field.setText ("50", false);

    prefs.setSmartFaderAssignment (3, 0, -1, {});
    const auto before = at.core().getState (Core::hostStateMode)->toString();
    at.panel().textEditorReturnKeyPressed (field);
    deliverPendingMessages();
    EXPECT_EQ (at.core().getState (Core::hostStateMode)->toString(), before);
    EXPECT_FALSE (field.isVisible());
    prefs.restoreDefaultSmartFaders (false);
}

// Step buttons stop at the menu's ends.
TEST (ControlRouting, StepButtonsStayInTheMenu)
{
    EditorAtWork at ("steps");
    const auto& preset = at.preset();
    const int last = preset.getParameterNumPositions ("ely_type", 7) - 1;
    auto& dec = at.part<juce::Button> ("pp;7;early/decParamButton;ely_type");
    auto& inc = at.part<juce::Button> ("pp;7;early/incParamButton;ely_type");

    for (int i = 0; i <= last + 2; ++i)
        dec.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (preset.getParameterCurrentPosition ("ely_type", 7), 0);

    for (int i = 0; i <= last + 2; ++i)
        inc.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (preset.getParameterCurrentPosition ("ely_type", 7), last);
    EXPECT_EQ (at.part<juce::ComboBox> ("pp;7;early/paramCombo;ely_type").getSelectedId(), last + 1);
}

//==============================================================================
// A pan drag: its partner follows with shift (together) or shift and alt
// (mirrored), stays put otherwise, and the whole drag is one undo step
// however many moves it has.
TEST (PanDrag, PartnerAndOneUndoStep)
{
    struct Case
    {
        const char* what;
        int modifiers;
        float partnerAfter;
    };
    const Case cases[] { { "plain", 0, 0.9f },
                         { "shift", juce::ModifierKeys::shiftModifier, 1.0f },
                         { "shift+alt", juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, 0.8f } };

    for (const auto& c : cases)
    {
        EditorAtWork at ("pan");
        at.core().setParameterNormalValue ("dry_L_pan", 0, 0.2f);
        at.core().setParameterNormalValue ("dry_R_pan", 0, 0.9f);
        deliverPendingMessages();
        const auto steps = at.undoSteps();

        auto& pan = at.part<juce::Slider> ("panSlider;dry;L");
        HeldModifiers held (c.modifiers);
        at.drag (pan, { 0.25, 0.3 });
        deliverPendingMessages();

        EXPECT_NEAR (at.preset().getParameterNormalValue ("dry_L_pan", 0), 0.3f, 1e-6f) << c.what;
        EXPECT_NEAR (at.preset().getParameterNormalValue ("dry_R_pan", 0), c.partnerAfter, 1e-6f) << c.what;
        EXPECT_EQ (at.undoSteps(), steps + 1) << c.what;
    }

    EditorAtWork at ("pan200");
    const auto steps = at.undoSteps();
    auto& pan = at.part<juce::Slider> ("panSlider;wet;R");
    at.panel().sliderDragStarted (&pan);
    for (int move = 0; move < 200; ++move)
        pan.setValue (0.2 + 0.003 * move, juce::sendNotificationSync);
    at.panel().sliderDragEnded (&pan);
    deliverPendingMessages();
    EXPECT_EQ (at.undoSteps(), steps + 1);

    // One undo returns the pan to where the drag started.
    at.core().undo();
    EXPECT_NEAR (at.preset().getParameterNormalValue ("wet_R_pan", 0), 1.0f, 1e-6f);
}

// An algorithm change and the tab it implies are one undo step.
TEST (AlgorithmMenu, SwitchAndTabAreOneStep)
{
    EditorAtWork at ("algorithm");
    at.core().undoableSetCurrentTab (2);
    deliverPendingMessages();
    const auto steps = at.undoSteps();

    at.part<juce::ComboBox> ("algoCombo").setSelectedId (7, juce::sendNotificationSync); // INVERSE
    deliverPendingMessages();
    EXPECT_EQ (at.core().getReverbSlot(), 6);
    EXPECT_EQ (at.core().getCurrentTab(), 0);
    EXPECT_EQ (at.undoSteps(), steps + 1);
    EXPECT_TRUE (at.part ("pp;6;general").isVisible());
    EXPECT_FALSE (at.part ("pp;3;general").isVisible());

    at.core().undo();
    deliverPendingMessages();
    EXPECT_EQ (at.core().getReverbSlot(), 3);
    EXPECT_EQ (at.core().getCurrentTab(), 2);
    EXPECT_EQ (at.part<juce::ComboBox> ("algoCombo").getSelectedId(), 4);
    EXPECT_TRUE (at.part<juce::Button> ("paramTabButton;2").getToggleState());
}

// Gestures are paired, also when the window goes in the middle of a drag.
TEST (HostGestures, ClosingMidDragEndsThem)
{
    EditorAtWork at ("mid drag");
    auto& knob = at.part<juce::Slider> ("pp;3;general/paramSlider;time");
    at.panel().sliderDragStarted (&knob);
    at.panel().sliderDragStarted (&knob); // a second press without release
    at.panel().sliderDragStarted (&at.part<juce::Slider> ("smartSlider;2"));
    at.panel().sliderDragStarted (&at.part<juce::Slider> ("panSlider;dry;L"));
    at.editor.reset();

    std::map<int, int> open;
    for (const auto& e : at.host.events)
        open[e.index] += e.what == 'b' ? 1 : e.what == 'e' ? -1 : 0;
    EXPECT_EQ (at.host.events.size(), 4u);
    for (const auto& [index, count] : open)
        EXPECT_EQ (count, 0) << index;

    // The pan's undo group was closed: the next edits are steps of their own.
    const auto steps = at.undoSteps();
    at.core().undoableSetParameterNormalValue ("dry_L_pan", 0, 0.1f);
    at.core().undoableSetParameterNormalValue ("dry_R_pan", 0, 0.1f);
    EXPECT_EQ (at.undoSteps(), steps + 2);
}

//==============================================================================
// A new editor shows the model, and a loaded state refreshes every control.
TEST (Messages, ControlsFollowTheModel)
{
    EditorAtWork at ("follow");
    at.core().setParameterNormalValue ("time", 3, 0.75f);
    at.core().setParameterBoolValue ("dry_power", 0, false);
    at.core().setParameterUserValue ("rev_space", 7, 1.0f);
    deliverPendingMessages();

    EXPECT_FLOAT_EQ ((float) at.part<juce::Slider> ("pp;3;general/paramSlider;time").getValue(), 0.75f);
    EXPECT_FALSE (at.part<juce::Button> ("dryEnableButton").getToggleState());
    EXPECT_EQ (at.part<juce::ComboBox> ("pp;7;main/paramCombo;rev_space").getSelectedId(), 2);
    EXPECT_TRUE (at.part ("bottomPanel/undoButton").isEnabled() == at.core().canUndo());

    // Undo and redo through the bottom bar.
    at.core().undoableSetParameterNormalValue ("wet_level", 0, 0.1f);
    deliverPendingMessages();
    EXPECT_TRUE (at.part ("bottomPanel/undoButton").isEnabled());
    at.part<juce::Button> ("bottomPanel/undoButton").triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (at.part ("bottomPanel/redoButton").isEnabled());
    at.part<juce::Button> ("bottomPanel/redoButton").triggerClick();
    deliverPendingMessages();
    EXPECT_NEAR (at.preset().getParameterNormalValue ("wet_level", 0), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ ((float) at.part<juce::Slider> ("wetLevelSlider").getValue(), at.preset().getParameterNormalValue ("wet_level", 0));
}

// A change made outside the editor (the host, another window, the preset
// browser) reaches the screen only through its action message: each shows
// once the messages are delivered, not before, so a poster and a handler
// that disagree on a code fail here.
TEST (Messages, ChangesMadeElsewhereReachTheScreen)
{
    EditorAtWork at ("elsewhere", [] (const juce::File&, const juce::File& common)
                     { ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (common.getChildFile ("factory-presets.db"))); });
    auto& prefs = *at.shared().getPreferencesManager();
    auto& user = *at.shared().getUserPresetManager();
    auto& browser = *at.editor->getPresetBrowser();
    const auto hallState = at.core().getState (Core::hostStateMode);
    constexpr int hall = 3, inverse = 6;

    int otherSlot = -1;
    juce::String otherName;
    prefs.getSmartFaderAssignment (hall, 1, otherSlot, otherName);
    ASSERT_NE (at.preset().getParameterLabel (otherName, otherSlot), at.part<juce::Label> ("smartLabel;0").getText());

    struct Case
    {
        const char* code;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const Case cases[] {
        { solavin2::actioncodes::parameterSynced, [&] { at.core().setParameterSynced ("predelay", hall, true); },
          [&] { return at.part<juce::Button> ("pp;3;pre/paramSyncButton;predelay").getToggleState(); } },
        { solavin2::actioncodes::algorithmChanged, [&] { at.core().setReverbSlot (inverse); },
          [&] { return at.part<juce::ComboBox> ("algoCombo").getSelectedId() == inverse + 1; } },
        { solavin2::actioncodes::tabChanged, [&] { at.core().setCurrentTab (1); },
          [&] { return at.part<juce::Button> ("paramTabButton;1").getToggleState(); } },
        { solavin2::actioncodes::dirtyChanged, [&] { at.core().setDirty (false); },
          [&] { return ! browser.getComponent ("presetDirtyIndicator")->isVisible(); } },
        { solavin2::actioncodes::stateIdChanged, [&] { at.core().setStateId (juce::String (user.getPresetId (0, 2))); },
          [&] { return browser.getComponent<juce::ListBox> ("presetListBox")->getSelectedRow() == 2; } },
        { solavin2::actioncodes::stateLoaded, [&] { at.core().setState (Core::hostStateMode, *hallState); },
          [&] { return at.part<juce::ComboBox> ("algoCombo").getSelectedId() == hall + 1
                       && ! at.part<juce::Button> ("pp;3;pre/paramSyncButton;predelay").getToggleState(); } },
        { solavin2::actioncodes::smartFaderChanged, [&] { prefs.setSmartFaderAssignment (hall, 0, otherSlot, otherName); },
          [&] { return at.part<juce::Label> ("smartLabel;0").getText() == at.preset().getParameterLabel (otherName, otherSlot); } },
        { solavin2::actioncodes::preferenceChanged, [&] { prefs.setShowTooltips (! prefs.getShowTooltips()); },
          [&] { return at.part<juce::Button> ("bottomPanel/tooltipsButton").getToggleState() == prefs.getShowTooltips(); } },
    };

    for (const auto& c : cases)
    {
        c.change();
        EXPECT_FALSE (c.shown()) << c.code << " shown before its message";
        deliverPendingMessages();
        EXPECT_TRUE (c.shown()) << c.code << " not shown";
    }
}

// The preferences panel's toggles store what their texts say.
TEST (PreferencesPanel, TogglesStoreTheirPreference)
{
    EditorAtWork at ("preferences");
    auto& prefs = *at.shared().getPreferencesManager();

    at.part<juce::Button> ("bottomPanel/preferencesButton").triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (at.part ("preferencesPanel").isVisible());

    const bool loadMaster = prefs.getLoadMasterParametersWithPreset();
    at.part<juce::Button> ("preferencesPanel/ignoreMasterParametersWithPresetButton").triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (prefs.getLoadMasterParametersWithPreset(), ! loadMaster);
    EXPECT_EQ (at.part<juce::Button> ("preferencesPanel/ignoreMasterParametersWithPresetButton").getToggleState(), loadMaster);

    const bool tooltips = prefs.getShowTooltips();
    at.part<juce::Button> ("bottomPanel/tooltipsButton").triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (prefs.getShowTooltips(), ! tooltips);
    EXPECT_EQ (at.shared().areTooltipsEnabled(), ! tooltips);

    at.part<juce::Button> ("preferencesPanel/closePreferencesButton").triggerClick();
    deliverPendingMessages();
    EXPECT_FALSE (at.part ("preferencesPanel").isVisible());
    EXPECT_FALSE (at.part<juce::Button> ("bottomPanel/preferencesButton").getToggleState());
}

// The drop highlight: the fader's frames in the accent colour, the slider's
// only with the drawer open; crossed out while a drop would clear it.
TEST (SmartFaderDrop, HighlightFrames)
{
    EditorAtWork at ("highlight");
    auto& panel = at.panel();
    panel.setSize (667, 742);

    auto redAt = [&] (int x, int y)
    {
        const auto picture = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        const auto pixel = picture.getPixelAt (x, y);
        return pixel.getRed() > 150 && pixel.getGreen() < 100;
    };
    // Fader 2: display frame x 241..331, y 336..372; slider frame x 256..326,
    // y 447..647; the first cross line from (243, 338) to (329, 370).
    const juce::Point<int> displayEdge { 241, 362 }, sliderEdge { 256, 540 }, displayCross { 252, 341 };
    EXPECT_FALSE (redAt (displayEdge.x, displayEdge.y));

    panel.setDropHighlight (false, 2);
    EXPECT_TRUE (redAt (displayEdge.x, displayEdge.y));
    EXPECT_TRUE (redAt (sliderEdge.x, sliderEdge.y));
    EXPECT_FALSE (redAt (displayCross.x, displayCross.y));

    panel.setDropHighlight (true, 2);
    EXPECT_TRUE (redAt (displayCross.x, displayCross.y));

    panel.setSize (667, 509);
    EXPECT_TRUE (redAt (displayEdge.x, displayEdge.y));
    EXPECT_FALSE (redAt (sliderEdge.x, sliderEdge.y));
}

// The manual opens with its program when it is installed; when it is
// missing, or nothing can open it, a box says where it is or belongs.
TEST (BottomBar, ManualOpensWhenInstalledAndSaysWhereItBelongs)
{
    EditorAtWork at ("manual");
    auto& recorder = at.recording.platform;
    const auto manual = at.shared().getCommonDataFolder().getChildFile ("SOLAVIN 2 Manual.pdf");
    const auto clickManual = [&]
    {
        recorder.events.clear();
        at.part<juce::Button> ("bottomPanel/manualButton").triggerClick();
        deliverPendingMessages();
        return recorder.events;
    };

    const auto missing = clickManual();
    ASSERT_EQ (missing.size(), 1) << missing.joinIntoString (",");
    EXPECT_TRUE (missing[0].startsWith ("box|Manual not found|")) << missing[0];
    EXPECT_TRUE (missing[0].contains (manual.getFullPathName())) << missing[0];

    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));
    EXPECT_EQ (clickManual(), juce::StringArray ("open|" + manual.getFullPathName()));

    recorder.noProgramForDocuments = true;
    const auto unopened = clickManual();
    ASSERT_EQ (unopened.size(), 2) << unopened.joinIntoString (",");
    EXPECT_EQ (unopened[0], "open|" + manual.getFullPathName());
    EXPECT_TRUE (unopened[1].startsWith ("box|The manual could not be opened|")) << unopened[1];
    EXPECT_TRUE (unopened[1].contains (manual.getFullPathName())) << unopened[1];
}

// While a drag moves over the panel: a parameter frames the fader under it;
// a fader frames itself, crossed out wherever a drop would clear it.
TEST (SmartFaderDrop, HighlightFollowsTheDrag)
{
    EditorAtWork at ("drag move");
    auto& panel = at.panel();
    auto centreOf = [&] (const char* path) { return at.part (path).getBounds().getCentre(); };
    auto& knob = at.part ("pp;3;general/paramSlider;time");
    auto& fader = at.part ("smartSlider;2");
    const juce::Point<int> emptyPlace { 5, 5 };

    struct Case
    {
        const char* description;
        juce::Component* source;
        juce::Point<int> at;
        int fader;
        bool crossed;
    };
    const Case cases[] {
        { "paramSlider;time", &knob, centreOf ("smartLabel;4"), 4, false },
        { "paramSlider;time", &knob, centreOf ("algoCombo"), -1, false },
        { "smartSlider;2", &fader, centreOf ("smartDisplay;2"), 2, false },
        { "smartSlider;2", &fader, centreOf ("smartDisplay;3"), 2, true },
        { "smartSlider;2", &fader, centreOf ("inLevelSlider"), 2, true },
        { "smartSlider;2", &fader, emptyPlace, -1, false },
    };
    for (const auto& c : cases)
    {
        const CoreEditor::SourceDetails details (c.description, c.source, c.at);
        EXPECT_TRUE (panel.isInterestedInDragSource (details)) << c.description;
        panel.itemDragMove (details);
        EXPECT_EQ (panel.getHighlightedFader(), c.fader) << c.description << " at " << c.at.toString();
        EXPECT_EQ (panel.isHighlightCrossed(), c.crossed) << c.description << " at " << c.at.toString();
    }

    // An unassigned fader offers nothing to drop.
    at.shared().getPreferencesManager()->setSmartFaderAssignment (3, 2, -1, {});
    EXPECT_FALSE (panel.isInterestedInDragSource (CoreEditor::SourceDetails ("smartSlider;2", &fader, emptyPlace)));
    EXPECT_FALSE (panel.isInterestedInDragSource (CoreEditor::SourceDetails ("panSlider;dry;L", &fader, emptyPlace)));
}

// The browser, found by its name, shows the state's name as it is: empty
// for a state that has none (a fresh instance), not a placeholder.
TEST (BrowserLink, TheLoadedPresetLabelShowsTheStateName)
{
    EditorAtWork at ("loaded-name");
    PresetManagerComponent* browser = nullptr;
    for (auto* child : at.editor->getChildren())
        if (child->getName() == "presetManagerComponent")
            browser = dynamic_cast<PresetManagerComponent*> (child);
    ASSERT_NE (browser, nullptr);
    auto* label = browser->getComponent<juce::Label> ("loadedPresetLabel");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "");

    for (const juce::String name : { "Cathedral", "" })
    {
        at.core().setStateName (name);
        deliverPendingMessages();
        EXPECT_EQ (label->getText(), name);
    }
}
