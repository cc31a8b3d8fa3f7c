/*
 * Checks the editor window's layout and live displays against numbers written out by hand. Each
 * test builds a fresh processor through EditorFixture, and most then open an editor; some build a
 * CoreEditor directly instead. The layout test switches the browser and drawer, then walks a table
 * of expected bounds and visibility, finding each component by path. The display tests change
 * values through the core and run the message loop before reading components, because the new
 * values reach them as messages. The browser test checks list geometry, and the last test scans a
 * snapshot of painted pixels.
 */
#include "tests/ui/editor/EditorFixture.h"
#include "ui/browser/PresetManagerComponent.h"
#include "ui/widgets/SpriteComponent.h"

#include <gtest/gtest.h>

// Where every part of the editor window lies, read back through its
// component tree, at both widths (browser shown or not) and both heights
// (drawer open or closed). The numbers are the design's, written out here
// rather than taken from the layout header the code uses.
namespace
{
// One expected component: the path that finds it, its bounds and its own visible flag.
struct Row
{
    juce::String path; // from the editor; "coreEditor/..." goes through the core editor's tree
    juce::Rectangle<int> bounds; // in the parent's coordinates
    bool visible;
};

// Builds the table for one of the four window sizes. For example, with the browser shown and the
// drawer closed, w = 890, h = 509 and coreX = 223, so the hide button sits at (223 + 512, 5 + 509
// - 35) = (735, 479) in the about box.
std::vector<Row> expectedLayout (bool presets, bool drawer)
{
    // The browser adds 223 pixels to the left of the 667-pixel core editor, so 667 + 223 = 890.
    // The drawer adds 742 - 509 = 233 pixels of height.
    const int w = presets ? 890 : 667, h = drawer ? 742 : 509, coreX = presets ? 223 : 0;

    // Bounds of "coreEditor/..." rows are in the core editor's coordinates, so they stay the same
    // whether or not the browser shifts the core editor right. The about box is hidden while its
    // hide button keeps its own flag set, and isVisible reports only that flag.
    std::vector<Row> rows {
        { "coreEditor", { coreX, 5, 667, h }, true },
        { "presetsTabButton", { presets ? 218 : 3, 32, 15, 16 }, true },
        { "aboutComponent", { 0, 0, w, h }, false },
        // The hide button takes the about button's place, in the about box.
        { "aboutComponent/hideAboutButton", { coreX + 512, 5 + h - 35, 71, 25 }, true },

        { "coreEditor/hardwareSprite", { 30, 0, 618, 719 }, true },
        { "coreEditor/inLMeter", { 58, 109, 16, 206 }, true },
        { "coreEditor/inRMeter", { 74, 109, 16, 206 }, true },
        { "coreEditor/outLMeter", { 575, 109, 16, 206 }, true },
        { "coreEditor/outRMeter", { 591, 109, 16, 206 }, true },
        { "coreEditor/algoCombo", { 145, 88, 329, 25 }, true },
        { "coreEditor/paramTabEnableButton;4", { 409, 119, 8, 8 }, true },
        { "coreEditor/paramTabEnableButton;5", { 464, 119, 8, 8 }, true },
        { "coreEditor/inLevelDisplay", { 94, 112, 42, 22 }, true },
        { "coreEditor/inLevelEditor", { 94, 112, 42, 22 }, false },
        { "coreEditor/inLevelSlider", { 104, 144, 22, 169 }, true },
        { "coreEditor/dryEnableButton", { 516, 89, 8, 8 }, true },
        { "coreEditor/dryLevelDisplay", { 484, 113, 42, 22 }, true },
        { "coreEditor/dryLevelEditor", { 484, 113, 42, 22 }, false },
        { "coreEditor/dryLevelSlider", { 494, 144, 22, 139 }, true },
        { "coreEditor/panSlider;dry;L", { 488, 294, 34, 6 }, true },
        { "coreEditor/panSlider;dry;R", { 488, 302, 34, 6 }, true },
        { "coreEditor/wetEnableButton", { 560, 89, 8, 8 }, true },
        { "coreEditor/wetLevelDisplay", { 528, 113, 42, 22 }, true },
        { "coreEditor/wetLevelEditor", { 528, 113, 42, 22 }, false },
        { "coreEditor/wetLevelSlider", { 538, 144, 22, 139 }, true },
        { "coreEditor/panSlider;wet;L", { 532, 294, 34, 6 }, true },
        { "coreEditor/panSlider;wet;R", { 532, 302, 34, 6 }, true },
        { "coreEditor/preferencesPanel", { 47, 75, 570, 302 }, false },
        { "coreEditor/preferencesPanel/confirmLosingChangesButton", { 117, 35, 340, 30 }, true },
        { "coreEditor/preferencesPanel/confirmOverwritingPresetButton", { 117, 70, 340, 30 }, true },
        { "coreEditor/preferencesPanel/ignoreMasterParametersWithPresetButton", { 117, 105, 340, 30 }, true },
        { "coreEditor/preferencesPanel/resetSlidersButton", { 117, 150, 335, 30 }, true },
        { "coreEditor/preferencesPanel/closePreferencesButton", { 540, 5, 25, 25 }, true },
        { "coreEditor/drawerButton", { 66, 399, 16, 15 }, true },
        { "coreEditor/bottomPanel", { 0, h - 35, 668, 35 }, true },
        { "coreEditor/bottomPanel/preferencesButton", { 352, 0, 91, 25 }, true },
        { "coreEditor/bottomPanel/manualButton", { 442, 0, 71, 25 }, true },
        { "coreEditor/bottomPanel/showAboutButton", { 512, 0, 71, 25 }, true },
        { "coreEditor/bottomPanel/tooltipsButton", { 582, 0, 26, 25 }, true },
        { "coreEditor/bottomPanel/undoButton", { 610, 0, 26, 25 }, true },
        { "coreEditor/bottomPanel/redoButton", { 635, 0, 26, 25 }, true },
        // A new editor shows the model at once: HALL's first tab.
        { "coreEditor/pp;3;general", { 148, 141, 324, 172 }, true },
        { "coreEditor/pp;9;early", { 148, 141, 324, 172 }, false },
        { "coreEditor/pp;9;early/sourcePosition", { 0, 0, 216, 172 }, true },
        { "coreEditor/pp;7;time", { 148, 141, 324, 172 }, false },
        { "coreEditor/pp;8;time", { 148, 141, 324, 172 }, false },
        { "coreEditor/pp;2;", { 148, 141, 324, 172 }, false },
        { "coreEditor/pp;1;", { 148, 141, 324, 172 }, false },
    };

    // HALL has three named groups, so no fourth tab.
    for (int i = 0; i < 6; ++i)
        rows.push_back ({ "coreEditor/paramTabButton;" + juce::String (i), { 146 + 55 * i, 118, 52, 20 }, i != 3 });

    // The six fader columns are 92 or 93 pixels apart, so they are listed rather than computed
    // from a step.
    const int faderX[] { 56, 148, 241, 333, 426, 519 }, sliderX[] { 84, 174, 265, 356, 447, 538 };
    for (int i = 0; i < 6; ++i)
    {
        const juce::String n (i);
        // Each column's label (16 high at y 337) sits above its display (14 high at y 353), and
        // the display slider covers both with a 32-pixel height.
        rows.push_back ({ "coreEditor/smartLabel;" + n, { faderX[i], 337, 89, 16 }, true });
        rows.push_back ({ "coreEditor/smartDisplay;" + n, { faderX[i], 353, 89, 14 }, true });
        rows.push_back ({ "coreEditor/smartDisplaySlider;" + n, { faderX[i], 337, 89, 32 }, true });
        // Only HALL's fourth factory fader stands for a syncable parameter.
        rows.push_back ({ "coreEditor/smartSyncButton;" + n, { faderX[i] + 72, 337, 17, 17 }, i == 3 });
        rows.push_back ({ "coreEditor/smartEditor;" + n, { faderX[i] + 2, 349, 86, 21 }, false });
        // At y 452 the large sliders lie below the closed window's bottom bar, so they are shown
        // only with the drawer open.
        rows.push_back ({ "coreEditor/smartSlider;" + n, { sliderX[i], 452, 42, 200 }, drawer });
    }

    return rows;
}

// Resolves a row's path to a component. Paths under "coreEditor/" are handed, minus that prefix,
// to the core editor's own lookup, which also takes the ";"-suffixed names. Any other path is
// walked one name at a time through the children.
juce::Component* find (EditorComponent& editor, const juce::String& path)
{
    const auto core = juce::String ("coreEditor/");
    if (path.startsWith (core))
        return editor.getCoreEditor().getComponent (path.substring (core.length()));

    juce::Component* current = &editor;
    for (const auto& name : juce::StringArray::fromTokens (path, "/", {}))
    {
        juce::Component* next = nullptr;
        // The loop does not stop at the first match, so if two children share a name the last one
        // is taken.
        for (auto* child : current->getChildren())
            if (child->getName() == name)
                next = child;
        // Stops at the first segment with no matching child, so find returns nullptr rather than a
        // partial match.
        if (next == nullptr)
            return nullptr;
        current = next;
    }
    return current;
}

// The two switches of one case: browser shown, drawer open.
struct Size
{
    bool presets, drawer;
};

class EditorLayout : public ::testing::TestWithParam<Size>
{
};

// Joins both switches without a separator, e.g. "BrowserDrawerClosed", so the result stays a valid
// test name.
std::string nameOf (const ::testing::TestParamInfo<Size>& info)
{
    return std::string (info.param.presets ? "Browser" : "NoBrowser") + (info.param.drawer ? "DrawerOpen" : "DrawerClosed");
}
} // namespace

TEST_P (EditorLayout, EveryPartIsAtItsPlace)
{
    const auto [presets, drawer] = GetParam();
    EditorFixture fixture ("layout");
    auto& editor = fixture.openEditor();
    // Both switches are set after the editor is built, so these checks cover resizing an existing
    // window, not only the initial size.
    editor.setPresetsVisible (presets);
    editor.setDrawerOpen (drawer);

    EXPECT_EQ (editor.getWidth(), presets ? 890 : 667);
    EXPECT_EQ (editor.getHeight(), drawer ? 742 : 509);

    // The ASSERT ends the test at the first missing component, because the next two checks would
    // dereference it.
    for (const auto& row : expectedLayout (presets, drawer))
    {
        auto* component = find (editor, row.path);
        ASSERT_NE (component, nullptr) << row.path;
        EXPECT_EQ (component->getBounds(), row.bounds) << row.path;
        EXPECT_EQ (component->isVisible(), row.visible) << row.path;
    }

    auto& core = editor.getCoreEditor();
    // The drawer's state shows in three places at once: the button's toggle, the hardware
    // picture's frame (1 when open) and the window's height.
    EXPECT_EQ (core.getComponent<juce::Button> ("drawerButton")->getToggleState(), drawer);
    EXPECT_EQ (core.getComponent<kq::SpriteComponent> ("hardwareSprite")->getCurrentFrame(), drawer ? 1 : 0);
    EXPECT_EQ (dynamic_cast<juce::Button*> (find (editor, "presetsTabButton"))->getToggleState(), presets);

    // The switches are the next editor's too.
    auto& preferences = *fixture.shared().getPreferencesManager();
    // The switches are written to the shared preferences, so the editor opened next starts at the
    // same size.
    EXPECT_EQ (preferences.getPresetsVisibleInNewEditor(), presets);
    EXPECT_EQ (preferences.getDrawerOpenAtStartup(), drawer);
    // openEditor builds a new editor, and the fixture's pointer drops the first one, so these
    // bounds are the new editor's own starting size.
    auto& next = fixture.openEditor();
    EXPECT_EQ (next.getBounds(), juce::Rectangle<int> (0, 0, presets ? 890 : 667, drawer ? 742 : 509));
}

INSTANTIATE_TEST_SUITE_P (AllSizes, EditorLayout,
                          ::testing::Values (Size { true, true }, Size { true, false }, Size { false, true }, Size { false, false }),
                          nameOf);

// The drawer follows the panel's height: open above 625 pixels.
TEST (CoreEditorLayout, DrawerOpensAbove625Pixels)
{
    EditorFixture fixture ("drawer");
    // A bare CoreEditor with no window around it lets the test set any height directly.
    CoreEditor panel ("coreEditor", fixture.processor->getCore(), nullptr);

    // 625 and 626 sit on either side of the threshold, and 509 and 742 are the window's two real
    // heights.
    for (const auto& [height, open] : { std::pair (625, false), std::pair (626, true), std::pair (509, false), std::pair (742, true) })
    {
        panel.setSize (667, height);
        EXPECT_EQ (panel.isDrawerOpen(), open) << height;
        EXPECT_EQ (panel.getComponent<juce::Button> ("drawerButton")->getToggleState(), open) << height;
        EXPECT_EQ (panel.getComponent<kq::SpriteComponent> ("hardwareSprite")->getCurrentFrame(), open ? 1 : 0) << height;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (panel.getComponent ("smartSlider;" + juce::String (i))->isVisible(), open) << height;
        // The bottom bar sits on the bottom edge.
        EXPECT_EQ (panel.getComponent ("bottomPanel")->getBounds(), juce::Rectangle<int> (0, height - 35, 668, 35)) << height;
    }
}

// Each algorithm's groups and the EQ and gate have a tab panel; the
// algorithm menu's ids are the slot plus one.
TEST (CoreEditorLayout, TabPanelsAndAlgorithmMenu)
{
    EditorFixture fixture ("panels");
    CoreEditor panel ("coreEditor", fixture.processor->getCore(), nullptr);
    const auto& preset = fixture.processor->getCore().getPreset();

    // Slots 3 to 9 are the seven algorithms, the same seven the menu lists below.
    for (int slot = 3; slot <= 9; ++slot)
        for (int group = 0; group < preset.getNumParamGroups (slot); ++group)
        {
            const auto name = "pp;" + juce::String (slot) + ";" + preset.getParamGroupName (slot, group);
            EXPECT_EQ (CoreEditor::getPanelName (slot, preset.getParamGroupName (slot, group)), name);
            auto* tabPanel = panel.getComponent (name);
            ASSERT_NE (tabPanel, nullptr) << name;
            // A new panel shows HALL's first group only; every other tab panel exists but is
            // hidden.
            EXPECT_EQ (tabPanel->isVisible(), slot == 3 && group == 0) << name;
        }

    auto* menu = panel.getComponent<juce::ComboBox> ("algoCombo");
    const char* const items[] { "HALL", "PLATE", "ROOM", "INVERSE", "SPACES SMALL", "SPACES LARGE", "SOURCE" };
    ASSERT_EQ (menu->getNumItems(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (menu->getItemText (i), items[i]);
        // The ids run from 4 to 10, one above each slot. For example, HALL at index 0 is slot 3
        // and gets id 4.
        EXPECT_EQ (menu->getItemId (i), i + 4);
    }

    const std::pair<const char*, const char*> texts[] { { "preferencesButton", "Preferences" }, { "manualButton", "Manual" },
                                                        { "showAboutButton", "About" }, { "tooltipsButton", "?" } };
    for (const auto& [name, text] : texts)
        EXPECT_EQ (panel.getComponent<juce::Button> (juce::String ("bottomPanel/") + name)->getButtonText(), text);
}

// The band displays and the source pad show the model's values as its
// messages arrive, and the pad names one source "S" and hides the other
// while the input is mono.
TEST (CoreEditorDisplays, FollowTheModel)
{
    EditorFixture fixture ("displays");
    auto& editor = fixture.openEditor();
    auto& core = fixture.processor->getCore();
    auto& panel = editor.getCoreEditor();
    // Runs the message loop for 50 ms so that messages the core has posted reach the components
    // before they are read.
    const auto deliver = [&] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };

    auto* small = panel.getComponent<BandComponent> ("pp;7;time");
    auto* large = panel.getComponent<BandComponent> ("pp;8;time");
    auto* pad = panel.getComponent<SourcePositionComponent> ("pp;9;early/sourcePosition");
    ASSERT_TRUE (small != nullptr && large != nullptr && pad != nullptr);

    // The first refresh: the catalog's defaults (100, 1000 and 10000 Hz).
    EXPECT_FLOAT_EQ (small->getCrossover (0), core.getPreset().getParameterUserValue ("lo_xover", 7));
    // The third crossover of slot 7 is compared with a fixed number, where the first was compared
    // with the preset's own value.
    EXPECT_FLOAT_EQ (small->getCrossover (2), 10000.0f);
    EXPECT_FLOAT_EQ (small->getBandDecay (3), core.getPreset().getParameterNormalValue ("hi_decay", 7));

    core.setParameterUserValue ("mid_xover", 8, 2000.0f);
    core.setParameterNormalValue ("hi_decay", 8, 0.8f);
    core.setParameterUserValue ("ely_dist2", 9, 4.0f);
    core.setParameterNormalValue ("ely_radial2", 9, 0.25f);
    // All four changes were made before a single delivery, so the displays must take every pending
    // message, not just the last one.
    deliver();
    EXPECT_FLOAT_EQ (large->getCrossover (1), 2000.0f);
    EXPECT_FLOAT_EQ (large->getBandDecay (3), 0.8f);
    // Slot 8's new crossover must not leak into slot 7's display, although both are the same kind
    // of component.
    EXPECT_FLOAT_EQ (small->getCrossover (1), 1000.0f) << "the other spaces reverb keeps its own";
    EXPECT_EQ (pad->getPointDistance (1), 4);
    EXPECT_FLOAT_EQ (pad->getPointAngle (1), -0.5f);

    // Undo brings a value back through the same messages.
    core.undoableSetParameterUserValue ("lo_xover", 7, 300.0f);
    deliver();
    EXPECT_FLOAT_EQ (small->getCrossover (0), 300.0f);
    core.undo();
    deliver();
    EXPECT_FLOAT_EQ (small->getCrossover (0), 100.0f);

    EXPECT_EQ (pad->getPointName (0), "L");
    // The configuration change passes through the core's audio-thread messages, so those are
    // handed on first and the message loop is run after.
    core.updateConfiguration (2, 1, 44100.0f);
    core.deliverAudioThreadMessages();
    deliver();
    EXPECT_EQ (pad->getPointName (0), "S");
    EXPECT_FALSE (pad->isPointShown (1));
    core.updateConfiguration (2, 2, 44100.0f);
    core.deliverAudioThreadMessages();
    deliver();
    EXPECT_EQ (pad->getPointName (0), "L");
    EXPECT_EQ (pad->getPointName (1), "R");
    EXPECT_TRUE (pad->isPointShown (1));
}

// The source reverb's angle faders read as the pad's captions do for the same
// values ("30 Left", "Center", "21 Right"), not as bare numbers.
TEST (CoreEditorDisplays, SourceAnglesReadAlikeOnTheFadersAndThePad)
{
    EditorFixture fixture ("source angles");
    auto& editor = fixture.openEditor();
    auto& core = fixture.processor->getCore();
    auto& panel = editor.getCoreEditor();
    const auto deliver = [&] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };
    auto* pad = panel.getComponent<SourcePositionComponent> ("pp;9;early/sourcePosition");
    ASSERT_NE (pad, nullptr);

    core.setReverbSlot (9); // its factory faders 4 and 5 stand for the two angles
    // The values cover both ends, the centre and two points off centre. The second angle gets the
    // mirrored value, so the two faders never show the same side unless both are at the centre.
    for (const float v : { 0.0f, 0.2f, 0.5f, 0.85f, 1.0f })
    {
        core.setParameterNormalValue ("ely_radial1", 9, v);
        core.setParameterNormalValue ("ely_radial2", 9, 1.0f - v);
        deliver();
        for (int point = 0; point < 2; ++point)
        {
            auto* fader = panel.getComponent<juce::Label> ("smartDisplay;" + juce::String (4 + point));
            ASSERT_NE (fader, nullptr);
            // The caption reads as a name, then ": ", then the angle text; the fader shows only
            // the part after ": ", so the name "L" given here does not matter.
            const auto caption = SourcePositionComponent::captionText ("L", pad->getPointAngle (point), SourcePositionComponent::defaultMaxAngle);
            EXPECT_EQ (fader->getText(), caption.fromFirstOccurrenceOf (": ", false, false)) << v << ", point " << point;
        }
    }
    // The loop ended with v = 1, which puts the first angle at full right and the second at full
    // left.
    EXPECT_EQ (panel.getComponent<juce::Label> ("smartDisplay;4")->getText(), "30 Right");
    EXPECT_EQ (panel.getComponent<juce::Label> ("smartDisplay;5")->getText(), "30 Left");
}

// The browser's lists, at both heights: seven banks (a first start's factory
// banks) show whole with the drawer closed, without a scroll bar; no list
// ends in a sliver of a row; the rows start inside a one-pixel outline.
TEST (BrowserLayout, ListsShowWholeRowsInsideTheirOutlines)
{
    // Seven banks are written before the editor opens, so the browser starts with seven rows to
    // show.
    const auto prepare = [] (const juce::File& user, const juce::File&)
    {
        user.createDirectory();
        const auto file = user.getChildFile ("presets.db");
        ASSERT_TRUE (kq::PresetManager::createDatabase (file));
        kq::PresetManager database ("SOLAVIN 2", file);
        ASSERT_TRUE (database.openDatabase (true));
        for (int b = 0; b < 7; ++b)
            ASSERT_TRUE (database.createBank (-1, "Bank " + juce::String (b + 1)));
    };
    EditorFixture fixture ("whole rows", prepare);
    auto& editor = fixture.openEditor();
    editor.setPresetsVisible (true);
    auto* browser = editor.getPresetBrowser();
    ASSERT_NE (browser, nullptr);

    for (const bool drawer : { false, true })
    {
        editor.setDrawerOpen (drawer);
        for (const auto* name : { "bankListBox", "presetListBox" })
        {
            auto* list = browser->getComponent<juce::ListBox> (name);
            ASSERT_NE (list, nullptr);
            const auto where = juce::String (name) + (drawer ? ", drawer open" : ", drawer closed");
            auto* view = list->getViewport();
            // The viewport is inset by one pixel on every side, leaving the list's outline
            // uncovered.
            EXPECT_EQ (view->getBounds(), list->getLocalBounds().reduced (1)) << where;
            // The viewport's height must be a whole number of rows, or the last visible row would
            // be cut off.
            EXPECT_EQ (view->getHeight() % list->getRowHeight(), 0) << where << ": a row cut off";
            EXPECT_NEAR (list->getRowHeight(), 22, 1) << where;
            // Within the sunken panel the window paints behind it, a row at most short of it.
            const int j = (21 * editor.getHeight() - 735) / 50 + 35;
            const int panelHeight = juce::String (name) == "bankListBox" ? j - 82 : editor.getHeight() - j - 53;
            // Together with the next check, this puts the list at most one row shorter than the
            // panel painted behind it, and never taller.
            EXPECT_LE (list->getHeight(), panelHeight) << where;
            EXPECT_GT (list->getHeight(), panelHeight - list->getRowHeight()) << where;
        }
        auto* banks = browser->getComponent<juce::ListBox> ("bankListBox");
        // With the drawer closed the bank panel is only 152 pixels high, yet all seven banks must
        // still fit without a scroll bar.
        EXPECT_FALSE (banks->getVerticalScrollBar().isVisible()) << (drawer ? "drawer open" : "drawer closed");
        EXPECT_GE (banks->getViewport()->getHeight() / banks->getRowHeight(), 7);
    }
}

// A value text beside a sync button ("10.0 ms" of the hall's predelay) is
// drawn at its font's own width, not squeezed, and ends before the button.
TEST (CoreEditorDisplays, ValueTextBesideASyncButtonIsWhole)
{
    EditorFixture fixture ("synced value text");
    auto& editor = fixture.openEditor();
    auto& core = fixture.processor->getCore();
    auto& panel = editor.getCoreEditor();
    auto* display = panel.getComponent<juce::Label> ("pp;3;pre/paramDisplay;predelay");
    auto* button = panel.getComponent<juce::Button> ("pp;3;pre/paramSyncButton;predelay");
    ASSERT_TRUE (display != nullptr && button != nullptr);

    // The three delays give value texts of different lengths, so the width checks are not tuned to
    // one string.
    for (const float seconds : { 0.01f, 0.25f, 0.0015f })
    {
        core.setParameterUserValue ("predelay", 3, seconds);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        const auto text = display->getText();

        // The red of the text, column by column.
        const auto picture = display->createComponentSnapshot (display->getLocalBounds(), false, 1.0f);
        // first and last mark the outermost columns that hold any pixel with alpha above 96, which
        // is the painted text's extent.
        int first = -1, last = -1;
        for (int x = 0; x < picture.getWidth(); ++x)
            for (int y = 0; y < picture.getHeight(); ++y)
                if (picture.getPixelAt (x, y).getAlpha() > 96)
                {
                    first = first < 0 ? x : first;
                    last = x;
                }
        ASSERT_GE (first, 0) << text;
        // The measured span must match the font's own string width within 2 pixels, which leaves
        // room for antialiased edges; a squeezed text would be narrower.
        EXPECT_NEAR (last + 1 - first, display->getFont().getStringWidthFloat (text), 2.0f) << text << " is squeezed";
        // last is in the display's coordinates, so the display's x is added to compare it with the
        // button's x in their shared parent. The text may reach at most one pixel into the button.
        EXPECT_LT (display->getX() + last, button->getX() + 2) << text << " runs under the sync button";
    }
}
