/*
 * Keeps a fixed number of frames, each an optional drawable with its own position and opacity, and
 * paints only the one at currentFrame. setFrame rebuilds a frame's drawable and repaints only when
 * that frame is showing, while setCurrentFrame repaints on every change of index.
 */
#include "ui/widgets/SpriteComponent.h"

namespace kq
{
SpriteComponent::SpriteComponent (const juce::String& componentName, int frameCount)
    : juce::Component (componentName),
      frames ((size_t) juce::jmax (0, frameCount))
{
}

SpriteComponent::~SpriteComponent() = default;

void SpriteComponent::setFrame (int index, const juce::Image* image, juce::Point<float> position, float opacity)
{
    if (! juce::isPositiveAndBelow (index, getNumFrames()))
    {
        jassertfalse;
        return;
    }

    auto& frame = frames[(size_t) index];
    // Cleared first, so a null or invalid image leaves the frame empty instead of keeping the
    // previous picture.
    frame.drawable.reset();
    if (image != nullptr && image->isValid())
    {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (*image);
        frame.drawable = std::move (drawable);
    }
    frame.position = position;
    frame.opacity = opacity;

    if (index == currentFrame)
        repaint();
}

void SpriteComponent::setCurrentFrame (int index)
{
    if (index != currentFrame)
    {
        // No range check here: an index outside the frames is stored, and paint then draws
        // nothing.
        currentFrame = index;
        repaint();
    }
}

void SpriteComponent::paint (juce::Graphics& g)
{
    if (! juce::isPositiveAndBelow (currentFrame, getNumFrames()))
        return;

    const auto& frame = frames[(size_t) currentFrame];
    if (frame.drawable == nullptr)
        return;

    // drawAt moves the whole drawable, so subtracting its bounds' origin puts that corner exactly
    // at frame.position.
    const auto origin = frame.drawable->getDrawableBounds().getPosition();
    frame.drawable->drawAt (g, frame.position.x - origin.x, frame.position.y - origin.y, frame.opacity);
}
} // namespace kq
