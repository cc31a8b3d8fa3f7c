#pragma once

#include <juce_graphics/juce_graphics.h>

// Appends a closed rectangle to the path whose chosen corners are
// quarter-circle arcs of the radius (at most half the shorter side) and whose
// other corners are square. Corners in the order top-left, top-right,
// bottom-right, bottom-left.
void addPartlyRoundedRectangle (juce::Path& path, float x, float y, float width, float height, float cornerRadius,
                                bool roundTopLeft, bool roundTopRight, bool roundBottomRight, bool roundBottomLeft);
