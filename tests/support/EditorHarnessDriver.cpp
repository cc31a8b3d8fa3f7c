#include "tests/support/EditorHarnessDriver.h"
#include "tests/support/ScreenChecks.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
namespace
{
// How long a finger holds a click.
constexpr int clickMs = 60;
// How long a new window is given to settle.
constexpr int settleMs = 500;
// How long a hand rests on a menu item before and while clicking it.
constexpr int menuRestMs = 300;
// How often and how long a person tries a click or a key that is ignored.
constexpr int retryAttempts = 3, retryWaitMs = EditorHarnessDriver::clickWaitMs;

juce::Rectangle<int> rectangleOf (const juce::var& value)
{
    return { (int) value["x"], (int) value["y"], (int) value["w"], (int) value["h"] };
}
} // namespace

EditorHarnessDriver::EditorHarnessDriver (const juce::File& harnessProgram, const juce::File& dataRoot,
                                          const juce::StringArray& harnessArguments)
{
    int in[2] = { -1, -1 }, out[2] = { -1, -1 };
    if (pipe (in) != 0 || pipe (out) != 0)
        return;

    // The harness's environment: ours, with its data folders.
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v)
    {
        const juce::String variable (*v);
        if (! variable.startsWith ("SOLAVIN2_USER_DATA=") && ! variable.startsWith ("SOLAVIN2_COMMON_DATA="))
            variables.emplace_back (*v);
    }
    variables.push_back (("SOLAVIN2_USER_DATA=" + dataRoot.getChildFile ("user").getFullPathName()).toStdString());
    variables.push_back (("SOLAVIN2_COMMON_DATA=" + dataRoot.getChildFile ("common").getFullPathName()).toStdString());
    std::vector<char*> environment;
    for (auto& v : variables)
        environment.push_back (v.data());
    environment.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
    for (int fd : { in[0], in[1], out[0], out[1] })
        posix_spawn_file_actions_addclose (&actions, fd);

    std::vector<std::string> words { harnessProgram.getFullPathName().toStdString() };
    for (const auto& argument : harnessArguments)
        words.push_back (argument.toStdString());
    std::vector<char*> arguments;
    for (auto& word : words)
        arguments.push_back (word.data());
    arguments.push_back (nullptr);
    if (posix_spawn (&pid, words[0].c_str(), &actions, nullptr, arguments.data(), environment.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);

    close (in[0]);
    close (out[1]);
    toHarness = in[1];
    fromHarness = out[0];

    // The harness says it is ready once its window is up (if it has one).
    if (pid > 0 && ! readLine (20000).contains ("ready"))
        quit();
    else if (! harnessArguments.contains ("--closed"))
        waitForWindow();
}

EditorHarnessDriver::~EditorHarnessDriver()
{
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
    for (int fd : { toHarness, fromHarness })
        if (fd >= 0)
            close (fd);
}

juce::String EditorHarnessDriver::readLine (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! pending.containsChar ('\n'))
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline || fromHarness < 0)
            return {};

        pollfd poller { fromHarness, POLLIN, 0 };
        if (poll (&poller, 1, (int) (deadline - now)) <= 0)
            continue;

        char buffer[4096];
        const auto n = read (fromHarness, buffer, sizeof (buffer));
        if (n <= 0)
            return {};
        pending += juce::String::fromUTF8 (buffer, (int) n);
    }

    const auto line = pending.upToFirstOccurrenceOf ("\n", false, false);
    pending = pending.fromFirstOccurrenceOf ("\n", false, false);
    return line;
}

juce::var EditorHarnessDriver::command (const juce::String& line, int timeoutMs)
{
    if (pid <= 0)
        return {};

    const auto text = (line + "\n").toStdString();
    if (write (toHarness, text.data(), text.size()) != (ssize_t) text.size())
        return {};

    return juce::JSON::parse (readLine (timeoutMs));
}

int EditorHarnessDriver::quit()
{
    if (pid <= 0)
        return -1;

    command ("quit");
    close (toHarness);
    toHarness = -1;

    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }
        juce::Thread::sleep (10);
    }
    pid = -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

juce::Rectangle<int> EditorHarnessDriver::screenBounds (const juce::String& path)
{
    const auto answer = command ("bounds " + path);
    return (bool) answer["found"] ? rectangleOf (answer["screen"]) : juce::Rectangle<int>();
}

bool EditorHarnessDriver::isShowing (const juce::String& path)
{
    const auto answer = command ("bounds " + path);
    return (bool) answer["found"] && (bool) answer["showing"];
}

juce::Rectangle<int> EditorHarnessDriver::windowBounds()
{
    return rectangleOf (command ("window")["bounds"]);
}

juce::Array<juce::var> EditorHarnessDriver::modalBoxes()
{
    const auto answer = command ("modal");
    if (auto* boxes = answer["boxes"].getArray())
        return *boxes;
    return {};
}

juce::StringArray EditorHarnessDriver::platformLog()
{
    juce::StringArray events;
    const auto answer = command ("log");
    if (auto* list = answer["events"].getArray())
        for (const auto& event : *list)
            events.add (event.toString());
    return events;
}

void EditorHarnessDriver::waitForWindow()
{
    // As a person waits for a new window to settle before using it: a press
    // sent the moment the window is on the screen is now and then lost.
    pointTo (windowBounds().getCentre());
    juce::Thread::sleep (settleMs);
}

bool EditorHarnessDriver::pointTo (juce::Point<int> target)
{
    // As a hand does: onto the target, then a moment's rest until the program
    // has seen the pointer arrive over it. A window that has just appeared is
    // not yet on the screen, and one that appeared under a still pointer has
    // not been told it is there; a small jiggle makes X send the motion again.
    return waitUntil ([&]
                      {
                          input.moveTo (target.x - 1, target.y - 1);
                          input.moveTo (target.x, target.y);
                          juce::Thread::sleep (20);
                          const auto seen = command ("pointer");
                          return seen.hasProperty ("screen") && rectangleOf (seen["screen"]).contains (target);
                      });
}

void EditorHarnessDriver::clickAt (juce::Rectangle<int> area)
{
    pointTo (area.getCentre());

    input.press (XInput::left);
    juce::Thread::sleep (clickMs);
    input.release (XInput::left);
}

void EditorHarnessDriver::doubleClickAt (juce::Rectangle<int> area)
{
    pointTo (area.getCentre());

    for (int i = 0; i < 2; ++i)
    {
        input.press (XInput::left);
        juce::Thread::sleep (clickMs / 2);
        input.release (XInput::left);
        juce::Thread::sleep (clickMs / 2);
    }
}

void EditorHarnessDriver::dragFrom (juce::Rectangle<int> area, XInput::Button button, const std::vector<juce::Point<int>>& steps)
{
    pointTo (area.getCentre());
    input.press (button);
    juce::Thread::sleep (clickMs);

    for (const auto& step : steps)
    {
        input.moveBy (step.x, step.y);
        juce::Thread::sleep (10);
    }

    input.sync();
    command ("ping"); // the program has handled what came before its answer
    input.release (button);
}

void EditorHarnessDriver::drag (juce::Point<int> from, juce::Point<int> to)
{
    pointTo (from);
    input.press (XInput::left);
    juce::Thread::sleep (clickMs);

    const auto distance = to - from;
    const int steps = juce::jmax (4, juce::roundToInt (distance.getDistanceFromOrigin() / 4.0f));
    for (int i = 1; i <= steps; ++i)
    {
        input.moveTo (from.x + distance.x * i / steps, from.y + distance.y * i / steps);
        juce::Thread::sleep (10);
    }
    input.sync();
    command ("ping"); // the program has handled what came before its answer
    input.release (XInput::left);
    juce::Thread::sleep (clickMs);
}

void EditorHarnessDriver::pressKeyOver (juce::Rectangle<int> area, const char* keyName)
{
    // Without a window manager the keyboard follows the pointer.
    pointTo (area.getCentre());
    input.pressKey (keyName);
}

bool EditorHarnessDriver::clickUntil (juce::Rectangle<int> area, const std::function<bool()>& taken, XInput::Button button,
                                      int waitMs)
{
    for (int attempt = 0; attempt < retryAttempts; ++attempt)
    {
        pointTo (area.getCentre());
        input.press (button);
        juce::Thread::sleep (clickMs);
        input.release (button);
        if (waitUntil (taken, waitMs))
            return true;
    }
    return false;
}

bool EditorHarnessDriver::answerWithReturn (const juce::var& box)
{
    // The same box, wherever it is now: a box may still be moving into its
    // place when it is first seen.
    const auto current = [&]
    {
        const auto boxes = modalBoxes();
        for (const auto& up : boxes)
            if (up["serial"] == box["serial"])
                return up;
        return juce::var();
    };
    for (int attempt = 0; attempt < retryAttempts; ++attempt)
    {
        const auto up = current();
        if (up.isVoid())
            return true;
        pressKeyOver (rectangleOf (up["screen"]), "Return");
        if (waitUntil ([&] { return current().isVoid(); }, retryWaitMs))
            return true;
    }
    return false;
}

bool EditorHarnessDriver::chooseFromMenu (const juce::StringArray& itemPath, juce::String& whyNot)
{
    const auto isMenu = [] (const juce::var& box) { return box["kind"].toString() == "menu"; };

    // The item on the front menu, which at depth d is the d-th menu up and,
    // below the top, the submenu beside the item the pointer rests on
    // (another item's submenu may still be closing).
    juce::Rectangle<int> restingOn;
    const auto itemOnFrontMenu = [&] (int depth, const juce::String& text)
    {
        const auto boxes = modalBoxes();
        if (boxes.size() != depth + 1 || ! isMenu (boxes[0]))
            return juce::Rectangle<int>();
        const auto menu = rectangleOf (boxes[0]["screen"]);
        if (depth > 0 && (restingOn.getCentreY() < menu.getY() || restingOn.getCentreY() >= menu.getBottom()))
            return juce::Rectangle<int>();
        if (auto* items = boxes[0]["items"].getArray())
            for (const auto& item : *items)
                if (item["text"].toString() == text)
                    return rectangleOf (item["screen"]);
        return juce::Rectangle<int>();
    };
    const auto describe = [&] { return juce::JSON::toString (juce::var (modalBoxes()), true); };

    for (int depth = 0; depth < itemPath.size(); ++depth)
    {
        juce::Rectangle<int> area;
        if (! waitUntil ([&] { area = itemOnFrontMenu (depth, itemPath[depth]); return ! area.isEmpty(); }))
        {
            whyNot = "no menu item \"" + itemPath[depth] + "\" is up: " + describe();
            return false;
        }
        pointTo (area.getCentre());
        restingOn = area;
    }

    // A menu takes no click in its first quarter second, and sees the
    // button by polling it: a rest, then a press held long enough to be
    // seen; again while the menu stays up, as a person would.
    juce::Thread::sleep (menuRestMs);
    const auto& last = itemPath[itemPath.size() - 1];
    for (int attempt = 0; attempt < retryAttempts; ++attempt)
    {
        if (itemOnFrontMenu (itemPath.size() - 1, last).isEmpty())
        {
            whyNot = "the menu went away before \"" + last + "\" was clicked: " + describe();
            return false;
        }
        input.press (XInput::left);
        juce::Thread::sleep (menuRestMs);
        input.release (XInput::left);
        if (waitUntil ([&] { for (const auto& box : modalBoxes()) if (isMenu (box)) return false; return true; }, retryWaitMs))
            return true;
    }
    whyNot = "the menu did not take the click on \"" + last + "\": " + describe();
    return false;
}

void EditorHarnessDriver::parkPointer()
{
    waitUntil ([&]
               {
                   input.moveTo (1, 1);
                   input.moveTo (0, 0);
                   juce::Thread::sleep (20);
                   return ! command ("pointer").hasProperty ("screen");
               });
}

juce::Image EditorHarnessDriver::snapshot (const juce::File& file)
{
    if (command ("snapshot " + file.getFullPathName()).hasProperty ("error"))
        return {};
    return juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
}

bool EditorHarnessDriver::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return testsupport::waitUntil (condition, timeoutMs);
}
} // namespace testsupport
