#include "tests/ui/harness/HarnessWindowFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The tooltip window as a person sees it: the pointer resting on knobs of the
// editor in the harness's window, real X events, and the screen read back
// from the X server. What the screen shows must be the tip that is up, drawn
// whole, and around it (and where a tip was) the editor as it draws itself,
// soon, without the pointer having to move again. Once on the bare server
// the tests run on, once on a server of its own managed by Debian's openbox,
// as a desktop would be.
namespace
{
using testsupport::EditorHarnessDriver;

juce::File shotFolder() { return juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("tooltip-screens"); }

juce::Rectangle<int> rectangleOf (const juce::var& value)
{
    return { (int) value["x"], (int) value["y"], (int) value["w"], (int) value["h"] };
}

// How long the screen may lag what the program shows: far less than a person
// notices, far more than a loaded machine needs to repaint.
constexpr int settleMs = 1500;

// Starts a program with the display given (or none), its output discarded;
// it inherits our open descriptors.
pid_t spawn (std::vector<std::string> arguments, const char* display)
{
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v)
        if (! juce::String (*v).startsWith ("DISPLAY="))
            variables.emplace_back (*v);
    if (display != nullptr)
        variables.push_back (std::string ("DISPLAY=") + display);
    std::vector<char*> environment, argv;
    for (auto& v : variables)
        environment.push_back (v.data());
    environment.push_back (nullptr);
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

void stop (pid_t& pid)
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
    pid = -1;
}

// A virtual X server of its own, its windows managed by openbox; DISPLAY
// names it while it lives.
class ManagedServer
{
public:
    ManagedServer() : savedDisplay (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}))
    {
        int numberPipe[2] = { -1, -1 };
        if (pipe (numberPipe) != 0)
            return;
        server = spawn ({ "Xvfb", "-displayfd", std::to_string (numberPipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
                        nullptr);
        close (numberPipe[1]);
        char digits[16] = {};
        const auto n = server > 0 ? read (numberPipe[0], digits, sizeof (digits) - 1) : -1;
        close (numberPipe[0]);
        if (n <= 0)
            return;
        display = ":" + juce::String (digits).trim();

        manager = spawn ({ "openbox", "--sm-disable" }, display.toRawUTF8());
        setenv ("DISPLAY", display.toRawUTF8(), 1);
        testsupport::XInput probe;
        managed = manager > 0 && EditorHarnessDriver::waitUntil ([&] { return probe.hasWindowManager(); }, 10000);
    }

    ~ManagedServer()
    {
        setenv ("DISPLAY", savedDisplay.toRawUTF8(), 1);
        stop (manager);
        stop (server);
    }

    bool isManaged() const noexcept { return managed; }

private:
    const juce::String savedDisplay;
    juce::String display;
    pid_t server = -1, manager = -1;
    bool managed = false;
};

class TooltipScreen : public HarnessWindowFixture<::testing::TestWithParam<bool>>
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display with the XTest extension (run under xvfb-run)";
        if (GetParam())
        {
            managedServer = std::make_unique<ManagedServer>();
            ASSERT_TRUE (managedServer->isManaged()) << "no X server managed by openbox (scripts/setup.sh installs it)";
        }
        HarnessWindowFixture::SetUp();
        shotFolder().createDirectory();
    }

    void TearDown() override
    {
        HarnessWindowFixture::TearDown();
        managedServer.reset();
    }

    static juce::String prefix() { return GetParam() ? "openbox-" : "bare-"; }

    // The tip on the screen now (empty when none), and its picture as JUCE draws it.
    juce::Rectangle<int> tip (juce::Image* picture = nullptr)
    {
        const auto file = shotFolder().getChildFile ("tip.png");
        const auto answer = harness->command ("tooltip " + file.getFullPathName());
        if (! (bool) answer["showing"])
            return {};
        if (picture != nullptr)
            *picture = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
        return rectangleOf (answer["screen"]);
    }

    // Whether the screen shows, in the area, the editor as it draws itself
    // (outside the tip that is up, if any).
    bool screenShowsEditor (juce::Rectangle<int> area, const juce::Image& editor, juce::Rectangle<int> except = {})
    {
        const auto window = harness->windowBounds();
        const auto screen = harness->input.grab (area);
        int differing = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const juce::Point<int> at (area.getX() + x, area.getY() + y);
                if (except.contains (at) || ! window.contains (at))
                    continue;
                const auto s = screen.getPixelAt (x, y), e = editor.getPixelAt (at.x - window.getX(), at.y - window.getY());
                if (std::abs (s.getRed() - e.getRed()) + std::abs (s.getGreen() - e.getGreen()) + std::abs (s.getBlue() - e.getBlue()) > 48)
                    ++differing;
            }
        return differing <= 20;
    }

    // Waits until the tip is up and drawn whole on the screen; false, with
    // its picture on the screen kept, if it stays blank or wrong.
    bool tipShowsWhole (const juce::String& name, juce::Rectangle<int>& where)
    {
        if (! EditorHarnessDriver::waitUntil ([&] { return ! tip().isEmpty(); }, 5000))
            return false;
        juce::Image picture, screen;
        const bool whole = EditorHarnessDriver::waitUntil ([&]
                                                           {
                                                               where = tip (&picture);
                                                               screen = harness->input.grab (where);
                                                               return ! where.isEmpty() && testsupport::countDifferingPixels (screen, picture) <= 20;
                                                           },
                                                           settleMs);
        testsupport::writePng (screen, shotFolder().getChildFile (prefix() + name + ".png"));
        return whole;
    }

    bool editorShowsAgain (const juce::String& name, juce::Rectangle<int> area, juce::Rectangle<int> except = {})
    {
        const auto editor = harness->snapshot (shotFolder().getChildFile ("editor.png"));
        const bool shown = EditorHarnessDriver::waitUntil ([&] { return screenShowsEditor (area, editor, except); }, settleMs);
        testsupport::writePng (harness->input.grab (area.getUnion (except)), shotFolder().getChildFile (prefix() + name + ".png"));
        return shown;
    }

    std::unique_ptr<ManagedServer> managedServer;
};
} // namespace

// From a knob with a long tip to one with a shorter tip, a wheel turn and a
// drag (each closes the tip, which comes back), and a click (which closes it
// for as long as the pointer rests).
TEST_P (TooltipScreen, ShowsTheTipThatIsUpAndNothingOfTheOnesBefore)
{
    const auto window = harness->windowBounds();
    // A click on the window's bottom band makes it the active window (tips
    // show only for the application in front), and changes nothing.
    harness->clickAt ({ window.getX() + 20, window.getBottom() - 4, 2, 2 });

    const juce::String general ("coreEditor/pp;3;general/paramSlider;");
    const auto size = harness->screenBounds (general + "size");
    const auto diffusion = harness->screenBounds (general + "diffusion");
    ASSERT_FALSE (size.isEmpty() || diffusion.isEmpty());

    juce::Rectangle<int> sizeTip, diffusionTip;
    ASSERT_TRUE (harness->pointTo (size.getCentre()));
    ASSERT_TRUE (tipShowsWhole ("size-tip", sizeTip)) << "the first tip is not drawn";

    ASSERT_TRUE (harness->pointTo (diffusion.getCentre()));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { const auto t = tip(); return ! t.isEmpty() && t != sizeTip; }, 5000));
    EXPECT_TRUE (tipShowsWhole ("diffusion-tip", diffusionTip)) << "the second tip is not drawn";
    EXPECT_TRUE (editorShowsAgain ("after-moving-on", sizeTip, diffusionTip)) << "the first tip's picture stays beside the second";

    harness->input.press (testsupport::XInput::wheelUp);
    harness->input.release (testsupport::XInput::wheelUp);
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return tip().isEmpty(); }, 5000)) << "the wheel closes the tip";
    juce::Rectangle<int> again;
    EXPECT_TRUE (tipShowsWhole ("after-wheel-tip", again)) << "the tip comes back blank after a wheel turn";

    harness->drag (diffusion.getCentre(), diffusion.getCentre().translated (0, -20));
    EXPECT_TRUE (tipShowsWhole ("after-drag-tip", again)) << "the tip comes back blank after a drag";

    // A click closes the tip until the pointer moves: its picture goes at once.
    const auto closed = tip();
    harness->input.press (testsupport::XInput::left);
    harness->input.release (testsupport::XInput::left);
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return tip().isEmpty(); }, 5000)) << "a click closes the tip";
    EXPECT_TRUE (editorShowsAgain ("after-click", closed)) << "the closed tip's picture stays on the screen";
}

INSTANTIATE_TEST_SUITE_P (Servers, TooltipScreen, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& info) { return info.param ? "ManagedByOpenbox" : "Bare"; });

namespace
{
// A host that loads an instance and shows no editor, as for most instances of
// a session.
class TooltipsOfAClosedInstance : public HarnessWindowFixture<>
{
protected:
    TooltipsOfAClosedInstance() { harnessArguments = { "--closed" }; }
};
} // namespace

// Tooltips are on, yet nothing of the window system is set up for them (with
// a display that costs the first instance of a process most of its time)
// until the editor shows; then a knob's tip appears.
TEST_F (TooltipsOfAClosedInstance, SetUpNoWindowSystemUntilTheEditorShows)
{
    const auto before = harness->command ("tooltip");
    ASSERT_TRUE ((bool) before["ok"]);
    EXPECT_FALSE ((bool) before["windowSystem"]) << "an instance with no editor set up JUCE's window system";
    EXPECT_TRUE ((bool) harness->command ("state")["preferences"]["showTooltips"]);

    harness->command ("open");
    harness->waitForWindow();
    const auto window = harness->windowBounds();
    harness->clickAt ({ window.getX() + 20, window.getBottom() - 4, 2, 2 }); // makes it the active window
    const auto size = harness->screenBounds ("coreEditor/pp;3;general/paramSlider;size");
    ASSERT_FALSE (size.isEmpty());
    ASSERT_TRUE (harness->pointTo (size.getCentre()));
    EXPECT_TRUE (EditorHarnessDriver::waitUntil ([&] { return (bool) harness->command ("tooltip")["showing"]; }, 5000))
        << "no tip over a knob";
}
