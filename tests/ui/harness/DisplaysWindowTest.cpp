#include "tests/ui/harness/HarnessWindowFixture.h"

#include <gtest/gtest.h>

#include <cmath>

// The band display, the source pad and the about box in the editor window,
// worked as a person would through the GUI harness: real window, real X
// pointer events, the model, the host's view and the sound read back from
// the harness. Until the tab buttons switch panels, the harness shows a tab
// panel the way they will ("show").
namespace
{
using testsupport::EditorHarnessDriver;

juce::File snapshotFolder() { return juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("editor-snapshots"); }
juce::File referenceFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/ui/snapshots"); }

// The band display's plot in the editor: 8 pixels in from the left, top and
// right, the frequency labels' 12 below, over 20 Hz to 20 kHz.
constexpr float plotLeft = 8.0f, plotTop = 8.0f, plotWidth = 308.0f, plotHeight = 152.0f;
float frequencyPosition (float hz) { return std::log (hz / 20.0f) / std::log (1000.0f); }
float frequencyAt (float position) { return 20.0f * std::pow (1000.0f, position); }

// The source pad: 196 pixels per distance unit about a centre 208 pixels
// below its top, arcs from 0.5 to 1.0 in seven steps.
constexpr float padCentreX = 108.0f, padCentreY = 208.0f, padScale = 196.0f;

class DisplaysWindow : public HarnessWindowFixture<>
{
protected:
    float normal (int slot, const char* name) { return (float) harness->command ("param " + juce::String (slot) + " " + name)["normal"]; }
    float user (int slot, const char* name) { return (float) harness->command ("param " + juce::String (slot) + " " + name)["user"]; }

    juce::StringArray hostLog()
    {
        juce::StringArray events;
        const auto answer = harness->command ("hostlog");
        if (const auto* list = answer["events"].getArray())
            for (const auto& e : *list)
                events.add (e.toString());
        return events;
    }

    void show (const juce::String& path)
    {
        ASSERT_FALSE (harness->command ("show " + path).hasProperty ("error"));
        ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->isShowing (path); }));
    }

    // A part of the editor's picture against its reviewed reference.
    void expectPicture (const juce::String& name, juce::Rectangle<int> areaInEditor)
    {
        harness->parkPointer();
        harness->command ("ping"); // the repaint after the pointer left has run
        const auto editor = harness->snapshot (snapshotFolder().getChildFile ("editor-whole-" + name + ".png"));
        ASSERT_TRUE (editor.isValid());
        const auto picture = editor.getClippedImage (areaInEditor).createCopy();
        ASSERT_TRUE (testsupport::writePng (picture, snapshotFolder().getChildFile (name + ".png")));

        const auto reference = referenceFolder().getChildFile (name + ".png");
        if (juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_SNAPSHOTS", {}) == "1")
        {
            ASSERT_TRUE (testsupport::writePng (picture, reference));
        }
        const auto expected = juce::ImageFileFormat::loadFrom (reference).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (expected.isValid()) << "no reference picture " << name;
        ASSERT_EQ (expected.getBounds(), picture.getBounds());
        EXPECT_LE (testsupport::countDifferingPixels (picture, expected), 40) << name;
    }

    // The Hide button lies over the About button once the box shows: a
    // second click would hide it again, so a slow window is given its time.
    bool showAbout()
    {
        return harness->clickUntil (harness->screenBounds ("coreEditor/bottomPanel/showAboutButton"),
                                    [&] { return harness->isShowing ("aboutComponent"); }, testsupport::XInput::left, 8000);
    }
};

bool contains (const juce::StringArray& events, const juce::String& prefix)
{
    for (const auto& e : events)
        if (e.startsWith (prefix))
            return true;
    return false;
}
} // namespace

// The small spaces reverb's "time" tab: a band level dragged up raises that
// band's decay through the host entry (the host sees the value, without a
// gesture); a crossover dragged sideways moves its frequency in the model
// only. Each drag is one undo step.
TEST_F (DisplaysWindow, BandDisplayDragsEditTheSpacesReverb)
{
    const juce::String path ("coreEditor/pp;7;time");
    show (path);
    const auto display = harness->screenBounds (path);
    const auto at = [&] (float x, float y) { return display.getPosition() + juce::Point<float> (x, y).roundToInt(); };
    const auto xOf = [] (float hz) { return plotLeft + plotWidth * frequencyPosition (hz); };
    const auto yOf = [] (float n) { return plotTop + plotHeight * (1.0f - n); };

    const float decayBefore = normal (7, "lo_mid_decay");
    const float lowXover = user (7, "lo_xover"), midXover = user (7, "mid_xover"), highXover = user (7, "hi_xover");
    hostLog();

    // Band 1 (low mid) from its level 30 pixels up.
    const float band1X = (xOf (lowXover) + xOf (midXover)) / 2.0f;
    harness->drag (at (band1X, yOf (decayBefore)), at (band1X, yOf (decayBefore) - 30.0f));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return normal (7, "lo_mid_decay") > decayBefore; }));
    const float decayAfter = normal (7, "lo_mid_decay");
    EXPECT_NEAR (decayAfter, decayBefore + 30.0f / plotHeight, 0.01f);
    EXPECT_FLOAT_EQ (normal (7, "lo_decay"), decayBefore) << "its neighbours stay";
    EXPECT_FLOAT_EQ (normal (7, "hi_mid_decay"), decayBefore);

    auto events = hostLog();
    EXPECT_TRUE (contains (events, "149 ")) << events.joinIntoString (", ");
    EXPECT_FALSE (contains (events, "begin") || contains (events, "end")) << "the band display sends no gestures";
    EXPECT_EQ ((int) harness->command ("state")["undoDepth"], 1);

    // Crossover 1 (low mid to high mid), between the two levels, 40 pixels right.
    const float crossoverY = (yOf (decayAfter) + yOf (decayBefore)) / 2.0f;
    harness->drag (at (xOf (midXover), crossoverY), at (xOf (midXover) + 40.0f, crossoverY));
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return user (7, "mid_xover") > midXover; }));
    EXPECT_NEAR (user (7, "mid_xover"), frequencyAt (frequencyPosition (midXover) + 40.0f / plotWidth), midXover * 0.03f);
    EXPECT_FLOAT_EQ (user (7, "lo_xover"), lowXover);
    EXPECT_FLOAT_EQ (user (7, "hi_xover"), highXover);
    EXPECT_FLOAT_EQ (normal (7, "lo_mid_decay"), decayAfter) << "a sideways drag between the levels moves no band";
    // Crossovers go straight to the model, not through the host's entry: the
    // host hears only the processor's note of the new value, with no gesture.
    for (const auto& event : hostLog())
        EXPECT_TRUE (event.startsWith ("150 ")) << event;
    EXPECT_EQ ((int) harness->command ("state")["undoDepth"], 2);

    // The other spaces reverb keeps its own values.
    EXPECT_FLOAT_EQ (user (8, "mid_xover"), midXover);

    expectPicture ("editor-band-display", { 223 + 148, 5 + 141, 324, 172 });
}

// The source reverb's "early" tab: the source drawn on top where both start
// (the right one) dragged from the innermost arc straight ahead to the
// outermost, 20 degrees right. Its distance reaches the model directly and
// its angle through the host, and the click rendered through the engine
// arrives at another time: the engine's distance 6 (the outermost arc)
// shortens the direct path to 0.7 of its base length, where distance 0 (the
// innermost) lengthens it to 1.3.
TEST_F (DisplaysWindow, SourcePadDragMovesTheSourceAndItsFirstArrival)
{
    harness->command ("reverb 9");
    harness->command ("setbool 0 dry_power 0"); // only the reverb's own paths in the output
    const int arrivalBefore = (int) harness->command ("render")["arrival"];
    ASSERT_GT (arrivalBefore, 0);

    const juce::String path ("coreEditor/pp;9;early");
    show (path);
    const auto pad = harness->screenBounds (path + "/sourcePosition");
    ASSERT_EQ (pad.getWidth(), 216);
    const auto at = [&] (float distance, float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        return pad.getPosition() + juce::Point<float> (padCentreX + padScale * distance * std::sin (a),
                                                       padCentreY - padScale * distance * std::cos (a)).roundToInt();
    };

    for (const auto* name : { "ely_dist1", "ely_dist2" })
        ASSERT_EQ (user (9, name), 0.0f);
    for (const auto* name : { "ely_radial1", "ely_radial2" })
        ASSERT_EQ (normal (9, name), 0.5f);
    hostLog();
    harness->drag (at (0.5f, 0.0f), at (1.0f, 20.0f));

    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return user (9, "ely_dist2") == 6.0f; }));
    EXPECT_NEAR (normal (9, "ely_radial2"), (20.0f / 30.0f + 1.0f) / 2.0f, 0.01f);
    EXPECT_EQ (user (9, "ely_dist1"), 0.0f) << "the left source, hidden under it, stays";
    EXPECT_EQ (normal (9, "ely_radial1"), 0.5f);

    const auto events = hostLog();
    EXPECT_TRUE (contains (events, "210 ")) << events.joinIntoString (", ");
    EXPECT_FALSE (contains (events, "209 ")) << "distances never go through the host";
    EXPECT_FALSE (contains (events, "begin") || contains (events, "end")) << "the pad sends no gestures";

    const int arrivalAfter = (int) harness->command ("render")["arrival"];
    EXPECT_LT (arrivalAfter, arrivalBefore - 44) << "the right source's direct path moved by more than a millisecond";

    expectPicture ("editor-source-pad", { 223 + 148, 5 + 141, 216, 172 });
}

// The about box scrolls one pixel per 50 ms tick while it is shown, stands
// still while hidden, and starts again from below when it is opened again.
TEST_F (DisplaysWindow, AboutBoxScrollsWhileShownAndRestartsWhenOpened)
{
    const juce::String about ("aboutComponent");
    ASSERT_TRUE (showAbout());

    const auto first = harness->command ("scroll " + about);
    EXPECT_TRUE ((bool) first["scrolling"]);
    // 20 pixels within 4 s (80 ticks): it scrolls, also on a busy machine
    // that delivers fewer ticks.
    juce::var second;
    ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&]
    {
        second = harness->command ("scroll " + about);
        return (int) first["offset"] - (int) second["offset"] >= 20;
    }, 4000)) << "it does not scroll";
    const double ticks = ((double) second["time"] - (double) first["time"]) / 50.0;
    const int moved = (int) first["offset"] - (int) second["offset"];
    EXPECT_LE (moved, (int) ticks + 1) << "never faster than a pixel per 50 ms";

    // The About button lies under the Hide button: a slow window is given
    // its time, as above.
    ASSERT_TRUE (harness->clickUntil (harness->screenBounds (about + "/hideAboutButton"), [&] { return ! harness->isShowing (about); },
                                      testsupport::XInput::left, 8000));
    // Its timer stopped, nothing moves it.
    const auto hidden = harness->command ("scroll " + about);
    EXPECT_FALSE ((bool) hidden["scrolling"]);
    harness->command ("ping");
    EXPECT_EQ ((int) harness->command ("scroll " + about)["offset"], (int) hidden["offset"]);

    ASSERT_TRUE (showAbout());
    EXPECT_GE ((int) harness->command ("scroll " + about)["offset"], -3) << "opened again from the start";

    // The credits half way up, held still for the picture.
    harness->command ("scroll " + about + " -700");
    expectPicture ("editor-about", { 0, 0, 890, 742 });
}
