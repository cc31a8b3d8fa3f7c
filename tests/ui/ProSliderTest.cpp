#include "ui/widgets/ProSlider.h"

#include <gtest/gtest.h>

namespace
{
using DragMode = juce::Slider::DragMode;

// A drag event as the slider would get it, with these modifiers held; the
// slider was never pressed, so it only takes the event's settings.
void dragWith (kq::ProSlider& slider, int modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                              juce::ModifierKeys (modifiers | juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, &slider, &slider, now, { 5.0f, 5.0f }, now, 1, true);
    slider.mouseDrag (e);
}

struct ProSliderTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (ProSliderTest, PanSliderSnapsInItsBandComparedInSinglePrecision)
{
    kq::ProSlider pan ("panSlider;dry;L");
    pan.setRange (0.0, 1.0);
    pan.addSnapRange (0.5, 0.42f, 0.58f);   // the bounds as the editor gives them

    const struct
    {
        double attempted;
        double expected;
    } cases[] {
        { 0.42, 0.5 },    // the double 0.42 becomes 0.42f: on the bound, inside
        { 0.45, 0.5 },
        { 0.58, 0.5 },
        { 0.40, 0.40 },
        { 0.60, 0.60 },
        { 0.419, 0.419 },
        { 0.581, 0.581 },
        { 0.0, 0.0 },
    };

    for (const auto& c : cases)
        for (const auto mode : { DragMode::notDragging, DragMode::absoluteDrag, DragMode::velocityDrag })
            EXPECT_EQ (pan.snapValue (c.attempted, mode), c.expected) << c.attempted << " mode " << (int) mode;
}

TEST_F (ProSliderTest, AltSuspendsSnappingForTheDragEventsThatHoldIt)
{
    kq::ProSlider pan ("pan");
    pan.setRange (0.0, 1.0);
    pan.addSnapRange (0.5, 0.42f, 0.58f);
    pan.setSnapBypassModifiers (juce::ModifierKeys::altModifier);

    dragWith (pan, juce::ModifierKeys::altModifier);
    EXPECT_EQ (pan.snapValue (0.45, DragMode::absoluteDrag), 0.45);
    EXPECT_EQ (pan.snapValue (0.45, DragMode::velocityDrag), 0.45);
    EXPECT_EQ (pan.snapValue (0.45, DragMode::notDragging), 0.5);   // typed or wheeled values still snap

    dragWith (pan, juce::ModifierKeys::shiftModifier);   // alt released during the drag
    EXPECT_EQ (pan.snapValue (0.45, DragMode::absoluteDrag), 0.5);
}

TEST_F (ProSliderTest, RangesAreTriedInTheOrderAddedAndNoRangeLeavesValuesAlone)
{
    kq::ProSlider slider ("s");
    EXPECT_EQ (slider.snapValue (0.4242, DragMode::absoluteDrag), 0.4242);

    slider.addSnapRange (0.0, 0.0, 0.1);
    slider.addSnapRange (0.25, 0.05, 0.3);
    EXPECT_EQ (slider.snapValue (0.07, DragMode::absoluteDrag), 0.0);
    EXPECT_EQ (slider.snapValue (0.2, DragMode::absoluteDrag), 0.25);
    EXPECT_EQ (slider.snapValue (0.35, DragMode::absoluteDrag), 0.35);
}

TEST_F (ProSliderTest, StartsWithTheSlidersOwnSensitivityAndCapturesItsDragDescription)
{
    kq::ProSlider knob ("paramSlider;decay");
    EXPECT_EQ (knob.getBaseDragSensitivity(), 250);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 250);
    EXPECT_FALSE (knob.hasDefaultValue());

    knob.setDragAndDrop (true, nullptr);
    knob.setName ("renamed later");
    EXPECT_EQ (knob.getDragDescription(), "paramSlider;decay");

    // The base takes effect with the next drag event.
    knob.setBaseDragSensitivity (520);
    dragWith (knob, 0);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 520);
}
