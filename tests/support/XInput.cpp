#include "XInput.h"

#include <X11/Xlib.h>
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

namespace
{
int reportAndCarryOn (Display* display, XErrorEvent* event)
{
    // Window-manager atoms that a bare server lacks: expected, and harmless.
    if (event->error_code == BadAtom)
        return 0;

    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error ignored: %s (request %d)\n", text, (int) event->request_code);
    return 0;
}
} // namespace

XInput::XInput() : connection (std::make_unique<Connection>())
{
    XSetErrorHandler (reportAndCarryOn);

    connection->display = XOpenDisplay (nullptr);
    if (connection->display != nullptr)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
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

void XInput::moveTo (int screenX, int screenY)
{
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
        // Digits and lower-case letters are their own key symbols.
        const auto keycode = XKeysymToKeycode (connection->display, (KeySym) (unsigned char) *c);
        XTestFakeKeyEvent (connection->display, keycode, True, CurrentTime);
        XTestFakeKeyEvent (connection->display, keycode, False, CurrentTime);
    }
    sync();
}

void XInput::sync()
{
    XSync (connection->display, False);
}
} // namespace testsupport
