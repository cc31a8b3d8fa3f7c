/*
 * Checks buildResourceArchive, which packs a resource folder into a zip held in a MemoryBlock. The
 * TempResources fixture turns a temporary path into a folder, writes text files into it and reads
 * back the archive's entry names in stored order. The tests pin the entry order and what is left
 * out, identical bytes from identical inputs, an optional catalog and failure on a missing folder.
 * The last test checks that the archive embedded in the program equals one built now from the
 * source tree's resources folder.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "tools/archivegen/ArchiveBuilder.h"
#include "resources/EmbeddedResources.h"

namespace
{
struct TempResources : ::testing::Test
{
    // Only the unique path is used: SetUp makes a folder there, and TearDown deletes it with
    // everything written inside.
    juce::TemporaryFile temp;
    juce::File root = temp.getFile();

    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }

    void write (const juce::String& path, const juce::String& text)
    {
        auto f = root.getChildFile (path);
        // Nested paths such as images/about/logo.png need their folders made before the text can
        // be written.
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text));
    }

    juce::StringArray entriesOf (const juce::MemoryBlock& archive)
    {
        // False makes the stream read the block in place rather than copying it.
        juce::MemoryInputStream in (archive, false);
        juce::ZipFile zip (in);
        juce::StringArray names;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add (zip.getEntry (i)->filename);
        return names;
    }
};
} // namespace

TEST_F (TempResources, EntriesComeInTheFixedOrderWithoutDotFilesOrStrayFolders)
{
    write ("fonts/b.bin", "b");
    write ("fonts/a.bin", "a");
    write ("images/z.png", "z");
    write ("images/about/logo.png", "l");
    write ("images/B.png", "B");
    write ("images/.DS_Store", "x");
    write ("images/about/.hidden.png", "x");
    write ("other/ignored.txt", "x");
    write ("catalog.xml", "<catalog/>");

    juce::MemoryBlock archive;
    ASSERT_TRUE (solavin2::tools::buildResourceArchive (root, archive));

    // The catalog comes first, then images before fonts. Within a folder, files in byte order (B
    // before z) come before subfolders, and each folder gets its own entry. Dot files and the
    // other folder are absent.
    const juce::StringArray expected { "catalog.xml", "images/", "images/B.png", "images/z.png",
                                       "images/about/", "images/about/logo.png",
                                       "fonts/", "fonts/a.bin", "fonts/b.bin" };
    EXPECT_EQ (entriesOf (archive), expected);
}

TEST_F (TempResources, SameInputsGiveTheSameBytesAndContentsRoundTrip)
{
    write ("catalog.xml", "<catalog version=\"1\"/>");
    write ("images/a.png", juce::String::repeatedString ("pixels", 500));

    juce::MemoryBlock first, second;
    ASSERT_TRUE (solavin2::tools::buildResourceArchive (root, first));
    // A later modification time on disk must not reach the archive.
    root.getChildFile ("catalog.xml").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (5));
    ASSERT_TRUE (solavin2::tools::buildResourceArchive (root, second));
    EXPECT_EQ (first, second);

    juce::MemoryInputStream in (first, false);
    juce::ZipFile zip (in);
    std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (*zip.getEntry ("images/a.png")));
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->readEntireStreamAsString(), juce::String::repeatedString ("pixels", 500));
}

TEST_F (TempResources, CatalogIsOptionalAndAMissingFolderFails)
{
    write ("images/a.png", "a");
    juce::MemoryBlock archive;
    ASSERT_TRUE (solavin2::tools::buildResourceArchive (root, archive));
    EXPECT_EQ (entriesOf (archive), (juce::StringArray { "images/", "images/a.png" }));

    EXPECT_FALSE (solavin2::tools::buildResourceArchive (root.getChildFile ("missing"), archive));
}

TEST (EmbeddedArchive, MatchesTheResourceFolder)
{
    // The archive is built from the checked-in resources at test time, so the embedded copy must
    // match what the builder makes now.
    const juce::File resources = juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources");
    juce::MemoryBlock expected;
    ASSERT_TRUE (solavin2::tools::buildResourceArchive (resources, expected));

    // Sizes are compared first so that memcmp never reads past the embedded data.
    ASSERT_EQ ((size_t) solavin2::getResourceArchiveSize(), expected.getSize());
    EXPECT_EQ (std::memcmp (solavin2::getResourceArchiveData(), expected.getData(), expected.getSize()), 0);
}
