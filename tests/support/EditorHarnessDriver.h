#pragma once

#include "tests/support/ImageComparison.h"
#include "tests/support/XInput.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>
#include <sys/types.h>

// Drives the GUI harness (tests/ui/harness) as a person at the screen would:
// the harness runs the real processor and editor in a window of its own
// process; this side asks it where things are and what state the model, the
// preferences and the databases are in, and works the window with real X
// pointer and key events. Programs that use it take the ctest resource lock
// of the X input (the pointer is the server's).
namespace testsupport
{
class EditorHarnessDriver
{
public:
    // Starts the harness with its data folders below dataRoot (user/ and
    // common/, as the test prepared them) and its arguments ("--plugin",
    // "--closed"), and waits until it is ready.
    EditorHarnessDriver (const juce::File& harnessProgram, const juce::File& dataRoot, const juce::StringArray& arguments = {});

    // Ends the harness if it still runs.
    ~EditorHarnessDriver();

    bool isRunning() const noexcept { return pid > 0; }

    // One command and its answer (a JSON value; an "error" property when the
    // harness refused it, void when it gave no answer in time).
    juce::var command (const juce::String& line, int timeoutMs = 10000);

    // "quit": the exit status of the harness (0 unless a JUCE assertion fired).
    int quit();

    // The screen rectangle of the component at a path from the editor
    // ("coreEditor/bottomPanel/undoButton"); empty when it is not there.
    juce::Rectangle<int> screenBounds (const juce::String& path);
    bool isShowing (const juce::String& path);
    juce::Rectangle<int> windowBounds();

    // The alert boxes that are up, front first.
    juce::Array<juce::var> modalBoxes();
    juce::StringArray platformLog();

    // Moves the pointer to the centre of a rectangle and clicks there.
    // Waits until the window is on the screen and has settled; done at the
    // start, and to be done after "open".
    void waitForWindow();

    // Moves the pointer there and waits until the program has seen it
    // arrive; false if it never does.
    bool pointTo (juce::Point<int> screenPosition);

    void clickAt (juce::Rectangle<int> area);

    // Presses at a point, moves to another in steps of a few pixels, as a
    // hand does, and releases there.
    void drag (juce::Point<int> from, juce::Point<int> to);
    void click (const juce::String& path) { clickAt (screenBounds (path)); }
    void doubleClickAt (juce::Rectangle<int> area);

    // Presses a button over the area's centre, moves the pointer by the
    // steps in turn (a moment's rest after each, as a hand moves), and
    // releases it.
    void dragFrom (juce::Rectangle<int> area, XInput::Button button, const std::vector<juce::Point<int>>& steps);

    // Presses a key ("Return") with the pointer over the area: a window
    // that has just appeared may not have the keyboard yet, and without a
    // window manager the keyboard goes where the pointer is.
    void pressKeyOver (juce::Rectangle<int> area, const char* keyName);

    // Clicks there until the program shows that it took the click: a
    // window that has just closed a box now and then misses the first one
    // (only for clicks that a second click cannot do twice). False if it
    // never does.
    // A click that shows its effect slowly must be given longer (waitMs):
    // clicked again, it would act twice.
    static constexpr int clickWaitMs = 2000;
    bool clickUntil (juce::Rectangle<int> area, const std::function<bool()>& taken, XInput::Button button = XInput::left,
                     int waitMs = clickWaitMs);

    // Answers a box (as modalBoxes() gave it) with the Return key, pressed
    // again, as a person would, while the box stays up: on a display without
    // a window manager, a box that has just come up now and then misses the
    // first key. False if it is still up after a few presses.
    bool answerWithReturn (const juce::var& box);

    // Picks an item of the pop-up menu that is up, as a hand does: rests on
    // each submenu's item until the submenu is up, then clicks the last
    // item of the path. False, with the reason, if an item never shows.
    bool chooseFromMenu (const juce::StringArray& itemPath, juce::String& whyNot);

    // Moves the pointer off the window and waits until the program has seen
    // it leave, so that nothing shows as hovered.
    void parkPointer();

    // The editor as JUCE draws it; kept in the file.
    juce::Image snapshot (const juce::File& file);

    // Asks until the condition holds; false after the timeout.
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    XInput input;

private:
    pid_t pid = -1;
    int toHarness = -1, fromHarness = -1;
    juce::String pending; // answer text read past the last line

    juce::String readLine (int timeoutMs);
};
} // namespace testsupport
