#include "ui/widgets/BandComponent.h"
#include "resources/EmbeddedResources.h"
#include "ui/widgets/LayoutScrollComponent.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SourcePadSetup.h"
#include "ui/widgets/SourcePositionComponent.h"
#include "model/StuffRepository.h"
#include "tests/support/XInput.h"

#include <gtest/gtest.h>

// The band display, the source pad and the about box scroller in real
// windows on the X server, worked with real pointer events as a person would.
namespace
{
using testsupport::XInput;
using testsupport::pumpUntil;

struct Window : juce::Component
{
    Window() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

struct BandLog : BandComponentListener
{
    void bandDecayChanged (BandComponent&, int band, float value) override { decays.add ({ band, value }); }
    void crossoverChanged (BandComponent&, int crossover, float value) override { crossovers.add ({ crossover, value }); }
    juce::Array<std::pair<int, float>> decays, crossovers;
};

struct PadLog : SourcePositionComponentListener
{
    void sourcePositionChanged (SourcePositionComponent&, int point, int step, float angle) override
    {
        moves.add ({ point, step, angle });
    }
    struct Move
    {
        int point, step;
        float angle;
    };
    juce::Array<Move> moves;
};

struct DisplayPointerTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    XInput input;
    Window window;

    void SetUp() override
    {
        if (! input.isAvailable())
            GTEST_SKIP() << "needs an X display with the XTest extension (run under xvfb-run)";
    }


    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    void show (juce::Component& content)
    {
        window.addAndMakeVisible (content);
        window.setBounds (100, 100, content.getRight() + 20, content.getBottom() + 20);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
        pump (100);
    }

    // A point of a component on the screen.
    static juce::Point<int> onScreen (juce::Component& c, juce::Point<float> local)
    {
        return c.localPointToGlobal (local).roundToInt();
    }

    void moveTo (juce::Point<int> screen)
    {
        input.moveTo (screen.x, screen.y);
        pump (20);
    }

    // Presses at a point, moves by the distance in steps of a few pixels, as
    // a hand does, and releases.
    void drag (juce::Point<int> from, juce::Point<int> by)
    {
        // Each stage waits until JUCE has seen it: on a loaded machine the
        // server's events arrive late, and a press taken before the pointer
        // arrived would pick what lies under the old position.
        const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto buttonDown = [&] { return mouse.getCurrentModifiers().isAnyMouseButtonDown(); };
        const auto pointerAt = [&] (juce::Point<int> at) { return pumpUntil ([&] { return mouse.getScreenPosition().roundToInt() == at; }); };

        const int steps = juce::jmax (8, juce::roundToInt (by.getDistanceFromOrigin() / 5.0f));
        moveTo (from);
        pointerAt (from);
        input.press (XInput::left);
        pumpUntil (buttonDown);
        pump (30);
        for (int i = 1; i <= steps; ++i)
        {
            const auto at = from + juce::Point<int> (by.x * i / steps, by.y * i / steps);
            input.moveTo (at.x, at.y);
            pump (10);
        }
        // The server keeps the pointer on the screen.
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
        pointerAt (screen.withSize (screen.getWidth() - 1, screen.getHeight() - 1).getConstrainedPoint (from + by));
        input.release (XInput::left);
        pumpUntil ([&] { return ! buttonDown(); });
        pump (30);
    }

    void wheel (XInput::Button notch)
    {
        input.press (notch);
        input.release (notch);
        pump (40);
    }
};

void setUpBandDisplay (BandComponent& display)
{
    display.setBounds (20, 20, 324, 172);
    display.setCrossoverRange (20.0f, 20000.0f);
    display.setDecayRange (0.0f, 1.0f);
    display.setAxisLabels (20.0f, true, 10.0f, 12.0f, "Hz");
    display.setAxisLabels (0.5f, false, 1.0f, 0.0f, {});
    display.setBandLabels ("x", 12.0f);
    const float levels[] { 0.3f, 0.5f, 0.7f, 0.5f };
    for (int b = 0; b < 4; ++b)
        display.setBandDecay (b, levels[b], false);
    display.setCrossover (0, 100.0f, false);
    display.setCrossover (1, 1000.0f, false);
    display.setCrossover (2, 10000.0f, false);
}
} // namespace

// A level dragged past the top stops at the maximum and past the bottom at
// the minimum; the listener hears every step.
TEST_F (DisplayPointerTest, BandLevelsFollowTheMouseWithinTheRange)
{
    BandComponent display;
    setUpBandDisplay (display);
    BandLog log;
    display.addListener (&log);
    show (display);

    const auto span = display.getBandSpan (1);
    const auto level = [&] { return onScreen (display, { (span.getStart() + span.getEnd()) / 2.0f, display.yOfPosition (display.getBandPosition (1)) }); };

    // A press 3 pixels off the line takes it; the line then follows the mouse.
    drag (level() + juce::Point<int> (0, 3), { 0, -40 });
    EXPECT_NEAR (display.getBandDecay (1), 0.5f + 37.0f / display.getPlotArea().getHeight(), 0.01f);
    EXPECT_GT (log.decays.size(), 4);
    EXPECT_EQ (log.decays.getLast().first, 1);

    drag (level(), { 0, -300 });
    EXPECT_EQ (display.getBandDecay (1), 1.0f);
    drag (level(), { 0, 400 });
    EXPECT_EQ (display.getBandDecay (1), 0.0f);
    EXPECT_EQ (log.decays.getLast().second, 0.0f);
    EXPECT_TRUE (log.crossovers.isEmpty());

    // The other bands never moved.
    EXPECT_FLOAT_EQ (display.getBandDecay (0), 0.3f);
    EXPECT_FLOAT_EQ (display.getBandDecay (2), 0.7f);
}

// A crossover dragged sideways stops at its neighbours, the first at the
// left edge and the last at the right edge.
TEST_F (DisplayPointerTest, CrossoversStopAtTheirNeighbours)
{
    BandComponent display;
    setUpBandDisplay (display);
    BandLog log;
    display.addListener (&log);
    show (display);

    // Between the levels of its two bands, where only the crossover lies.
    const auto crossover = [&] (int c)
    {
        const float y = (display.yOfPosition (display.getBandPosition (c)) + display.yOfPosition (display.getBandPosition (c + 1))) / 2.0f;
        return onScreen (display, { display.xOfPosition (display.getCrossoverPosition (c)), y });
    };

    const struct
    {
        int crossover, dx;
        float expected;
    } cases[] {
        { 1, 400, 10000.0f }, // stops at crossover 2
        { 1, -400, 100.0f },  // back past its start to crossover 0
        { 0, -400, 20.0f },   // the left edge
        { 2, 400, 20000.0f }, // the right edge
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.crossover);
        drag (crossover (c.crossover), { c.dx, 0 });
        EXPECT_NEAR (display.getCrossover (c.crossover), c.expected, c.expected * 1e-4f);
        EXPECT_EQ (log.crossovers.getLast().first, c.crossover);
    }
    EXPECT_TRUE (log.decays.isEmpty()) << "a sideways drag between the levels moves no band";
}

// The cursor tells what a press would take; while a crossover is dragged the
// frequency grid gives way to every crossover's frequency, the dragged one
// brightest, with guide lines down from the levels (the picture was
// reviewed by eye).
TEST_F (DisplayPointerTest, CursorsAndTheCrossoverReadoutsWhileDragging)
{
    kq::StuffRepository resources;
    resources.loadArchive (solavin2::getResourceArchiveData(), (size_t) solavin2::getResourceArchiveSize());
    BandComponent display;
    setUpBandDisplay (display);
    display.setBackgroundImage (resources.getImage ("bg-graph"),
                                juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    display.setLabelTypeface (resources.getFont ("Myriad Web Pro Plain"));
    show (display);

    const auto x = [&] (int c) { return display.xOfPosition (display.getCrossoverPosition (c)); };
    const auto y = [&] (int b) { return display.yOfPosition (display.getBandPosition (b)); };
    using Cursor = juce::MouseCursor::StandardCursorType;
    const struct
    {
        const char* where;
        juce::Point<float> at;
        Cursor cursor;
    } cursors[] {
        { "a level", { (x (0) + x (1)) / 2.0f, y (1) }, juce::MouseCursor::UpDownResizeCursor },
        { "a crossover", { x (1), (y (1) + y (2)) / 2.0f }, juce::MouseCursor::LeftRightResizeCursor },
        { "a corner", { x (1) + 1.0f, y (2) + 1.0f }, juce::MouseCursor::UpDownLeftRightResizeCursor },
        { "nothing", { (x (0) + x (1)) / 2.0f, y (1) - 20.0f }, juce::MouseCursor::NormalCursor },
    };
    for (const auto& c : cursors)
    {
        moveTo (onScreen (display, c.at));
        EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor (c.cursor)) << c.where;
    }

    const auto from = onScreen (display, { x (1), (y (1) + y (2)) / 2.0f });
    moveTo (from);
    input.press (XInput::left);
    pump (30);
    for (int i = 1; i <= 6; ++i)
    {
        input.moveTo (from.x + 5 * i, from.y);
        pump (15);
    }
    const auto held = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    input.release (XInput::left);
    pump (30);

    const juce::String name ("band-display-crossover-drag");
    const auto fresh = juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("display-snapshots/" + name + ".png");
    const auto reference = juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/ui/snapshots/" + name + ".png");
    const auto write = [&] (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (held, out);
    };
    EXPECT_TRUE (write (fresh));
    if (juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_SNAPSHOTS", {}) == "1")
    {
        EXPECT_TRUE (write (reference));
    }
    const auto expected = juce::ImageFileFormat::loadFrom (reference).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (expected.isValid()) << "no reference picture " << name;
    ASSERT_EQ (expected.getBounds(), held.getBounds());
    int differing = 0;
    for (int py = 0; py < held.getHeight(); ++py)
        for (int px = 0; px < held.getWidth(); ++px)
        {
            const auto p = held.getPixelAt (px, py), q = expected.getPixelAt (px, py);
            if (juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue())) > 24)
                ++differing;
        }
    EXPECT_LE (differing, held.getWidth() * held.getHeight() / 200) << "compare " << fresh.getFullPathName();
}

// A press where a level line meets a crossover drags both in one gesture;
// the wheel over a band moves its level by half the wheel's increment.
TEST_F (DisplayPointerTest, ACornerDragsBothAndTheWheelStepsALevel)
{
    BandComponent display;
    setUpBandDisplay (display);
    BandLog log;
    display.addListener (&log);
    show (display);

    // Band 2's left end, on crossover 1.
    const auto corner = onScreen (display, { display.xOfPosition (display.getCrossoverPosition (1)) + 1.0f,
                                             display.yOfPosition (display.getBandPosition (2)) + 1.0f });
    drag (corner, { 30, 20 });
    EXPECT_GT (display.getCrossover (1), 1000.0f);
    EXPECT_LT (display.getBandDecay (2), 0.7f);
    EXPECT_FALSE (log.crossovers.isEmpty());
    EXPECT_FALSE (log.decays.isEmpty());

    // Over band 3, nowhere near its line.
    const auto span = display.getBandSpan (3);
    moveTo (onScreen (display, { (span.getStart() + span.getEnd()) / 2.0f, display.getPlotArea().getY() + 5.0f }));
    const float before = display.getBandDecay (3);
    constexpr float notch = 50.0f / 256.0f; // JUCE's wheel increment on X11
    wheel (XInput::wheelUp);
    EXPECT_NEAR (display.getBandDecay (3), before + 0.5f * notch, 1e-5f);
    wheel (XInput::wheelDown);
    wheel (XInput::wheelDown);
    EXPECT_NEAR (display.getBandDecay (3), before - 0.5f * notch, 1e-5f);
    EXPECT_EQ (log.decays.getLast().first, 3);
}

// A drag that starts beside a point picks it up when it passes over it; the
// point then snaps to the nearest arc and follows the angle, within the
// outermost arc and 30 degrees. A hidden point is never picked up.
TEST_F (DisplayPointerTest, SourcePointsSnapToArcsAndClampTheirAngle)
{
    SourcePositionComponent pad;
    testsupport::setUpSourcePadAsTheEditor (pad, { 20, 20, 216, 172 });
    pad.setPointPosition (0, 3, -0.5f, false);
    pad.setPointPosition (1, 3, 0.5f, false);
    PadLog log;
    pad.addListener (&log);
    show (pad);

    const auto geometry = pad.getGeometry();
    const auto at = [&] (float distance, float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        return onScreen (pad, { geometry.centreX + geometry.pixelsPerUnit * distance * std::sin (a),
                                geometry.centreY - geometry.pixelsPerUnit * distance * std::cos (a) });
    };

    // From 20 pixels left of point 0, over it, on to the outermost arc straight ahead.
    const auto start = onScreen (pad, pad.getPointPosition (0)) - juce::Point<int> (20, 0);
    moveTo (start);
    input.press (XInput::left);
    pump (30);
    for (int i = 1; i <= 3; ++i) // the third step lies within the point's radius
    {
        input.moveTo (start.x + 5 * i, start.y);
        pump (15);
    }
    ASSERT_TRUE (log.moves.isEmpty()) << "picking the point up does not move it";
    const auto target = at (0.99f, 0.0f);
    input.moveTo (target.x, target.y);
    pump (30);
    input.release (XInput::left);
    pump (30);
    EXPECT_EQ (pad.getPointDistance (0), 6);
    EXPECT_NEAR (pad.getPointAngle (0), 0.0f, 0.02f);
    ASSERT_FALSE (log.moves.isEmpty());
    EXPECT_EQ (log.moves.getLast().point, 0);

    // Point 1 far to the right and out beyond the pad's edge.
    drag (onScreen (pad, pad.getPointPosition (1)), { 200, -60 });
    EXPECT_EQ (pad.getPointAngle (1), 1.0f);
    EXPECT_EQ (pad.getPointDistance (1), 6);
    // Back in, below the innermost arc.
    drag (onScreen (pad, pad.getPointPosition (1)), at (0.3f, 10.0f) - onScreen (pad, pad.getPointPosition (1)));
    EXPECT_EQ (pad.getPointDistance (1), 0);
    EXPECT_NEAR (pad.getPointAngle (1), 1.0f / 3.0f, 0.05f);

    pad.setSecondPointVisible (false);
    const auto moves = log.moves.size();
    drag (onScreen (pad, pad.getPointPosition (1)), { -40, 0 });
    EXPECT_EQ (log.moves.size(), moves);
    EXPECT_NEAR (pad.getPointAngle (1), 1.0f / 3.0f, 0.05f);
}

// Both sources where a fresh instance puts them, one over the other: the
// press picks the point drawn on top (R, the one the user sees), also when the
// hand is quick and the first motion the server reports lies well outside the
// point; the hidden L stays where it was.
TEST_F (DisplayPointerTest, AQuickDragTakesThePointDrawnOnTop)
{
    SourcePositionComponent pad;
    testsupport::setUpSourcePadAsTheEditor (pad, { 20, 20, 216, 172 });
    PadLog log;
    pad.addListener (&log);
    show (pad);

    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto both = onScreen (pad, pad.getPointPosition (1));
    moveTo (both);
    ASSERT_TRUE (pumpUntil ([&] { return mouse.getScreenPosition().roundToInt() == both; }));
    input.press (XInput::left);
    ASSERT_TRUE (pumpUntil ([&] { return mouse.getCurrentModifiers().isAnyMouseButtonDown(); }));
    const auto target = both + juce::Point<int> (60, -70); // one jump, then a little further
    input.moveTo (target.x, target.y);
    pump (30);
    input.moveTo (target.x + 2, target.y);
    pump (30);
    input.release (XInput::left);
    ASSERT_TRUE (pumpUntil ([&] { return ! mouse.getCurrentModifiers().isAnyMouseButtonDown(); }));

    ASSERT_FALSE (log.moves.isEmpty()) << "the quick drag missed the point";
    for (const auto& move : log.moves)
        EXPECT_EQ (move.point, 1);
    EXPECT_GT (pad.getPointDistance (1), 0);
    EXPECT_GT (pad.getPointAngle (1), 0.3f);
    EXPECT_EQ (pad.getPointDistance (0), 0) << "the hidden point stays";
    EXPECT_EQ (pad.getPointAngle (0), 0.0f);
}

// The about box moves up one pixel per 50 ms tick; holding the mouse on it
// pauses the scrolling, a drag moves the text with the mouse, the release
// scrolls on, and a double-click starts again.
TEST_F (DisplayPointerTest, AboutTextScrollsPausesUnderTheMouseAndRestarts)
{
    kq::LayoutScrollComponent scroller ("aboutComponent", juce::Justification::centred);
    scroller.setBounds (20, 20, 330, 300);
    scroller.setScrollInterval (50);
    scroller.setDraggable (true);
    scroller.setBackgroundColour (juce::Colours::black.withAlpha (0.8f));
    scroller.setBottomMargin (38);
    scroller.setFadeHeight (10);
    scroller.getLayout().addText ("SOLAVIN 2\n\nscrolls like a film's credits\n", juce::Font (18.0f), juce::Colours::white, true);
    show (scroller);

    scroller.setAutoScroll (true);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    pump (1000);
    const double ticks = (juce::Time::getMillisecondCounterHiRes() - started) / 50.0;
    const int moved = -scroller.getScrollOffset();
    // Never faster than a pixel per 50 ms; a busy machine may deliver fewer ticks.
    EXPECT_LE (moved, (int) ticks + 1);
    EXPECT_GE (moved, (int) (ticks * 0.4)) << "one pixel per tick";

    const auto middle = onScreen (scroller, { 165.0f, 150.0f });
    moveTo (middle);
    input.press (XInput::left);
    pump (30);
    const int pressedAt = scroller.getScrollOffset();
    input.moveTo (middle.x, middle.y + 40);
    pump (300);
    EXPECT_EQ (scroller.getScrollOffset(), pressedAt + 40) << "the text follows the mouse and waits";
    EXPECT_FALSE (scroller.isScrolling());
    input.release (XInput::left);
    pump (300);
    EXPECT_LT (scroller.getScrollOffset(), pressedAt + 40 - 2);
    EXPECT_TRUE (scroller.isScrolling());

    input.press (XInput::left);
    input.release (XInput::left);
    pump (20);
    input.press (XInput::left);
    input.release (XInput::left);
    pump (30);
    EXPECT_GE (scroller.getScrollOffset(), -2) << "a double-click starts the text again from below";

    scroller.setAutoScroll (false);
    const int stopped = scroller.getScrollOffset();
    pump (200);
    EXPECT_EQ (scroller.getScrollOffset(), stopped);
}
