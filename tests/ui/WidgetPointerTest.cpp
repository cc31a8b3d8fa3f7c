/*
 * Drives ProSlider knobs and a HackedTextEditor1 field in real desktop windows with synthetic X
 * pointer and key events, then checks the values, drag descriptions and focus changes that follow.
 * Each test builds its window, shows it through the fixture's show, which waits for a peer, and
 * aims the pointer at screen coordinates taken from the component under test. Every input helper
 * pumps the message loop for a few milliseconds after its event so the program handles it before
 * the next one is sent. Checks on later reactions poll with pumpUntil. The tests skip when no X
 * display with XTest is available.
 */
#include "ui/widgets/HackedTextEditor1.h"
#include "tests/support/MessagePump.h"
#include "ui/widgets/ProSlider.h"
#include "tests/support/XInput.h"

#include <gtest/gtest.h>

// The widgets in real windows on the X server, worked with real pointer and
// key events as a person would work them.
namespace
{
using testsupport::XInput;
using testsupport::pumpUntil;

// A window of our own at a fixed place on the screen.
struct Window : juce::Component
{
    // Opaque, so paint must cover every pixel; it fills the whole area with one colour.
    Window() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

// A window that can carry drags, with a drop target in its lower half.
struct DragWindow : Window, juce::DragAndDropContainer
{
    // Accepts any drag and records each dropped description as a string, so a test can compare the
    // whole list of drops.
    struct Target : juce::Component, juce::DragAndDropTarget
    {
        bool isInterestedInDragSource (const SourceDetails&) override { return true; }
        void itemDropped (const SourceDetails& details) override { dropped.add (details.description.toString()); }
        juce::StringArray dropped;
    };

    DragWindow()
    {
        addAndMakeVisible (target);
        // Spans y 120 to 200, below the knob from makeKnob (y 20 to 80), so a drop needs a move
        // away from the knob.
        target.setBounds (0, 120, 200, 80);
    }

    Target target;
};

// Counts change notifications, letting a test wait until listeners have been told of a change.
struct ValueListener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    int changes = 0;
};

struct PointerTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    XInput input;

    // Skipping here stops the test body from running, so no test sends input to a display that
    // lacks XTest.
    void SetUp() override
    {
        if (! input.isAvailable())
            GTEST_SKIP() << "needs an X display with the XTest extension (run under xvfb-run)";
    }


    // Runs the message loop for the given time, so queued X events become mouse and key callbacks.
    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Places the window at 100,100 on the screen; the test goes on only once it is showing and has
    // a peer.
    void show (juce::Component& window, int width = 200, int height = 200)
    {
        window.setBounds (100, 100, width, height);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
        pump (100);   // mapped and exposed
    }

    // Absolute screen coordinates; the short pump lets the move be handled before a following
    // press.
    void moveTo (juce::Point<int> screen)
    {
        input.moveTo (screen.x, screen.y);
        pump (20);
    }

    // Moves in small steps, as a hand does.
    void dragBy (int dx, int dy, int steps = 6)
    {
        for (int i = 0; i < steps; ++i)
        {
            input.moveBy (dx / steps, dy / steps);
            pump (15);
        }
    }

    // Each press and release pumps 30 ms so the button event is delivered before the next input.
    void press (XInput::Button button)
    {
        input.press (button);
        pump (30);
    }

    void release (XInput::Button button)
    {
        input.release (button);
        pump (30);
    }

    // Range 0 to 1 and value 0.3, set without notification, give the tests a known start; in a
    // window at 100,100 the knob's centre is at screen (190,150).
    static std::unique_ptr<kq::ProSlider> makeKnob (const juce::String& name)
    {
        auto knob = std::make_unique<kq::ProSlider> (name);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRange (0.0, 1.0);
        knob->setValue (0.3, juce::dontSendNotification);
        knob->setBounds (60, 20, 60, 60);
        return knob;
    }
};
} // namespace

// Only a left click with ctrl held and no movement must restore the default 0.7; every other
// gesture leaves the value away from it.
TEST_F (PointerTest, CtrlClickWithoutMovementRestoresTheDefault)
{
    const struct
    {
        const char* gesture;
        bool ctrl;
        XInput::Button button;
        int movement;
        bool restores;
    } cases[] {
        { "ctrl-click", true, XInput::left, 0, true },
        { "plain click", false, XInput::left, 0, false },
        { "right-button ctrl-click", true, XInput::right, 0, false },
        { "ctrl-click with movement", true, XInput::left, 30, false },
    };

    // Each case gets a fresh window, knob and listener, so no state carries from one gesture to
    // the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        Window window;
        auto knob = makeKnob ("paramSlider;decay");
        knob->setDefaultValue (0.7);
        knob->setResetModifiers (juce::ModifierKeys::ctrlModifier);
        knob->enableUnboundedDrag();
        ValueListener listener;
        knob->addListener (&listener);
        window.addAndMakeVisible (*knob);
        show (window);

        moveTo (knob->getScreenBounds().getCentre());
        if (c.ctrl)
            input.keyDown (XInput::control);
        press (c.button);
        if (c.movement != 0)
            dragBy (0, -c.movement);
        release (c.button);
        if (c.ctrl)
            input.keyUp (XInput::control);

        // The restore is waited for through the listener count, which also shows the change was
        // announced.
        if (c.restores)
        {
            EXPECT_TRUE (pumpUntil ([&] { return listener.changes > 0; })) << "listeners hear of it";
            EXPECT_EQ (knob->getValue(), 0.7);
        }
        else
        {
            // The negative cases have nothing to wait for, so a fixed pump gives any reaction time
            // to happen first.
            pump (100);
            EXPECT_NE (knob->getValue(), 0.7);
            // With movement the value depends on the drag, so only a still click is checked for
            // the unchanged 0.3.
            if (c.movement == 0)
            {
                EXPECT_EQ (knob->getValue(), 0.3);
            }
        }
        knob->removeListener (&listener);
    }
}

// A 60 px upward drag adds 60 / sensitivity: 0.3 + 0.24 = 0.54 at 250 and about 0.415 at 520; the
// tight tolerance relies on dragBy moving exactly 6 × 10 px.
TEST_F (PointerTest, DragsMoveTheFullRangeOverTheBaseSensitivity)
{
    for (const int sensitivity : { 250, 520 })
    {
        SCOPED_TRACE (sensitivity);
        Window window;
        auto knob = makeKnob ("knob");
        knob->setBaseDragSensitivity (sensitivity);
        knob->enableUnboundedDrag();
        window.addAndMakeVisible (*knob);
        show (window);

        moveTo (knob->getScreenBounds().getCentre());
        press (XInput::left);
        dragBy (0, -60);
        release (XInput::left);
        EXPECT_NEAR (knob->getValue(), 0.3 + 60.0 / sensitivity, 1.0e-9);

        // The cursor is back once the drag is over.
        EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isUnboundedMouseMovementEnabled());
    }
}

// The drag description must be the name given at construction, not the one set afterwards, and a
// right drag that starts drag-and-drop leaves the value at 0.3.
TEST_F (PointerTest, RightDragOffersTheNameItHadAtSetUpAndLeavesTheValue)
{
    DragWindow window;
    auto knob = makeKnob ("paramSlider;decay");
    knob->setDragAndDrop (true, nullptr);
    knob->enableUnboundedDrag();
    knob->setName ("renamed later");
    window.addAndMakeVisible (*knob);
    show (window);

    moveTo (knob->getScreenBounds().getCentre());
    press (XInput::right);
    dragBy (0, 20);
    ASSERT_TRUE (pumpUntil ([&] { return window.isDragAndDropActive(); }));
    EXPECT_EQ (window.getCurrentDragDescription().toString(), "paramSlider;decay");
    EXPECT_EQ (knob->getValue(), 0.3);

    // Dropped on a target, the target gets the description.
    moveTo (window.target.getScreenBounds().getCentre());
    // Two further 2 px moves deliver motion while the pointer is over the target, before the
    // button is released.
    dragBy (4, 4, 2);
    release (XInput::right);
    EXPECT_TRUE (pumpUntil ([&] { return ! window.isDragAndDropActive(); }));
    EXPECT_EQ (window.target.dropped, juce::StringArray ("paramSlider;decay"));
    EXPECT_EQ (knob->getValue(), 0.3);
}

// With no DragAndDropContainer parent, the same right drag moves the value: 30 px up at the 250
// seen above gives 0.3 + 0.12 = 0.42.
TEST_F (PointerTest, WithoutADragContainerARightDragMovesTheSlider)
{
    Window window;
    auto knob = makeKnob ("paramSlider;decay");
    knob->setDragAndDrop (true, nullptr);
    window.addAndMakeVisible (*knob);
    show (window);

    moveTo (knob->getScreenBounds().getCentre());
    press (XInput::right);
    dragBy (0, -30);
    release (XInput::right);
    EXPECT_NEAR (knob->getValue(), 0.3 + 30.0 / 250.0, 1.0e-9);
}

TEST_F (PointerTest, AFocusedValueFieldFloatsAtItsPlaceAndComesBackWhenLeft)
{
    // Records the field's parent, bounds, desktop state and text inside the callback, so the test
    // sees the field as it was at the moment listeners were told.
    struct FocusListener : juce::TextEditor::Listener
    {
        void textEditorFocusLost (juce::TextEditor& e) override
        {
            backInPlaceWhenTold = e.getParentComponent() == parent && e.getBounds() == bounds && ! e.isOnDesktop();
            textWhenTold = e.getText();
            ++losses;
        }

        juce::Component* parent = nullptr;
        juce::Rectangle<int> bounds;
        bool backInPlaceWhenTold = false;
        juce::String textWhenTold;
        int losses = 0;
    };

    Window window;
    kq::HackedTextEditor1 field ("paramEditor;decay");
    juce::TextEditor other ("other");
    field.setBounds (20, 30, 80, 20);
    other.setBounds (20, 80, 80, 20);
    window.addAndMakeVisible (field);
    window.addAndMakeVisible (other);
    FocusListener listener;
    listener.parent = &window;
    listener.bounds = field.getBounds();
    field.addListener (&listener);
    show (window);

    // Taken before the click, so the lifted field's screen place can be compared with where it sat
    // in the window.
    const auto screenPlace = field.getScreenBounds();
    moveTo (screenPlace.getCentre());
    press (XInput::left);
    release (XInput::left);
    ASSERT_TRUE (pumpUntil ([&] { return field.isOnDesktop() && field.hasKeyboardFocus (false); }));
    EXPECT_EQ (field.getScreenBounds(), screenPlace);
    EXPECT_EQ (field.getParentComponent(), nullptr);
    EXPECT_EQ (listener.losses, 0);   // the lift is not a loss of focus

    input.type ("42");
    EXPECT_TRUE (pumpUntil ([&] { return field.getText() == "42"; })) << field.getText();

    moveTo (other.getScreenBounds().getCentre());
    press (XInput::left);
    release (XInput::left);
    ASSERT_TRUE (pumpUntil ([&] { return listener.losses > 0; }));
    EXPECT_TRUE (listener.backInPlaceWhenTold);
    EXPECT_EQ (listener.textWhenTold, "42");
    EXPECT_EQ (listener.losses, 1);
    EXPECT_EQ (field.getParentComponent(), &window);
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (20, 30, 80, 20));
    EXPECT_TRUE (other.hasKeyboardFocus (false));
    field.removeListener (&listener);
}
