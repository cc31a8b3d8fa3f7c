#include "EditorHarnessDriver.h"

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

juce::Rectangle<int> rectangleOf (const juce::var& value)
{
    return { (int) value["x"], (int) value["y"], (int) value["w"], (int) value["h"] };
}
} // namespace

EditorHarnessDriver::EditorHarnessDriver (const juce::File& harnessProgram, const juce::File& dataRoot)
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

    auto path = harnessProgram.getFullPathName().toStdString();
    char* arguments[] = { path.data(), nullptr };
    if (posix_spawn (&pid, path.c_str(), &actions, nullptr, arguments, environment.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);

    close (in[0]);
    close (out[1]);
    toHarness = in[1];
    fromHarness = out[0];

    // The harness says it is ready once its window is up.
    if (pid > 0 && ! readLine (20000).contains ("ready"))
        quit();
    else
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

void EditorHarnessDriver::parkPointer()
{
    input.moveTo (0, 0);
}

juce::Image EditorHarnessDriver::snapshot (const juce::File& file)
{
    if (command ("snapshot " + file.getFullPathName()).hasProperty ("error"))
        return {};
    return juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
}

bool EditorHarnessDriver::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

int countDifferingPixels (const juce::Image& a, const juce::Image& b, int channelTolerance)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();

    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int worst = juce::jmax (std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                          std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
            if (worst > channelTolerance)
                ++differing;
        }
    return differing;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace testsupport
