#pragma once

#include <memory>

// The size hints of the editor's X window, as hosts that embed it with
// suil (jalv, Ardour) read them: suil takes a window's base size for the
// size it wants, and its size at creation otherwise, so without one the
// host's window never shrinks when the editor does. JUCE writes only the
// user size (and overwrites whatever else was there) whenever it resizes
// the window; these hints are written after it.
//
// Kept free of JUCE's headers (X11's macros clash with its names); libX11
// is loaded at run time, so a host without a display never needs it.
// Threads: the host's UI thread.
class EditorWindowSizeHints
{
public:
    EditorWindowSizeHints();
    ~EditorWindowSizeHints();

    EditorWindowSizeHints (const EditorWindowSizeHints&) = delete;
    EditorWindowSizeHints& operator= (const EditorWindowSizeHints&) = delete;

    // Base, minimum and maximum size of the window: width x height, and the
    // server has them when this returns. False without a display.
    bool fix (unsigned long window, int width, int height);

private:
    struct X11;
    std::unique_ptr<X11> x11;
};
