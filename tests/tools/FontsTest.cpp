#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "FontConverter.h"

namespace
{
juce::File fontFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources/fonts"); }

juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;
    return new juce::CustomTypeface (in);
}

// Counts pixels with visible ink and the columns they cover, for text drawn
// white on black.
struct Ink
{
    int pixels = 0;
    int columns = 0;
};

Ink renderInk (juce::Typeface::Ptr face, const juce::String& text, float height)
{
    juce::Image image (juce::Image::RGB, 400, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (face).withHeight (height));
        g.drawSingleLineText (text, 4, 30);
    }
    Ink ink;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                ++ink.pixels;
                any = true;
            }
        ink.columns += any ? 1 : 0;
    }
    return ink;
}

struct FontsTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (FontsTest, EveryFaceLoadsAndDrawsDigitsAndTheProductName)
{
    for (const auto& source : solavin2::tools::fontSources())
    {
        SCOPED_TRACE (source.resourceFile);
        auto face = loadFace (fontFolder().getChildFile (source.resourceFile));
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), source.familyName);
        EXPECT_GT (face->getAscent(), 0.5f);

        for (const juce::String text : { "0123456789", "SOLAVIN 2" })
        {
            SCOPED_TRACE (text);
            const auto ink = renderInk (face, text, 17.0f);
            // Every character leaves its own mark: more inked columns than a
            // couple of glyphs could cover, and real strokes, not specks.
            EXPECT_GT (ink.columns, text.length() * 4);
            EXPECT_GT (ink.pixels, text.length() * 20);
        }
    }
}

TEST_F (FontsTest, TextFacesCarryLatin1AndKeepProportionalWidths)
{
    auto face = loadFace (fontFolder().getChildFile ("Myriad Web Pro Bold.bin"));
    ASSERT_NE (face, nullptr);
    const juce::Font font (face);

    for (const juce::juce_wchar c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 'z', (juce::juce_wchar) 0xe9, (juce::juce_wchar) 0xb5 })
        EXPECT_GT (font.getStringWidthFloat (juce::String::charToString (c)), 0.1f) << (int) c;

    EXPECT_GT (font.getStringWidthFloat ("W"), 1.5f * font.getStringWidthFloat ("i"));
    EXPECT_EQ (face->getStyle(), "Bold");
}

TEST_F (FontsTest, ConverterRejectsDataThatIsNoFont)
{
    const juce::MemoryBlock junk ("not a font at all", 17);
    EXPECT_TRUE (solavin2::tools::convertFont (junk, "X", false).isEmpty());
}

TEST_F (FontsTest, LicencesShipBesideTheFaces)
{
    for (const char* name : { "LICENSE-LiberationSans.txt", "LICENSE-DSEG.txt" })
        EXPECT_TRUE (fontFolder().getChildFile (name).loadFileAsString().contains ("SIL Open Font License")) << name;
}
