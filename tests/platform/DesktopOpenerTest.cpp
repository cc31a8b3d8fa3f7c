#include "platform/DesktopOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Files and folders go to the desktop's opener as its one argument whatever
// their names hold, and are never run themselves; an opener of the test's
// own, first on the search path, writes down what it was given.
namespace
{
class FakeOpener
{
public:
    FakeOpener()
    {
        folder.createDirectory();
        const auto opener = folder.getChildFile ("xdg-open");
        // JUCE would end the lines with CR LF, and "/bin/sh\r" is no interpreter.
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n",
                                false, false, "\n");
        opener.setExecutePermission (true);
        setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // The number of arguments, then each, once the opener has run.
    juce::StringArray takeArguments()
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        auto lines = juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
        record.deleteFile();
        return lines;
    }

    const juce::File folder = juce::File::createTempFile ("desktop-opener");
    const juce::File record = folder.getChildFile ("xdg-open.args");
    const juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
};

TEST (DesktopOpener, GetsFilesAndFoldersAsOneArgumentAndRunsNothing)
{
    FakeOpener opener;
    const auto targets = opener.folder.getChildFile ("targets");
    const auto witness = opener.folder.getChildFile ("ran");
    ASSERT_TRUE (targets.createDirectory());

    // A shell reading these names would run the commands in them.
    const auto program = targets.getChildFile ("run me.sh");
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\ntouch '" + witness.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));
    const juce::File files[] {
        targets.getChildFile ("SOLAVIN 2 Manual.pdf"),
        targets.getChildFile ("it's $(touch '" + witness.getFullPathName() + "') `id` & more;.pdf"),
        targets.getChildFile ("a folder \"quoted\""),
        program,
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE ((file.getFileName().startsWith ("a folder") ? file.createDirectory() : file.create()).wasOk());
        EXPECT_TRUE (solavin2::platform::openWithDesktop (file));
        EXPECT_EQ (opener.takeArguments(), juce::StringArray ("1", file.getFullPathName()));
    }
    EXPECT_FALSE (witness.exists());
}

TEST (DesktopOpener, StartsNothingForAMissingFileOrWithoutAnOpener)
{
    FakeOpener opener;
    EXPECT_FALSE (solavin2::platform::openWithDesktop (opener.folder.getChildFile ("no such manual.pdf")));
    EXPECT_FALSE (solavin2::platform::startDesktopOpener ({}));
    EXPECT_FALSE (opener.record.exists());

    const auto empty = opener.folder.getChildFile ("empty");
    ASSERT_TRUE (empty.createDirectory());
    setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (solavin2::platform::openWithDesktop (opener.folder));
}
} // namespace
