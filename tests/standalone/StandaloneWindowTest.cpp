// The standalone program's main window, built in-process under the test's
// X server: its settings round trip, its start-up errors and where it
// places itself.

#include "tests/support/HostileFiles.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PresetFixtures.h"
#include "platform/PropertiesFileForms.h"
#include "tests/support/RecordingEditorPlatform.h"
#include "model/SharedRes.h"
#include "standalone/StandaloneFilterWindow.h"
#include "standalone/StandaloneSettings.h"
#include "tests/model/TestSupport.h"
#include "tests/support/XInput.h"

#include <gtest/gtest.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
// Fresh data folders (the factory database installed) and the settings
// file the program would use there.
struct StandaloneFixture : ::testing::Test
{
    void SetUp() override
    {
        const auto root = testsupport::freshFolder ("standalone");
        setenv ("SOLAVIN2_USER_DATA", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        SharedRes::deleteInstance();
        ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (SharedRes::findCommonDataFolder().getChildFile ("factory-presets.db")));
    }

    void TearDown() override { SharedRes::deleteInstance(); }

    static std::unique_ptr<solavin2::standalone::SettingsFile> openSettings()
    {
        return std::make_unique<solavin2::standalone::SettingsFile>();
    }

    static std::unique_ptr<CustomStandaloneFilterWindow> openWindow (juce::PropertySet* settings)
    {
        auto window = std::make_unique<CustomStandaloneFilterWindow> ("SOLAVIN 2 in-process", settings);
        window->setVisible (true);
        return window;
    }

    // The window once it is on the screen, ready for a person's pointer.
    static std::unique_ptr<CustomStandaloneFilterWindow> openShownWindow (juce::PropertySet* settings)
    {
        auto window = openWindow (settings);
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        window->getPeer()->performAnyPendingRepaintsNow();
        testsupport::deliverPendingMessages();
        return window;
    }

    // Points at the component's centre, waits until the program has seen the
    // pointer arrive, and clicks.
    void clickOn (const juce::Component& target)
    {
        const auto centre = target.getScreenBounds().getCentre();
        carryOnPastXErrors.moveTo (centre.x, centre.y);
        testsupport::pumpUntil ([&] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == centre;
        }, 2000);
        carryOnPastXErrors.press (testsupport::XInput::left);
        carryOnPastXErrors.release (testsupport::XInput::left);
    }

    static juce::Component* findNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                return child;
            if (auto* found = findNamed (*child, name))
                return found;
        }
        return nullptr;
    }

    // What the screen shows of the window once it has painted.
    void saveScreenshot (juce::Component& window, const juce::String& name)
    {
        window.repaint();
        window.getPeer()->performAnyPendingRepaintsNow();
        carryOnPastXErrors.sync();
        savePicture (carryOnPastXErrors.grab (window.getScreenBounds()), name);
    }

    static void savePicture (const juce::Image& picture, const juce::String& name)
    {
        juce::FileOutputStream out (juce::File (SOLAVIN2_BINARY_DIR).getChildFile (name));
        out.setPosition (0);
        out.truncate();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out)) << name;
    }

    static juce::Point<int> centredTopLeft (const juce::Component& window)
    {
        // What centreWithSize gives for a window of this size.
        auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        return area.getCentre() - juce::Point<int> (window.getWidth() / 2, window.getHeight() / 2);
    }

    testsupport::ScopedRecordingPlatform recording;
    // Carries on past the X errors a bare server gives for window-manager
    // properties, as the program itself does.
    testsupport::XInput carryOnPastXErrors;
};

constexpr int editedIndex = 0;

// Build, edit, move, close; open again: the same state and position. Then
// what a damaged or missing settings entry gives: a fresh effect, a centred
// window.
TEST_F (StandaloneFixture, SettingsRoundTrip)
{
    const auto settingsFile = solavin2::standalone::findSettingsFile();
    EXPECT_EQ (settingsFile, SharedRes::findUserDataFolder().getParentDirectory().getParentDirectory()
                                 .getChildFile ("SOLAVIN 2/SOLAVIN 2.bin"));

    float freshValue = 0.0f, editedValue = 0.0f;
    juce::Rectangle<int> editorBounds;
    {
        // No settings file: centred at the editor's size, a fresh effect.
        ASSERT_FALSE (settingsFile.exists());
        auto settings = openSettings();
        auto window = openWindow (settings.get());
        ASSERT_TRUE (window->getStartupError().isEmpty()) << window->getStartupError();
        ASSERT_NE (window->getContentComponent(), nullptr);
        editorBounds = window->getContentComponent()->getBounds();
        EXPECT_EQ (window->getWidth(), editorBounds.getWidth() + window->getContentComponentBorder().getLeftAndRight());
        EXPECT_EQ (window->getPosition(), centredTopLeft (*window));

        // The Options button sits in the title bar.
        EXPECT_EQ (window->getOptionsButton()->getBounds(),
                   juce::Rectangle<int> (8, 6, 60, window->getTitleBarHeight() - 8));

        auto* filter = window->getFilter();
        freshValue = filter->getParameter (editedIndex);
        filter->setParameter (editedIndex, freshValue > 0.5f ? 0.1f : 0.9f);
        editedValue = filter->getParameter (editedIndex);
        ASSERT_NE (editedValue, freshValue);

        window->setTopLeftPosition (123, 87);

        // The screenshot for the eye.
        savePicture (window->createComponentSnapshot (window->getLocalBounds()), "standalone-window.png");

        window.reset();
        settings->save();
    }

    EXPECT_TRUE (settingsFile.loadFileAsString().startsWith ("PROP")) << "stored in JUCE's binary form";

    {
        auto settings = openSettings();
        EXPECT_EQ (settings->getIntValue (solavin2::standalone::windowXKey), 123);
        auto window = openWindow (settings.get());
        EXPECT_EQ (window->getPosition(), juce::Point<int> (123, 87));
        EXPECT_FLOAT_EQ (window->getFilter()->getParameter (editedIndex), editedValue);
    }

    struct Case
    {
        const char* name;
        juce::String state;
        int x, y;
    };
    const Case cases[] = {
        { "bad base-64", "not base-64 at all", solavin2::standalone::centredPosition, 200 },
        { "empty block", juce::MemoryBlock().toBase64Encoding(), 200, solavin2::standalone::centredPosition },
        { "garbage block", juce::MemoryBlock ("\x01\x02garbage", 9).toBase64Encoding(), solavin2::standalone::centredPosition,
          solavin2::standalone::centredPosition },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            auto settings = openSettings();
            settings->setValue (solavin2::standalone::filterStateKey, c.state);
            settings->setValue (solavin2::standalone::windowXKey, c.x);
            settings->setValue (solavin2::standalone::windowYKey, c.y);
            settings->save();
        }
        auto settings = openSettings();
        auto window = openWindow (settings.get());
        ASSERT_TRUE (window->getStartupError().isEmpty());
        EXPECT_FLOAT_EQ (window->getFilter()->getParameter (editedIndex), freshValue);
        EXPECT_EQ (window->getPosition(), centredTopLeft (*window));
    }
}

// Whatever lies where the settings file should be, the window opens at once:
// a file that cannot be read, or that holds XML nested deeper than ours
// (which JUCE's parser would follow until the stack overflowed), is kept
// aside untouched and the program starts from defaults, saying so; one with
// many keys is read in time proportional to its size.
TEST_F (StandaloneFixture, HostileSettingsFilesNeverStopTheStart)
{
    using namespace testsupport::hostile;
    using Form = solavin2::platform::PropertiesFileForm;
    const auto settingsFile = solavin2::standalone::findSettingsFile();

    const auto withValues = [] (std::map<juce::String, juce::String> values, Form form)
    {
        return [values, form] (const juce::File& f)
        {
            juce::StringPairArray array;
            array.addMap (values);
            return solavin2::platform::writePropertiesFile (f, array, form);
        };
    };
    const auto text = [] (const juce::String& t) { return [t] (const juce::File& f) { return f.replaceWithText (t); }; };
    const auto deep = juce::String::repeatedString ("<a>", 200000);

    std::map<juce::String, juce::String> manyKeys { { solavin2::standalone::windowXKey, "123" }, { solavin2::standalone::windowYKey, "87" } };
    for (int i = 0; i < 100000; ++i)
        manyKeys.emplace ("k" + juce::String (i), "v");

    struct Case
    {
        HostileFile file;
        bool refused;
    };
    std::vector<Case> cases {
        { { "the device setup nested 200,000 deep", withValues ({ { solavin2::standalone::audioSetupKey, deep } }, Form::binary) }, true },
        { { "the whole file as XML nested 200,000 deep", text ("<PROPERTIES><VALUE name=\"audioSetup\">" + deep) }, true },
        { { "a device setup deeper than any", withValues ({ { solavin2::standalone::audioSetupKey, "<DEVICESETUP><MIDIINPUT><x/></MIDIINPUT></DEVICESETUP>" } }, Form::binary) }, true },
        { { "100,000 keys", withValues (manyKeys, Form::binary) }, false },
        { { "the XML form, the device setup as an element",
            text ("<PROPERTIES><VALUE name=\"windowX\" val=\"123\"/><VALUE name=\"windowY\" val=\"87\"/>"
                  "<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"x\"/></DEVICESETUP></VALUE></PROPERTIES>") }, false },
    };
    for (auto& thing : thingsThatAreNoFile ("PROP"))
        cases.push_back ({ thing, true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.what);
        ASSERT_TRUE (settingsFile.getParentDirectory().deleteRecursively() && settingsFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.file.make (settingsFile));
        const auto before = fingerprint (settingsFile);

        std::unique_ptr<solavin2::standalone::SettingsFile> settings;
        std::unique_ptr<CustomStandaloneFilterWindow> window;
        returnsWithin (hangLimitSeconds, c.file.what, [&]
        {
            settings = openSettings();
            window = openWindow (settings.get());
        });
        ASSERT_TRUE (window->getStartupError().isEmpty()) << window->getStartupError();
        EXPECT_NE (window->getContentComponent(), nullptr);

        const auto keptAs = settingsFile.getSiblingFile ("SOLAVIN 2 damaged.bin");
        if (c.refused)
        {
            EXPECT_TRUE (settings->getLoadProblem().contains (keptAs.getFullPathName())) << settings->getLoadProblem();
            EXPECT_EQ (fingerprint (keptAs), before);
            EXPECT_EQ (window->getPosition(), centredTopLeft (*window)) << "defaults";
        }
        else
        {
            EXPECT_TRUE (settings->getLoadProblem().isEmpty()) << settings->getLoadProblem();
            EXPECT_FALSE (keptAs.exists());
            EXPECT_EQ (window->getPosition(), juce::Point<int> (123, 87));
        }

        // What the session stores replaces what was refused, and reads back.
        returnsWithin (hangLimitSeconds, "closing", [&]
        {
            window.reset();
            settings.reset();
        });
        EXPECT_TRUE (openSettings()->containsKey (solavin2::standalone::filterStateKey));
    }
}

// A position on a monitor that is no longer there comes back onto the
// screen; one on the screen stays where it was put.
TEST_F (StandaloneFixture, PositionOffEveryScreenIsBroughtBack)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    struct Case
    {
        juce::Point<int> stored;
        bool kept;
    };
    const Case cases[] = {
        { { screen.getRight() + 500, 100 }, false },
        { { -3000, -2000 }, false },
        { { 100, screen.getBottom() + 10 }, false },
        { { screen.getRight() - 200, 40 }, true },
        { { -100 + 1, 50 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        juce::PropertySet settings;
        settings.setValue (solavin2::standalone::windowXKey, c.stored.x);
        settings.setValue (solavin2::standalone::windowYKey, c.stored.y);
        auto window = openWindow (&settings);
        if (c.kept)
        {
            EXPECT_EQ (window->getPosition(), c.stored);
            continue;
        }
        // Back where a person can take the window by its title bar.
        const auto titleBarMiddle = juce::Point<int> (window->getX() + window->getWidth() / 2,
                                                      window->getY() + window->getTitleBarHeight() / 2);
        EXPECT_TRUE (screen.contains (titleBarMiddle)) << window->getBounds().toString();
    }
}

// A factory that fails, by returning nothing or by throwing, leaves a window
// with the error to show, no device and no editor; the settings stay as
// they were.
TEST_F (StandaloneFixture, StartupErrorLeavesNothingRunning)
{
    const std::pair<const char*, StandaloneFilterWindow::FilterFactory> cases[] = {
        { "The effect could not be created.", [] { return static_cast<juce::AudioProcessor*> (nullptr); } },
        { "disk on fire", []() -> juce::AudioProcessor* { throw std::runtime_error ("disk on fire"); } },
    };
    for (const auto& [message, factory] : cases)
    {
        juce::PropertySet settings;
        settings.setValue (solavin2::standalone::windowXKey, 5);
        {
            CustomStandaloneFilterWindow window ("SOLAVIN 2 in-process", &settings, factory);
            EXPECT_EQ (window.getStartupError(), message);
            EXPECT_EQ (window.getDeviceManager(), nullptr);
            EXPECT_EQ (window.getFilter(), nullptr);
            EXPECT_EQ (window.getContentComponent(), nullptr);
        }
        EXPECT_EQ (settings.getIntValue (solavin2::standalone::windowXKey), 5);
        EXPECT_FALSE (settings.containsKey (solavin2::standalone::filterStateKey));
    }
}

// Without a playing device the window says so and how to choose one; with
// one it says nothing.
TEST_F (StandaloneFixture, DeviceMessageFollowsTheDevice)
{
    juce::PropertySet settings;
    auto window = openWindow (&settings);
    auto* devices = window->getDeviceManager();
    ASSERT_NE (devices, nullptr);

    if (devices->getCurrentAudioDevice() != nullptr)
    {
        EXPECT_TRUE (window->getDeviceMessage().isEmpty());
    }

    devices->closeAudioDevice();
    devices->sendSynchronousChangeMessage();
    EXPECT_TRUE (window->getDeviceMessage().contains ("No audio device"));
    EXPECT_TRUE (window->getDeviceMessage().contains ("Options"));
}

// Without a playing device the notice lies between the title bar and the
// editor, and the window is that much taller: the whole editor shows and
// answers a person. The presets tab button at its top hides the browser,
// and the window follows the editor.
TEST_F (StandaloneFixture, NoDeviceNoticeLeavesTheWholeEditorInReach)
{
    juce::PropertySet settings;
    auto window = openShownWindow (&settings);
    auto* devices = window->getDeviceManager();
    ASSERT_NE (devices, nullptr);
    devices->closeAudioDevice();
    devices->sendSynchronousChangeMessage();
    ASSERT_TRUE (window->getDeviceMessage().contains ("No audio device"));

    auto& editor = *window->getContentComponent();
    auto* notice = findNamed (*window, "deviceMessage");
    auto* presetsTab = findNamed (editor, "presetsTabButton");
    ASSERT_NE (notice, nullptr);
    ASSERT_NE (presetsTab, nullptr);
    const auto frame = window->getContentComponentBorder();
    const auto editorWidth = editor.getWidth();

    // Title bar, notice, editor, top to bottom; the editor whole inside.
    EXPECT_TRUE (notice->isShowing());
    EXPECT_GE (notice->getY(), window->getTitleBarHeight());
    EXPECT_EQ (notice->getBottom(), editor.getY()) << "notice " << notice->getBounds().toString() << ", editor "
                                                   << editor.getBounds().toString();
    EXPECT_EQ (notice->getWidth(), editor.getWidth());
    EXPECT_EQ (window->getWidth(), editor.getWidth() + frame.getLeftAndRight());
    EXPECT_EQ (window->getHeight(), editor.getHeight() + frame.getTopAndBottom());
    saveScreenshot (*window, "standalone-no-device.png");

    // A window just shown may miss its first press; it is pressed again then.
    for (int attempt = 0; attempt < 3 && editor.getWidth() == editorWidth; ++attempt)
    {
        clickOn (*presetsTab);
        testsupport::pumpUntil ([&] { return editor.getWidth() != editorWidth; }, 2000);
    }
    EXPECT_LT (editor.getWidth(), editorWidth) << "the presets tab button did not hide the browser";
    EXPECT_EQ (window->getWidth(), editor.getWidth() + frame.getLeftAndRight());
    EXPECT_EQ (notice->getWidth(), editor.getWidth());
    EXPECT_EQ (notice->getBottom(), editor.getY());
}

// Only the editor sizes the window: the window manager is told the window
// has one size, a resize from outside is undone before the editor is laid
// out for it, and the drawer still changes the window.
TEST_F (StandaloneFixture, WindowSizeFollowsTheEditorOnly)
{
    juce::PropertySet settings;
    auto window = openShownWindow (&settings);
    auto& editor = *window->getContentComponent();
    const auto editorBounds = editor.getBounds();
    const auto id = juce::String ((juce::pointer_sized_uint) window->getWindowHandle());

    const auto run = [] (const juce::StringArray& command)
    {
        juce::ChildProcess child;
        return child.start (command) ? child.readAllProcessOutput() : juce::String();
    };
    const auto serverSize = [&]
    {
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", id })))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return juce::Point<int> (values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue());
    };
    const auto windowSize = [&] { return juce::Point<int> (window->getWidth(), window->getHeight()); };
    const auto limitsAre = [&] (juce::Point<int> size)
    {
        const auto hints = run ({ "xprop", "-id", id, "WM_NORMAL_HINTS" });
        const auto text = juce::String (size.x) + " by " + juce::String (size.y);
        return hints.contains ("program specified minimum size: " + text) && hints.contains ("program specified maximum size: " + text);
    };

    const auto size = windowSize();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return limitsAre (size); }, 2000)) << run ({ "xprop", "-id", id, "WM_NORMAL_HINTS" });

    for (const juce::Point<int> outside : { juce::Point<int> (500, 300), juce::Point<int> (1200, 1000) })
    {
        SCOPED_TRACE (outside.toString());
        run ({ "xdotool", "windowsize", id, juce::String (outside.x), juce::String (outside.y) });
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return serverSize() == size && windowSize() == size; }, 5000))
            << "server " << serverSize().toString() << ", window " << windowSize().toString();
        EXPECT_EQ (editor.getBounds(), editorBounds);
    }
    saveScreenshot (*window, "standalone-after-outside-resize.png");

    // JUCE drops the window's image after three idle seconds and writes the
    // hints anew, without limits, when it paints again.
    testsupport::pumpUntil ([] { return false; }, 3500);
    editor.repaint (0, 0, 10, 10);
    window->getPeer()->performAnyPendingRepaintsNow();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return limitsAre (size); }, 2000)) << "after an idle spell and a paint";

    auto* drawerButton = findNamed (editor, "drawerButton");
    ASSERT_NE (drawerButton, nullptr);
    for (int attempt = 0; attempt < 3 && editor.getHeight() == editorBounds.getHeight(); ++attempt)
    {
        clickOn (*drawerButton);
        testsupport::pumpUntil ([&] { return editor.getHeight() != editorBounds.getHeight(); }, 2000);
    }
    ASSERT_NE (editor.getHeight(), editorBounds.getHeight()) << "the drawer button did not close the drawer";
    const auto closed = juce::Point<int> (size.x, size.y - (editorBounds.getHeight() - editor.getHeight()));
    EXPECT_EQ (windowSize(), closed);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return serverSize() == closed && limitsAre (closed); }, 5000));
}
} // namespace

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
