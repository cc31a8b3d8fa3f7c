/*
 * Draws buttons and rotary sliders from a table of eight caller-owned images, one for each control
 * state. The base class stores each frame as an image pointer plus an offset, checks indexes on
 * both set and get, and treats a null or invalid image as empty. The button subclass turns toggle,
 * enabled, over and down into a frame index with fallbacks, then paints that frame. The slider
 * subclass maps the proportional position onto the table.
 */
#include "ui/lookandfeel/FilmStripLookAndFeel.h"

#include <cmath>
#include <initializer_list>

namespace kq
{
FilmStripBaseLookAndFeel::FilmStripBaseLookAndFeel() = default;
FilmStripBaseLookAndFeel::~FilmStripBaseLookAndFeel() = default;

void FilmStripBaseLookAndFeel::setFrame (int index, juce::Point<int> offset, const juce::Image* image)
{
    // An index outside the table trips an assertion in debug builds and is otherwise ignored, so
    // nothing is written outside the array.
    if (! juce::isPositiveAndBelow (index, frameCount))
    {
        jassertfalse;
        return;
    }

    frames[(size_t) index] = { image, offset };
}

FilmStripBaseLookAndFeel::Frame FilmStripBaseLookAndFeel::getFrame (int index) const
{
    // An index outside the table gives an empty Frame, with a null image and a zero offset,
    // instead of reading past the array.
    return juce::isPositiveAndBelow (index, frameCount) ? frames[(size_t) index] : Frame {};
}

bool FilmStripBaseLookAndFeel::hasImage (int index) const
{
    const auto* image = getFrame (index).image;
    return image != nullptr && image->isValid();
}

//==============================================================================
FilmStripButtonLookAndFeel::FilmStripButtonLookAndFeel() = default;
FilmStripButtonLookAndFeel::~FilmStripButtonLookAndFeel() = default;

int FilmStripButtonLookAndFeel::chooseFrame (bool toggled, bool enabled, bool over, bool down) const
{
    // A toggled button looks only in the upper half of the table; for example, toggled and pressed
    // tries 6, then 5, then 4.
    const int base = toggled ? toggledFrames : 0;

    const auto firstWithImage = [this] (std::initializer_list<int> candidates)
    {
        for (const int index : candidates)
            if (hasImage (index))
                return index;
        return -1;
    };

    if (! enabled)
        return firstWithImage ({ base + disabledFrame, base });
    if (down)
        return firstWithImage ({ base + downFrame, base + overFrame, base });
    if (over)
        return firstWithImage ({ base + overFrame, base });
    return firstWithImage ({ base });
}

void FilmStripButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int index = chooseFrame (button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted,
                                   shouldDrawButtonAsDown);
    // A value of -1 means every candidate frame is empty, so no background is painted.
    if (index < 0)
        return;

    // The saved state restores the opacity at scope exit, so the button's text drawn later is not
    // faded by this call.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (button.isEnabled() ? 1.0f : opacityWhenDisabled);
    const auto frame = getFrame (index);
    g.drawImageAt (*frame.image, frame.offset.x, frame.offset.y);
}

//==============================================================================
FilmStripSliderLookAndFeel::FilmStripSliderLookAndFeel() = default;
FilmStripSliderLookAndFeel::~FilmStripSliderLookAndFeel() = default;

int FilmStripSliderLookAndFeel::frameForPosition (int numFrames, float proportionalPosition) noexcept
{
    // With 8 frames, position 0.5 gives floor(4.0) = 4, position 1.0 gives 8, which the clamp
    // turns into 7, and a negative position clamps to 0; zero frames give index 0.
    const int index = (int) std::floor ((float) numFrames * proportionalPosition);
    return juce::jlimit (0, juce::jmax (0, numFrames - 1), index);
}

void FilmStripSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int,
                                                   float sliderPosProportional, float, float, juce::Slider& slider)
{
    const int index = frameForPosition (frameCount, sliderPosProportional);
    if (! hasImage (index))
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (slider.isEnabled() ? 1.0f : 0.2f);
    const auto frame = getFrame (index);
    // Unlike the button frame, this frame is placed relative to the slider area's x and y.
    g.drawImageAt (*frame.image, x + frame.offset.x, y + frame.offset.y);
}
} // namespace kq
