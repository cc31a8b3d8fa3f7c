/*
 * Pins an X11 window to one size by writing equal base, minimum and maximum size hints through
 * libX11, which the constructor loads at run time with dlopen and dlsym. The constructor opens a
 * display only when all six functions resolve, so fix returns false and changes nothing whenever
 * loading failed. The destructor closes the display and unloads the library.
 */
#include "hosts/plugin/EditorWindowSizeHints.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

struct EditorWindowSizeHints::X11
{
    void* library = nullptr;
    Display* display = nullptr;

    decltype (&XOpenDisplay) openDisplay = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
    decltype (&XAllocSizeHints) allocSizeHints = nullptr;
    decltype (&XSetWMNormalHints) setNormalHints = nullptr;
    decltype (&XFree) free = nullptr;
    decltype (&XSync) sync = nullptr;

    template <typename Function>
    bool find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (library, name));
        return function != nullptr;
    }
};

EditorWindowSizeHints::EditorWindowSizeHints() : x11 (std::make_unique<X11>())
{
    auto& x = *x11;
    x.library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x.library == nullptr)
        return;

    if (x.find (x.openDisplay, "XOpenDisplay") && x.find (x.closeDisplay, "XCloseDisplay")
        && x.find (x.allocSizeHints, "XAllocSizeHints") && x.find (x.setNormalHints, "XSetWMNormalHints")
        && x.find (x.free, "XFree") && x.find (x.sync, "XSync"))
        x.display = x.openDisplay (nullptr);
}

EditorWindowSizeHints::~EditorWindowSizeHints()
{
    if (x11->display != nullptr)
        x11->closeDisplay (x11->display);
    if (x11->library != nullptr)
        dlclose (x11->library);
}

bool EditorWindowSizeHints::fix (unsigned long window, int width, int height)
{
    auto& x = *x11;
    if (x.display == nullptr || window == 0 || width <= 0 || height <= 0)
        return false;

    XSizeHints* hints = x.allocSizeHints();
    if (hints == nullptr)
        return false;

    // What JUCE writes (the user size), and the size the editor keeps.
    hints->flags = USSize | PBaseSize | PMinSize | PMaxSize;
    // With width, base, minimum and maximum all equal (800 for each, say), a window manager that
    // honours the hints has no range left to resize in.
    hints->width = hints->base_width = hints->min_width = hints->max_width = width;
    hints->height = hints->base_height = hints->min_height = hints->max_height = height;
    x.setNormalHints (x.display, (Window) window, hints);
    x.free (hints);
    // XSync with False flushes the hints and waits for the server without discarding queued
    // events, so the hints reach the server before fix returns.
    x.sync (x.display, False);
    return true;
}
