/*
 * Checks the look-and-feel classes: how the film strip button picks and draws a frame, the thumb
 * slider's radius, placement and dimming, the film strip slider's frame index, and library lookups
 * with the minimal text button and the highlight wrapper. Each test creates a JUCE GUI initialiser
 * through the fixture, draws into fresh transparent pictures, and judges the result by the box of
 * non-transparent pixels or by single pixel colours and alphas. Wherever a look-and-feel is
 * attached to a component, it is detached with nullptr before the test ends.
 */
#include "ui/lookandfeel/FilmStripLookAndFeel.h"
#include "ui/lookandfeel/LookAndFeelLibrary.h"
#include "ui/lookandfeel/ThumbSliderLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Image filled (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::Rectangle<int> paintedArea (const juce::Image& image)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

struct LibraryTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (LibraryTest, FilmStripButtonsFallBackToPlainerFramesWhileAFrameIsEmpty)
{
    const auto picture = filled (4, 4, juce::Colours::red);

    // The drawer: normal, over and pressed pictures for both states, no disabled ones.
    kq::FilmStripButtonLookAndFeel drawer;
    // Indices 0 to 3 serve the untoggled state and 4 to 7 the toggled one; 3 and 7 are the
    // disabled frames, and both are left empty here.
    for (const int i : { 0, 1, 2, 4, 5, 6 })
        drawer.setFrame (i, {}, &picture);

    // A sync button: one picture per state.
    kq::FilmStripButtonLookAndFeel sync;
    sync.setFrame (0, {}, &picture);
    sync.setFrame (4, {}, &picture);

    kq::FilmStripButtonLookAndFeel empty;

    const struct
    {
        bool toggled, enabled, over, down;
        int drawerFrame, syncFrame;
    } cases[] {
        { false, true, false, false, 0, 0 },
        { false, true, true, false, 1, 0 },
        { false, true, true, true, 2, 0 },
        { false, true, false, true, 2, 0 },
        { false, false, true, true, 0, 0 },   // disabled: frame 3 is empty
        { true, true, false, false, 4, 4 },
        { true, true, true, false, 5, 4 },
        { true, true, true, true, 6, 4 },     // toggled on and pressed: "drawer-close-down"
        { true, false, false, false, 4, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.toggled ? "on" : "off") + (c.enabled ? "" : " disabled") + (c.over ? " over" : "")
                      + (c.down ? " down" : ""));
        EXPECT_EQ (drawer.chooseFrame (c.toggled, c.enabled, c.over, c.down), c.drawerFrame);
        EXPECT_EQ (sync.chooseFrame (c.toggled, c.enabled, c.over, c.down), c.syncFrame);
        // With no frames at all the choice is −1.
        EXPECT_EQ (empty.chooseFrame (c.toggled, c.enabled, c.over, c.down), -1);
    }

    // A disabled-state picture is used once there is one.
    drawer.setFrame (7, {}, &picture);
    // Once frame 7 holds a picture, a toggled and disabled button picks it instead of falling back
    // to 4.
    EXPECT_EQ (drawer.chooseFrame (true, false, false, false), 7);
}

TEST_F (LibraryTest, AFilmStripButtonDrawsItsFrameAtItsOffsetDimmedWhenDisabled)
{
    const auto off = filled (5, 4, juce::Colours::red), on = filled (3, 3, juce::Colours::blue);
    kq::FilmStripButtonLookAndFeel lookAndFeel;
    lookAndFeel.setFrame (0, { 2, 1 }, &off);
    lookAndFeel.setFrame (4, { 0, 0 }, &on);

    juce::ToggleButton button;
    button.setLookAndFeel (&lookAndFeel);
    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, {}, false, false);
        return image;
    };

    // The 5 × 4 off picture is drawn at its offset (2, 1), so its box is (2, 1, 5, 4).
    EXPECT_EQ (paintedArea (draw()), juce::Rectangle<int> (2, 1, 5, 4));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintedArea (draw()), juce::Rectangle<int> (0, 0, 3, 3));
    button.setEnabled (false);
    // A disabled button is drawn at 0.2 opacity, and 0.2 × 255 = 51.
    EXPECT_NEAR (draw().getPixelAt (1, 1).getAlpha(), 51, 1);   // 0.2 opacity
    button.setLookAndFeel (nullptr);
}

TEST_F (LibraryTest, ThumbRadiusIsHalfThePicturesLargerSide)
{
    const struct
    {
        int w, h, requested, radius;
    } cases[] { { 17, 29, -1, 14 }, { 40, 27, -1, 20 }, { 6, 6, -1, 3 }, { 21, 30, -1, 15 }, { 17, 29, 5, 5 } };

    juce::Slider slider;
    for (const auto& c : cases)
    {
        const auto thumb = filled (c.w, c.h, juce::Colours::red);
        kq::ThumbSliderLookAndFeel lookAndFeel (&thumb, c.requested, 0.2f);
        EXPECT_EQ (lookAndFeel.getSliderThumbRadius (slider), c.radius) << c.w << "x" << c.h;
    }
}

TEST_F (LibraryTest, ThumbPositionRoundsHalvesToEvenAndCentresAcross)
{
    const juce::Point<int> level { 17, 29 }, pan { 6, 6 };
    const struct
    {
        bool vertical;
        juce::Rectangle<int> area;
        float position;
        juce::Point<int> thumb, topLeft;
    } cases[] {
        { true, { 10, 0, 22, 169 }, 100.5f, level, { 13, 86 } },   // 100.5 -> 100
        { true, { 10, 0, 22, 169 }, 101.5f, level, { 13, 88 } },   // 101.5 -> 102
        { true, { 10, 0, 22, 169 }, 101.4f, level, { 13, 87 } },
        { false, { 0, 294, 34, 6 }, 10.5f, pan, { 7, 294 } },
        { false, { 0, 294, 34, 6 }, 11.5f, pan, { 9, 294 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kq::ThumbSliderLookAndFeel::thumbTopLeft (c.vertical, c.area, c.position, c.thumb), c.topLeft)
            << c.position;
}

TEST_F (LibraryTest, ALinearSliderShowsOnlyItsThumbWhereTheSliderPutsIt)
{
    const auto thumb = filled (17, 29, juce::Colours::red);
    kq::ThumbSliderLookAndFeel lookAndFeel (&thumb, -1, 0.2f);

    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 22, 169);
    slider.setRange (0.0, 1.0);

    for (const double value : { 0.0, 0.3, 1.0 })
    {
        slider.setValue (value);
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        const auto expected = kq::ThumbSliderLookAndFeel::thumbTopLeft (true, slider.getLocalBounds(),
                                                                       slider.getPositionOfValue (value), { 17, 29 });
        // (At the bottom end the odd-sized picture loses its last row to the slider's edge.)
        EXPECT_EQ (paintedArea (image), juce::Rectangle<int> (expected.x, expected.y, 17, 29).getIntersection (slider.getLocalBounds()))
            << value;
    }

    // The thumb travels between the slider's ends inset by its radius.
    EXPECT_EQ (slider.getPositionOfValue (1.0), 14.0f);
    // The position runs from 14 to 169 − 14 = 155, inset by the radius 14; at 155 the thumb spans
    // rows 141 to 169, one past the slider's last row 168, so that row is clipped.
    EXPECT_EQ (slider.getPositionOfValue (0.0), 169.0f - 14.0f);

    slider.setEnabled (false);
    const auto dimmed = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    // The slider was left at 1.0, so the thumb starts at row 0 and pixel (11, 10) lies on it; 51
    // is 0.2 × 255 again.
    EXPECT_NEAR (dimmed.getPixelAt (11, 10).getAlpha(), 51, 1);
    slider.setLookAndFeel (nullptr);
}

TEST_F (LibraryTest, FilmStripSliderFrameFollowsThePosition)
{
    const struct
    {
        float position;
        int frame;
    } cases[] { { 0.0f, 0 }, { 0.124f, 0 }, { 0.125f, 1 }, { 0.5f, 4 }, { 0.99f, 7 }, { 1.0f, 7 } };
    for (const auto& c : cases)
        EXPECT_EQ (kq::FilmStripSliderLookAndFeel::frameForPosition (8, c.position), c.frame) << c.position;
}

TEST_F (LibraryTest, UnusedLibraryMembersStillWork)
{
    kq::LookAndFeelLibrary library;
    library.add ("/minimal", std::make_unique<kq::MinimalTextButtonLookAndFeel>());
    auto* minimal = dynamic_cast<kq::MinimalTextButtonLookAndFeel*> (library.get ("/minimal"));
    ASSERT_NE (minimal, nullptr);
    // An unknown name gives nullptr.
    EXPECT_EQ (library.get ("/nothing"), nullptr);

    juce::TextButton button ("b");
    const juce::Font font (21.0f);
    minimal->setFont (&font);
    EXPECT_EQ (minimal->getTextButtonFont (button, 25).getHeight(), 21.0f);
    minimal->setFont (nullptr);
    // Without a font set, the button font falls back to a height other than the 21 given before.
    EXPECT_NE (minimal->getTextButtonFont (button, 25).getHeight(), 21.0f);

    // The highlight frames write-enabled components in red over the wrapped drawing.
    kq::HighlightLookAndFeel highlight (new kq::MinimalTextButtonLookAndFeel(), true);
    button.setSize (10, 6);
    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 10, 6, true);
        juce::Graphics g (image);
        highlight.drawButtonBackground (g, button, {}, false, false);
        return image;
    };
    // The wrapped minimal drawer paints nothing here, so everything that appears after the
    // property is set comes from the highlight.
    EXPECT_TRUE (paintedArea (draw()).isEmpty());
    button.getProperties().set (kq::HighlightLookAndFeel::writeEnableProperty, true);
    const auto framed = draw();
    EXPECT_EQ (framed.getPixelAt (0, 0), juce::Colour (255, 0, 0));
    EXPECT_EQ (framed.getPixelAt (9, 5), juce::Colour (255, 0, 0));
    // Only the border is red: the corners (0, 0) and (9, 5) of the 10 × 6 picture are red, and the
    // inner pixel (4, 3) stays fully transparent.
    EXPECT_EQ (framed.getPixelAt (4, 3).getAlpha(), 0);

    library.clear();
    // After clear, every earlier name is gone from the library.
    EXPECT_EQ (library.get ("/minimal"), nullptr);
}
