#include "tests/support/EditorHarnessDriver.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/ScreenChecks.h"

#include <gtest/gtest.h>

// The editor window as a person uses it: the real processor and editor in a
// window of the harness's process, worked with real X pointer and key events,
// one scenario per user story. Every run leaves its pictures in the build
// folder (editor-snapshots/); the references in tests/ui/snapshots were
// reviewed by eye, and SOLAVIN2_UPDATE_SNAPSHOTS=1 rewrites them.
namespace
{
using testsupport::EditorHarnessDriver;

juce::File snapshotFolder() { return juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("editor-snapshots"); }
juce::File referenceFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/ui/snapshots"); }

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One connection held for the whole run: an X server resets itself
        // when its last client leaves, and refuses the next test's harness
        // while it does.
        static testsupport::XInput heldConnection;
        if (! heldConnection.isAvailable())
            GTEST_SKIP() << "needs an X display with the XTest extension (run under xvfb-run)";

        char pattern[] = "/tmp/solavin2-editor-window-XXXXXX";
        if (const char* made = mkdtemp (pattern))
            root = juce::File (made);
        ASSERT_TRUE (root.isDirectory());
    }

    void TearDown() override
    {
        harness.reset();
        root.deleteRecursively();
    }

    juce::File userFolder() const { return root.getChildFile ("user/Kestrane/SOLAVIN 2"); }
    juce::File commonFolder() const { return root.getChildFile ("common/Kestrane/SOLAVIN 2"); }

    void seedFactoryDatabase()
    {
        ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (commonFolder().getChildFile ("factory-presets.db")));
    }

    // "--plugin": the editor as plug-in hosts get it, with value fields
    // that lift themselves onto the desktop.
    void start (const juce::StringArray& arguments = {})
    {
        harness = std::make_unique<EditorHarnessDriver> (juce::File (SOLAVIN2_EDITOR_HARNESS), root, arguments);
        ASSERT_TRUE (harness->isRunning()) << "the harness did not start";
        ASSERT_TRUE (harness->input.isAvailable()) << "no connection to the X display";
    }

    // The window has the size, and its picture matches the reviewed one.
    void expectWindow (int width, int height)
    {
        ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->windowBounds().getWidth() == width
                                                                  && harness->windowBounds().getHeight() == height; }))
            << "window " << harness->windowBounds().toString() << ", expected " << width << " x " << height;

        const auto name = "editor-" + juce::String (width) + "x" + juce::String (height) + ".png";
        harness->parkPointer();
        const auto picture = harness->snapshot (snapshotFolder().getChildFile (name));
        ASSERT_TRUE (picture.isValid());

        const auto reference = referenceFolder().getChildFile (name);
        if (juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_SNAPSHOTS", {}) == "1")
        {
            ASSERT_TRUE (testsupport::writePng (picture, reference));
        }
        const auto expected = juce::ImageFileFormat::loadFrom (reference).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (expected.isValid()) << "no reference picture " << name;
        EXPECT_LE (testsupport::countDifferingPixels (picture, expected), 40) << name;

        // The screen shows the frame's flat colours where the design puts
        // them: the dark band on the left, top, right and bottom, the light
        // line along the left edge.
        const auto window = harness->windowBounds();
        const auto screen = harness->input.grab (window);
        ASSERT_TRUE (screen.isValid());
        const bool browser = width == 890;
        const juce::Colour band (31, 31, 31), light (76, 76, 76);
        const std::pair<juce::Point<int>, juce::Colour> probes[] {
            { { 3, height / 2 }, band },
            { { width / 2, 2 }, band },
            { { width - 4, height / 2 }, band },
            { { 20, height - 3 }, band },
            { { 0, height / 2 }, light },
            { { width - 7, 100 }, light },
            { { (browser ? 222 : 7) + 6, 53 }, band }, // the presets tab's fill, below its button
        };
        for (const auto& [at, colour] : probes)
            EXPECT_EQ (screen.getPixelAt (at.x, at.y).getARGB(), colour.getARGB()) << name << " at " << at.toString();
    }

    // Rows of the browser's lists on the screen (JUCE's rows are 22 high;
    // the preset list's scroll bar is left out).
    juce::Rectangle<int> bankRow (int row)
    {
        const auto list = harness->screenBounds ("presetManagerComponent/bankListBox");
        return list.withY (list.getY() + row * rowHeight).withHeight (rowHeight);
    }
    juce::Rectangle<int> presetRow (int row)
    {
        const auto list = harness->screenBounds ("presetManagerComponent/presetListBox");
        return list.withY (list.getY() + row * rowHeight).withHeight (rowHeight).withTrimmedRight (20);
    }
    static constexpr int rowHeight = 22;

    static juce::Rectangle<int> screenOf (const juce::var& item)
    {
        const auto s = item["screen"];
        return { (int) s["x"], (int) s["y"], (int) s["w"], (int) s["h"] };
    }

    // "bank: preset@slot, ..." of the user database, as the harness reads it.
    juce::StringArray userBanks()
    {
        juce::StringArray banks;
        const auto state = harness->command ("state");
        if (auto* list = state["userBanks"].getArray())
            for (const auto& bank : *list)
                banks.add (bank.toString());
        else
            banks.add ("no state: " + juce::JSON::toString (state, true));
        return banks;
    }

    // One box is up, with that title.
    bool boxUp (const juce::String& title)
    {
        return EditorHarnessDriver::waitUntil ([&] { const auto boxes = harness->modalBoxes();
                                                     return boxes.size() == 1 && boxes[0]["title"].toString() == title; });
    }

    bool rightClick (juce::Rectangle<int> area)
    {
        return harness->clickUntil (area, [&] { return ! harness->modalBoxes().isEmpty(); }, testsupport::XInput::right);
    }

    ::testing::AssertionResult choose (const juce::StringArray& itemPath)
    {
        juce::String whyNot;
        if (harness->chooseFromMenu (itemPath, whyNot))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << whyNot;
    }

    // Clicks the button of the box that is up, until the box goes.
    bool answer (const juce::String& buttonText)
    {
        const auto boxes = harness->modalBoxes();
        if (boxes.isEmpty())
            return false;
        for (const auto& button : *boxes[0]["buttons"].getArray())
            if (button["text"].toString() == buttonText)
                return harness->clickUntil (screenOf (button), [&] { return harness->modalBoxes().isEmpty(); });
        return false;
    }

    // Selects a row of a list ("presetManagerComponent/presetListBox") with a click.
    bool selectRow (const juce::String& list, juce::Rectangle<int> row, int index)
    {
        return harness->clickUntil (row, [&] { return (int) harness->command ("bounds " + list)["selected"] == index; });
    }

    // What a component shows as its text (a label, a value field).
    juce::String textOf (const juce::String& path) { return harness->command ("bounds " + path)["text"].toString(); }

    // The red pixels of the browser's unsaved-changes dot on the screen.
    int dotPixelsOnScreen()
    {
        return testsupport::redPixelsIn (harness->input.grab (harness->screenBounds ("presetManagerComponent/presetDirtyIndicator")));
    }

    // The window as the screen shows it, kept in the build folder.
    void keepScreen (const juce::String& name)
    {
        harness->parkPointer();
        harness->command ("ping");
        EXPECT_TRUE (testsupport::writePng (harness->input.grab (harness->windowBounds()), snapshotFolder().getChildFile (name + ".png")));
    }

    juce::File root;
    std::unique_ptr<EditorHarnessDriver> harness;
};
} // namespace

// A first start: the user database receives every factory bank; the window
// opens at the remembered size, and the drawer and browser switches change it
// and are remembered.
TEST_F (EditorWindow, FirstStartAndTheDrawerAndBrowserSwitches)
{
    seedFactoryDatabase();
    start();

    EXPECT_EQ (userBanks(), testsupport::describeFixtureBanks());
    EXPECT_TRUE (harness->modalBoxes().isEmpty());

    // Each switch clicked until the window takes its new size (a window
    // that has just changed size now and then misses a click).
    const auto switchTo = [&] (const juce::String& button, int width, int height)
    {
        return harness->clickUntil (harness->screenBounds (button), [&] { return harness->windowBounds().getWidth() == width
                                                                                  && harness->windowBounds().getHeight() == height; });
    };
    expectWindow (890, 742);
    EXPECT_TRUE (switchTo ("coreEditor/drawerButton", 890, 509));
    expectWindow (890, 509);
    EXPECT_FALSE (harness->isShowing ("coreEditor/smartSlider;0"));
    EXPECT_TRUE (switchTo ("presetsTabButton", 667, 509));
    expectWindow (667, 509);
    EXPECT_TRUE (switchTo ("coreEditor/drawerButton", 667, 742));
    expectWindow (667, 742);
    EXPECT_TRUE (harness->isShowing ("coreEditor/smartSlider;0"));

    const auto preferences = harness->command ("state")["preferences"];
    EXPECT_TRUE ((bool) preferences["drawerOpenAtStartup"]);
    EXPECT_FALSE ((bool) preferences["presetsVisibleInNewEditor"]);

    // A new window takes the switches over.
    harness->command ("close");
    harness->command ("open");
    EXPECT_EQ (harness->windowBounds().getWidth(), 667);
    EXPECT_EQ (harness->quit(), 0);
}

// The about box covers the window and its Hide button, at the place of the
// About button, takes it away again.
TEST_F (EditorWindow, AboutBoxShowsAndHides)
{
    seedFactoryDatabase();
    start();
    const auto about = harness->screenBounds ("coreEditor/bottomPanel/showAboutButton");
    harness->clickAt (about);
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->isShowing ("aboutComponent"); }));
    EXPECT_EQ (harness->screenBounds ("aboutComponent"), harness->windowBounds());
    EXPECT_EQ (harness->screenBounds ("aboutComponent/hideAboutButton"), about);
    EXPECT_EQ (harness->command ("focus")["name"].toString(), "hideAboutButton");

    // The About button lies under the Hide button: a second click would
    // show the box again, so a slow window is given its time.
    EXPECT_TRUE (harness->clickUntil (harness->screenBounds ("aboutComponent/hideAboutButton"),
                                      [&] { return ! harness->isShowing ("aboutComponent"); }, testsupport::XInput::left, 8000));
    EXPECT_EQ (harness->quit(), 0);
}

// A missing factory database and a malformed user database: two boxes, the
// factory's first; the user's file is shown in the file browser before its
// box. Closing and opening the window again tells it all again: the
// databases are still as they were.
TEST_F (EditorWindow, DatabaseErrorBoxesInOrderForEveryEditor)
{
    userFolder().createDirectory();
    const auto userDatabase = userFolder().getChildFile ("presets.db");
    userDatabase.replaceWithText ("not a database");
    start();

    const auto boxesUp = [&] (int n) { return EditorHarnessDriver::waitUntil ([&] { return harness->modalBoxes().size() == n; }); };

    ASSERT_TRUE (boxesUp (1));
    auto box = harness->modalBoxes()[0];
    EXPECT_EQ (box["title"].toString(), "SOLAVIN 2 error");
    EXPECT_EQ (box["message"].toString(), "Installation corrupted! The database of factory presets is missing.\n\n"
                                          "Run the installer again to fix the problem");
    ASSERT_EQ (box["buttons"].size(), 1);
    EXPECT_EQ (box["buttons"][0]["text"].toString(), "OK");
    EXPECT_EQ (harness->platformLog().size(), 1) << "nothing revealed before the first box";

    harness->clickAt (screenOf (box["buttons"][0]));

    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->modalBoxes().size() == 1
                                                             && harness->modalBoxes()[0]["message"].toString().contains ("malformed"); }));
    box = harness->modalBoxes()[0];
    EXPECT_EQ (box["message"].toString(), "The database of presets is malformed.\n\n"
                                          "Please send the following file to Kestrane for investigation:\n"
                                              + userDatabase.getFullPathName());
    const auto log = harness->platformLog();
    ASSERT_EQ (log.size(), 3);
    EXPECT_EQ (log[1], "reveal|" + userDatabase.getFullPathName());
    ASSERT_TRUE (harness->answerWithReturn (box)); // the box's only button answers the Return key
    ASSERT_TRUE (boxesUp (0));

    harness->command ("close");
    harness->command ("open");
    for (const char* start : { "Installation corrupted!", "The database of presets is malformed." })
    {
        ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->modalBoxes().size() == 1
                                                                 && harness->modalBoxes()[0]["message"].toString().startsWith (start); }))
            << start;
        ASSERT_TRUE (harness->answerWithReturn (harness->modalBoxes()[0]));
    }
    ASSERT_TRUE (boxesUp (0));
    const auto again = harness->platformLog();
    ASSERT_EQ (again.size(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (again[i + 3], again[i]);
    EXPECT_EQ (userDatabase.loadFileAsString(), "not a database");
    EXPECT_EQ (harness->quit(), 0);
}

// The host closes the window while a value field is being edited, and later
// removes the plug-in while its window is open, once with an error box up.
// Nothing may crash or touch freed memory (the Debug run is built with the
// address sanitizer).
TEST_F (EditorWindow, ClosingWithAnOpenValueFieldAndDestroyingWithTheWindowOpen)
{
    seedFactoryDatabase();
    start();

    ASSERT_FALSE (harness->command ("edit coreEditor/inLevelEditor").hasProperty ("error"));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->command ("focus")["name"].toString() == "inLevelEditor"; }));
    harness->input.type ("12");
    harness->command ("close");
    EXPECT_EQ (harness->command ("ping")["ok"], juce::var (true));

    harness->command ("open");
    ASSERT_FALSE (harness->command ("edit coreEditor/wetLevelEditor").hasProperty ("error"));
    harness->command ("destroy");
    harness->command ("ping"); // the messages that were pending have arrived
    EXPECT_EQ ((int) harness->command ("assertions")["assertions"], 0);
    EXPECT_EQ (harness->quit(), 0);
}

TEST_F (EditorWindow, DestroyingThePluginWhileAnErrorBoxIsUp)
{
    start(); // no factory database: a box comes up
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->modalBoxes().size() == 1; }));

    const auto box = harness->modalBoxes()[0];
    harness->command ("destroy");
    ASSERT_TRUE (harness->answerWithReturn (box));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->modalBoxes().isEmpty(); }));
    EXPECT_EQ (harness->command ("ping")["ok"], juce::var (true));
    EXPECT_EQ (harness->quit(), 0);
}

//==============================================================================
// The controls as a person works them: a knob turned, a value typed with its
// unit, algorithm and tab switched, a knob dragged with the right button onto
// a smart fader, undo and redo, a pan dragged for 200 moves (one undo step).
TEST_F (EditorWindow, ControlsAsAPersonWorksThem)
{
    seedFactoryDatabase();
    start();
    auto state = [&] { return harness->command ("state"); };
    auto param = [&] (const char* which) { return harness->command (juce::String ("param ") + which); };
    const int startSteps = (int) state()["undoDepth"];

    // Turn HALL's Time knob up by a drag.
    const float timeBefore = (float) param ("3 time")["normal"];
    harness->dragFrom (harness->screenBounds ("coreEditor/pp;3;general/paramSlider;time"), testsupport::XInput::left,
                       std::vector<juce::Point<int>> (10, { 0, -5 }));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return (float) param ("3 time")["normal"] > timeBefore + 0.05f; }));
    EXPECT_EQ ((int) state()["undoDepth"], startSteps + 1);

    // Double-click its value: the number is selected, the unit kept. (Again
    // when a busy window missed the double-click or the keys.)
    const auto typedTime = [&] { return param ("3 time")["text"].toString() == "3.50 s"; };
    bool typed = false;
    for (int attempt = 0; attempt < 3 && ! typed; ++attempt)
    {
        harness->doubleClickAt (harness->screenBounds ("coreEditor/pp;3;general/paramDisplay;time"));
        if (! EditorHarnessDriver::waitUntil ([&] { return harness->command ("focus")["name"].toString() == "paramEditor;time"; }))
            continue;
        harness->input.type ("3.5");
        harness->input.pressKey ("Return");
        typed = EditorHarnessDriver::waitUntil (typedTime);
    }
    ASSERT_TRUE (typed) << param ("3 time")["text"].toString();
    EXPECT_FALSE (harness->isShowing ("coreEditor/pp;3;general/paramEditor;time"));

    // Undo, then redo, with the bottom bar's buttons.
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return (bool) harness->command ("bounds coreEditor/bottomPanel/undoButton")["enabled"]; }));
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/bottomPanel/undoButton"), [&] { return ! typedTime(); }));
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/bottomPanel/redoButton"), typedTime));

    // The Freq tab, then INVERSE from the algorithm menu.
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/paramTabButton;2"), [&] { return (int) state()["tab"] == 2; }));
    EXPECT_TRUE (harness->isShowing ("coreEditor/pp;3;freq"));
    const int stepsBeforeSwitch = (int) state()["undoDepth"];
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/algoCombo"), [&] { return ! harness->modalBoxes().isEmpty(); }));
    juce::String whyNot;
    ASSERT_TRUE (harness->chooseFromMenu ({ "INVERSE" }, whyNot)) << whyNot;
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return (int) state()["algorithm"] == 6; })) << (int) state()["algorithm"];
    // INVERSE has no third group: the first tab, in the same undo step.
    EXPECT_EQ ((int) state()["tab"], 0);
    EXPECT_EQ ((int) state()["undoDepth"], stepsBeforeSwitch + 1);
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->isShowing ("coreEditor/pp;6;general"); }));
    EXPECT_FALSE (harness->isShowing ("coreEditor/pp;3;freq"));

    // Right-drag INVERSE's Diffusion knob onto the third fader's value.
    const auto knob = harness->screenBounds ("coreEditor/pp;6;general/paramSlider;diffusion");
    const auto target = harness->screenBounds ("coreEditor/smartDisplay;2").getCentre();
    std::vector<juce::Point<int>> path;
    auto at = knob.getCentre();
    for (int i = 1; i <= 20; ++i)
    {
        const auto next = knob.getCentre() + (target - knob.getCentre()) * i / 20;
        path.push_back (next - at);
        at = next;
    }
    const auto diffusionBefore = param ("6 diffusion")["normal"].toString();
    // Dragged again when a busy window missed the drag's start.
    const auto assigned = [&] { return (*state()["smartFaders"].getArray())[2].toString() == "6;diffusion"; };
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && ! dropped; ++attempt)
    {
        harness->dragFrom (knob, testsupport::XInput::right, path);
        dropped = EditorHarnessDriver::waitUntil (assigned);
    }
    ASSERT_TRUE (dropped);
    EXPECT_EQ (param ("6 diffusion")["normal"].toString(), diffusionBefore) << "a right drag moves no knob";

    // A pan dragged for 200 moves: one undo step.
    const int stepsBeforePan = (int) state()["undoDepth"];
    std::vector<juce::Point<int>> wiggle;
    for (int i = 0; i < 200; ++i)
        wiggle.push_back ({ i % 40 < 20 ? 1 : -1, 0 });
    harness->dragFrom (harness->screenBounds ("coreEditor/panSlider;dry;L"), testsupport::XInput::left, wiggle);
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return (int) state()["undoDepth"] == stepsBeforePan + 1; }))
        << (int) state()["undoDepth"] - stepsBeforePan;
    harness->input.sync();
    harness->command ("ping"); // every event of the drag has been handled
    EXPECT_EQ ((int) state()["undoDepth"], stepsBeforePan + 1);

    EXPECT_EQ (harness->quit(), 0);
}

// The preferences: each toggle changes preferences.xml, the tooltips
// switch too, and holding the button for two seconds shows the user's
// data folder instead of toggling the panel.
TEST_F (EditorWindow, PreferencesPanelAndTheHeldButton)
{
    seedFactoryDatabase();
    start();
    const auto file = userFolder().getChildFile ("preferences.xml");
    auto stored = [&] (const char* key)
    {
        const auto xml = juce::XmlDocument::parse (file);
        return xml != nullptr ? xml->toString().contains (juce::String (key)) : false;
    };
    ASSERT_TRUE (file.existsAsFile());

    // The second smart fader dragged off itself (the preferences panel
    // would cover the faders): it is cleared.
    auto faders = [&] { return juce::JSON::toString (harness->command ("state")["smartFaders"]); };
    const auto factory = faders();
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && ! dropped; ++attempt) // again when a busy window missed the drag's start
    {
        harness->dragFrom (harness->screenBounds ("coreEditor/smartDisplaySlider;1"), testsupport::XInput::right,
                           std::vector<juce::Point<int>> (10, { 0, -12 })); // into the tab panel
        dropped = EditorHarnessDriver::waitUntil ([&] { return faders() != factory; });
    }
    ASSERT_TRUE (dropped);
    const auto cleared = faders();
    EXPECT_FALSE ((bool) harness->command ("bounds coreEditor/smartDisplaySlider;1")["enabled"]);

    // Each click again while the window shows no effect of it (a busy
    // window now and then misses one).
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/bottomPanel/preferencesButton"),
                                      [&] { return harness->isShowing ("coreEditor/preferencesPanel"); }));

    const std::pair<const char*, const char*> toggles[] {
        { "confirmLosingChangesButton", "confirmLosingChanges" },
        { "confirmOverwritingPresetButton", "confirmOverwritingPreset" },
        { "ignoreMasterParametersWithPresetButton", "loadMasterParametersWithPreset" },
    };
    for (const auto& [button, key] : toggles)
    {
        const bool before = (bool) harness->command ("state")["preferences"][key];
        const auto textBefore = file.loadFileAsString();
        ASSERT_TRUE (harness->clickUntil (harness->screenBounds (juce::String ("coreEditor/preferencesPanel/") + button),
                                          [&] { return (bool) harness->command ("state")["preferences"][key] != before; }))
            << key;
        EXPECT_NE (file.loadFileAsString(), textBefore) << key;
        EXPECT_TRUE (stored (key)) << key;
    }
    // "Don't change IN, DRY and WET upon preset loading" is ticked exactly
    // when the loading is off.
    EXPECT_NE ((bool) harness->command ("bounds coreEditor/preferencesPanel/ignoreMasterParametersWithPresetButton")["on"],
               (bool) harness->command ("state")["preferences"]["loadMasterParametersWithPreset"]);

    // Restoring the factory faders asks first; "No" changes nothing, "Yes" restores.
    for (const char* reply : { "No", "Yes" })
    {
        ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/preferencesPanel/resetSlidersButton"),
                                          [&] { return harness->modalBoxes().size() == 1; }));
        const auto box = harness->modalBoxes()[0];
        EXPECT_EQ (box["title"].toString(), "Restore Smart Faders factory associations");
        EXPECT_EQ (box["message"].toString(), "Do you really want to restore the default slider associations? This operation cannot be undone");
        ASSERT_EQ (box["buttons"].size(), 2);
        ASSERT_TRUE (answer (reply));
        harness->command ("ping"); // the box's answer, posted as it closed, has arrived
        EXPECT_EQ (faders(), juce::String (reply) == "Yes" ? factory : cleared) << reply;
    }

    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/preferencesPanel/closePreferencesButton"),
                                      [&] { return ! harness->isShowing ("coreEditor/preferencesPanel"); }));

    const bool tooltips = (bool) harness->command ("state")["preferences"]["showTooltips"];
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("coreEditor/bottomPanel/tooltipsButton"),
                                      [&] { return (bool) harness->command ("state")["preferences"]["showTooltips"] != tooltips; }));

    // Held until the folder shows (two seconds).
    const auto logBefore = harness->platformLog().size();
    harness->pointTo (harness->screenBounds ("coreEditor/bottomPanel/preferencesButton").getCentre());
    harness->input.press (testsupport::XInput::left);
    const auto holdStart = juce::Time::getMillisecondCounter();
    const bool revealed = EditorHarnessDriver::waitUntil ([&] { return harness->platformLog().size() == logBefore + 1; }, 6000);
    const auto held = juce::Time::getMillisecondCounter() - holdStart;
    harness->input.release (testsupport::XInput::left);
    ASSERT_TRUE (revealed);
    EXPECT_GE (held, 1900u) << "shown before the button was held for two seconds"; // the clocks of two programs
    EXPECT_EQ (harness->platformLog()[logBefore], "reveal|" + userFolder().getFullPathName());
    harness->input.sync();
    harness->command ("ping"); // the release has been handled
    EXPECT_FALSE (harness->isShowing ("coreEditor/preferencesPanel"));

    EXPECT_EQ (harness->quit(), 0);
}

// The Manual button: before the manual is installed a box says where it
// belongs; once it is there, the button hands it to the desktop to open.
TEST_F (EditorWindow, ManualButtonOpensTheInstalledManual)
{
    seedFactoryDatabase();
    start();
    const auto manual = commonFolder().getChildFile ("SOLAVIN 2 Manual.pdf");
    const auto button = harness->screenBounds ("coreEditor/bottomPanel/manualButton");

    ASSERT_TRUE (harness->clickUntil (button, [&] { return harness->modalBoxes().size() == 1; }));
    const auto box = harness->modalBoxes()[0];
    EXPECT_EQ (box["title"].toString(), "Manual not found");
    EXPECT_TRUE (box["message"].toString().contains (manual.getFullPathName())) << box["message"].toString();
    EXPECT_TRUE (testsupport::writePng (harness->input.grab (harness->windowBounds().getUnion (screenOf (box))),
                                        snapshotFolder().getChildFile ("manual-missing.png")));
    ASSERT_TRUE (harness->answerWithReturn (box));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->modalBoxes().isEmpty(); }));

    ASSERT_TRUE (juce::File (SOLAVIN2_MANUAL).copyFileTo (manual));
    const auto logBefore = harness->platformLog().size();
    harness->clickAt (button);
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->platformLog().size() == logBefore + 1; }));
    EXPECT_EQ (harness->platformLog()[logBefore], "open|" + manual.getFullPathName());
    EXPECT_TRUE (harness->modalBoxes().isEmpty());

    EXPECT_EQ (harness->quit(), 0);
}

//==============================================================================
// A preset of the factory's banks, picked in the browser and loaded with its
// button: the name shows it, and the sound changes (a click rendered before
// and after).
TEST_F (EditorWindow, LoadingAFactoryPresetChangesTheSound)
{
    ASSERT_TRUE (commonFolder().createDirectory());
    ASSERT_TRUE (juce::File (SOLAVIN2_FACTORY_DATABASE).copyFileTo (commonFolder().getChildFile ("factory-presets.db")));
    start();
    const auto state = [&] { return harness->command ("state"); };
    const auto before = harness->command ("render");
    const int algorithmBefore = (int) state()["algorithm"];

    // "Plates", then "Snare Plate", then Load.
    ASSERT_TRUE (selectRow ("presetManagerComponent/bankListBox", bankRow (1), 1));
    ASSERT_TRUE (selectRow ("presetManagerComponent/presetListBox", presetRow (1), 1));
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("presetManagerComponent/loadPresetButton"),
                                      [&] { return state()["presetName"].toString() == "Snare Plate"; }))
        << state()["presetName"].toString();
    EXPECT_NE ((int) state()["algorithm"], algorithmBefore);

    const auto after = harness->command ("render");
    const double energyBefore = before["energy"], energyAfter = after["energy"];
    ASSERT_GT (energyBefore, 0.0);
    ASSERT_GT (energyAfter, 0.0);
    EXPECT_GT (std::abs (10.0 * std::log10 (energyAfter / energyBefore)), 1.0)
        << "the click's energy, before " << energyBefore << ", after " << energyAfter;
    EXPECT_EQ ((int) harness->command ("assertions")["assertions"], 0);
    EXPECT_EQ (harness->quit(), 0);
}

// The preset browser as a person uses it: pick a bank, save into an empty
// slot under the proposed name (Return in the name box), rename it from its
// context menu with typed text, export it, import ten copies into a new bank
// through the file chooser, and delete a bank with the question answered.
TEST_F (EditorWindow, PresetBrowserSaveRenameImportAndDelete)
{
    seedFactoryDatabase();
    start();

    // "Rooms", then its empty third slot, then Save: the name box proposes "New preset 3".
    ASSERT_TRUE (selectRow ("presetManagerComponent/bankListBox", bankRow (1), 1));
    ASSERT_TRUE (selectRow ("presetManagerComponent/presetListBox", presetRow (2), 2));
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("presetManagerComponent/savePresetButton"),
                                      [&] { return ! harness->modalBoxes().isEmpty(); }));
    ASSERT_TRUE (boxUp ("Enter preset name"));
    auto box = harness->modalBoxes()[0];
    ASSERT_TRUE (harness->answerWithReturn (box));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return userBanks()[1].contains ("New preset 3@2(other content)"); }))
        << userBanks().joinIntoString ("\n");

    // Its context menu's "Rename": the typed text replaces the name.
    ASSERT_TRUE (rightClick (presetRow (2)));
    ASSERT_TRUE (choose ({ "Rename" }));
    ASSERT_TRUE (boxUp ("Enter preset name"));
    box = harness->modalBoxes()[0];
    ASSERT_EQ (box["fields"].size(), 1);
    EXPECT_EQ (box["fields"][0]["text"].toString(), "New preset 3");
    harness->clickAt (screenOf (box["fields"][0]));
    harness->input.keyDown (testsupport::XInput::control);
    harness->input.type ("a");
    harness->input.keyUp (testsupport::XInput::control);
    harness->input.type ("mine");
    harness->input.sync();
    const auto focused = harness->command ("focus")["name"].toString();
    ASSERT_TRUE (harness->answerWithReturn (harness->modalBoxes()[0]));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return userBanks()[1].contains ("mine@2(other content)"); }))
        << userBanks().joinIntoString ("\n") << "\nfocus: " << focused << "\n" << juce::JSON::toString (box) << harness->platformLog().joinIntoString ("\n");

    // Export it ("Export to file") to a file named without extension.
    const auto exports = root.getChildFile ("exports");
    ASSERT_TRUE (exports.createDirectory());
    harness->command ("files " + exports.getChildFile ("mine").getFullPathName());
    ASSERT_TRUE (rightClick (presetRow (2)));
    ASSERT_TRUE (choose ({ "Export to file" }));
    const auto exported = exports.getChildFile ("mine.ksp");
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return exported.existsAsFile(); }));

    // Ten files, each a copy under its own name, into a new bank after "Rooms".
    juce::StringArray paths;
    for (int i = 0; i < 10; ++i)
    {
        const auto file = exports.getChildFile ("p" + juce::String (i) + ".ksp");
        ASSERT_TRUE (file.replaceWithText (exported.loadFileAsString().replace ("name=\"mine\"", "name=\"p" + juce::String (i) + "\"")));
        paths.add (file.getFullPathName());
    }
    harness->command ("files " + paths.joinIntoString ("|"));
    ASSERT_TRUE (rightClick (bankRow (1)));
    ASSERT_TRUE (choose ({ "Import presets to new bank...", "after this" }));
    // The menus may still be closing when the name box comes up: find the box
    // among the windows that are up.
    juce::var nameBox;
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&]
    {
        for (const auto& box : harness->modalBoxes())
            if (box["title"].toString() == "Enter bank name")
                nameBox = box;
        return ! nameBox.isVoid();
    })) << harness->platformLog().joinIntoString ("\n");
    harness->clickAt (screenOf (nameBox["buttons"][0])); // "OK"
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return userBanks().size() == 4; }))
        << userBanks().joinIntoString ("\n") << "\n" << harness->platformLog().joinIntoString ("\n");
    juce::String imported;
    for (const auto& bank : userBanks())
        if (bank.startsWith ("New bank: "))
            imported = bank;
    EXPECT_EQ (imported, "New bank: p0@0(other content), p1@1(other content), p2@2(other content), p3@3(other content), "
                         "p4@4(other content), p5@5(other content), p6@6(other content), p7@7(other content), "
                         "p8@8(other content), p9@9(other content)");

    // "-" deletes the selected bank once "Yes" is clicked.
    const int banksBefore = userBanks().size();
    ASSERT_TRUE (selectRow ("presetManagerComponent/bankListBox", bankRow (0), 0));
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("presetManagerComponent/removeBankButton"), [&] { return ! harness->modalBoxes().isEmpty(); }));
    ASSERT_TRUE (boxUp ("Delete bank"));
    box = harness->modalBoxes()[0];
    EXPECT_EQ (box["message"].toString(), "Do you really want to delete this bank? This operation cannot be undone");
    // The box is attached to the browser: centred on its column, as far as
    // the screen's left edge lets it (JUCE keeps 12 pixels free there); the
    // window's centre lies far to the right of the column.
    {
        const auto boxArea = screenOf (box);
        const auto column = harness->screenBounds ("presetManagerComponent").getCentre();
        EXPECT_NEAR (boxArea.getX(), juce::jmax (12, column.x - boxArea.getWidth() / 2), 1);
        EXPECT_NEAR (boxArea.getCentreY(), column.y, 1);
    }
    ASSERT_TRUE (answer ("Yes"));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return userBanks().size() == banksBefore - 1; }));
    EXPECT_FALSE (userBanks().joinIntoString ("\n").contains ("Halls: ")) << "the first bank was the one deleted";
    EXPECT_EQ (harness->quit(), 0);
}

//==============================================================================
// The value fields as plug-in hosts get them: lifted onto the desktop while
// they have the keyboard focus, so without a parent. A value typed into a
// knob's, a level's and a smart fader's field applies, the host hears of it,
// and the field goes back into the editor, hidden.
TEST_F (EditorWindow, TypedValuesApplyInTheFieldsThatPlugInHostsGet)
{
    seedFactoryDatabase();
    start ({ "--plugin" });

    struct Case
    {
        const char* display;
        const char* field;
        const char* parameter; // slot and name
        const char* typed;
        const char* shown;
    };
    const Case cases[] {
        { "coreEditor/pp;3;general/paramDisplay;time", "coreEditor/pp;3;general/paramEditor;time", "3 time", "3", "3.00 s" },
        { "coreEditor/dryLevelDisplay", "coreEditor/dryLevelEditor", "0 dry_level", "-12", "-12.0 dB" },
        { "coreEditor/smartDisplaySlider;0", "coreEditor/smartEditor;0", "0 wet_level", "-6", "-6.0 dB" },
    };
    for (const auto& c : cases)
    {
        const auto param = [&] { return harness->command (juce::String ("param ") + c.parameter); };
        const auto hostIndex = param()["host"].toString();
        harness->command ("hostlog");

        // Double-clicked (again, when a busy window missed it) until the
        // field is on the desktop with the focus.
        const auto fieldName = juce::String (c.field).fromLastOccurrenceOf ("/", false, false);
        const auto lifted = [&] { return (bool) harness->command (juce::String ("bounds ") + c.field)["desktop"]
                                         && harness->command ("focus")["name"].toString() == fieldName; };
        bool opened = false;
        for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
        {
            harness->doubleClickAt (harness->screenBounds (c.display));
            opened = EditorHarnessDriver::waitUntil (lifted);
        }
        ASSERT_TRUE (opened) << c.field << " is not a field on the desktop with the focus";
        const auto field = harness->screenBounds (c.field);
        harness->pointTo (field.getCentre());
        harness->input.type (c.typed);
        harness->input.pressKey ("Return");

        ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return param()["text"].toString() == c.shown; }))
            << c.parameter << ": " << param()["text"].toString() << ", the field shows " << textOf (c.field);
        ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return ! harness->isShowing (c.field); })) << c.field;
        const auto back = harness->command (juce::String ("bounds ") + c.field);
        EXPECT_FALSE ((bool) back["desktop"]) << c.field << " stays on the desktop";

        bool heard = false;
        const auto hostLog = harness->command ("hostlog");
        for (const auto& event : *hostLog["events"].getArray())
            heard = heard || event.toString().startsWith (hostIndex + " " + juce::String ((float) param()["normal"], 4));
        EXPECT_TRUE (heard) << c.parameter << ": the host did not hear the typed value";
    }
    keepScreen ("typed-values-plugin-fields");
    EXPECT_EQ (harness->quit(), 0);
}

// What the head of the browser shows of the loaded preset as a person works:
// no name and no dot on a fresh instance; the dot once a knob is turned; a preset saved
// into an empty slot under the name typed straight into the name box (it
// opens with its field focused), after which the dot goes and the label
// names it; renamed, the label follows; cleared, the label is empty.
// The screen at each step is kept in the build folder (loaded-preset-*.png).
TEST_F (EditorWindow, TheBrowsersHeadShowsTheLoadedPreset)
{
    seedFactoryDatabase();
    start();
    const juce::String label ("presetManagerComponent/loadedPresetLabel");
    harness->parkPointer();
    harness->command ("ping");
    EXPECT_EQ (textOf (label), "");
    EXPECT_EQ (dotPixelsOnScreen(), 0);

    harness->dragFrom (harness->screenBounds ("coreEditor/pp;3;general/paramSlider;time"), testsupport::XInput::left,
                       std::vector<juce::Point<int>> (10, { 0, -5 }));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return dotPixelsOnScreen() > 20; })) << "no dot after an edit";
    keepScreen ("loaded-preset-1-edited");

    // "Rooms", its empty third slot, Save: the name typed, then Return.
    ASSERT_TRUE (selectRow ("presetManagerComponent/bankListBox", bankRow (1), 1));
    ASSERT_TRUE (selectRow ("presetManagerComponent/presetListBox", presetRow (2), 2));
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("presetManagerComponent/savePresetButton"),
                                      [&] { return ! harness->modalBoxes().isEmpty(); }));
    ASSERT_TRUE (boxUp ("Enter preset name"));
    harness->pointTo (screenOf (harness->modalBoxes()[0]).getCentre());
    harness->input.type ("take two");
    ASSERT_TRUE (harness->answerWithReturn (harness->modalBoxes()[0]));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return userBanks()[1].contains ("@2"); }));
    EXPECT_TRUE (userBanks()[1].contains ("take two@2(other content)")) << userBanks()[1];
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return dotPixelsOnScreen() == 0; })) << "the dot stays after a save";
    EXPECT_TRUE (EditorHarnessDriver::waitUntil ([&] { return textOf (label) == "take two"; })) << textOf (label);
    keepScreen ("loaded-preset-2-saved");

    ASSERT_TRUE (rightClick (presetRow (2)));
    ASSERT_TRUE (choose ({ "Rename" }));
    ASSERT_TRUE (boxUp ("Enter preset name"));
    harness->pointTo (screenOf (harness->modalBoxes()[0]).getCentre());
    harness->input.type ("final mix");
    ASSERT_TRUE (harness->answerWithReturn (harness->modalBoxes()[0]));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return userBanks()[1].contains ("final mix@2"); })) << userBanks()[1];
    EXPECT_TRUE (EditorHarnessDriver::waitUntil ([&] { return textOf (label) == "final mix"; })) << textOf (label);
    keepScreen ("loaded-preset-3-renamed");

    ASSERT_TRUE (harness->clickUntil (harness->screenBounds ("presetManagerComponent/clearPresetButton"),
                                      [&] { return ! harness->modalBoxes().isEmpty(); }));
    ASSERT_TRUE (boxUp ("Clear preset"));
    ASSERT_TRUE (answer ("Yes"));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return ! userBanks()[1].contains ("@2"); })) << userBanks()[1];
    EXPECT_TRUE (EditorHarnessDriver::waitUntil ([&] { return textOf (label).isEmpty(); })) << textOf (label);
    keepScreen ("loaded-preset-4-cleared");
    EXPECT_EQ (harness->quit(), 0);
}
