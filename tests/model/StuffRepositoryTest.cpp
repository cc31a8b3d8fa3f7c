/*
 * Tests a resource repository that files every object under a rooted name derived from its archive
 * path. ArchiveMaker builds ZIP archives in memory, loadArchive reads them, and typed getters hand
 * back XML, images, fonts, points, rectangles, drawables and look-and-feels. The tests pin down
 * the name mapping, which entries decode and which are dropped, that replaced objects stay alive,
 * that drawables and look-and-feels come from an interface maker run once on first request, and
 * that a look-and-feel made the default is handed back on destruction.
 */
#include "model/StuffRepository.h"

#include <gtest/gtest.h>

namespace
{
// Builds a ZIP archive in memory from (path, bytes) pairs.
class ArchiveMaker
{
public:
    ArchiveMaker& add (const juce::String& path, const juce::MemoryBlock& bytes, int compression = 6)
    {
        // An empty block gets an empty stream, so a path ending in "/" such as "images/" becomes a
        // directory entry; otherwise the stream holds its own copy of the bytes, and the builder
        // takes ownership of the stream.
        auto* stream = bytes.isEmpty() ? new juce::MemoryInputStream ("", 0, false)
                                       : new juce::MemoryInputStream (bytes, true);
        // Compression runs from 0 (stored) to 9; the fixed time stamp makes each build of the same
        // entries produce the same archive.
        builder.addEntry (stream, compression, path, juce::Time (2024, 0, 1, 12, 0));
        return *this;
    }

    ArchiveMaker& add (const juce::String& path, const juce::String& text)
    {
        // Stores the UTF-8 bytes of the text without a terminating NUL.
        return add (path, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    juce::MemoryBlock build()
    {
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

private:
    juce::ZipFile::Builder builder;
};

juce::MemoryBlock pngBytes (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.setPixelAt (0, 0, juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock jpegBytes (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A bold face named "Test Face" with ascent 0.8 and a single square glyph for 'A', serialised as a
// CustomTypeface; the test checks the stored name and that 'A' has a width.
juce::MemoryBlock fontBytes (const juce::String& name)
{
    juce::CustomTypeface typeface;
    typeface.setCharacteristics (name, 0.8f, true, false, ' ');
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 0.5f, 0.5f);
    typeface.addGlyph ('A', square, 0.6f);

    juce::MemoryOutputStream out;
    typeface.writeToStream (out);
    return out.getMemoryBlock();
}

TEST (StuffRepository, ResourceNamesComeFromArchivePaths)
{
    // A leading "/" is added unless present, and only the last extension is dropped:
    // "images/a.b.png" becomes "/images/a.b".
    EXPECT_EQ (kq::StuffRepository::resourceNameForPath ("images/about/logo-vst.png"), "/images/about/logo-vst");
    EXPECT_EQ (kq::StuffRepository::resourceNameForPath ("catalog.xml"), "/catalog");
    EXPECT_EQ (kq::StuffRepository::resourceNameForPath ("fonts/DS-Digital Bold.bin"), "/fonts/DS-Digital Bold");
    EXPECT_EQ (kq::StuffRepository::resourceNameForPath ("/rooted/readme"), "/rooted/readme");
    EXPECT_EQ (kq::StuffRepository::resourceNameForPath ("images/a.b.png"), "/images/a.b");
}

TEST (StuffRepository, LoadsEveryKindOfEntryFromAnArchive)
{
    const auto archive = ArchiveMaker()
                             .add ("catalog.xml", "<catalog><entry id=\"TA_X\"/></catalog>")
                             .add ("images/", juce::MemoryBlock())
                             .add ("images/bg-graph.png", pngBytes (32, 17), 0)
                             .add ("images/about/logo-vst.PNG", pngBytes (60, 37))
                             .add ("images/.hidden.png", pngBytes (3, 3))
                             .add ("images/broken.png", "not a picture")
                             .add ("images/broken.jpg", "not a picture either")
                             .add ("images/photo.JPEG", jpegBytes (9, 5))
                             .add ("broken.xml", "plain text, no element")
                             .add ("fonts/Test Face Bold.bin", fontBytes ("Test Face"))
                             .add ("fonts/garbage.bin", "not a font")
                             .add ("layout/points.txt", "knob : 12, 34  # the first\n\n# only a comment\nother:5,\n")
                             .add ("rectangles.txt", "panel: 1, 2, 300, 400\nshort: 7,,9\n")
                             .add ("notes/readme.txt", "ignored")
                             .build();

    kq::StuffRepository repository;
    // Each entry covers one case: a directory entry, stored and compressed PNGs, an upper-case
    // extension, a dot-file, undecodable images and XML, a font and a non-font, and two text
    // layouts.
    repository.loadArchive (archive.getData(), archive.getSize());

    ASSERT_NE (repository.getXml ("/catalog"), nullptr);
    EXPECT_TRUE (repository.getXml ("/catalog")->hasTagName ("catalog"));
    EXPECT_EQ (repository.getXml ("/broken"), nullptr);

    // A short image name resolves under "/images", and the rooted form returns the very same
    // object.
    auto* graph = repository.getImage ("bg-graph");
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph, repository.getImage ("/images/bg-graph")) << "a rooted name is used unchanged";
    EXPECT_EQ (graph->getWidth(), 32);
    EXPECT_EQ (graph->getHeight(), 17);

    auto* logo = repository.getImage ("about/logo-vst");
    ASSERT_NE (logo, nullptr) << "suffixes are matched without case";
    EXPECT_EQ (logo->getWidth(), 60);
    // A file whose name starts with a dot is dropped, under either name.
    EXPECT_EQ (repository.getImage ("/images/.hidden"), nullptr);
    EXPECT_EQ (repository.getImage (".hidden"), nullptr);
    // Neither broken.png nor broken.jpg decodes, so neither claims the shared name "broken".
    EXPECT_EQ (repository.getImage ("broken"), nullptr);
    ASSERT_NE (repository.getImage ("photo"), nullptr);
    EXPECT_EQ (repository.getImage ("photo")->getWidth(), 9);
    EXPECT_EQ (repository.getImage ("bg-wood-big"), nullptr);

    // A short font name resolves under "/fonts"; getName reports the face name stored in the data,
    // not the file name.
    auto font = repository.getFont ("Test Face Bold");
    ASSERT_NE (font, nullptr);
    EXPECT_EQ (font, repository.getFont ("/fonts/Test Face Bold"));
    EXPECT_EQ (font->getName(), "Test Face");
    EXPECT_GT (juce::Font (font).withHeight (14.0f).getStringWidthFloat ("A"), 0.0f);
    EXPECT_EQ (repository.getFont ("garbage"), nullptr);

    // Lines read "name: x, y", with "#" comments and blank lines skipped; a name is prefixed by
    // the folder of its text file, so layout/points.txt gives "/layout/knob" and rectangles.txt at
    // the root gives "/panel".
    ASSERT_NE (repository.getPoint ("/layout/knob"), nullptr);
    EXPECT_EQ (*repository.getPoint ("/layout/knob"), juce::Point<int> (12, 34));
    // A missing number reads 0: "other:5," gives (5, 0) and "short: 7,,9" gives (7, 0, 9, 0).
    EXPECT_EQ (*repository.getPoint ("/layout/other"), juce::Point<int> (5, 0));
    EXPECT_EQ (*repository.getRectangle ("/panel"), juce::Rectangle<int> (1, 2, 300, 400));
    EXPECT_EQ (*repository.getRectangle ("/short"), juce::Rectangle<int> (7, 0, 9, 0));
    EXPECT_EQ (repository.getXml ("/notes/readme"), nullptr);
}

TEST (StuffRepository, AnArchiveThatIsNoArchiveLoadsNothing)
{
    kq::StuffRepository repository;
    const char junk[] = "PK but not really a zip archive";
    // Neither data that merely begins with "PK" nor a null pointer of size 0 loads anything.
    repository.loadArchive (junk, sizeof (junk));
    repository.loadArchive (nullptr, 0);
    EXPECT_EQ (repository.getXml ("/catalog"), nullptr);
}

TEST (StuffRepository, ReplacedObjectsStayValidUntilTheRepositoryGoes)
{
    kq::StuffRepository repository;
    repository.addXml ("/doc", std::make_unique<juce::XmlElement> ("first"));
    auto* first = repository.getXml ("/doc");
    repository.addXml ("/doc", std::make_unique<juce::XmlElement> ("second"));

    EXPECT_TRUE (repository.getXml ("/doc")->hasTagName ("second"));
    // The earlier pointer still reaches the replaced element, so the repository keeps replaced
    // objects alive until it is itself destroyed.
    EXPECT_TRUE (first->hasTagName ("first"));
    EXPECT_EQ (repository.getDrawable ("/none"), nullptr);
    EXPECT_EQ (repository.getLookAndFeel ("/none"), nullptr);
}

// Images decode when first asked for, and the drawables and look-and-feels
// drawn from them are built when the first of either is asked for: an image
// read from an archive later still replaces one handed out before, which
// stays valid.
TEST (StuffRepository, ImagesDrawablesAndLookAndFeelsAreMadeWhenFirstAskedFor)
{
    kq::StuffRepository repository;
    int made = 0;
    // The maker receives the repository itself and fills in drawables and look-and-feels; made
    // counts how often it runs.
    repository.setInterfaceMaker ([&made] (kq::StuffRepository& target)
    {
        ++made;
        // Images can already be fetched from inside the maker.
        ASSERT_NE (target.getImage ("knob"), nullptr);
        target.addDrawable ("/arrow", std::make_unique<juce::DrawablePath>());
        target.addLookAndFeel ("/knob", std::make_unique<juce::LookAndFeel_V4>());
        EXPECT_EQ (target.getLookAndFeel ("/none"), nullptr);
    });

    repository.addImage ("/images/knob", juce::Image (juce::Image::ARGB, 4, 4, true));
    auto* first = repository.getImage ("knob");
    const auto archive = ArchiveMaker().add ("images/knob.png", pngBytes (8, 3)).build();
    repository.loadArchive (archive.getData(), archive.getSize());
    // Adding images, loading an archive and fetching an image never run the maker.
    EXPECT_EQ (made, 0);

    // The first drawable request runs the maker once; the look-and-feel requests after it, even
    // for an unknown name, do not run it again.
    ASSERT_NE (repository.getDrawable ("/arrow"), nullptr);
    EXPECT_EQ (made, 1);
    ASSERT_NE (repository.getLookAndFeel ("/knob"), nullptr);
    EXPECT_EQ (repository.getLookAndFeel ("/none"), nullptr);
    EXPECT_EQ (made, 1);
    // The archive's 8-wide knob replaced the added one, while the pointer taken earlier still
    // shows the 4-wide image.
    EXPECT_EQ (repository.getImage ("knob")->getWidth(), 8);
    EXPECT_EQ (first->getWidth(), 4);
}

TEST (StuffRepository, DefaultLookAndFeelIsHandedBackBeforeItIsDeleted)
{
    juce::LookAndFeel* ours = nullptr;

    {
        kq::StuffRepository repository;
        repository.addLookAndFeel ("/interface", std::make_unique<juce::LookAndFeel_V2>());
        ours = repository.getLookAndFeel ("/interface");
        // An unknown name is reported as false.
        EXPECT_FALSE (repository.makeDefaultLookAndFeel ("/none"));
        EXPECT_TRUE (repository.makeDefaultLookAndFeel ("/interface"));
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), ours);
    }

    // Once the repository is gone the default is no longer its object, so the destructor put
    // another default in place before deleting its own.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), ours);
}
} // namespace
