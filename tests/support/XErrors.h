#pragma once

#include <X11/Xlib.h>

#include <cstdio>

namespace testsupport
{
// Like a host, a test program carries on past X protocol errors instead of
// exiting (Xlib's default): a plug-in's windowing code asks for
// window-manager atoms that a bare virtual server lacks, which is expected
// and harmless; anything else is reported.
inline int reportXErrorAndCarryOn (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadAtom)
        return 0;

    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error ignored: %s (request %d)\n", text, (int) event->request_code);
    return 0;
}
} // namespace testsupport
