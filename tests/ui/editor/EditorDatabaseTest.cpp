#include "tests/ui/editor/EditorFixture.h"
#include "tests/support/MessagePump.h"
#include "ui/browser/PresetDatabaseReport.h"
#include "ui/browser/PresetManagerComponent.h"

#include <gtest/gtest.h>

// What the first editor does with the preset databases, over every pair of
// states of the factory and the user database: which banks the user
// database ends with, which boxes the user sees and in which order (with the
// file browser opened before its box), told again by the next editor, and
// that no file of the user's was changed.
namespace
{
enum class Factory
{
    fine,
    missing,
    malformed,
    readOnly // as installed for all users: the file and its folder without write permission
};

enum class User
{
    withBanks,
    missing, // a first start
    empty,   // banks deleted by hand
    malformed,
    unwritable // the data folder cannot be made
};

const char* nameOf (Factory f)
{
    const char* names[] { "FactoryFine", "FactoryMissing", "FactoryMalformed", "FactoryReadOnly" };
    return names[(int) f];
}

const char* nameOf (User u)
{
    const char* names[] { "UserWithBanks", "UserMissing", "UserEmpty", "UserMalformed", "UserUnwritable" };
    return names[(int) u];
}

const char* const garbage = "this is not a database, and it stays as it is";

struct Case
{
    Factory factory;
    User user;
};

class FirstEditor : public ::testing::TestWithParam<Case>
{
};

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (nameOf (info.param.factory)) + "_" + nameOf (info.param.user);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (auto f : { Factory::fine, Factory::missing, Factory::malformed, Factory::readOnly })
        for (auto u : { User::withBanks, User::missing, User::empty, User::malformed, User::unwritable })
            cases.push_back ({ f, u });
    return cases;
}

// A path below /proc, where no folder can be made, whoever runs the test.
juce::File unmakeableRoot() { return juce::File ("/proc/solavin2-no-such-folder"); }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

TEST_P (FirstEditor, CopiesFactoryBanksOnlyIntoAnEmptyDatabaseAndEveryEditorReportsEachProblemInOrder)
{
    const auto [factoryState, userState] = GetParam();
    juce::File userDatabase, userFolder, commonFolder;
    juce::MemoryBlock userBytesBefore;

    const auto prepare = [&] (const juce::File& user, const juce::File& common)
    {
        userFolder = user;
        commonFolder = common;
        userDatabase = user.getChildFile ("presets.db");
        const auto factoryDatabase = common.getChildFile ("factory-presets.db");

        switch (factoryState)
        {
            case Factory::fine:
                ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (factoryDatabase));
                break;
            case Factory::missing:
                break;
            case Factory::malformed:
                common.createDirectory();
                factoryDatabase.replaceWithText (garbage);
                break;
            case Factory::readOnly:
                ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (factoryDatabase));
                factoryDatabase.setReadOnly (true);
                common.setReadOnly (true);
                break;
        }

        switch (userState)
        {
            case User::withBanks:
            {
                user.createDirectory();
                ASSERT_TRUE (kq::PresetManager::createDatabase (userDatabase));
                kq::PresetManager database ("SOLAVIN 2", userDatabase);
                ASSERT_TRUE (database.openDatabase (true));
                ASSERT_TRUE (database.insertBank (-1, "My Bank", { { 3, "Mine", 0, testsupport::fixturePresetContent ("My Bank", 3) } }));
                break;
            }
            case User::empty:
                user.createDirectory();
                ASSERT_TRUE (kq::PresetManager::createDatabase (userDatabase));
                break;
            case User::malformed:
                user.createDirectory();
                userDatabase.replaceWithText (garbage);
                break;
            case User::missing:
            case User::unwritable:
                break;
        }

        userBytesBefore = bytesOf (userDatabase);
    };

    EditorFixture fixture (caseName ({ GetParam(), 0 }), prepare, userState == User::unwritable ? unmakeableRoot() : juce::File());
    fixture.openEditor();

    // The user database's banks after the editor was built.
    const auto& user = *fixture.shared().getUserPresetManager();
    const bool factoryOpen = factoryState == Factory::fine || factoryState == Factory::readOnly;
    const bool userStartsEmpty = userState == User::missing || userState == User::empty;

    juce::StringArray expectedBanks;
    if (userState == User::withBanks)
        expectedBanks.add ("My Bank: Mine@3");
    else if (userStartsEmpty && factoryOpen)
        expectedBanks = testsupport::describeFixtureBanks();
    EXPECT_EQ (testsupport::describeBanks (user), expectedBanks);

    // The boxes, in order, with the file browser first where there is a file to show.
    juce::StringArray expectedEvents;
    const juce::String installation ("box|SOLAVIN 2 error|Installation corrupted! The database of factory presets is ");
    if (factoryState == Factory::missing)
        expectedEvents.add (installation + "missing.\n\nRun the installer again to fix the problem");
    if (factoryState == Factory::malformed)
        expectedEvents.add (installation + "malformed.\n\nRun the installer again to fix the problem");
    if (userState == User::malformed)
    {
        expectedEvents.add ("reveal|" + userDatabase.getFullPathName());
        expectedEvents.add ("box|SOLAVIN 2 error|The database of presets is malformed.\n\n"
                            "Please send the following file to Kestrane for investigation:\n" + userDatabase.getFullPathName());
    }
    if (userState == User::unwritable)
    {
        expectedEvents.add ("reveal|" + userFolder.getFullPathName());
        expectedEvents.add ("box|SOLAVIN 2 error|The database of presets cannot be created.\n\n"
                            "Check that you have write permissions for the following folder:\n" + userFolder.getFullPathName());
    }

    // The report comes once the window is up (after the messages posted so far).
    testsupport::deliverPendingMessages();
    EXPECT_EQ (fixture.recording.platform.events, expectedEvents);

    // The next editor tells it again: the databases are still as they were.
    fixture.recording.platform.events.clear();
    fixture.openEditor();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (fixture.recording.platform.events, expectedEvents);

    // No file of the user's was changed (a database with banks keeps its
    // bytes; a malformed one is left for the user to send).
    if (userState == User::withBanks || userState == User::malformed)
    {
        EXPECT_EQ (bytesOf (userDatabase), userBytesBefore);
    }

    commonFolder.setReadOnly (false);
}

INSTANTIATE_TEST_SUITE_P (DatabaseStates, FirstEditor, ::testing::ValuesIn (allCases()), caseName);

// The copy keeps the factory's order, names, flags and contents, each bank
// in its own transaction with its own message.
TEST (CopyBanksFrom, AppendsEveryBankInOrder)
{
    const auto folder = testsupport::freshFolder ("copy");
    const auto factoryFile = folder.getChildFile ("factory.db"), userFile = folder.getChildFile ("user.db");
    ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (factoryFile));
    ASSERT_TRUE (kq::PresetManager::createDatabase (userFile));

    kq::PresetManager factory ("SOLAVIN 2", factoryFile), user ("SOLAVIN 2", userFile);
    EXPECT_EQ (user.copyBanksFrom (factory), -1) << "both must be open";
    ASSERT_TRUE (factory.openDatabase (false));
    EXPECT_EQ (factory.copyBanksFrom (factory), -1) << "a read-only database takes nothing";
    ASSERT_TRUE (user.openDatabase (true));

    testsupport::RecordingListener messages (user);
    EXPECT_EQ (user.copyBanksFrom (factory), 3);
    EXPECT_EQ (testsupport::describeBanks (user), testsupport::describeFixtureBanks());
    EXPECT_EQ (messages.take(), juce::StringArray ({ "pm_bi;0", "pm_bi;1", "pm_bi;2" }));

    // Called again, it appends again: the editor asks only of an empty database.
    EXPECT_EQ (user.copyBanksFrom (factory), 3);
    EXPECT_EQ (user.getNumBanks(), 6);
}

// The preset an instance has loaded is renamed or cleared in the database
// (in its own window or another's): the instance's name follows, and the
// browser's label with it; a change to another slot leaves it alone.
TEST (LoadedPreset, FollowsItsSlotFromAnyWindow)
{
    EditorFixture fixture ("loaded preset", [] (const juce::File&, const juce::File& commonFolder)
                           { ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (commonFolder.getChildFile ("factory-presets.db"))); });
    auto& editor = fixture.openEditor();
    auto& user = *fixture.shared().getUserPresetManager();
    auto& processor = *fixture.processor;
    ASSERT_EQ (user.getPresetName (0, 0), "Grand Hall");
    processor.setStateName ("Grand Hall");
    processor.setStateId (juce::String (user.getPresetId (0, 0)));
    testsupport::deliverPendingMessages();
    auto* label = editor.getPresetBrowser()->getComponent<juce::Label> ("loadedPresetLabel");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Grand Hall");

    ASSERT_TRUE (user.renamePreset (0, 1, "Another Hall"));
    testsupport::deliverPendingMessages();
    EXPECT_EQ (label->getText(), "Grand Hall");

    ASSERT_TRUE (user.renamePreset (0, 0, "Grander Hall"));
    testsupport::deliverPendingMessages();
    EXPECT_EQ (processor.getStateName(), "Grander Hall");
    EXPECT_EQ (label->getText(), "Grander Hall");

    ASSERT_TRUE (user.clearPreset (0, 0));
    testsupport::deliverPendingMessages();
    EXPECT_EQ (processor.getStateId(), "");
    EXPECT_EQ (processor.getStateName(), "");
    EXPECT_EQ (label->getText(), "");
}
