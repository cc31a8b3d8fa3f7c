#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// Real pointer and key events on the X server the tests run under (xvfb-run),
// made with the XTest extension the way a person's mouse and keyboard would
// make them; the program's own JUCE windows receive them like any others.
// Kept free of X11's headers, whose macros clash with JUCE's names.
//
// The pointer and the keyboard focus are one per X server: test programs that
// use this take a ctest resource lock so that they never run side by side.
namespace testsupport
{
class XInput
{
public:
    enum Button
    {
        left = 1,
        middle = 2,
        right = 3,
        wheelUp = 4,   // one notch of the wheel: press and release
        wheelDown = 5
    };

    enum Key
    {
        control,
        alt,
        shift,
        returnKey,
        escapeKey
    };

    XInput();
    ~XInput();

    // False without a display or without the XTest extension.
    bool isAvailable() const noexcept;

    // Whether a window manager manages the screen (owns its WM_S0 selection).
    bool hasWindowManager();

    // Like a plug-in host, the program then carries on past X protocol
    // errors instead of exiting: JUCE asks for window-manager properties that
    // a bare virtual server does not have.

    void moveTo (int screenX, int screenY);
    void moveBy (int dx, int dy);
    void press (Button);
    void release (Button);
    void keyDown (Key);
    void keyUp (Key);

    // Presses and releases the keys of digits, lower-case letters, the
    // point, the space and the minus sign.
    void type (const char* text);

    // Presses and releases a key by its X name ("Return", "Escape", "Tab").
    void pressKey (const char* keyName);

    // Waits until the server has handled every event sent so far.
    void sync();

    // What the screen shows in the rectangle (screen coordinates), as the
    // server has it: every program's windows, embedded ones included. An
    // invalid image without a display.
    juce::Image grab (juce::Rectangle<int> area);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace testsupport
