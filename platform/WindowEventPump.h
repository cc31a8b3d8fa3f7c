#pragma once

#include <juce_events/juce_events.h>

// Hands X events that wait in Xlib's queue to JUCE's window dispatcher.
//
// JUCE reads the X connection when its socket wakes the event loop. A request
// that waits for the server's answer (the tooltip window and the desktop's
// mouse tracking ask where the pointer is, several times a second) reads
// whatever events arrived meanwhile into Xlib's queue, where the socket no
// longer shows them: an exposed part of a window then stays unpainted, a new
// window blank, until the next event from the server, typically the pointer
// moving on. While a pump lives, a timer hands such events to JUCE at once.
//
// Message thread only. Does nothing where JUCE has not opened a display, so
// it never opens one itself.
class WindowEventPump : private juce::Timer
{
public:
    WindowEventPump();
    ~WindowEventPump() override;

private:
    // Dispatches the events already in Xlib's queue, as JUCE does when the
    // socket wakes it.
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (WindowEventPump)
};
