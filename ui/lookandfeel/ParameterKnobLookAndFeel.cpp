/*
 * Draws a rotary slider as a fixed base picture centred in the slider's area, with a dot picture
 * placed on a circle about a point of that picture at the angle the slider's value gives.
 * drawRotarySlider places the picture with knobTopLeft and turns the proportional value into an
 * angle. It then finds the dot's centre with dotCentre and shifts it by dotOffset, worked out once
 * at construction, so the dot is drawn centred on that point.
 */
#include "ui/lookandfeel/ParameterKnobLookAndFeel.h"

#include "ui/widgets/EditorLayout.h"

#include <cmath>

namespace
{
// Half the dot's size, negated, so that drawing at a centre plus this offset centres the dot
// there; no dot gives a zero offset.
juce::Point<float> centringOffset (const juce::Drawable* dot)
{
    if (dot == nullptr)
        return {};
    const auto bounds = dot->getDrawableBounds();
    return { -bounds.getWidth() / 2.0f, -bounds.getHeight() / 2.0f };
}
} // namespace

ParameterKnobLookAndFeel::ParameterKnobLookAndFeel (std::unique_ptr<juce::Drawable> dotDrawable, const juce::Image* knobImage)
    : knob (knobImage),
      dot (std::move (dotDrawable)),
      dotOffset (centringOffset (dot.get()))
{
}

ParameterKnobLookAndFeel::~ParameterKnobLookAndFeel() = default;

juce::Point<float> ParameterKnobLookAndFeel::dotCentre (int left, int top, float angle) noexcept
{
    using namespace solavin2::layout;
    // Angle 0 is twelve o'clock and grows clockwise: sin moves right, and cos is subtracted
    // because screen y grows downwards, so angle pi/2 gives (left + centreX + radius, top +
    // centreY).
    return { (float) left + knobDotCentreX + knobDotRadius * std::sin (angle),
             (float) top + knobDotCentreY - knobDotRadius * std::cos (angle) };
}

juce::Point<int> ParameterKnobLookAndFeel::knobTopLeft (juce::Rectangle<int> area, juce::Point<int> knobSize) noexcept
{
    // Integer halving: a 41-pixel picture in a 50-wide area at x 10 goes to 10 + 9 / 2 = 14.
    return { area.getX() + (area.getWidth() - knobSize.x) / 2, area.getY() + (area.getHeight() - knobSize.y) / 2 };
}

void ParameterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle,
                                                 float rotaryEndAngle, juce::Slider&)
{
    // Without a usable base picture nothing is drawn, not even the dot.
    if (knob == nullptr || ! knob->isValid())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    // Full opacity whatever the slider's enabled state.
    g.setOpacity (1.0f);

    const auto topLeft = knobTopLeft ({ x, y, width, height }, { knob->getWidth(), knob->getHeight() });
    g.drawImageAt (*knob, topLeft.x, topLeft.y);

    if (dot != nullptr)
    {
        // Linear between the two arc ends: start -2.5, end 2.5 and position 0.5 give angle 0.
        const float angle = rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * sliderPosProportional;
        const auto at = dotCentre (topLeft.x, topLeft.y, angle) + dotOffset;
        dot->drawAt (g, at.x, at.y, 1.0f);
    }
}

//==============================================================================
TransparentKnobLookAndFeel::TransparentKnobLookAndFeel() = default;
TransparentKnobLookAndFeel::~TransparentKnobLookAndFeel() = default;
