#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kq
{
// A table of eight pictures for the states of a control: 0 to 3 its off
// state, 4 to 7 its on (toggled) state, each group normal, mouse over,
// pressed, disabled. The pictures belong to the caller and must outlive the
// look-and-feel; an empty frame has none.
class FilmStripBaseLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static constexpr int frameCount = 8;
    enum FrameIndex
    {
        normalFrame = 0,
        overFrame = 1,
        downFrame = 2,
        disabledFrame = 3,
        toggledFrames = 4   // added to the above for the on state
    };

    struct Frame
    {
        const juce::Image* image = nullptr;
        juce::Point<int> offset;
    };

    FilmStripBaseLookAndFeel();
    ~FilmStripBaseLookAndFeel() override;

    // A null image empties the frame. An index outside the table is ignored.
    void setFrame (int index, juce::Point<int> offset, const juce::Image* image);
    Frame getFrame (int index) const;
    bool hasImage (int index) const;

private:
    std::array<Frame, frameCount> frames {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripBaseLookAndFeel)
};

// Draws a button's background as the frame of its state, unscaled at the
// frame's offset; the button's text (if any) is drawn as usual.
class FilmStripButtonLookAndFeel : public FilmStripBaseLookAndFeel
{
public:
    FilmStripButtonLookAndFeel();
    ~FilmStripButtonLookAndFeel() override;

    static constexpr float opacityWhenDisabled = 0.2f;

    // The frame a button in this state shows, falling back to a plainer
    // state while a frame is empty: disabled, then normal; pressed, then
    // over, then normal; over, then normal. -1 when every candidate is empty.
    int chooseFrame (bool toggled, bool enabled, bool over, bool down) const;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripButtonLookAndFeel)
};

// Draws a rotary slider as the frame for its position (never created by the
// product; kept with the library).
class FilmStripSliderLookAndFeel : public FilmStripBaseLookAndFeel
{
public:
    FilmStripSliderLookAndFeel();
    ~FilmStripSliderLookAndFeel() override;

    // min(n - 1, floor(n x position)) for n frames.
    static int frameForPosition (int numFrames, float proportionalPosition) noexcept;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripSliderLookAndFeel)
};
} // namespace kq
