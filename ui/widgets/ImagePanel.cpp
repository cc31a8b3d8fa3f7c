/*
 * Paints one owned drawable scaled into the whole local bounds with the stored placement and
 * opacity; each setter stores its value and repaints.
 */
#include "ui/widgets/ImagePanel.h"

namespace kq
{
ImagePanel::ImagePanel (const juce::String& componentName)
    : juce::Component (componentName)
{
}

ImagePanel::~ImagePanel() = default;

void ImagePanel::setDrawable (std::unique_ptr<juce::Drawable> newDrawable, juce::RectanglePlacement newPlacement)
{
    // Blocks until the message thread is held, so paint never sees the drawable mid-swap.
    const juce::MessageManagerLock lock;
    if (! lock.lockWasGained())
        return;   // the calling thread is being stopped

    drawable = std::move (newDrawable);
    placement = newPlacement;
    repaint();
}

void ImagePanel::setOpacity (float newOpacity)
{
    opacity = newOpacity;
    repaint();
}

void ImagePanel::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, getLocalBounds().toFloat(), placement, opacity);
}
} // namespace kq
