/*
 * Checks the headless drawing and the state logic of several small widgets: the bar meter's
 * segment rounding, its time-based fall and repaint signal, sprite frames, the image panel, the
 * text component's margins and the text editor factory. The helpers fill plain pictures, take a
 * snapshot of a component at scale 1, and reduce a snapshot to the rows of one colour or to the
 * box of its visible pixels, which the tests compare with expected geometry. The meter fixture
 * gives the meter a clock that reads `now`, so a test advances time by raising `now` between calls
 * to setLevel.
 */
#include "ui/widgets/BarMeter.h"
#include "ui/widgets/HackedTextEditor1.h"
#include "ui/widgets/ImagePanel.h"
#include "ui/widgets/SpriteComponent.h"
#include "ui/widgets/TextComponent.h"

#include <gtest/gtest.h>

namespace
{
juce::Image filled (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::Image snapshot (juce::Component& c)
{
    // The snapshot is converted to ARGB so that pixel and alpha reads see one known format.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
}

// The rows of a snapshot whose middle pixel is the colour.
juce::SparseSet<int> rowsOf (const juce::Image& image, juce::Colour colour)
{
    juce::SparseSet<int> rows;
    // Only the middle column is sampled, so a colour that misses x = width / 2 is not counted.
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (image.getWidth() / 2, y) == colour)
            rows.addRange ({ y, y + 1 });
    return rows;
}

// The bounding box of the pixels that are not fully transparent.
juce::Rectangle<int> paintedArea (const juce::Image& image)
{
    juce::Rectangle<int> area;
    // This visits every pixel, so each call costs width × height reads.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

struct MeterFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The meter reads this through the lambda below, so time stands still until a test raises it.
    juce::int64 now = 1000;
    // The off and on pictures are as large as the meter, 16 × 206, so white rows in a snapshot can
    // only come from the on picture.
    const juce::Image off = filled (16, 206, juce::Colours::black);
    const juce::Image on = filled (16, 206, juce::Colours::white);
    // The meter holds pointers to off and on; they are declared above it, so they are built before
    // it and destroyed after it.
    kq::BarMeter meter { "meter", &off, &on, [this] { return now; } };

    MeterFixture() { meter.setBounds (0, 0, 16, 206); }
};
} // namespace

TEST (BarMeter, LitSegmentsRoundHalvesToEven)
{
    // 29 / 62 × 31 = 899 / 62 = 14.5 exactly, and the assert makes sure float arithmetic keeps it
    // exact, so the expected 14 can only come from rounding the half to the even neighbour.
    const float halfBelowEven = 29.0f / 62.0f;   // 31 x it is exactly 14.5
    ASSERT_EQ (31.0f * halfBelowEven, 14.5f);

    const struct
    {
        float level;
        int lit;
    } cases[] { { 0.0f, 0 }, { 0.25f, 8 }, { 0.5f, 16 }, { halfBelowEven, 14 }, { 0.75f, 23 }, { 1.0f, 31 }, { 0.01f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (kq::BarMeter::litSegmentsFor (c.level), c.lit) << c.level;

    // The whole column reaches from y = 16 to the base line.
    EXPECT_EQ (kq::BarMeter::baseLine - kq::BarMeter::litExtent (31), 16);
    EXPECT_EQ (kq::BarMeter::litExtent (1), 5);
    EXPECT_EQ (kq::BarMeter::litExtent (0), 0);
}

TEST_F (MeterFixture, FallsByElapsedTimeAndJumpsUpAtOnce)
{
    // At 0.67 per second the level after tick t is 0.5 − 0.67 × 0.05t; at tick 15 (0.75 s) that is
    // −0.0025, so from then on the expected level is clamped to 0.
    meter.setDecayRate (0.67f);
    meter.setLevel (0.5f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f);

    // The editor's timer feeds silence every 50 ms.
    for (int tick = 1; tick <= 20; ++tick)
    {
        now += 50;
        meter.setLevel (0.0f);
        const float seconds = 0.05f * (float) tick;
        EXPECT_NEAR (meter.getLevel(), juce::jmax (0.0f, 0.5f - 0.67f * seconds), 1.0e-5f) << seconds << " s";
        EXPECT_EQ (meter.getLitSegments(), kq::BarMeter::litSegmentsFor (meter.getLevel()));
    }
    EXPECT_EQ (meter.getLevel(), 0.0f);

    now += 50;
    // A rising input is taken at once, even though 50 ms have passed.
    meter.setLevel (0.3f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.3f);

    // Without decay the meter follows its input.
    meter.setDecayRate (0.0f);
    meter.setLevel (0.1f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.1f);
}

TEST_F (MeterFixture, RepaintsOnlyWhenTheLitSegmentsOrTheClipLampChange)
{
    EXPECT_TRUE (meter.setLevel (0.5f));
    EXPECT_FALSE (meter.setLevel (0.5f));     // same level, no time
    // 0.505 × 31 = 15.655, which still rounds to 16 segments, so nothing needs repainting.
    EXPECT_FALSE (meter.setLevel (0.505f));   // still 16 segments
    EXPECT_TRUE (meter.setLevel (0.6f));
    EXPECT_TRUE (meter.setLevel (1.0f));      // 31 segments and the clip lamp
    EXPECT_FALSE (meter.setLevel (1.7f));     // shown as 1.0 again
    // 0.99 × 31 = 30.69 rounds to 31, so only the lamp going out makes this call return true.
    EXPECT_TRUE (meter.setLevel (0.99f));     // still 31 segments, but the lamp goes out
    EXPECT_FALSE (meter.setLevel (0.985f));   // 30.54 segments: still 31
}

TEST_F (MeterFixture, PaintsTheLitColumnAndTheClipLampFromTheOnPicture)
{
    meter.setLevel (1.5f);   // over the top: everything lit, clip lamp on
    EXPECT_EQ (meter.getLevel(), 1.0f);
    EXPECT_EQ (meter.getLitSegments(), 31);

    juce::SparseSet<int> expected;
    // The lamp covers rows 5 to 14; row 15 stays dark, and rows 201 to 205 below the base line are
    // never lit.
    expected.addRange ({ 5, 15 });     // the clip lamp
    expected.addRange ({ 16, 201 });   // 31 segments up from the base line
    EXPECT_EQ (rowsOf (snapshot (meter), juce::Colours::white), expected);

    EXPECT_TRUE (meter.setLevel (0.5f));   // the lamp goes out
    juce::SparseSet<int> half;
    half.addRange ({ 201 - kq::BarMeter::litExtent (16), 201 });
    EXPECT_EQ (rowsOf (snapshot (meter), juce::Colours::white), half);

    meter.setLevel (0.0f);
    EXPECT_TRUE (rowsOf (snapshot (meter), juce::Colours::white).isEmpty());
}

TEST (SpriteComponent, DrawsTheCurrentFrameAtItsPlaceAndOpacity)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto red = filled (4, 5, juce::Colours::red);
    kq::SpriteComponent sprite ("hardware", 3);
    sprite.setBounds (0, 0, 20, 20);
    sprite.setFrame (0, &red, { 2.0f, 3.0f }, 1.0f);
    sprite.setFrame (2, &red, { 10.0f, 1.0f }, 0.5f);

    auto image = snapshot (sprite);
    EXPECT_EQ (paintedArea (image), juce::Rectangle<int> (2, 3, 4, 5));
    EXPECT_EQ (image.getPixelAt (3, 4), juce::Colours::red);

    sprite.setCurrentFrame (1);   // empty
    EXPECT_TRUE (paintedArea (snapshot (sprite)).isEmpty());

    sprite.setCurrentFrame (2);
    image = snapshot (sprite);
    EXPECT_EQ (paintedArea (image), juce::Rectangle<int> (10, 1, 4, 5));
    // Half opacity gives about 0.5 × 255 ≈ 128 alpha.
    EXPECT_NEAR (image.getPixelAt (11, 2).getAlpha(), 128, 2);

    sprite.setFrame (2, nullptr, {}, 1.0f);   // emptied
    EXPECT_TRUE (paintedArea (snapshot (sprite)).isEmpty());
}

TEST (ImagePanel, DrawsItsDrawableCentredAndInProportion)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kq::ImagePanel panel ("panel");
    panel.setBounds (0, 0, 40, 40);
    EXPECT_TRUE (paintedArea (snapshot (panel)).isEmpty());   // as the editor leaves it

    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (filled (10, 5, juce::Colours::red));
    panel.setDrawable (std::move (drawable));
    // The 10 × 5 picture scales by 4 to 40 × 20 and is centred vertically: (40 − 20) / 2 = 10.
    EXPECT_EQ (paintedArea (snapshot (panel)), juce::Rectangle<int> (0, 10, 40, 20));

    panel.setDrawable (nullptr);
    EXPECT_TRUE (paintedArea (snapshot (panel)).isEmpty());
}

TEST (TextComponent, DrawsItsTextInItsTextColourWithinTheMargins)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kq::TextComponent text ("text");
    text.setBounds (0, 0, 120, 40);
    text.setMargins ({ 10, 12, 10, 4 });
    text.setColour (kq::TextComponent::textColourId, juce::Colours::red);
    text.setText ("Reverb", juce::Font (14.0f));

    const auto image = snapshot (text);
    const auto area = paintedArea (image);
    ASSERT_FALSE (area.isEmpty());
    // Inside the margins, give or take a pixel of anti-aliasing.
    EXPECT_TRUE (juce::Rectangle<int> (10, 12, 100, 24).expanded (1).contains (area)) << area.toString();
    // The width check makes sure real text was drawn, not just a few stray pixels.
    EXPECT_GT (area.getWidth(), 30);
}

TEST (TextEditorFactory, GivesPlainEditorsOutsideAPlugIn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The test runs outside any plug-in host, so the factory hands out plain editors that are not
    // HackedTextEditor1 but keep the given name.
    EXPECT_TRUE (kq::usesPlainTextEditors());
    const auto editor = kq::createTextEditor ("paramEditor;decay");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "paramEditor;decay");
    EXPECT_EQ (dynamic_cast<kq::HackedTextEditor1*> (editor.get()), nullptr);
}
