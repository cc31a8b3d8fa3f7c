/*
 * Checks the art pictures. One test reruns the generator into a temporary folder and compares each
 * result pixel for pixel with the copy in resources/images. Another confirms that every picture
 * and font face the editor looks up is in the embedded archive, at the expected size. The rest
 * check relations among committed pictures that the editor's drawing depends on: meters, toggle
 * frames and the two hardware panels. Comparisons use countDifferingPixels with exactMatch, so any
 * change in a pixel's ARGB value counts.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/artgen/ArtCatalog.h"
#include "ui/widgets/EditorLayout.h"
#include "resources/EmbeddedResources.h"
#include "tests/support/ImageComparison.h"
#include "tests/tools/LookedUpResources.h"

namespace
{
using namespace solavin2;

juce::File resourceFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources"); }

juce::Image loadPng (const juce::File& file) { return juce::ImageFileFormat::loadFrom (file); }

// Number of pixels of the area whose ARGB values differ.
int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    return testsupport::countDifferingPixels (a, b, testsupport::exactMatch, area);
}

// Any pixel with an alpha below 255 fails; an image with no pixels counts as opaque.
bool isOpaque (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 255)
                return false;
    return true;
}

struct ArtTest : ::testing::Test
{
    // Keeps JUCE's GUI subsystem initialised for the whole of each test.
    juce::ScopedJuceInitialiser_GUI gui;

    // A missing file gives an invalid image rather than failing here, so callers check isValid.
    juce::Image committed (const juce::String& name) const
    {
        return loadPng (resourceFolder().getChildFile ("images/" + name + ".png"));
    }
};

struct ArchiveImages
{
    // The archive is read straight from the embedded bytes, and the false flag means no copy is
    // made. zip is declared after stream because it reads from it, and members are constructed in
    // declaration order.
    juce::MemoryInputStream stream { getResourceArchiveData(), (size_t) getResourceArchiveSize(), false };
    juce::ZipFile zip { stream };

    juce::Image image (const juce::String& path)
    {
        const auto* entry = zip.getEntry (path);
        // An absent entry, or a stream that cannot be opened, gives an invalid image, which the
        // test then rejects.
        if (entry == nullptr)
            return {};
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (*entry));
        return in != nullptr ? juce::ImageFileFormat::loadFrom (*in) : juce::Image();
    }
};
} // namespace

TEST_F (ArtTest, GeneratorReproducesTheCommittedPictures)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    art::ArtFonts fonts;
    ASSERT_TRUE (fonts.load (resourceFolder().getChildFile ("fonts")));
    // generateArt returns an empty string on success; anything else is an error text, which the
    // failed assertion prints.
    ASSERT_EQ (art::generateArt (fonts, folder), juce::String());

    for (const auto& piece : art::artCatalog())
    {
        SCOPED_TRACE (piece.path);
        const auto fresh = loadPng (folder.getChildFile (piece.path));
        const auto stored = loadPng (resourceFolder().getChildFile ("images").getChildFile (piece.path));
        ASSERT_TRUE (fresh.isValid());
        ASSERT_TRUE (stored.isValid()) << "run the solavin2_update_art target and commit the pictures";
        ASSERT_EQ (fresh.getBounds(), stored.getBounds());
        // Each catalogue piece must match exactly: a single differing pixel fails.
        EXPECT_EQ (countDifferences (fresh, stored, fresh.getBounds()), 0);
    }

    // A review sheet of the fresh set, kept in the build folder.
    const juce::File sheet (juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("art-contact-sheet.png"));
    // Deleted first because FileOutputStream appends to an existing file.
    sheet.deleteFile();
    juce::FileOutputStream out (sheet);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (art::makeContactSheet (folder, fonts), out));
    folder.deleteRecursively();
}

TEST_F (ArtTest, EveryPictureTheEditorLooksUpIsInTheArchiveAtItsSize)
{
    ArchiveImages archive;
    ASSERT_GT (archive.zip.getNumEntries(), 0);
    // Each entry gives a name and the exact width and height the editor expects, so a picture that
    // is present but has another size still fails.
    for (const auto& [name, width, height] : lookedUpPictures())
    {
        SCOPED_TRACE (name);
        const auto image = archive.image ("images/" + juce::String (name) + ".png");
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), height);
    }

    for (const char* face : lookedUpFaces())
    {
        SCOPED_TRACE (face);
        const auto* entry = archive.zip.getEntry ("fonts/" + juce::String (face) + ".bin");
        ASSERT_NE (entry, nullptr);
        std::unique_ptr<juce::InputStream> in (archive.zip.createStreamForEntry (*entry));
        ASSERT_NE (in, nullptr);
        juce::Typeface::Ptr typeface (new juce::CustomTypeface (*in));
        // A width above one pixel for the sample string shows that the face loaded with real
        // glyphs.
        EXPECT_GT (juce::Font (typeface).getStringWidthFloat ("SOLAVIN 2"), 1.0f);
    }
}

TEST_F (ArtTest, MetersLightOnlyTheirSegmentsAndMatchThePanel)
{
    using namespace layout;
    const auto hwOpen = committed ("hw-open"), hwClosed = committed ("hw-closed");
    const std::pair<const char*, Rect> meters[] { { "inL", inLMeter }, { "inR", inRMeter }, { "outL", outLMeter }, { "outR", outRMeter } };

    for (const auto& [name, bounds] : meters)
    {
        SCOPED_TRACE (name);
        const auto on = committed (juce::String ("vmeter-") + name + "-on");
        const auto off = committed (juce::String ("vmeter-") + name + "-off");
        ASSERT_TRUE (on.isValid() && off.isValid());
        EXPECT_TRUE (isOpaque (on) && isOpaque (off));   // the meter component is opaque

        // Between and around the segments both pictures agree, so copying a
        // lit band of any height leaves no seam.
        juce::RectangleList<int> lit;
        // lit collects every segment's band and the clip lamp's band, which ends at
        // meterClipPosition. Rows that touch none of these bands must be identical in the on and
        // off pictures.
        for (int k = 0; k < meterSegmentCount; ++k)
            lit.add ({ 0, meterSegmentTop (k), meterSize.x, meterSegmentSize });
        lit.add ({ 0, meterClipPosition - meterClipSize, meterSize.x, meterClipSize });
        for (int y = 0; y < meterSize.y; ++y)
        {
            if (! lit.intersectsRectangle ({ 0, y, meterSize.x, 1 }))
            {
                EXPECT_EQ (countDifferences (on, off, { 0, y, meterSize.x, 1 }), 0) << "row " << y;
            }
        }

        // Every segment and the clip lamp light up.
        for (const auto& r : lit)
            EXPECT_GT (countDifferences (on, off, r), 10) << r.toString();

        // The panel shows the unlit meter exactly where the component sits.
        const auto atPanel = hwClosed.getClippedImage (art::toInt (bounds).translated (-hardwareOrigin.x, -hardwareOrigin.y));
        EXPECT_EQ (countDifferences (atPanel, off, off.getBounds()), 0);
        const auto atPanelOpen = hwOpen.getClippedImage (art::toInt (bounds).translated (-hardwareOrigin.x, -hardwareOrigin.y));
        EXPECT_EQ (countDifferences (atPanelOpen, off, off.getBounds()), 0);
    }
}

TEST_F (ArtTest, BackgroundsAreOpaqueAndToggleFramesDiffer)
{
    for (const char* name : { "bg-wood-big", "bg-wood-small", "hw-open", "hw-closed", "bg-graph", "bg-source" })
        EXPECT_TRUE (isOpaque (committed (name))) << name;

    // A film-strip button shows its toggle state only through its pictures.
    const std::pair<const char*, const char*> toggles[] {
        { "drawer-open-normal", "drawer-close-normal" }, { "drawer-open-over", "drawer-close-over" },
        { "drawer-open-down", "drawer-close-down" }, { "preset-open-normal", "preset-close-normal" },
        { "preset-open-over", "preset-close-over" }, { "preset-open-down", "preset-close-down" },
        { "parameter-knob-sync-off", "parameter-knob-sync-on" }, { "smart-sync-off", "smart-sync-on" },
        { "drawer-open-normal", "drawer-open-over" }, { "drawer-open-normal", "drawer-open-down" },
    };
    // The pairs cover on and off states as well as the drawer button's normal, over and down
    // frames. Each pair must differ in more than 8 pixels.
    for (const auto& [a, b] : toggles)
    {
        const auto first = committed (a), second = committed (b);
        EXPECT_GT (countDifferences (first, second, first.getBounds()), 8) << a << " / " << b;
    }
}

TEST_F (ArtTest, HardwareOpenAndClosedShareEverythingAboveTheDrawer)
{
    const auto open = committed ("hw-open"), closed = committed ("hw-closed");
    // Everything down to the smart displays stays put when the drawer opens.
    const int shared = layout::smartDisplayHighlight (0).bottom() + 6;
    const juce::Rectangle<int> area (0, 0, open.getWidth(), shared);
    // Both clipped images start at 0,0, so the band is compared with its origin moved to zero.
    EXPECT_EQ (countDifferences (open.getClippedImage (area), closed.getClippedImage (area), area.withZeroOrigin()), 0);
}
