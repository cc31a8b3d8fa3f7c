#pragma once

#include "ui/widgets/LayoutTokenList.h"

namespace kq
{
// Credits that scroll upwards like a film's: text and pictures flowed into
// the component's width between its side margins, moving up one pixel per
// timer tick and starting again from below once they have gone; the top and
// bottom edges fade to black. The user may drag the text up and down (the
// scrolling pauses while the button is held) and double-click it back to the
// start. The owner fills the token list once; the component owns the tokens.
//
// Message thread only (JUCE timers call back on it).
class LayoutScrollComponent : public juce::Component,
                              private juce::Timer
{
public:
    static constexpr int defaultIntervalMs = 50;

    LayoutScrollComponent (const juce::String& componentName, juce::Justification justification);
    ~LayoutScrollComponent() override;

    LayoutTokenList& getLayout() noexcept { return tokens; }

    // Starts or stops the scrolling.
    void setAutoScroll (bool shouldScroll);
    bool isAutoScrolling() const noexcept { return autoScroll; }
    bool isScrolling() const noexcept { return isTimerRunning(); }

    // The tick's interval; a running timer restarts with it.
    void setScrollInterval (int milliseconds);
    void setDraggable (bool canDrag);

    // Back to the start: the text just below the visible area.
    void resetScroll();

    // Pixels the text has moved up from the start (negative), or down.
    void setScrollOffset (int pixels);
    int getScrollOffset() const noexcept { return offset; }

    void setBackgroundColour (juce::Colour colour);
    void setFadeHeight (int pixels);
    void setLeftMargin (int pixels);
    void setRightMargin (int pixels);
    void setBottomMargin (int pixels);

    // The height of the visible area between the top and bottom margins.
    int getVisibleHeight() const noexcept { return getHeight() - topMargin - bottomMargin; }

    // One tick: up by a pixel, or back to the start once the text is gone.
    void scrollOneStep();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override { scrollOneStep(); }
    void setMargin (int& margin, int pixels);

    // Flows the tokens into the width between the margins unless they are already.
    void layOut();

    bool autoScroll = false;
    int intervalMs = defaultIntervalMs;
    int fadeHeight = 0;
    bool draggable = false;
    int offset = 0, offsetAtPress = 0;
    int topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
    juce::Colour background { juce::Colours::transparentBlack };
    LayoutTokenList tokens;
    juce::Range<int> textExtent; // the laid-out tokens' columns, from the left margin
    const juce::Justification justification;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutScrollComponent)
};
} // namespace kq
