#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws a picture within an area by a placement. A placement that keeps the
// picture's own size puts it on whole pixels, so an odd difference between
// the sizes never blurs it by half a pixel.
void drawPlacedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                      juce::RectanglePlacement placement);
