/*
 * Tests that reportPresetDatabaseProblems turns the state of a factory and a user preset database
 * into error boxes and folder reveals, recorded as strings through the PresetDatabaseReporter
 * callbacks so their order can be checked. ReportFixture makes a temporary directory with paths
 * for both databases, and each call to report() builds fresh managers over whatever files are on
 * disk, runs the report and returns the events. The last test uses the shared-resources overload,
 * which also reports what was set aside while those resources were built, and only on the first
 * report.
 */
#include "ui/browser/PresetDatabaseReport.h"

#include <gtest/gtest.h>

namespace
{
    struct ReportFixture
    {
        juce::ScopedJuceInitialiser_GUI juce;   // the databases broadcast on the message thread
        juce::File dir = juce::File::createTempFile ("report");
        // The comma operator creates the temporary directory before the factory path is taken,
        // which works because dir is declared above and members initialise in declaration order.
        // The common and user subfolders are not created, so a test that wants a file there must
        // make its parent first.
        juce::File factoryFile = (dir.createDirectory(), dir.getChildFile ("common/factory-presets.db"));
        juce::File userFile = dir.getChildFile ("user/presets.db");
        juce::StringArray events;

        // Removes the whole temporary tree, including any databases the test created.
        ~ReportFixture() { dir.deleteRecursively(); }

        juce::StringArray report()
        {
            kq::PresetManager factory ("SOLAVIN 2", factoryFile), user ("SOLAVIN 2", userFile);
            factory.openDatabase (false);
            // With no files on disk, this pairing gives "missing" for the factory and "cannot be
            // created" for the user database, whose parent folder does not exist.
            user.openDatabase (true);

            PresetDatabaseReporter reporter;
            // Boxes and reveals go into one list, so the test can check both their content and the
            // order between the two callbacks.
            reporter.showErrorBox = [this] (const juce::String& title, const juce::String& message) { events.add (title + "|" + message); };
            reporter.reveal = [this] (const juce::File& f) { events.add ("reveal|" + f.getFullPathName()); };
            reportPresetDatabaseProblems (factory, user, reporter);
            return events;
        }

        static void makeDatabase (const juce::File& f)
        {
            f.getParentDirectory().createDirectory();
            // ASSERT_TRUE only returns from this helper on failure; the calling test goes on and
            // then fails at its own checks.
            ASSERT_TRUE (kq::PresetManager::createDatabase (f));
        }
    };
}

TEST (PresetDatabaseReport, GoodDatabasesSayNothing)
{
    ReportFixture f;
    ReportFixture::makeDatabase (f.factoryFile);
    ReportFixture::makeDatabase (f.userFile);
    EXPECT_TRUE (f.report().isEmpty());
}

TEST (PresetDatabaseReport, MissingFactoryAndUncreatableUserDatabaseGiveTwoBoxesFactoryFirst)
{
    ReportFixture f;
    const auto events = f.report();
    // Three events: the factory box, then the user reveal, which comes before its own box.
    ASSERT_EQ (events.size(), 3);
    EXPECT_EQ (events[0], "SOLAVIN 2 error|Installation corrupted! The database of factory presets is missing.\n\n"
                          "Run the installer again to fix the problem");
    EXPECT_EQ (events[1], "reveal|" + f.userFile.getParentDirectory().getFullPathName());
    EXPECT_EQ (events[2], "SOLAVIN 2 error|The database of presets cannot be created.\n\n"
                          "Check that you have write permissions for the following folder:\n"
                              + f.userFile.getParentDirectory().getFullPathName());
}

TEST (PresetDatabaseReport, MalformedFilesAreNamedAndShown)
{
    ReportFixture f;
    f.factoryFile.getParentDirectory().createDirectory();
    // Text that is not a database makes both files "malformed"; for the user file the reveal then
    // points at the file itself, not its folder.
    f.factoryFile.replaceWithText ("garbage");
    f.userFile.getParentDirectory().createDirectory();
    f.userFile.replaceWithText ("garbage");

    const auto events = f.report();
    ASSERT_EQ (events.size(), 3);
    EXPECT_EQ (events[0], "SOLAVIN 2 error|Installation corrupted! The database of factory presets is malformed.\n\n"
                          "Run the installer again to fix the problem");
    EXPECT_EQ (events[1], "reveal|" + f.userFile.getFullPathName());
    EXPECT_EQ (events[2], "SOLAVIN 2 error|The database of presets is malformed.\n\n"
                          "Please send the following file to Kestrane for investigation:\n" + f.userFile.getFullPathName());
}

// The first editor's report also says what the shared resources set aside
// while they were built (they may ask nothing then), once per process.
TEST (PresetDatabaseReport, WhatTheSharedResourcesKeptAsideIsToldFirstAndOnce)
{
    ReportFixture f;
    const auto user = f.dir.getChildFile ("user"), common = f.dir.getChildFile ("common");
    const auto savedUser = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_USER_DATA", {});
    const auto savedCommon = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_COMMON_DATA", {});
    // The environment variables send the shared resources' folders into the temporary directory;
    // the previous values are saved above so they can be put back at the end.
    setenv ("SOLAVIN2_USER_DATA", user.getFullPathName().toRawUTF8(), 1);
    setenv ("SOLAVIN2_COMMON_DATA", common.getFullPathName().toRawUTF8(), 1);

    const auto userFolder = SharedRes::findUserDataFolder();
    userFolder.getParentDirectory().createDirectory();
    // A plain file where the user data folder belongs is what the shared resources set aside, and
    // the first report tells of it.
    userFolder.replaceWithText ("in the way");

    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared, nullptr);

    juce::StringArray events;
    PresetDatabaseReporter reporter;
    // The message is cut at its first colon, so the path that follows it is not compared.
    reporter.showErrorBox = [&] (const juce::String& title, const juce::String& message) { events.add (title + "|" + message.upToFirstOccurrenceOf (":", false, false)); };
    reporter.reveal = [&] (const juce::File& file) { events.add ("reveal|" + file.getFileName()); };

    reportPresetDatabaseProblems (*shared, reporter);
    EXPECT_EQ (events, juce::StringArray ({ "reveal|SOLAVIN 2 (not a folder)",
                                            "SOLAVIN 2 error|The following path must be a folder, but it was a file",
                                            "SOLAVIN 2 error|Installation corrupted! The database of factory presets is missing.\n\nRun the installer again to fix the problem" }));

    events.clear();
    // A second report drops the folder notice but repeats the factory problem, because that
    // database is still not open.
    reportPresetDatabaseProblems (*shared, reporter);
    EXPECT_EQ (events, juce::StringArray ("SOLAVIN 2 error|Installation corrupted! The database of factory presets is missing.\n\nRun the installer again to fix the problem"))
        << "the folder is told once; a database that is not open, every time";

    // The user database path is taken while the singleton and its managers still exist.
    const auto userDatabase = shared->getUserPresetManager()->getDatabaseFile();
    SharedRes::deleteInstance();
    // Removes the repair lock named after the user database from both temporary folders, so it
    // does not outlive the test.
    for (auto* lockFolder : { "/var/tmp", "/tmp" })
        juce::File (lockFolder).getChildFile (kq::PresetManager::repairLockNameFor (userDatabase)).deleteFile();
    setenv ("SOLAVIN2_USER_DATA", savedUser.toRawUTF8(), 1);
    setenv ("SOLAVIN2_COMMON_DATA", savedCommon.toRawUTF8(), 1);
}
