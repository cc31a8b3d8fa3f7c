/*
 * Drives the X server through the XTest extension. The constructor opens the default display and
 * checks for XTest. Each input call sends fake events and then syncs, so the server has handled
 * them before the call returns. grab reads a rectangle of the root window back as a JUCE image.
 * The display lives in a Connection that the header only declares, so X11's macros never meet
 * JUCE's names. Input calls use the display without checking it, so they assume isAvailable() is
 * true.
 */
#include "tests/support/XInput.h"
#include "tests/support/XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

namespace testsupport
{
struct XInput::Connection
{
    Display* display = nullptr;
    bool hasXTest = false;
};

XInput::XInput() : connection (std::make_unique<Connection>())
{
    // Installed before the display opens, so that X errors on this connection are printed instead
    // of ending the program. The handler applies to the whole process.
    XSetErrorHandler (testsupport::reportXErrorAndCarryOn);

    connection->display = XOpenDisplay (nullptr);
    if (connection->display != nullptr)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // XTestQueryExtension's version and base outputs are discarded; only the extension's
        // presence is kept.
        connection->hasXTest = XTestQueryExtension (connection->display, &eventBase, &errorBase, &major, &minor) != 0;
    }
}

XInput::~XInput()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool XInput::isAvailable() const noexcept
{
    return connection->display != nullptr && connection->hasXTest;
}

bool XInput::hasWindowManager()
{
    if (connection->display == nullptr)
        return false;
    // An owner of the WM_S0 selection means a window manager has claimed screen 0. XInternAtom
    // with False creates the atom if it does not exist yet.
    const auto selection = XInternAtom (connection->display, "WM_S0", False);
    return XGetSelectionOwner (connection->display, selection) != None;
}

void XInput::moveTo (int screenX, int screenY)
{
    // A screen of -1 means the screen the pointer is on, and CurrentTime has the server apply the
    // event at once.
    XTestFakeMotionEvent (connection->display, -1, screenX, screenY, CurrentTime);
    sync();
}

void XInput::moveBy (int dx, int dy)
{
    XTestFakeRelativeMotionEvent (connection->display, dx, dy, CurrentTime);
    sync();
}

void XInput::press (Button button)
{
    XTestFakeButtonEvent (connection->display, (unsigned int) button, True, CurrentTime);
    sync();
}

void XInput::release (Button button)
{
    XTestFakeButtonEvent (connection->display, (unsigned int) button, False, CurrentTime);
    sync();
}

static KeySym keySymFor (XInput::Key key)
{
    switch (key)
    {
        case XInput::control: return XK_Control_L;
        case XInput::alt: return XK_Alt_L;
        case XInput::returnKey: return XK_Return;
        case XInput::escapeKey: return XK_Escape;
        // Shift breaks out of the switch and reaches the final return, which also covers any value
        // outside the enumeration.
        case XInput::shift: break;
    }
    return XK_Shift_L;
}

void XInput::keyDown (Key key)
{
    XTestFakeKeyEvent (connection->display, XKeysymToKeycode (connection->display, keySymFor (key)), True, CurrentTime);
    sync();
}

void XInput::keyUp (Key key)
{
    XTestFakeKeyEvent (connection->display, XKeysymToKeycode (connection->display, keySymFor (key)), False, CurrentTime);
    sync();
}

void XInput::type (const char* text)
{
    for (const char* c = text; *c != 0; ++c)
    {
        // Digits and lower-case letters are their own key symbols; a few
        // signs that values are typed with have names.
        KeySym symbol = (KeySym) (unsigned char) *c;
        if (*c == '.')
            symbol = XK_period;
        else if (*c == ' ')
            symbol = XK_space;
        else if (*c == '-')
            symbol = XK_minus;
        // Each character is a press followed by a release; a single sync follows the whole string.
        const auto keycode = XKeysymToKeycode (connection->display, symbol);
        XTestFakeKeyEvent (connection->display, keycode, True, CurrentTime);
        XTestFakeKeyEvent (connection->display, keycode, False, CurrentTime);
    }
    sync();
}

void XInput::pressKey (const char* keyName)
{
    const auto keycode = XKeysymToKeycode (connection->display, XStringToKeysym (keyName));
    XTestFakeKeyEvent (connection->display, keycode, True, CurrentTime);
    XTestFakeKeyEvent (connection->display, keycode, False, CurrentTime);
    sync();
}

void XInput::sync()
{
    XSync (connection->display, False);
}

juce::Image XInput::grab (juce::Rectangle<int> area)
{
    if (connection->display == nullptr || area.isEmpty())
        return {};

    // Syncing first means events sent just before are handled before the screen is read.
    sync();
    auto* display = connection->display;
    XImage* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};

    // The channels by the image's masks (a true-colour server).
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        // Shifts the mask down to its lowest set bit and scales the channel to 0 to 255. For a red
        // mask of 0xF800, shift is 11 and mask becomes 0x1F, so a field of 16 gives 16 * 255 / 31
        // = 131. A zero mask gives 0.
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        const auto value = (pixel >> shift) & mask;
        return (juce::uint8) (mask == 0 ? 0 : value * 255 / mask);
    };

    // The JUCE image gets its own copy of each pixel, so the XImage can be destroyed once the loop
    // ends.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (shot, x, y);
            image.setPixelAt (x, y, juce::Colour (channel (pixel, shot->red_mask), channel (pixel, shot->green_mask),
                                                  channel (pixel, shot->blue_mask)));
        }

    XDestroyImage (shot);
    return image;
}
} // namespace testsupport
