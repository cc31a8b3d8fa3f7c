#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// What tests that work windows from outside ask again and again: a condition
// polled until it holds, and the product's red in a picture of the screen.
namespace testsupport
{
// Asks until the condition holds; false after the timeout.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

// The pixels of the product's red (its accent: value texts, the dot of
// unsaved changes, field outlines) in the picture.
inline int redPixelsIn (const juce::Image& image)
{
    int red = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getRed() > 200 && p.getGreen() < 100 && p.getBlue() < 100)
                ++red;
    return red;
}
} // namespace testsupport
