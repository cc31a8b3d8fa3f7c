/*
 * Draws linear sliders as a thumb picture only, leaving the track to whatever lies behind the
 * slider. The radius JUCE uses to inset the thumb's travel is fixed at construction by radiusFor.
 * drawLinearSliderThumb places the picture through thumbTopLeft at the slider's position and dims
 * it when the slider is disabled; other slider styles are left to JUCE.
 */
#include "ui/lookandfeel/ThumbSliderLookAndFeel.h"

#include "ui/widgets/EditorLayout.h"

#include <cmath>

namespace kq
{
namespace
{
// A requested radius of zero or more is kept as is; a negative one comes from the picture's size,
// and is 0 when there is no picture.
int radiusFor (const juce::Image* thumb, int requested)
{
    if (requested >= 0)
        return requested;
    return thumb != nullptr ? solavin2::layout::thumbRadius ({ thumb->getWidth(), thumb->getHeight() }) : 0;
}
} // namespace

ThumbSliderLookAndFeel::ThumbSliderLookAndFeel (const juce::Image* thumbImage, int radius, float disabledOpacity)
    : thumb (thumbImage),
      thumbRadius (radiusFor (thumbImage, radius)),
      opacityWhenDisabled (disabledOpacity)
{
}

ThumbSliderLookAndFeel::~ThumbSliderLookAndFeel() = default;

// Draws nothing, so only the thumb appears over what lies behind the slider.
void ThumbSliderLookAndFeel::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                                         juce::Slider::SliderStyle, juce::Slider&)
{
}

juce::Point<int> ThumbSliderLookAndFeel::thumbTopLeft (bool vertical, juce::Rectangle<int> area, float sliderPos,
                                                       juce::Point<int> thumbSize) noexcept
{
    // std::lrint rounds to nearest with halves to even under the default rounding mode: 10.5
    // becomes 10 and 11.5 becomes 12, and a 9-pixel thumb at 12 then starts at 12 - 4 = 8.
    const int position = (int) std::lrint (sliderPos);   // to nearest, halves to even
    if (vertical)
        return { area.getX() + area.getWidth() / 2 - thumbSize.x / 2, position - thumbSize.y / 2 };
    return { position - thumbSize.x / 2, area.getY() + area.getHeight() / 2 - thumbSize.y / 2 };
}

void ThumbSliderLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool vertical = style == juce::Slider::LinearVertical;
    // Rotary and other styles get JUCE's own thumb.
    if (! vertical && style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                     style, slider);
        return;
    }

    // Without a usable picture the thumb is not drawn.
    if (thumb == nullptr || ! thumb->isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // Disabled sliders are drawn at the opacity given at construction.
    g.setOpacity (slider.isEnabled() ? 1.0f : opacityWhenDisabled);
    const auto topLeft = thumbTopLeft (vertical, { x, y, width, height }, sliderPos,
                                       { thumb->getWidth(), thumb->getHeight() });
    g.drawImageAt (*thumb, topLeft.x, topLeft.y);
}
} // namespace kq
