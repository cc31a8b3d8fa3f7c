#pragma once

// Pictures compared as the tests review them: pixels that differ by more
// than a tolerance in some channel, and pictures written where a person can
// look at them.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace testsupport
{
// What anti-aliasing may change in a few pixels of a drawing that is the same.
constexpr int antiAliasingTolerance = 24;

// For pictures that must match pixel for pixel.
constexpr int exactMatch = 0;

// Pixels of area whose alpha, red, green or blue differ by more than
// channelTolerance; every pixel of the area where either picture lacks it.
inline int countDifferingPixels (const juce::Image& a, const juce::Image& b, int channelTolerance,
                                 juce::Rectangle<int> area)
{
    if (! a.getBounds().contains (area) || ! b.getBounds().contains (area))
        return area.getWidth() * area.getHeight();

    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int worst = juce::jmax (std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                          std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
            if (worst > channelTolerance)
                ++differing;
        }
    return differing;
}

// The whole pictures; pictures of different sizes differ everywhere.
inline int countDifferingPixels (const juce::Image& a, const juce::Image& b, int channelTolerance = antiAliasingTolerance)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    return countDifferingPixels (a, b, channelTolerance, a.getBounds());
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace testsupport
