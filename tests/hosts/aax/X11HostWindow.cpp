/*
 * Opens the default X display, creates and maps a black top-level window of the given size, and
 * answers queries about windows through the server. The Connection struct keeps Xlib's display and
 * window types out of the header. Each query first calls XSync, so requests already sent on this
 * connection have been handled. Without a display, the constructor and destructor do nothing and
 * isAvailable is false.
 */
#include "tests/hosts/aax/X11HostWindow.h"
#include "tests/support/XErrors.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>

namespace aaxtest
{
struct X11HostWindow::Connection
{
    Display* display = nullptr;
    Window window = 0;
};

X11HostWindow::X11HostWindow (int width, int height) : connection (std::make_unique<Connection>())
{
    // The handler is set before the display opens, so a failing request is reported rather than
    // ending the process the way Xlib's default handler does.
    XSetErrorHandler (testsupport::reportXErrorAndCarryOn);
    connection->display = XOpenDisplay (nullptr);
    if (connection->display == nullptr)
        return;

    auto* display = connection->display;
    const int screen = DefaultScreen (display);
    connection->window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height,
                                              0, BlackPixel (display, screen), BlackPixel (display, screen));
    XMapWindow (display, connection->window);
    // Syncs so the window exists on the server before its id is handed out.
    XSync (display, False);
}

X11HostWindow::~X11HostWindow()
{
    if (connection->display == nullptr)
        return;

    XDestroyWindow (connection->display, connection->window);
    XCloseDisplay (connection->display);
}

bool X11HostWindow::isAvailable() const noexcept
{
    return connection->display != nullptr && connection->window != 0;
}

void* X11HostWindow::handle() const noexcept
{
    // The integer window id travels inside the pointer; it is 0 when no window was made.
    return reinterpret_cast<void*> ((std::uintptr_t) connection->window);
}

std::vector<unsigned long> X11HostWindow::children() const
{
    XSync (connection->display, False);
    Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> found;

    if (XQueryTree (connection->display, connection->window, &root, &parent, &list, &count) != 0)
    {
        // The server's list is copied first, then freed with XFree.
        found.assign (list, list + count);
        if (list != nullptr)
            XFree (list);
    }
    return found;
}

unsigned long X11HostWindow::parentOf (unsigned long window) const
{
    XSync (connection->display, False);
    Window root = 0, parent = 0, *list = nullptr;
    unsigned count = 0;

    // A failed query, such as on a window that no longer exists, gives 0 here.
    if (XQueryTree (connection->display, (Window) window, &root, &parent, &list, &count) == 0)
        return 0;
    if (list != nullptr)
        XFree (list);
    return parent;
}

std::pair<int, int> X11HostWindow::sizeOf (unsigned long window) const
{
    XSync (connection->display, False);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (connection->display, (Window) window, &attributes) == 0)
        return { 0, 0 };
    return { attributes.width, attributes.height };
}
} // namespace aaxtest
