// The one reader of files from outside: whatever lies at the path, it
// returns at once with the file's bytes or the reason it took none.
#include "tests/support/HostileFiles.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace
{
using Outcome = solavin2::platform::RegularFileRead::Outcome;
using namespace testsupport::hostile;

// Each case makes its own thing at path; the folder holds it and the link target.
class RegularFileTest : public ::testing::Test
{
protected:
    ~RegularFileTest() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("regular-file");
    juce::File path = (folder.createDirectory(), folder.getChildFile ("input"));
};

// Sizes 1000 and 1001 bytes fall either side of this limit: the first reads and the second is
// tooLarge.
constexpr juce::int64 bound = 1000;

TEST_F (RegularFileTest, OnlyARegularFileWithinTheBoundIsRead)
{
    const juce::String text ("a real file\n");
    // Target for the link case: a link to a regular file is followed and its target read.
    const auto sibling = folder.getChildFile ("real.txt");
    ASSERT_TRUE (sibling.replaceWithText (text));

    struct Case
    {
        HostileFile file;
        Outcome outcome;
    };
    std::vector<Case> cases {
        { { "a regular file", [&] (const juce::File& f) { return f.replaceWithText (text, false, false, nullptr); } }, Outcome::read },
        { { "an empty file", [] (const juce::File& f) { return f.create().wasOk(); } }, Outcome::read },
        { { "a link to a regular file", [&] (const juce::File& f) { return linkTo (f, sibling.getFullPathName().toRawUTF8()); } }, Outcome::read },
        { { "exactly the bound", [] (const juce::File& f) { return makeHuge (f, {}, bound); } }, Outcome::read },
        { { "one byte more", [] (const juce::File& f) { return makeHuge (f, {}, bound + 1); } }, Outcome::tooLarge },
        { { "nothing", [] (const juce::File&) { return true; } }, Outcome::missing },
        { { "a link to nothing", [] (const juce::File& f) { return linkTo (f, "/nonexistent/solavin2"); } }, Outcome::missing },
    };
    // The shared list is expected to be refused as not regular, except its 300 MB entry: it is a
    // file far beyond the 1000-byte bound, so it is tooLarge.
    for (auto& thing : thingsThatAreNoFile ("a real file"))
        cases.push_back ({ thing, juce::String (thing.what) == "300 MB" ? Outcome::tooLarge : Outcome::notRegularFile });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.what);
        // Removes what the previous case made, whatever kind it is.
        ASSERT_TRUE (path.deleteRecursively());
        ASSERT_TRUE (c.file.make (path));

        solavin2::platform::RegularFileRead read;
        returnsWithin (hangLimitSeconds, c.file.what, [&] { read = solavin2::platform::readRegularFile (path, bound); });

        EXPECT_EQ (read.outcome, c.outcome) << read.describeProblem();
        // A problem is described exactly when the outcome is not read.
        EXPECT_EQ (read.describeProblem().isEmpty(), c.outcome == Outcome::read);
        if (c.outcome != Outcome::read)
        {
            EXPECT_TRUE (read.bytes.isEmpty());
        }
    }

    // The loop checks outcomes only; this re-creates the regular file and checks that the bytes
    // returned are its exact UTF-8 contents.
    ASSERT_TRUE (path.deleteRecursively());
    ASSERT_TRUE (path.replaceWithText (text, false, false, nullptr));
    const auto read = solavin2::platform::readRegularFile (path, bound);
    EXPECT_EQ (read.bytes, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// A FIFO that a writer holds open and keeps filling is refused just the
// same, before a byte of it is read.
TEST_F (RegularFileTest, AFifoWithAWriterIsRefusedToo)
{
    ASSERT_TRUE (makeFifo (path));
    // O_RDWR with O_NONBLOCK opens the FIFO without waiting for a reader, and keeps a writer
    // attached for the whole read.
    const int writer = ::open (path.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
    ASSERT_GE (writer, 0);
    // Puts 13 bytes in the FIFO, so there is data to read if the reader did not check the file
    // type first.
    ASSERT_EQ (::write (writer, "<PROPERTIES/>", 13), 13);

    solavin2::platform::RegularFileRead read;
    returnsWithin (hangLimitSeconds, "a FIFO with a writer", [&] { read = solavin2::platform::readRegularFile (path, bound); });
    EXPECT_EQ (read.outcome, Outcome::notRegularFile);
    ::close (writer);
}
} // namespace
