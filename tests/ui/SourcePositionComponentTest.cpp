#include "tests/support/SourcePadSetup.h"
#include "ui/widgets/SourcePositionComponent.h"

#include <gtest/gtest.h>

// The source pad's geometry and texts, headless; dragging is worked in a
// real window (DisplayPointerTest.cpp).
namespace
{
void setUpAsTheEditor (SourcePositionComponent& pad)
{
    testsupport::setUpSourcePadAsTheEditor (pad, { 0, 0, 216, 172 });
}

struct Recorder : SourcePositionComponentListener
{
    void sourcePositionChanged (SourcePositionComponent&, int point, int step, float angle) override
    {
        log.add (juce::String (point) + " " + juce::String (step) + " " + juce::String (angle, 2));
    }
    juce::StringArray log;
};
} // namespace

// 216 pixels wide, 10 at each side, 30 degrees: 196 pixels per unit; the
// listener's true centre lies 208 pixels down, below the 172-pixel pad.
TEST (SourcePositionComponent, GeometryAndTheSevenDistanceArcs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SourcePositionComponent pad;
    setUpAsTheEditor (pad);

    const auto geometry = pad.getGeometry();
    EXPECT_NEAR (geometry.pixelsPerUnit, 196.0f, 1e-3f);
    EXPECT_FLOAT_EQ (geometry.centreX, 108.0f);
    EXPECT_NEAR (geometry.centreY, 208.0f, 1e-3f);

    ASSERT_EQ (pad.getNumDistanceSteps(), 7);
    const float arcs[] { 0.5f, 0.5833f, 0.6667f, 0.75f, 0.8333f, 0.9167f, 1.0f };
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR (pad.getStepDistance (k), arcs[k], 1e-4f) << k;

    // The outermost arc straight ahead touches the top margin plus a point radius.
    pad.setPointPosition (0, 6, 0.0f, false);
    EXPECT_NEAR (pad.getPointPosition (0).y, 12.0f, 1e-3f);
}

// Under the mouse: the nearest arc, limited to the innermost and outermost,
// and the angle limited to 30 degrees either way.
TEST (SourcePositionComponent, MousePositionsGiveStepsAndAngles)
{
    const auto geometry = SourcePositionComponent::computeGeometry (216.0f, 172.0f, 5.0f, 10.0f, 7.0f,
                                                                    SourcePositionComponent::defaultMaxAngle);
    const auto maxAngle = SourcePositionComponent::defaultMaxAngle;
    const auto at = [&] (float distance, float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        return juce::Point<float> (geometry.centreX + geometry.pixelsPerUnit * distance * std::sin (a),
                                   geometry.centreY - geometry.pixelsPerUnit * distance * std::cos (a));
    };

    const struct
    {
        const char* where;
        juce::Point<float> mouse;
        int step;
        float angle;
    } cases[] {
        { "on the innermost arc, straight ahead", at (0.5f, 0.0f), 0, 0.0f },
        { "on the fourth arc, 15 degrees right", at (0.75f, 15.0f), 3, 0.5f },
        { "just nearer the fifth arc", at (0.80f, -15.0f), 4, -0.5f },
        { "beyond the outermost arc", at (1.6f, 0.0f), 6, 0.0f },
        { "inside the innermost arc", at (0.1f, 0.0f), 0, 0.0f },
        { "far to the right", at (0.75f, 80.0f), 3, 1.0f },
        { "far to the left, below the centre", at (0.75f, -150.0f), 3, -1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SourcePositionComponent::stepAt (geometry, c.mouse, 0.5f, 1.0f, 7), c.step) << c.where;
        EXPECT_NEAR (SourcePositionComponent::angleAt (geometry, c.mouse, maxAngle), c.angle, 1e-4f) << c.where;
    }
}

TEST (SourcePositionComponent, Captions)
{
    const auto maxAngle = SourcePositionComponent::defaultMaxAngle;
    const struct
    {
        const char* name;
        float angle;
        const char* caption;
    } cases[] {
        { "L", 0.0f, "L: Center" },  { "R", 1.0f, "R: 30 Right" }, { "L", -1.0f, "L: 30 Left" },
        { "S", -0.5f, "S: 15 Left" }, { "R", 0.01f, "R: Center" },  { "L", 0.02f, "L: 1 Right" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SourcePositionComponent::captionText (c.name, c.angle, maxAngle), c.caption);
}

// Points are found from the pad's size and settings, also before it was
// ever painted; of two in one place the one drawn on top; a hidden second
// point is never found.
TEST (SourcePositionComponent, PicksPointsWithoutAPaintAndNeverAHiddenOne)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SourcePositionComponent pad;
    setUpAsTheEditor (pad);
    pad.setPointPosition (0, 2, -0.6f, false);
    pad.setPointPosition (1, 5, 0.7f, false);

    const auto p0 = pad.getPointPosition (0), p1 = pad.getPointPosition (1);
    EXPECT_EQ (pad.getPointAt (p0.x, p0.y), 0);
    EXPECT_EQ (pad.getPointAt (p1.x + 6.9f, p1.y), 1);      // at the rim
    EXPECT_EQ (pad.getPointAt (p1.x + 7.5f, p1.y), -1);
    EXPECT_EQ (pad.getPointAt (108.0f, 160.0f), -1);

    // One over the other: the one drawn on top, while it is shown.
    pad.setPointPosition (0, 5, 0.7f, false);
    EXPECT_EQ (pad.getPointAt (p1.x, p1.y), 1);

    pad.setSecondPointVisible (false);
    EXPECT_FALSE (pad.isPointShown (1));
    EXPECT_EQ (pad.getPointAt (p1.x, p1.y), 0);
    pad.setPointPosition (0, 2, -0.6f, false);
    EXPECT_EQ (pad.getPointAt (p1.x, p1.y), -1);

    // A size change moves the points at once.
    pad.setSize (108, 172);
    EXPECT_EQ (pad.getPointAt (p0.x, p0.y), -1);
    const auto moved = pad.getPointPosition (0);
    EXPECT_EQ (pad.getPointAt (moved.x, moved.y), 0);
}

TEST (SourcePositionComponent, UnchangedPositionsTellNobodyAndSettersForOneValueTellNobody)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SourcePositionComponent pad;
    setUpAsTheEditor (pad);
    Recorder first, second;
    pad.addListener (&first);
    pad.addListener (&second);

    pad.setPointPosition (1, 3, 0.25f, true);
    pad.setPointPosition (1, 3, 0.25f, true);
    pad.setPointDistance (1, 4);
    pad.setPointAngle (0, -0.5f);
    EXPECT_EQ (first.log, juce::StringArray ({ "1 3 0.25" }));
    EXPECT_EQ (second.log, first.log);
    EXPECT_EQ (pad.getPointDistance (1), 4);
    EXPECT_EQ (pad.getPointAngle (0), -0.5f);
}
