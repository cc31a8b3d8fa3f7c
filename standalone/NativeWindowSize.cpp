// JUCE's own X connection and its run-time bound Xlib calls: the program
// links no X library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/NativeWindowSize.h"

void NativeWindowSize::windowPlaced()
{
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    // In the screen's pixels, as JUCE places a top-level window.
    const auto bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());
    auto* x11 = juce::X11Symbols::getInstance();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x11->xAllocSizeHints();
    if (hints == nullptr)
        return;

    // What JUCE writes (the window's place and size, set by the program),
    // and the limits it leaves out.
    hints->flags = USPosition | USSize | PMinSize | PMaxSize;
    hints->x = bounds.getX();
    hints->y = bounds.getY();
    hints->width = hints->min_width = hints->max_width = bounds.getWidth();
    hints->height = hints->min_height = hints->max_height = bounds.getHeight();
    auto* display = windowSystem->getDisplay();
    x11->xSetWMNormalHints (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), hints);
    x11->xFree (hints);
    x11->xFlush (display);
}

void NativeWindowSize::windowPainted()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (! paintedBefore || now - lastPaintMs > idleBeforeNewImageMs)
        windowPlaced();
    paintedBefore = true;
    lastPaintMs = now;
}
