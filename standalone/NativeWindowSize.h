#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Tells the window manager that a top-level window keeps the size it has:
// its size hints give that size as both the smallest and the largest, so a
// manager offers no resizing.
//
// JUCE writes the hints again, without limits, whenever it places the
// window: at every move and resize, and when it makes the window's backing
// image anew, which happens at the first paint and at the first paint after
// the image was dropped for idling three seconds. The owner therefore tells
// this of each move, resize and paint.
//
// Message thread only.
class NativeWindowSize
{
public:
    explicit NativeWindowSize (juce::Component& window) : window (window) {}

    // After each move or resize of the window.
    void windowPlaced();

    // From the window's paintOverChildren, which JUCE calls for every paint.
    void windowPainted();

private:
    // Less than JUCE's three idle seconds.
    static constexpr juce::uint32 idleBeforeNewImageMs = 2000;

    juce::Component& window;
    bool paintedBefore = false;
    juce::uint32 lastPaintMs = 0;
};
