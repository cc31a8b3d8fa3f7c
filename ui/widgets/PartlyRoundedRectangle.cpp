/*
 * Builds a closed rectangle outline in a path, clockwise from the top edge. Each chosen corner
 * becomes a quarter-circle arc and the other corners stay square.
 */
#include "ui/widgets/PartlyRoundedRectangle.h"

void addPartlyRoundedRectangle (juce::Path& path, float x, float y, float width, float height, float cornerRadius,
                                bool roundTopLeft, bool roundTopRight, bool roundBottomRight, bool roundBottomLeft)
{
    if (width <= 0.0f || height <= 0.0f)
        return;

    constexpr float quarter = juce::MathConstants<float>::halfPi;
    // The radius is clamped to between 0 and half the shorter side. A 40 by 20 box asked for
    // radius 15 gets r = 10, so two arcs meet across the short side.
    const float r = juce::jlimit (0.0f, juce::jmin (width, height) * 0.5f, cornerRadius);
    const float right = x + width, bottom = y + height;

    // Clockwise from the top edge; angles run clockwise from twelve o'clock.
    const auto corner = [&] (bool round, float centreX, float centreY, float fromAngle, float cornerX, float cornerY)
    {
        // A zero radius falls back to a square corner. Because the arc does not start a new
        // sub-path, a straight edge joins it to the previous point.
        if (round && r > 0.0f)
            path.addCentredArc (centreX, centreY, r, r, 0.0f, fromAngle, fromAngle + quarter, false);
        else
            path.lineTo (cornerX, cornerY);
    };

    // When the top-left corner is round, starting at x + r puts the first point where that
    // corner's arc ends, so closing the sub-path meets it exactly.
    path.startNewSubPath (roundTopLeft ? x + r : x, y);
    corner (roundTopRight, right - r, y + r, 0.0f, right, y);
    corner (roundBottomRight, right - r, bottom - r, quarter, right, bottom);
    corner (roundBottomLeft, x + r, bottom - r, 2.0f * quarter, x, bottom);
    corner (roundTopLeft, x + r, y + r, 3.0f * quarter, x, y);
    path.closeSubPath();
}
