/*
 * Checks the bitmap fonts the program ships: each converted face must load as a
 * juce::CustomTypeface and draw legible text. The text faces must cover characters beyond ASCII
 * and keep kerning. The converter must reject non-font data, and the committed faces must match
 * what the converter produces from the installed TrueType sources. A GUI initialiser in the
 * fixture lets the tests draw into images.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/fontgen/FontConverter.h"

namespace
{
juce::File fontFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources/fonts"); }

juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;
    // Returns null only when the file cannot be opened; a file that opens but holds bad data still
    // produces a face.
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
    // The final true clears the 400 by 40 image to black, so only drawn text can pass the
    // brightness test below.
    juce::Image image (juce::Image::RGB, 400, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (face).withHeight (height));
        // Drawn from x = 4 on a baseline at y = 30, leaving room for ascenders above and
        // descenders below within the 40 rows.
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
    // Held for each test's lifetime, so fonts and Graphics are used only while JUCE's GUI support
    // is running.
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
            // For the ten digits this asks for more than 40 inked columns and more than 200 inked
            // pixels at 17 px height.
            EXPECT_GT (ink.pixels, text.length() * 20);
        }
    }
}

TEST_F (FontsTest, TextFacesCarryLatin1AndKeepProportionalWidths)
{
    auto face = loadFace (fontFolder().getChildFile ("Myriad Web Pro Bold.bin"));
    ASSERT_NE (face, nullptr);
    const juce::Font font (face);

    // Two ASCII letters and two code points above 0x7f must each have a width above 0.1.
    for (const juce::juce_wchar c : { (juce::juce_wchar) 'A', (juce::juce_wchar) 'z', (juce::juce_wchar) 0xe9, (juce::juce_wchar) 0xb5 })
        EXPECT_GT (font.getStringWidthFloat (juce::String::charToString (c)), 0.1f) << (int) c;

    // A monospaced face would make W and i equally wide, so the 1.5 factor fails any face that
    // lost its proportional advances.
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

TEST_F (FontsTest, CommittedFacesAreWhatTheConverterMakes)
{
    // Compared uncompressed: the gzip bytes may change with the zlib version.
    auto inflate = [] (const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream raw (data, false);
        juce::GZIPDecompressorInputStream unzipped (raw);
        juce::MemoryBlock out;
        unzipped.readIntoMemoryBlock (out);
        return out;
    };

    for (const auto& source : solavin2::tools::fontSources())
    {
        SCOPED_TRACE (source.resourceFile);
        juce::MemoryBlock ttf, committed;
        if (! juce::File (source.sourceFile).loadFileAsData (ttf))
            GTEST_SKIP() << "font package not installed: " << source.sourceFile;
        ASSERT_TRUE (fontFolder().getChildFile (source.resourceFile).loadFileAsData (committed));
        const auto fresh = solavin2::tools::convertFont (ttf, source.familyName, source.bold);
        ASSERT_FALSE (fresh.isEmpty());
        EXPECT_TRUE (inflate (fresh) == inflate (committed)) << "run the solavin2_update_fonts target and commit the faces";
    }
}

TEST_F (FontsTest, KerningSurvivesInBothCharacterOrders)
{
    auto face = loadFace (fontFolder().getChildFile ("Myriad Web Pro Bold.bin"));
    ASSERT_NE (face, nullptr);
    const auto font = juce::Font (face).withHeight (100.0f);
    // "To" pairs a character with a later one, "VA" with an earlier one.
    for (const char* pair : { "To", "AV", "VA" })
    {
        const juce::String text (pair);
        const float apart = font.getStringWidthFloat (text.substring (0, 1)) + font.getStringWidthFloat (text.substring (1));
        // At 100 px height, kerning must pull each pair in by more than 2 px compared with drawing
        // the two characters separately.
        EXPECT_LT (font.getStringWidthFloat (text), apart - 2.0f) << pair;
    }
}
