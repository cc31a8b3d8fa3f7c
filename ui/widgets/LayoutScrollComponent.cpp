/*
 * The timer calls scrollOneStep, which lowers the offset a pixel per tick and wraps it to zero
 * once the text is gone. paint reflows the tokens only when the width between the margins has
 * changed, then draws them with their top at the visible height plus the offset, so offset 0 puts
 * the text just below the visible area. The mouse handlers pause, drag and reset the offset, and
 * the margin setters force a reflow through resized.
 */
#include "ui/widgets/LayoutScrollComponent.h"

namespace kq
{
LayoutScrollComponent::LayoutScrollComponent (const juce::String& componentName, juce::Justification j)
    : juce::Component (componentName),
      justification (j)
{
}

LayoutScrollComponent::~LayoutScrollComponent()
{
    stopTimer();
}

void LayoutScrollComponent::setAutoScroll (bool shouldScroll)
{
    if (autoScroll == shouldScroll)
        return;

    autoScroll = shouldScroll;
    if (autoScroll)
        startTimer (intervalMs);
    else
        stopTimer();
}

void LayoutScrollComponent::setScrollInterval (int milliseconds)
{
    intervalMs = juce::jmax (1, milliseconds);
    if (isTimerRunning())
        startTimer (intervalMs);
}

void LayoutScrollComponent::setDraggable (bool canDrag)
{
    draggable = canDrag;
}

void LayoutScrollComponent::resetScroll()
{
    setScrollOffset (0);
}

void LayoutScrollComponent::setScrollOffset (int pixels)
{
    if (offset == pixels)
        return;
    offset = pixels;
    repaint();
}

void LayoutScrollComponent::setBackgroundColour (juce::Colour colour)
{
    if (background == colour)
        return;
    background = colour;
    repaint();
}

void LayoutScrollComponent::setFadeHeight (int pixels)
{
    if (fadeHeight == pixels)
        return;
    fadeHeight = pixels;
    repaint();
}

void LayoutScrollComponent::setMargin (int& margin, int pixels)
{
    if (margin == pixels)
        return;
    margin = pixels;
    resized();
    repaint();
}

void LayoutScrollComponent::setLeftMargin (int pixels) { setMargin (leftMargin, pixels); }
void LayoutScrollComponent::setRightMargin (int pixels) { setMargin (rightMargin, pixels); }
void LayoutScrollComponent::setBottomMargin (int pixels) { setMargin (bottomMargin, pixels); }

void LayoutScrollComponent::scrollOneStep()
{
    --offset;
    layOut();
    // With 500 pixels of text in a 200-pixel component the wrap comes at offset -700: the text
    // height plus the whole component height.
    if (offset <= -(tokens.getHeight() + getHeight()))
        offset = 0;

    // Only the column the text moves in: whatever lies under this
    // see-through box is drawn again with it, every tick.
    repaint (getLocalBounds().getIntersection ({ leftMargin + textExtent.getStart(), topMargin, textExtent.getLength(), getVisibleHeight() }));
}

//==============================================================================
void LayoutScrollComponent::mouseDown (const juce::MouseEvent&)
{
    // The press offset is kept even when dragging is off, but the timer stops only when dragging
    // is on, so a plain click never pauses the scroll.
    offsetAtPress = offset;
    if (draggable)
        stopTimer();
}

void LayoutScrollComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggable)
        return;
    // Dragging down adds to the offset and moves the text down; any wrap waits for the next tick's
    // check.
    offset = offsetAtPress + e.getDistanceFromDragStartY();
    repaint();
}

void LayoutScrollComponent::mouseUp (const juce::MouseEvent&)
{
    if (autoScroll && ! isTimerRunning())
        startTimer (intervalMs);
}

void LayoutScrollComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! draggable)
        return;
    offset = 0;
    repaint();
}

void LayoutScrollComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);

    const int width = getWidth(), visible = getVisibleHeight();
    if (visible <= 0)
        return;

    // Tokens added since the last layout have reset the cached width, so this reflows them before
    // drawing.
    layOut();

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, topMargin, width, visible);
    g.setOrigin (0, topMargin);

    // With the origin at the top margin, y = visible + offset puts the text's top at the bottom
    // edge when the offset is 0.
    tokens.draw (g, leftMargin, visible + offset);

    if (fadeHeight > 0)
    {
        const auto black = juce::Colours::black;
        // The fades are always black, whatever the background colour: opaque at the edge,
        // transparent fadeHeight pixels inward.
        g.setGradientFill (juce::ColourGradient::vertical (black, 0.0f, black.withAlpha (0.0f), (float) fadeHeight));
        g.fillRect (0, 0, width, fadeHeight);
        g.setGradientFill (juce::ColourGradient::vertical (black.withAlpha (0.0f), (float) (visible - fadeHeight), black, (float) visible));
        g.fillRect (0, visible - fadeHeight, width, fadeHeight);
    }
}

void LayoutScrollComponent::resized()
{
    layOut();
}

void LayoutScrollComponent::layOut()
{
    const int width = getWidth() - leftMargin - rightMargin;
    // The layout is cached by width alone, so a change of height or of the bottom margin never
    // reflows it.
    if (tokens.getLayoutWidth() == width)
        return;

    tokens.layout (width, justification);
    // The extent starts as the full layout width and grows to cover any token placed outside it,
    // such as an oversized image or a line shifted left by centring.
    textExtent = { 0, width };
    for (int i = 0; i < tokens.size(); ++i)
        textExtent = textExtent.getUnionWith ({ tokens[i].x, tokens[i].x + tokens[i].width });
}
} // namespace kq
