#pragma once

#include <memory>
#include <vector>

// A host's own native window on the X server the tests run under, made with
// Xlib as a host would make it, and what the server says about the windows
// inside it. Like a host, it sets the process's X error handler (carry on).
// Kept free of X11's headers, whose macros clash with JUCE's names.
namespace aaxtest
{
class X11HostWindow
{
public:
    X11HostWindow (int width, int height);
    ~X11HostWindow();

    // False without a display.
    bool isAvailable() const noexcept;

    // The window's id as the host hands it to the plug-in.
    void* handle() const noexcept;

    // The windows whose parent this one is, as the server has them now.
    std::vector<unsigned long> children() const;

    // The parent of any window (0 when the server does not know it).
    unsigned long parentOf (unsigned long window) const;

    // Width and height of any window as the server has them.
    std::pair<int, int> sizeOf (unsigned long window) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace aaxtest
