#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The parameter knobs: a base picture with a dot that travels on a circle
// about a fixed point of the picture as the value moves along the rotary arc.
// The dot is the look-and-feel's own; the base picture belongs to the caller
// and must outlive it. Drawn the same whether the knob is enabled or not.
class ParameterKnobLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ParameterKnobLookAndFeel (std::unique_ptr<juce::Drawable> dot, const juce::Image* knob);
    ~ParameterKnobLookAndFeel() override;

    // Where the dot's centre lies for a knob picture whose top-left corner is
    // at (left, top), at an angle clockwise from twelve o'clock.
    static juce::Point<float> dotCentre (int left, int top, float angle) noexcept;

    // Where the knob picture's top-left corner goes in a slider's area.
    static juce::Point<int> knobTopLeft (juce::Rectangle<int> area, juce::Point<int> knobSize) noexcept;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    const juce::Image* const knob;
    const std::unique_ptr<juce::Drawable> dot;
    const juce::Point<float> dotOffset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterKnobLookAndFeel)
};

// A knob that draws nothing: it stays invisible over a picture and still
// takes the mouse.
class TransparentKnobLookAndFeel : public juce::LookAndFeel_V2
{
public:
    TransparentKnobLookAndFeel();
    ~TransparentKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentKnobLookAndFeel)
};
