/*
 * Renders each control state to an image with look-and-feels from the embedded resource archive,
 * writes every picture as a PNG in the build folder, and compares those marked for comparison with
 * reference PNGs from the source tree, allowing a small count of differing pixels. The fixture
 * loads the archive and registers the product look-and-feels before any case runs, so each case's
 * render function can fetch a look-and-feel by its path name. Cases either snapshot a real
 * component through draw or call look-and-feel drawing methods directly on a blank image through
 * paintWith. All pictures, compared or not, also go on one contact sheet.
 */
#include "ui/lookandfeel/CustomInterfaceLookAndFeel.h"
#include "resources/EmbeddedResources.h"
#include "tests/support/ImageComparison.h"
#include "ui/lookandfeel/ProductLookAndFeels.h"

#include <gtest/gtest.h>

#include <functional>

// Every control state drawn with the product's look-and-feels, headless,
// against reference pictures reviewed by eye once (tests/ui/snapshots). The
// fresh pictures and a contact sheet of them (build/ui-widgets-contact-sheet.png)
// stay in the build folder; SOLAVIN2_UPDATE_SNAPSHOTS=1 rewrites the references.
namespace
{
// References are read from the source tree; fresh pictures and the sheet are written to the build
// tree.
juce::File referenceFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/ui/snapshots"); }
juce::File buildFolder() { return juce::File (SOLAVIN2_BINARY_DIR); }

struct SnapshotTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    kq::StuffRepository resources;

    SnapshotTest()
    {
        // The archive is loaded first, since the product look-and-feels are built from its
        // contents.
        resources.loadArchive (solavin2::getResourceArchiveData(), (size_t) solavin2::getResourceArchiveSize());
        addProductLookAndFeels (resources);
    }

    // Looks up a registered look-and-feel by resource path, such as "/interface".
    juce::LookAndFeel& lookAndFeel (const char* name) { return *resources.getLookAndFeel (name); }

    // A component drawn with a look-and-feel at a size, after a set-up.
    template <typename ComponentType>
    juce::Image draw (ComponentType& c, const char* lookAndFeelName, int w, int h,
                      std::function<void (ComponentType&)> setUp = {})
    {
        // The look-and-feel is set before bounds and set-up, so both act on the component as it
        // will be drawn.
        c.setLookAndFeel (&lookAndFeel (lookAndFeelName));
        c.setBounds (0, 0, w, h);
        if (setUp)
            setUp (c);
        // Snapshot at scale 1 including children, so the image is exactly w × h; converted to ARGB
        // so every picture shares one pixel format for writing and comparison.
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
        // Cleared before returning, so the caller's component is destroyed without still pointing
        // at the look-and-feel.
        c.setLookAndFeel (nullptr);
        return image;
    }

    juce::Image button (const char* lookAndFeelName, const juce::String& text, int w, int h,
                        std::function<void (juce::TextButton&)> setUp = {})
    {
        // The button lives only for this call; the returned image is all that is kept.
        juce::TextButton b (text);
        return draw<juce::TextButton> (b, lookAndFeelName, w, h, setUp);
    }

    juce::Image slider (const char* lookAndFeelName, juce::Slider::SliderStyle style, int w, int h, double value,
                        bool enabled = true)
    {
        juce::Slider s (style, juce::Slider::NoTextBox);
        s.setRange (0.0, 1.0);
        s.setValue (value, juce::dontSendNotification);
        s.setEnabled (enabled);
        return draw<juce::Slider> (s, lookAndFeelName, w, h);
    }

    // Drawn straight through the look-and-feel, for states a component only
    // reaches under the mouse.
    static juce::Image paintWith (int w, int h, const std::function<void (juce::Graphics&)>& paint)
    {
        // Cleared to transparent, so pixels the look-and-feel does not paint stay transparent in
        // the picture.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    struct Case
    {
        const char* name;
        std::function<juce::Image()> render;
        bool compared = true;   // false: drawn with the system's fonts, so shown on the sheet only
    };

    std::vector<Case> cases();
};

// The helper lambdas below each return either a set-up for draw or a complete render function, so
// the list reads as one line per state.
std::vector<SnapshotTest::Case> SnapshotTest::cases()
{
    using B = juce::Button;
    // Forces a button state, showing hover and press without a mouse.
    const auto state = [] (B::ButtonState s) { return [s] (juce::TextButton& b) { b.setState (s); }; };
    // Makes a text button a toggle in a given on or off state, enabled or not, with a forced
    // button state.
    const auto toggled = [] (bool on, B::ButtonState s = B::buttonNormal, bool enabled = true)
    {
        return [=] (juce::TextButton& b)
        {
            b.setClickingTogglesState (true);
            b.setToggleState (on, juce::dontSendNotification);
            b.setEnabled (enabled);
            b.setState (s);
        };
    };
    // Captures this so the render can call draw; the state is applied inside draw's set-up, after
    // the look-and-feel and bounds.
    const auto tick = [this] (bool on, bool enabled, B::ButtonState s)
    {
        return [=]
        {
            juce::ToggleButton b ("Ask confirmation when losing changes");
            b.setColour (juce::ToggleButton::textColourId, juce::Colour (0xFF999999));
            b.setToggleState (on, juce::dontSendNotification);
            b.setEnabled (enabled);
            return draw<juce::ToggleButton> (b, "/interface", 300, 30, [s] (juce::ToggleButton& t) { t.setState (s); });
        };
    };
    // One selected item, so the box draws its text as well as its frame.
    const auto combo = [this] (bool enabled)
    {
        return [=]
        {
            juce::ComboBox box;
            box.addItem ("HALL", 1);
            box.setSelectedId (1, juce::dontSendNotification);
            box.setEnabled (enabled);
            return draw<juce::ComboBox> (box, "/interface", 200, 25);
        };
    };

    // In setConnectedEdges, 15 combines all four connected-edge flags (left, right, top, bottom),
    // which the "connected-all" case draws.
    return {
        { "text-button-enabled", [=] { return button ("/interface", "Preferences", 91, 25); } },
        { "text-button-disabled", [=] { return button ("/interface", "Preferences", 91, 25, [] (juce::TextButton& b) { b.setEnabled (false); }); } },
        { "text-button-over", [=] { return button ("/interface", "Preferences", 91, 25, state (B::buttonOver)); } },
        { "text-button-pressed", [=] { return button ("/interface", "Preferences", 91, 25, state (B::buttonDown)); } },
        { "text-button-connected-left", [=] { return button ("/interface", "Manual", 71, 25, [] (juce::TextButton& b) { b.setConnectedEdges (B::ConnectedOnLeft); }); } },
        { "text-button-connected-all", [=] { return button ("/interface", "?", 26, 25, [] (juce::TextButton& b) { b.setConnectedEdges (15); }); } },
        { "toggle-off", tick (false, true, B::buttonNormal) },
        { "toggle-on", tick (true, true, B::buttonNormal) },
        { "toggle-on-disabled", tick (true, false, B::buttonNormal) },
        { "toggle-pressed", tick (false, true, B::buttonDown) },
        { "combo-enabled", combo (true) },
        { "combo-disabled", combo (false) },
        { "combo-pressed", [this]
          {
              juce::ComboBox box;
              box.setLookAndFeel (&lookAndFeel ("/interface"));
              // Drawn pressed with the button area at x 175, 25 wide, the rightmost 25 px of the
              // 200 px box; a real box shows this only while the mouse is down.
              auto image = paintWith (200, 25, [&] (juce::Graphics& g) { box.getLookAndFeel().drawComboBox (g, 200, 25, true, 175, 0, 25, 25, box); });
              box.setLookAndFeel (nullptr);
              return image;
          } },
        { "scrollbar", [this]
          {
              // A vertical bar whose thumb covers 20 to 30 of 0 to 100, a tenth of the track
              // starting a fifth of the way down.
              juce::ScrollBar bar (true);
              bar.setRangeLimits (0.0, 100.0);
              bar.setCurrentRange (20.0, 30.0);
              return draw<juce::ScrollBar> (bar, "/interface", 14, 120);
          } },
        { "popup-menu", [this]
          {
              auto& lf = lookAndFeel ("/interface");
              return paintWith (160, 80, [&] (juce::Graphics& g)
              {
                  lf.drawPopupMenuBackground (g, 160, 80);
                  // By argument order, "Hall" is active and ticked, "Plate" active and
                  // highlighted, and "Room" inactive with a submenu, in 22 px rows at y 4, 26 and
                  // 48.
                  lf.drawPopupMenuItem (g, { 2, 4, 156, 22 }, false, true, false, true, false, "Hall", {}, nullptr, nullptr);
                  lf.drawPopupMenuItem (g, { 2, 26, 156, 22 }, false, true, true, false, false, "Plate", {}, nullptr, nullptr);
                  lf.drawPopupMenuItem (g, { 2, 48, 156, 22 }, false, false, false, false, true, "Room", {}, nullptr, nullptr);
              });
          } },
        { "tab-off", [=] { return button ("/tab-button", "Early", 52, 20, toggled (false)); } },
        { "tab-on", [=] { return button ("/tab-button", "Early", 52, 20, toggled (true)); } },
        { "tab-enable-off", [=] { return button ("/tab-enable-button", {}, 8, 8, toggled (false)); } },
        { "tab-enable-on", [=] { return button ("/tab-enable-button", {}, 8, 8, toggled (true)); } },
        { "knob-start", [=] { return slider ("/parameter-knob", juce::Slider::RotaryVerticalDrag, 36, 38, 0.0); } },
        { "knob-middle", [=] { return slider ("/parameter-knob", juce::Slider::RotaryVerticalDrag, 36, 38, 0.5); } },
        { "knob-end", [=] { return slider ("/parameter-knob", juce::Slider::RotaryVerticalDrag, 36, 38, 1.0); } },
        { "knob-disabled", [=] { return slider ("/parameter-knob", juce::Slider::RotaryVerticalDrag, 36, 38, 0.3, false); } },
        { "transparent-knob", [=] { return slider ("/transparent-knob", juce::Slider::RotaryVerticalDrag, 89, 32, 0.5); } },
        { "level-slider", [=] { return slider ("/slider-big", juce::Slider::LinearVertical, 22, 169, 0.8); } },
        { "level-slider-disabled", [=] { return slider ("/slider-big", juce::Slider::LinearVertical, 22, 169, 0.8, false); } },
        { "pan-slider", [=] { return slider ("/slider-balance", juce::Slider::LinearHorizontal, 34, 6, 0.3); } },
        { "smart-slider", [=] { return slider ("/slider-smart2", juce::Slider::LinearVertical, 42, 200, 0.5); } },
        { "drawer-normal", [=] { return button ("/drawer-button", {}, 16, 15, toggled (false)); } },
        { "drawer-over", [=] { return button ("/drawer-button", {}, 16, 15, toggled (false, B::buttonOver)); } },
        { "drawer-pressed", [=] { return button ("/drawer-button", {}, 16, 15, toggled (false, B::buttonDown)); } },
        { "drawer-on-pressed", [=] { return button ("/drawer-button", {}, 16, 15, toggled (true, B::buttonDown)); } },
        { "drawer-on-disabled", [=] { return button ("/drawer-button", {}, 16, 15, toggled (true, B::buttonNormal, false)); } },
        { "preset-tab-on-over", [=] { return button ("/preset-tab-button", {}, 15, 16, toggled (true, B::buttonOver)); } },
        { "sync-off-over", [=] { return button ("/parameter-knob-sync-button", {}, 17, 17, toggled (false, B::buttonOver)); } },
        { "sync-on", [=] { return button ("/smart-sync-button", {}, 17, 17, toggled (true)); } },
        { "tooltip", [this]
          {
              auto& lf = lookAndFeel ("/interface");
              const juce::String tip ("*Input Level* Adjusts the level of the input signal");
              // Sized from the tip text within a 1000 × 1000 area, then drawn at exactly that
              // size.
              const auto size = lf.getTooltipBounds (tip, {}, { 0, 0, 1000, 1000 });
              return paintWith (size.getWidth(), size.getHeight(), [&] (juce::Graphics& g) { lf.drawTooltip (g, tip, size.getWidth(), size.getHeight()); });
          },
          false },
    };
}

// Every picture 3 times larger with its name, on a neutral grey.
juce::Image makeContactSheet (const std::vector<std::pair<juce::String, juce::Image>>& pictures, const juce::Font& font)
{
    // Lays out cells left to right and starts a new row when a cell would pass 1388 px. A 91 × 25
    // button takes 273 × 89 (75 plus the 14 px label); an 8 × 8 picture is widened to the 110 px
    // minimum. Each row is as tall as its tallest cell.
    constexpr int zoom = 3, margin = 12, labelHeight = 14, sheetWidth = 1400;
    struct Placed { juce::Point<int> at; int index; };
    std::vector<Placed> placed;
    int x = margin, y = margin, rowHeight = 0;
    for (int i = 0; i < (int) pictures.size(); ++i)
    {
        const auto& image = pictures[(size_t) i].second;
        const int w = juce::jmax (image.getWidth() * zoom, 110), h = image.getHeight() * zoom + labelHeight;
        if (x + w > sheetWidth - margin)
        {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        placed.push_back ({ { x, y }, i });
        x += w + margin;
        rowHeight = juce::jmax (rowHeight, h);
    }

    // Height follows from the last row's position, so the sheet just fits every cell plus a bottom
    // margin.
    juce::Image sheet (juce::Image::RGB, sheetWidth, y + rowHeight + margin, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF3C3C3C));
    // Low resampling keeps the threefold enlargement blocky, so single pixels stay visible.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setFont (font.withHeight (11.0f));
    for (const auto& p : placed)
    {
        const auto& [name, image] = pictures[(size_t) p.index];
        g.setColour (juce::Colours::white);
        // The name sits in a 14 px strip above its picture, at the cell's top-left corner.
        g.drawText (name, p.at.x, p.at.y, 200, labelHeight, juce::Justification::topLeft, false);
        g.drawImage (image, p.at.x, p.at.y + labelHeight, image.getWidth() * zoom, image.getHeight() * zoom, 0, 0,
                     image.getWidth(), image.getHeight());
    }
    return sheet;
}
} // namespace

TEST_F (SnapshotTest, EveryControlStateMatchesItsReference)
{
    const bool update = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_SNAPSHOTS", {}) == "1";
    const auto freshFolder = buildFolder().getChildFile ("ui-snapshots");
    // Cleared each run, so pictures of cases that no longer exist do not linger.
    freshFolder.deleteRecursively();

    std::vector<std::pair<juce::String, juce::Image>> pictures;
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);

        const auto fresh = c.render();
        ASSERT_TRUE (fresh.isValid());
        // Added to the sheet before the comparison check, so uncompared pictures still appear on
        // it.
        pictures.emplace_back (c.name, fresh);
        EXPECT_TRUE (testsupport::writePng (fresh, freshFolder.getChildFile (juce::String (c.name) + ".png")));

        if (! c.compared)
            continue;

        const auto referenceFile = referenceFolder().getChildFile (juce::String (c.name) + ".png");
        // In update mode the fresh picture becomes the reference and no comparison is made.
        if (update)
        {
            EXPECT_TRUE (testsupport::writePng (fresh, referenceFile));
            continue;
        }

        const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);
        ASSERT_TRUE (reference.isValid()) << "no reference: run with SOLAVIN2_UPDATE_SNAPSHOTS=1, review and commit it";
        // Sizes must match exactly before pixels are counted.
        ASSERT_EQ (fresh.getBounds(), reference.getBounds());
        // One percent of the pixels, at least 2: a 91 × 25 button may differ in 22 pixels, an 8 ×
        // 8 picture in 2.
        const int allowed = juce::jmax (2, fresh.getWidth() * fresh.getHeight() / 100);
        EXPECT_LE (testsupport::countDifferingPixels (fresh, reference), allowed) << "compare " << freshFolder.getChildFile (c.name).getFullPathName()
                                                                << ".png with the reference";
    }

    // The sheet's labels use the product font from the loaded resources.
    EXPECT_TRUE (testsupport::writePng (makeContactSheet (pictures, productFont (resources)),
                           buildFolder().getChildFile ("ui-widgets-contact-sheet.png")));
}
