// The standalone program run as a person runs it, under the test's X server:
// one instance at a time, the Options button, and real audio through a JACK
// server of the test's own.

#include "tests/support/PresetFixtures.h"
#include "standalone/StandaloneFilterWindow.h"
#include "standalone/StandaloneSettings.h"
#include "tests/model/TestSupport.h"
#include "tests/support/XInput.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for (20ms);
    }
    return true;
}

// A program of the test's: started with the test's environment, its output
// kept in a file, ended with a signal.
class Process
{
public:
    Process (const juce::StringArray& arguments, const juce::File& outputFile)
    {
        // Everything the child needs is made before fork: it only opens,
        // duplicates and executes.
        std::vector<std::string> args;
        for (const auto& a : arguments)
            args.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        const std::string outputPath = outputFile.getFullPathName().toStdString();

        pid = fork();
        if (pid == 0)
        {
            const int fd = ::open (outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2 (fd, 1);
            dup2 (fd, 2);
            execv (argv[0], argv.data());
            _exit (127);
        }
    }

    ~Process()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            waitForExit (5000);
        }
    }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return false;
        }
        return true;
    }

    // The exit code, or -1 if it still runs after the timeout.
    int waitForExit (int timeoutMs)
    {
        return waitUntil ([this] { return ! isRunning(); }, timeoutMs) ? exitCode : -1;
    }

    void signal (int number) { ::kill (pid, number); }

private:
    pid_t pid = -1;
    bool exited = false;
    int exitCode = -1;
};

juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command))
        return {};
    auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (5000);
    return out;
}

// The visible top-level windows with this exact title, by xdotool.
juce::Array<juce::Rectangle<int>> windowsNamed (const juce::String& title)
{
    juce::Array<juce::Rectangle<int>> found;
    const auto ids = juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }).trim());
    for (const auto& id : ids)
    {
        if (id.isEmpty())
            continue;
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", id })))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        if (values["WIDTH"].getIntValue() > 1)
            found.add ({ values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
                         values["HEIGHT"].getIntValue() });
    }
    return found;
}

juce::Rectangle<int> waitForWindow (const juce::String& title, int timeoutMs = 20000)
{
    juce::Rectangle<int> bounds;
    waitUntil ([&] {
        const auto windows = windowsNamed (title);
        if (windows.size() == 1)
            bounds = windows[0];
        return ! bounds.isEmpty();
    }, timeoutMs);
    return bounds;
}

struct StandaloneProgram : ::testing::Test
{
    void SetUp() override
    {
        root = testsupport::freshFolder ("program");
        setenv ("SOLAVIN2_USER_DATA", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (
            root.getChildFile ("common/Kestrane/SOLAVIN 2/factory-presets.db")));
        ASSERT_TRUE (input.isAvailable()) << "needs an X server with XTest";
    }

    std::unique_ptr<Process> start (const juce::String& logName)
    {
        log = root.getChildFile (logName);
        return std::make_unique<Process> (juce::StringArray { SOLAVIN2_STANDALONE_PROGRAM }, log);
    }

    // Ends the program as Ctrl-C would, which saves its settings.
    void stop (Process& program)
    {
        program.signal (SIGINT);
        ASSERT_EQ (program.waitForExit (20000), 0) << log.loadFileAsString();
    }

    std::unique_ptr<solavin2::standalone::SettingsFile> settings() const
    {
        return std::make_unique<solavin2::standalone::SettingsFile>();
    }

    void clickAt (juce::Point<int> p)
    {
        input.moveTo (p.x, p.y);
        input.sync();
        std::this_thread::sleep_for (300ms); // the program sees the pointer arrive
        input.press (testsupport::XInput::left);
        input.release (testsupport::XInput::left);
        input.sync();
    }

    juce::File root, log;
    testsupport::XInput input;
};

// A second start while one runs ends at once and opens no window.
TEST_F (StandaloneProgram, SecondStartExitsAtOnce)
{
    auto first = start ("first.log");
    ASSERT_FALSE (waitForWindow ("SOLAVIN 2").isEmpty()) << root.getChildFile ("first.log").loadFileAsString();

    auto second = start ("second.log");
    EXPECT_EQ (second->waitForExit (5000), 0);
    EXPECT_TRUE (root.getChildFile ("second.log").loadFileAsString().contains ("already running"));
    EXPECT_TRUE (first->isRunning());
    EXPECT_EQ (windowsNamed ("SOLAVIN 2").size(), 1);

    stop (*first);
}

// Without a display to show its window on (none named, or one that is not
// there) the program says so and ends with status 1.
TEST_F (StandaloneProgram, WithoutADisplayItSaysSoAndEnds)
{
    int unused = 900;
    while (juce::File ("/tmp/.X11-unix/X" + juce::String (unused)).exists())
        ++unused;

    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    const std::pair<const char*, juce::String> cases[] = {
        { "unset", {} },
        { "dead server", ":" + juce::String (unused) },
    };
    for (const auto& [name, value] : cases)
    {
        SCOPED_TRACE (name);
        if (value.isEmpty())
            unsetenv ("DISPLAY");
        else
            setenv ("DISPLAY", value.toRawUTF8(), 1);
        auto program = start (juce::String (name) + ".log");
        setenv ("DISPLAY", display.toRawUTF8(), 1);

        EXPECT_EQ (program->waitForExit (20000), 1) << log.loadFileAsString();
        EXPECT_TRUE (log.loadFileAsString().contains ("SOLAVIN 2 cannot start: no display is available")) << log.loadFileAsString();
    }
}

// A settings file whose device setup nests 200,000 deep (JUCE's parser
// followed it until the stack overflowed, at every start) is kept aside:
// the program starts with defaults and says so.
TEST_F (StandaloneProgram, DeeplyNestedSettingsAreKeptAsideAndTheProgramStarts)
{
    const auto deep = juce::String::repeatedString ("<DEVICESETUP>", 200000);
    {
        auto file = settings();
        file->setValue (solavin2::standalone::audioSetupKey, deep);
        ASSERT_TRUE (file->save());
    }

    auto program = start ("deep.log");
    ASSERT_FALSE (waitForWindow ("SOLAVIN 2").isEmpty()) << log.loadFileAsString().substring (0, 2000);
    const auto keptAs = solavin2::standalone::findSettingsFile().getSiblingFile ("SOLAVIN 2 damaged.bin");
    EXPECT_TRUE (log.loadFileAsString().contains ("kept as \"" + keptAs.getFullPathName() + "\""));
    stop (*program);

    EXPECT_TRUE (settings()->getLoadProblem().isEmpty()) << "the program wrote a readable file";
    EXPECT_GT (keptAs.getSize(), (juce::int64) deep.length()) << "the refused file, kept whole";
}

// The Options button opens the audio settings on mouse-down; Escape closes
// them; the device setup stays in the settings.
TEST_F (StandaloneProgram, OptionsOpensAudioSettings)
{
    const juce::String storedSetup = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"no such card\" "
                                     "audioInputDeviceName=\"no such card\"/>";
    {
        auto file = settings();
        file->setValue (solavin2::standalone::audioSetupKey, juce::parseXML (storedSetup).get());
        file->setValue (solavin2::standalone::windowXKey, 60);
        file->setValue (solavin2::standalone::windowYKey, 40);
        ASSERT_TRUE (file->save());
    }

    // The screen before the program starts: a window just mapped shows what
    // lay beneath it until its first paint.
    const auto size = juce::StringArray::fromTokens (run ({ "xdotool", "getdisplaygeometry" }).trim(), " ", {});
    const juce::Rectangle<int> screen (size[0].getIntValue(), size[1].getIntValue());
    const auto before = input.grab (screen);
    ASSERT_TRUE (before.isValid());

    auto program = start ("options.log");
    const auto window = waitForWindow ("SOLAVIN 2");
    ASSERT_FALSE (window.isEmpty()) << root.getChildFile ("options.log").loadFileAsString();
    EXPECT_EQ (window.getPosition(), juce::Point<int> (60, 40));

    // Two looks agree once a window's paint is whole on the screen. So do two
    // looks of one just mapped and not yet painted: it shows what lay beneath
    // it until then.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Whether a look of the screen (taken at a place) differs in most of its
    // pixels from an earlier look (taken at another) where the two overlap:
    // a window's paint that covers what it was mapped over.
    const auto covers = [] (const juce::Image& look, juce::Point<int> at, const juce::Image& earlier, juce::Point<int> earlierAt)
    {
        int shown = 0, changed = 0;
        for (int y = 0; y < look.getHeight(); ++y)
            for (int x = 0; x < look.getWidth(); ++x)
            {
                const auto under = juce::Point<int> (x, y) + at - earlierAt;
                if (! earlier.getBounds().contains (under))
                    continue;
                ++shown;
                changed += look.getPixelAt (x, y) != earlier.getPixelAt (under.x, under.y) ? 1 : 0;
            }
        return shown > 0 && changed > shown / 2;
    };

    // What the box will cover: the window's first paint whole, no longer the
    // screen it was mapped over. (Two looks of the bare screen would pass for
    // it, and then the editor, showing through a box not yet drawn, would
    // pass for the box.) The limit only bounds a failing wait: a loaded
    // machine can hold a first paint back for seconds.
    juce::Image beneath, lastLook;
    ASSERT_TRUE (waitUntil ([&] {
        lastLook = beneath;
        beneath = input.grab (window);
        return covers (beneath, window.getPosition(), before, screen.getPosition()) && same (lastLook, beneath);
    }, 20000)) << "the window never showed its paint";

    // The button at (8, 6), 60 wide, in the title bar: a press alone opens.
    // A window just shown may not take the first press yet; it is pressed
    // again then.
    input.moveTo (window.getX() + 38, window.getY() + 14);
    input.sync();
    juce::Rectangle<int> dialog;
    for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt)
    {
        std::this_thread::sleep_for (500ms);
        input.press (testsupport::XInput::left);
        input.sync();
        dialog = waitForWindow ("Audio Settings", 4000);
        input.release (testsupport::XInput::left);
        input.sync();
    }
    ASSERT_FALSE (dialog.isEmpty());

    // 500 x 350 of content in a frame, centred on the main window.
    EXPECT_GE (dialog.getWidth(), 500);
    EXPECT_LE (dialog.getWidth(), 520);
    EXPECT_GE (dialog.getHeight(), 350);
    EXPECT_LE (dialog.getHeight(), 400);
    EXPECT_NEAR (dialog.getCentreX(), window.getCentreX(), 2);
    EXPECT_NEAR (dialog.getCentreY(), window.getCentreY(), 2);

    // On the product's dark theme, once the box has drawn (most of it no
    // longer shows the window beneath, its menus' red text shows and two
    // looks in a row agree): no bright lists, no blue meter (JUCE's own
    // colours).
    juce::Image picture, previous;
    const auto count = [&] (const std::function<bool (juce::Colour)>& test)
    {
        int n = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                n += test (picture.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (waitUntil ([&] {
        previous = picture;
        picture = input.grab (dialog);
        return covers (picture, dialog.getPosition(), beneath, window.getPosition())
               && count ([] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 90; }) > 0
               && same (previous, picture);
    }, 4000));
    EXPECT_EQ (count ([] (juce::Colour c) { return juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 200; }), 0) << "bright";
    EXPECT_EQ (count ([] (juce::Colour c) { return c.getBlue() > c.getRed() + 30 && c.getGreen() > c.getRed() + 15; }), 0) << "blue";
    {
        juce::FileOutputStream out (juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("standalone-audio-settings.png"));
        out.setPosition (0);
        out.truncate();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // Escape, again while the dialog stays: one that has just appeared on a
    // display without a window manager now and then misses the first key.
    input.moveTo (dialog.getCentreX(), dialog.getCentreY());
    input.sync();
    bool closed = false;
    for (int attempt = 0; attempt < 3 && ! closed; ++attempt)
    {
        std::this_thread::sleep_for (300ms);
        input.pressKey ("Escape");
        input.sync();
        closed = waitUntil ([] { return windowsNamed ("Audio Settings").isEmpty(); }, 2000);
    }
    EXPECT_TRUE (closed) << "Escape left the dialog open";
    EXPECT_TRUE (program->isRunning());

    stop (*program);
    const auto kept = settings()->getXmlValue (solavin2::standalone::audioSetupKey);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), "no such card");
}

// A JACK server with its dummy backend, started and ended by the test.
class JackServer
{
public:
    JackServer (const juce::File& log)
        : name ("solavin2-test-" + juce::String (getpid())),
          server (juce::StringArray { "/usr/bin/jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256" }, log)
    {
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    }

    ~JackServer()
    {
        server.signal (SIGTERM);
        server.waitForExit (5000);
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    // A client on the server, once it answers (null if it never does).
    jack_client_t* connect (const char* clientName)
    {
        jack_client_t* client = nullptr;
        waitUntil ([&] {
            if (! server.isRunning())
                return true;
            client = jack_client_open (clientName, JackNoStartServer, nullptr);
            return client != nullptr;
        }, 10000);
        return client;
    }

    const juce::String name;

private:
    Process server;
};

// Plays one click into the program and records what comes back.
struct ClickRecorder
{
    static constexpr int sampleRate = 48000;
    static constexpr int recordLength = sampleRate * 2;

    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::vector<float> recorded = std::vector<float> (recordLength, 0.0f);
    std::atomic<int> position { -1 }; // -1 until armed
    std::atomic<bool> clicked { false };

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<ClickRecorder*> (arg);
        auto* o = static_cast<float*> (jack_port_get_buffer (self.out, frames));
        const auto* i = static_cast<const float*> (jack_port_get_buffer (self.in, frames));
        std::fill (o, o + frames, 0.0f);

        int pos = self.position.load();
        if (pos < 0)
            return 0;
        if (! self.clicked.exchange (true))
            o[0] = 0.5f;
        for (jack_nframes_t n = 0; n < frames && pos < recordLength; ++n)
            self.recorded[(size_t) pos++] = i[n];
        self.position.store (pos);
        return 0;
    }
};

double energy (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int n = std::max (0, from); n < std::min ((int) x.size(), to); ++n)
        sum += (double) x[(size_t) n] * x[(size_t) n];
    return sum;
}

// Real audio through JACK: a click played into the program comes back
// followed by a reverb tail.
TEST_F (StandaloneProgram, JackClickGetsAReverbTail)
{
    JackServer jack (root.getChildFile ("jackd.log"));
    auto* client = jack.connect ("solavin2-test");
    if (client == nullptr)
        GTEST_SKIP() << "jackd could not start here: " << root.getChildFile ("jackd.log").loadFileAsString();

    {
        auto file = settings();
        file->setValue (solavin2::standalone::audioSetupKey,
                        juce::parseXML ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                        "audioInputDeviceName=\"system\"/>").get());
        ASSERT_TRUE (file->save());
    }
    auto program = start ("jack.log");
    ASSERT_FALSE (waitForWindow ("SOLAVIN 2").isEmpty()) << root.getChildFile ("jack.log").loadFileAsString();

    ClickRecorder recorder;
    recorder.out = jack_port_register (client, "click", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    recorder.in = jack_port_register (client, "record", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, ClickRecorder::process, &recorder);
    ASSERT_EQ (jack_activate (client), 0);

    ASSERT_TRUE (waitUntil ([&] { return jack_port_by_name (client, "SOLAVIN 2:out_1") != nullptr
                                         && jack_port_by_name (client, "SOLAVIN 2:in_1") != nullptr; }, 10000))
        << root.getChildFile ("jack.log").loadFileAsString();
    EXPECT_EQ (jack_connect (client, "solavin2-test:click", "SOLAVIN 2:in_1"), 0);
    EXPECT_EQ (jack_connect (client, "solavin2-test:click", "SOLAVIN 2:in_2"), 0);
    EXPECT_EQ (jack_connect (client, "SOLAVIN 2:out_1", "solavin2-test:record"), 0);

    // The program's first start settles (its preset library is made)
    // before the click.
    std::this_thread::sleep_for (1s);
    recorder.position.store (0);
    ASSERT_TRUE (waitUntil ([&] { return recorder.position.load() >= ClickRecorder::recordLength; }, 10000));
    jack_deactivate (client);
    jack_client_close (client);
    stop (*program);

    const auto& x = recorder.recorded;
    const auto first = std::find_if (x.begin(), x.end(), [] (float v) { return std::abs (v) > 1e-4f; });
    ASSERT_NE (first, x.end()) << "nothing came back";
    const int onset = (int) (first - x.begin());
    const int ms = ClickRecorder::sampleRate / 1000;

    // Sound well after the click has passed: the tail, and it decays.
    const double early = energy (x, onset + 50 * ms, onset + 300 * ms);
    const double late = energy (x, onset + 1200 * ms, onset + 1450 * ms);
    EXPECT_GT (early, 1e-4);
    EXPECT_LT (late, early);
    EXPECT_GT (energy (x, onset + 300 * ms, onset + 600 * ms), 0.0);
}

// Counts the audio it is given, and any that comes after its state was
// taken, into counts that outlive it.
struct SpyCounts
{
    std::atomic<int> blocks { 0 }, blocksAfterState { 0 };
    std::atomic<bool> stateTaken { false };
};

class SpyProcessor : public juce::AudioProcessor
{
public:
    explicit SpyProcessor (SpyCounts& countsToUse)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("In", juce::AudioChannelSet::stereo())
                                    .withOutput ("Out", juce::AudioChannelSet::stereo())),
          counts (countsToUse)
    {
    }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        ++counts.blocks;
        if (counts.stateTaken)
            ++counts.blocksAfterState;
    }
    void getStateInformation (juce::MemoryBlock& block) override
    {
        counts.stateTaken = true;
        std::this_thread::sleep_for (50ms); // a device still running would call in meanwhile
        block.append ("spy", 3);
    }

    const juce::String getName() const override { return "spy"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void setStateInformation (const void*, int) override {}

private:
    SpyCounts& counts;
};

// The window plays its processor on the JACK device and says nothing about
// devices; closing it stops the device before the state is taken.
TEST_F (StandaloneProgram, JackDeviceStopsBeforeStateIsTaken)
{
    JackServer jack (root.getChildFile ("jackd.log"));
    auto* probe = jack.connect ("solavin2-probe");
    if (probe == nullptr)
        GTEST_SKIP() << "jackd could not start here: " << root.getChildFile ("jackd.log").loadFileAsString();
    jack_client_close (probe);

    juce::PropertySet settings;
    settings.setValue (solavin2::standalone::audioSetupKey,
                       juce::parseXML ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                       "audioInputDeviceName=\"system\"/>").get());
    SpyCounts counts;
    auto window = std::make_unique<CustomStandaloneFilterWindow> ("SOLAVIN 2 spy", &settings,
                                                                  [&counts] { return new SpyProcessor (counts); });
    ASSERT_TRUE (window->getStartupError().isEmpty());
    ASSERT_NE (window->getDeviceManager()->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (window->getDeviceManager()->getCurrentAudioDeviceType(), "JACK");
    EXPECT_TRUE (window->getDeviceMessage().isEmpty());
    EXPECT_TRUE (waitUntil ([&counts] { return counts.blocks.load() > 10; }, 5000));

    window.reset();
    EXPECT_TRUE (counts.stateTaken);
    EXPECT_EQ (counts.blocksAfterState.load(), 0);
    EXPECT_TRUE (settings.getValue (solavin2::standalone::filterStateKey).isNotEmpty());
}
} // namespace
