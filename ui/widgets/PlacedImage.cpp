/*
 * Draws an image inside an area by a RectanglePlacement. When the fit only moves the image, it
 * takes a whole-pixel path instead of a transformed draw.
 */
#include "ui/widgets/PlacedImage.h"

#include <cmath>

void drawPlacedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                      juce::RectanglePlacement placement)
{
    if (! image.isValid() || area.isEmpty())
        return;

    auto transform = placement.getTransformToFit (image.getBounds().toFloat(), area.toFloat());
    // The matrix is a pure translation, so the offsets are floored and the image lands on whole
    // pixels.
    if (transform.mat00 == 1.0f && transform.mat11 == 1.0f && transform.mat01 == 0.0f && transform.mat10 == 0.0f)
    {
        g.drawImageAt (image, (int) std::floor (transform.mat02), (int) std::floor (transform.mat12));
        return;
    }

    g.drawImageTransformed (image, transform);
}
