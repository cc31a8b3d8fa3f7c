#include "PresetDatabaseReport.h"

#include <gtest/gtest.h>

namespace
{
    struct ReportFixture
    {
        juce::ScopedJuceInitialiser_GUI juce;   // the databases broadcast on the message thread
        juce::File dir = juce::File::createTempFile ("report");
        juce::File factoryFile = (dir.createDirectory(), dir.getChildFile ("common/factory-presets.db"));
        juce::File userFile = dir.getChildFile ("user/presets.db");
        juce::StringArray events;

        ~ReportFixture() { dir.deleteRecursively(); }

        juce::StringArray report()
        {
            kq::PresetManager factory ("SOLAVIN 2", factoryFile), user ("SOLAVIN 2", userFile);
            factory.openDatabase (false);
            user.openDatabase (true);

            PresetDatabaseReporter reporter;
            reporter.showErrorBox = [this] (const juce::String& title, const juce::String& message) { events.add (title + "|" + message); };
            reporter.reveal = [this] (const juce::File& f) { events.add ("reveal|" + f.getFullPathName()); };
            reportPresetDatabaseProblems (factory, user, reporter);
            return events;
        }

        static void makeDatabase (const juce::File& f)
        {
            f.getParentDirectory().createDirectory();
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
