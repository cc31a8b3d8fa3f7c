// The standalone program's main window, built in-process under the test's
// X server: its settings round trip, its start-up errors and where it
// places itself.

#include "HostileFiles.h"
#include "PresetFixtures.h"
#include "PropertiesFileForms.h"
#include "RecordingEditorPlatform.h"
#include "SharedRes.h"
#include "StandaloneFilterWindow.h"
#include "StandaloneSettings.h"
#include "TestSupport.h"
#include "XInput.h"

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

    static std::unique_ptr<standalone::SettingsFile> openSettings()
    {
        return std::make_unique<standalone::SettingsFile>();
    }

    static std::unique_ptr<CustomStandaloneFilterWindow> openWindow (juce::PropertySet* settings)
    {
        auto window = std::make_unique<CustomStandaloneFilterWindow> ("SOLAVIN 2 in-process", settings);
        window->setVisible (true);
        return window;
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
    const auto settingsFile = standalone::findSettingsFile();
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
        const auto picture = window->createComponentSnapshot (window->getLocalBounds());
        juce::FileOutputStream out (juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("standalone-window.png"));
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));

        window.reset();
        settings->save();
    }

    EXPECT_TRUE (settingsFile.loadFileAsString().startsWith ("PROP")) << "stored in JUCE's binary form";

    {
        auto settings = openSettings();
        EXPECT_EQ (settings->getIntValue (standalone::windowXKey), 123);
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
        { "bad base-64", "not base-64 at all", standalone::centredPosition, 200 },
        { "empty block", juce::MemoryBlock().toBase64Encoding(), 200, standalone::centredPosition },
        { "garbage block", juce::MemoryBlock ("\x01\x02garbage", 9).toBase64Encoding(), standalone::centredPosition,
          standalone::centredPosition },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            auto settings = openSettings();
            settings->setValue (standalone::filterStateKey, c.state);
            settings->setValue (standalone::windowXKey, c.x);
            settings->setValue (standalone::windowYKey, c.y);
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
    using Form = platform::PropertiesFileForm;
    const auto settingsFile = standalone::findSettingsFile();

    const auto withValues = [] (std::map<juce::String, juce::String> values, Form form)
    {
        return [values, form] (const juce::File& f)
        {
            juce::StringPairArray array;
            array.addMap (values);
            return platform::writePropertiesFile (f, array, form);
        };
    };
    const auto text = [] (const juce::String& t) { return [t] (const juce::File& f) { return f.replaceWithText (t); }; };
    const auto deep = juce::String::repeatedString ("<a>", 200000);

    std::map<juce::String, juce::String> manyKeys { { standalone::windowXKey, "123" }, { standalone::windowYKey, "87" } };
    for (int i = 0; i < 100000; ++i)
        manyKeys.emplace ("k" + juce::String (i), "v");

    struct Case
    {
        HostileFile file;
        bool refused;
    };
    std::vector<Case> cases {
        { { "the device setup nested 200,000 deep", withValues ({ { standalone::audioSetupKey, deep } }, Form::binary) }, true },
        { { "the whole file as XML nested 200,000 deep", text ("<PROPERTIES><VALUE name=\"audioSetup\">" + deep) }, true },
        { { "a device setup deeper than any", withValues ({ { standalone::audioSetupKey, "<DEVICESETUP><MIDIINPUT><x/></MIDIINPUT></DEVICESETUP>" } }, Form::binary) }, true },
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

        std::unique_ptr<standalone::SettingsFile> settings;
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
        EXPECT_TRUE (openSettings()->containsKey (standalone::filterStateKey));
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
        settings.setValue (standalone::windowXKey, c.stored.x);
        settings.setValue (standalone::windowYKey, c.stored.y);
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
        settings.setValue (standalone::windowXKey, 5);
        {
            CustomStandaloneFilterWindow window ("SOLAVIN 2 in-process", &settings, factory);
            EXPECT_EQ (window.getStartupError(), message);
            EXPECT_EQ (window.getDeviceManager(), nullptr);
            EXPECT_EQ (window.getFilter(), nullptr);
            EXPECT_EQ (window.getContentComponent(), nullptr);
        }
        EXPECT_EQ (settings.getIntValue (standalone::windowXKey), 5);
        EXPECT_FALSE (settings.containsKey (standalone::filterStateKey));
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
} // namespace

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
