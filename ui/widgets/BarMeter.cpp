/*
 * Implements the meter's fall and drawing: setLevel reads the clock, lowers the held level by the
 * elapsed milliseconds times the decay rate, lifts it to any higher input, and repaints only when
 * the lit segment count or the clip state changes. paint then lays the lit strip and the clip
 * lamp, cut from the on picture, over the off picture.
 */
#include "ui/widgets/BarMeter.h"

#include <cmath>

namespace kq
{
BarMeter::BarMeter (const juce::String& componentName, const juce::Image* off, const juce::Image* on, Clock meterClock)
    : juce::Component (componentName),
      offPicture (off),
      onPicture (on),
      clock (meterClock ? std::move (meterClock) : Clock ([] { return juce::Time::currentTimeMillis(); })),
      lastUpdate (clock())
{
    setOpaque (true);
}

BarMeter::~BarMeter() = default;

int BarMeter::litSegmentsFor (float levelToShow) noexcept
{
    // lrint rounds in the current mode, which is to nearest, halves to even.
    return (int) std::lrint ((float) segmentCount * levelToShow);
}

bool BarMeter::setLevel (float input)
{
    const auto now = clock();
    // With no decay rate the fall is a whole unit, so the decayed level drops to 0 and the meter
    // shows the input at once; at rate 2, 500 ms gives a fall of 1.
    const float fall = decayRate > 0.0f ? (float) (now - lastUpdate) * decayRate / 1000.0f : 1.0f;
    lastUpdate = now;

    const float decayed = juce::jmax (level - fall, 0.0f);
    const float newLevel = decayed > input ? decayed : juce::jmin (input, 1.0f);
    const int newLit = litSegmentsFor (newLevel);

    // The clip state alone can force a repaint: 0.99 and 1.0 both light lrint (30.69) = 31
    // segments, but only 1.0 lights the lamp.
    const bool clipChanged = (newLevel >= 1.0f) != (level >= 1.0f);
    const bool changed = newLit != litSegments || clipChanged;

    level = newLevel;
    litSegments = newLit;

    if (changed)
        repaint();
    return changed;
}

void BarMeter::paint (juce::Graphics& g)
{
    // Filled upwards from the base line (the only placement the editor uses).
    g.setOpacity (1.0f);

    if (offPicture != nullptr)
        g.drawImageAt (*offPicture, 0, 0);

    if (onPicture == nullptr)
        return;

    const auto copyRegion = [&] (juce::Rectangle<int> region)
    {
        // Keeps getClippedImage inside the on picture when the component is larger than it.
        region = region.getIntersection (onPicture->getBounds());
        if (! region.isEmpty())
            g.drawImageAt (onPicture->getClippedImage (region), region.getX(), region.getY());
    };

    if (litSegments > 0)
    {
        // For 31 lit segments: 30 x 6 + 5 = 185 pixels, so the strip runs from y 16 to the base
        // line at 201.
        const int extent = litExtent (litSegments);
        copyRegion ({ 0, baseLine - extent, getWidth(), extent });
    }

    if (level >= 1.0f)
        copyRegion ({ 0, clipPosition - clipSize, getWidth(), clipSize });
}
} // namespace kq
