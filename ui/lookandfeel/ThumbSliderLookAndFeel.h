#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kq
{
// Draws a linear slider as a bare thumb picture: the track is part of the
// panel's background picture. The picture belongs to the caller and must
// outlive the look-and-feel.
//
// Message thread only, like all drawing.
class ThumbSliderLookAndFeel : public juce::LookAndFeel_V2
{
public:
    // A negative radius becomes half the picture's larger side.
    ThumbSliderLookAndFeel (const juce::Image* thumb, int thumbRadius, float opacityWhenDisabled);
    ~ThumbSliderLookAndFeel() override;

    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override { return thumbRadius; }

    // Where the thumb picture's top-left corner goes for a linear style: the
    // position rounded to the nearest pixel (halves to even) less half the
    // picture, centred across the slider's area. Halvings are integer ones.
    static juce::Point<int> thumbTopLeft (bool vertical, juce::Rectangle<int> area, float sliderPos,
                                          juce::Point<int> thumbSize) noexcept;

private:
    const juce::Image* const thumb;
    const int thumbRadius;
    const float opacityWhenDisabled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbSliderLookAndFeel)
};
} // namespace kq
