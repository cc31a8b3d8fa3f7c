// The user's files shared by several programs at once (hosts, the standalone
// program), each a real process: the preset library, the preferences, and a
// first run of eight programs on a fresh user folder. Every process is
// bounded in time.
#include "model/PreferencesManager.h"
#include "model/presets/PresetManager.h"
#include "model/SharedRes.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace
{
constexpr int processTimeLimitMs = 60000;

// A run of the peer program; finished() waits for it within the time limit.
class Peer
{
public:
    explicit Peer (const juce::StringArray& arguments)
    {
        juce::StringArray command (SOLAVIN2_FILE_PEER);
        command.addArray (arguments);
        started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    }

    // Empty when the peer reported success, else why not.
    juce::String finished()
    {
        if (! started)
            return "the peer did not start";

        if (! process.waitForProcessToFinish (processTimeLimitMs))
        {
            process.kill();
            return "the peer did not finish in time";
        }

        const auto output = process.readAllProcessOutput().trim();
        return process.getExitCode() == 0 ? juce::String() : "exit " + juce::String (process.getExitCode()) + ": " + output;
    }

private:
    juce::ChildProcess process;
    bool started = false;
};

juce::String runPeer (const juce::StringArray& arguments)
{
    return Peer (arguments).finished();
}

int fromEnvironment (const char* name, int fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    return value.isNotEmpty() ? value.getIntValue() : fallback;
}

juce::MemoryBlock bytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::int64 number (const juce::File& database, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2 (db, sql, -1, &statement, nullptr);
    const juce::int64 value = sqlite3_step (statement) == SQLITE_ROW ? sqlite3_column_int64 (statement, 0) : -1;
    sqlite3_finalize (statement);
    sqlite3_close (db);
    return value;
}

// The library's invariants, and no content that no slot uses.
void expectIntactLibrary (const juce::File& database)
{
    kq::PresetManager check ("SOLAVIN 2", database);
    EXPECT_TRUE (check.openDatabase (false)) << "the library must still open";
    EXPECT_EQ (number (database, "SELECT COUNT(1) FROM presetcontents WHERE contentid NOT IN "
                                 "(SELECT contentid FROM presets WHERE contentid IS NOT NULL)"), 0)
        << "content that no slot uses";
}

//==============================================================================
class PresetLibraryInTwoProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (kq::PresetManager::createDatabase (file));
        mine = std::make_unique<kq::PresetManager> ("SOLAVIN 2", file);
        ASSERT_TRUE (mine->openDatabase (true));
    }

    juce::File folder = testsupport::freshFolder ("two-libraries");
    juce::File file = folder.getChildFile ("presets.db");
    std::unique_ptr<kq::PresetManager> mine;
};

// This process's cache is older than the file in every case: the peer edits
// after it was read. The edit this process then makes must not land anywhere
// but where its user pointed.
TEST_F (PresetLibraryInTwoProcesses, AnEditOfATargetThatTheOtherProgramChangedIsRefused)
{
    struct Case
    {
        const char* what;
        juce::StringArray peerSteps;
        std::function<bool (kq::PresetManager&)> edit;
        bool refused;
        std::function<void (kq::PresetManager&)> check;
    };

    const auto contentOf = [] (kq::PresetManager& m, int b, int p)
    {
        juce::MemoryBlock content;
        m.getPresetContent (b, p, content);
        return content.toString();
    };

    const Case cases[] = {
        { "a save into a bank the other deleted, whose id a new bank of the other's took",
          { "delete-bank:1", "create-bank:Theirs", "store:1:3:theirs" },
          [] (kq::PresetManager& m) { return m.setPresetContent (1, 3, bytes ("mine")); }, true,
          [&] (kq::PresetManager& m) { EXPECT_EQ (contentOf (m, 1, 3), "theirs"); EXPECT_EQ (m.getBankName (1), "Theirs"); } },
        { "a save into a bank the other deleted",
          { "delete-bank:0" },
          [] (kq::PresetManager& m) { return m.setPresetContent (0, 5, bytes ("mine")); }, true,
          [] (kq::PresetManager& m) { EXPECT_EQ (m.getNumBanks(), 1); } },
        { "a save over a slot the other filled meanwhile",
          { "store:1:7:theirs" },
          [] (kq::PresetManager& m) { return m.storePreset (1, 7, "mine", 0, bytes ("mine")); }, true,
          [&] (kq::PresetManager& m) { EXPECT_EQ (contentOf (m, 1, 7), "theirs"); } },
        { "deleting a bank the other saved a preset into",
          { "store:1:9:theirs" },
          [] (kq::PresetManager& m) { return m.deleteBank (1); }, true,
          [&] (kq::PresetManager& m) { EXPECT_EQ (contentOf (m, 1, 9), "theirs"); } },
        { "renaming a bank that moved",
          { "delete-bank:0" },
          [] (kq::PresetManager& m) { return m.renameBank (1, "Renamed"); }, true,
          [] (kq::PresetManager& m) { EXPECT_EQ (m.getBankName (0), "Two"); } },
        { "a save after the other renamed another bank",
          { "rename-bank:0:Uno" },
          [] (kq::PresetManager& m) { return m.setPresetContent (1, 2, bytes ("mine")); }, false,
          [&] (kq::PresetManager& m) { EXPECT_EQ (contentOf (m, 1, 2), "mine"); EXPECT_EQ (m.getBankName (0), "Uno"); } },
        { "a new bank after the other deleted one (counted in the file, not the cache)",
          { "delete-bank:0" },
          [] (kq::PresetManager& m) { return m.createBank (-1, "Three"); }, false,
          [] (kq::PresetManager& m) { EXPECT_EQ (m.getNumBanks(), 2); EXPECT_EQ (m.getBankName (1), "Three"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mine.reset();
        file.deleteFile();
        SetUp();
        ASSERT_TRUE (mine->createBank (-1, "One"));
        ASSERT_TRUE (mine->createBank (-1, "Two"));
        ASSERT_TRUE (mine->storePreset (1, 0, "kept", 0, bytes ("kept")));

        juce::StringArray arguments ("presets", file.getFullPathName());
        arguments.addArray (c.peerSteps);
        ASSERT_EQ (runPeer (arguments), "");

        testsupport::RecordingListener messages (*mine);
        EXPECT_EQ (c.edit (*mine), ! c.refused);
        EXPECT_EQ (mine->lastEditFoundTargetChanged(), c.refused);
        if (c.refused)
        {
            EXPECT_TRUE (messages.take().isEmpty()) << "a refused edit posts nothing";
        }

        // Refused or not, the cache now shows the file.
        c.check (*mine);
        expectIntactLibrary (file);
    }
}

TEST_F (PresetLibraryInTwoProcesses, TwoEditorsAtWorkLoseNothing)
{
    mine.reset();
    const auto milliseconds = juce::String (fromEnvironment ("SOLAVIN2_STRESS_MS", 1500));
    Peer first ({ "presets-stress", file.getFullPathName(), "A", milliseconds, "1" });
    Peer second ({ "presets-stress", file.getFullPathName(), "B", milliseconds, "2" });
    EXPECT_EQ (first.finished(), "");
    EXPECT_EQ (second.finished(), "");
    expectIntactLibrary (file);
}

//==============================================================================
// Another program holds the library in a transaction that does not end (a
// hung program, a backup tool). A plug-in load waits only briefly and goes on
// without the library, or reading it when the other program only writes; an
// edit gives up as briefly and the list keeps what it showed; the file stays
// as it was, and once the other program lets go the library opens at once and
// edits land.
class PresetLibraryHeldByAnotherProgram : public ::testing::Test
{
protected:
    // An empty resource archive: what a load costs besides the library is
    // left out of the measure.
    void SetUp() override
    {
        juce::MemoryOutputStream out (archive, false);
        juce::ZipFile::Builder().writeToStream (out, nullptr);
        out.flush();
        SharedRes::setResourceArchive (archive.getData(), archive.getSize());
    }

    void TearDown() override
    {
        SharedRes::deleteInstance();
        SharedRes::setResourceArchive (nullptr, 0);
    }

    juce::MemoryBlock archive;
};

TEST_F (PresetLibraryHeldByAnotherProgram, ALoadAndAnEditWaitBrieflyAndLoseNothing)
{
    struct Case
    {
        const char* what;
        const char* transaction;
        bool heldAtLoad, readable;
    };

    const Case cases[] = {
        { "an exclusive hold at load", "EXCLUSIVE", true, false },
        { "a write in progress at load", "IMMEDIATE", true, true },
        { "an exclusive hold while open", "EXCLUSIVE", false, true },
    };

    // The longest a host's or the message thread may wait.
    constexpr double stallLimitMs = 1000.0;
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SharedRes::deleteInstance();
        const auto folder = SharedRes::findUserDataFolder();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile (SharedRes::userPresetsFileName);
        ASSERT_TRUE (kq::PresetManager::createDatabase (file));
        {
            kq::PresetManager setUp ("SOLAVIN 2", file);
            ASSERT_TRUE (setUp.openDatabase (true));
            ASSERT_TRUE (setUp.createBank (-1, "Mine"));
            ASSERT_TRUE (setUp.storePreset (0, 3, "Kept", 0, bytes ("kept")));
        }
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        if (! c.heldAtLoad)
        {
            ASSERT_NE (SharedRes::getInstance(), nullptr);
        }

        const auto held = folder.getChildFile ("held"), release = folder.getChildFile ("release");
        Peer holder ({ "hold", file.getFullPathName(), c.transaction, held.getFullPathName(), release.getFullPathName() });
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return held.exists(); }, processTimeLimitMs));

        auto started = now();
        auto* shared = SharedRes::getInstance();
        EXPECT_LT (now() - started, stallLimitMs) << "the load";
        auto* user = shared->getUserPresetManager();
        EXPECT_EQ (user->isOpen(), c.readable);
        EXPECT_EQ (user->lastCallFoundDatabaseBusy(), ! c.readable);
        EXPECT_TRUE (shared->takePendingReports().empty()) << "nothing was set aside";

        started = now();
        EXPECT_FALSE (user->createBank (-1, "Refused"));
        EXPECT_LT (now() - started, stallLimitMs) << "the edit";
        EXPECT_TRUE (user->lastCallFoundDatabaseBusy());
        EXPECT_EQ (user->getBankName (0), c.readable ? "Mine" : "") << "the list shows what it showed";

        release.create();
        EXPECT_EQ (holder.finished(), "");
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the file is as it was";

        // Let go of: the library opens without waiting, and edits land.
        if (! c.readable)
        {
            EXPECT_TRUE (user->openDatabase (true, 0));
        }
        EXPECT_TRUE (user->createBank (-1, "Later"));
        EXPECT_EQ (user->getNumBanks(), 2);
        EXPECT_EQ (user->getPresetName (0, 3), "Kept");
    }
}

//==============================================================================
class PreferencesInTwoProcesses : public ::testing::Test
{
protected:
    juce::File folder = testsupport::freshFolder ("two-preferences");
    juce::File file = folder.getChildFile ("preferences.xml");
};

TEST_F (PreferencesInTwoProcesses, EachKeepsTheSettingTheOtherChanged)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);

    // Both programs have read the file; each then changes one setting.
    ASSERT_EQ (runPeer ({ "preferences", file.getFullPathName(), "tooltips:0", "fader:5:2:5:size" }), "");
    preferences.setConfirmLosingChanges (false);
    preferences.setSmartFaderAssignment (6, 1, 6, "low");

    PreferencesManager reread;
    reread.setPropertiesFile (&file);
    EXPECT_FALSE (reread.getShowTooltips()) << "the other program's change survives this one's write";
    EXPECT_TRUE (reread.isSmartFaderAssignedTo (5, 2, 5, "size"));
    EXPECT_FALSE (reread.getConfirmLosingChanges());
    EXPECT_TRUE (reread.isSmartFaderAssignedTo (6, 1, 6, "low"));
}

TEST_F (PreferencesInTwoProcesses, WritersAtOnceLoseNothing)
{
    const auto rounds = juce::String (fromEnvironment ("SOLAVIN2_STRESS_ROUNDS", 20));
    Peer first ({ "preferences-stress", file.getFullPathName(), "3", rounds });
    Peer second ({ "preferences-stress", file.getFullPathName(), "8", rounds });
    EXPECT_EQ (first.finished(), "");
    EXPECT_EQ (second.finished(), "");

    PreferencesManager reread;
    reread.setPropertiesFile (&file);
    const auto last = "r" + juce::String (rounds.getIntValue() - 1);
    for (int fader = 0; fader < 6; ++fader)
    {
        EXPECT_TRUE (reread.isSmartFaderAssignedTo (3, fader, 3, last + "f" + juce::String (fader)));
        EXPECT_TRUE (reread.isSmartFaderAssignedTo (8, fader, 8, last + "f" + juce::String (fader)));
    }
}

//==============================================================================
// Eight programs start at the same moment on a user folder that does not
// exist yet: each must find a complete database and preferences file, and
// nothing may be set aside as damaged.
TEST (FirstRun, EightProgramsOnAFreshUserFolderEachFindCompleteFiles)
{
    const int rounds = fromEnvironment ("SOLAVIN2_FIRST_RUN_ROUNDS", 5);

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        const auto root = testsupport::freshFolder ("first-run").getChildFile ("user");
        const auto start = juce::String (juce::Time::currentTimeMillis() + 300);

        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < 8; ++i)
            peers.push_back (std::make_unique<Peer> (juce::StringArray ("first-run", root.getFullPathName(), start)));
        for (auto& peer : peers)
            EXPECT_EQ (peer->finished(), "");

        const auto folder = root.getChildFile ("Kestrane/SOLAVIN 2");
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (entry.getFileName());
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({ "preferences.xml", "presets.db" })) << "nothing set aside, nothing half made";

        expectIntactLibrary (folder.getChildFile ("presets.db"));
        auto xml = juce::parseXML (folder.getChildFile ("preferences.xml"));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumChildElements(), 92);

        if (::testing::Test::HasFailure())
            break;
    }
}
} // namespace
