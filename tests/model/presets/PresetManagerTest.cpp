/*
 * Tests kq::PresetManager against a real SQLite file in a temporary folder. The fixture creates
 * the database, opens it writable and records the action messages the manager sends. RawDatabase
 * opens the same file directly to count rows, check invariants, plant failing triggers or damage
 * the file. Some tests fork a child process that drops root privileges or limits the file size. A
 * child reports through its exit code.
 */
#include "tests/support/MessagePump.h"
#include "model/presets/PresetManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The bytes of the text without the terminating zero, so contents compare as exactly the
    // written characters.
    juce::MemoryBlock bytes (const char* text) { return juce::MemoryBlock (text, strlen (text)); }

    // Direct access to the file, for checking rows and for damaging it.
    struct RawDatabase
    {
        // Opens without the create flag, so this never makes a file; it only reaches one that
        // already exists.
        explicit RawDatabase (const juce::File& file)
        {
            sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr);
        }
        ~RawDatabase() { sqlite3_close (db); }

        // First column of the first row, or -1 when the statement yields no row.
        juce::int64 number (const char* sql) const
        {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2 (db, sql, -1, &s, nullptr);
            const juce::int64 value = sqlite3_step (s) == SQLITE_ROW ? sqlite3_column_int64 (s, 0) : -1;
            sqlite3_finalize (s);
            return value;
        }

        // sqlite3_exec runs every ;-separated statement, which the damage cases use to switch
        // foreign keys off first.
        bool exec (const char* sql) { return sqlite3_exec (db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

        // The invariants every edit keeps.
        void expectInvariants() const
        {
            const auto n = number ("SELECT COUNT(1) FROM banks");
            // Distinct indices that all lie in 0..n-1 with n banks means the indices are exactly
            // 0..n-1 with no gap.
            EXPECT_EQ (number ("SELECT COUNT(DISTINCT bankindex) FROM banks WHERE bankindex >= 0 AND bankindex < (SELECT COUNT(1) FROM banks)"), n);
            // Any bank that has slots has exactly one row for each slot 0..127.
            EXPECT_EQ (number ("SELECT COUNT(1) FROM (SELECT bankid FROM presets GROUP BY bankid HAVING COUNT(DISTINCT presetindex) <> 128 OR MIN(presetindex) <> 0 OR MAX(presetindex) <> 127 OR COUNT(1) <> 128)"), 0);
            // Totals 128 slots per bank.
            EXPECT_EQ (number ("SELECT COUNT(1) FROM presets"), 128 * n);
            // No content row is left without a slot pointing at it.
            EXPECT_EQ (number ("SELECT COUNT(1) FROM presetcontents WHERE contentid NOT IN (SELECT contentid FROM presets WHERE contentid IS NOT NULL)"), 0);
            // No two slots share one content row.
            EXPECT_EQ (number ("SELECT COUNT(contentid) - COUNT(DISTINCT contentid) FROM presets"), 0);
        }

        sqlite3* db = nullptr;
    };

    class PresetManagerTest : public ::testing::Test
    {
    protected:
        // The listener is added before the open, so the "pm_do" message the open sends is
        // recorded.
        void SetUp() override
        {
            ASSERT_TRUE (PresetManager::createDatabase (file));
            manager = std::make_unique<kq::PresetManager> ("SOLAVIN 2", file);
            manager->addActionListener (&listener);
            ASSERT_TRUE (manager->openDatabase (true));
            // take returns what was recorded so far; later takes see only newer messages, which
            // the tests rely on to discard set-up noise.
            EXPECT_EQ (listener.take(), juce::StringArray ("pm_do"));
        }

        void TearDown() override
        {
            // A test may already have reset the manager to reopen the file.
            if (manager != nullptr)
                manager->removeActionListener (&listener);
            // The manager is destroyed before the folder is deleted, so the file is no longer in
            // use.
            manager.reset();
            dir.deleteRecursively();
        }

        using PresetManager = kq::PresetManager;

        // Members are built in declaration order, so this is set up before, and torn down after,
        // the members below.
        juce::ScopedJuceInitialiser_GUI juce;
        juce::File dir = juce::File::createTempFile ("presets");
        // The comma operator creates the folder first, and this works only because dir is declared
        // above.
        juce::File file = (dir.createDirectory(), dir.getChildFile ("presets.db"));
        std::unique_ptr<kq::PresetManager> manager;
        testsupport::RecordingListener listener;
    };
}

TEST_F (PresetManagerTest, NewDatabaseHasTheSchemaAndNoBank)
{
    EXPECT_TRUE (manager->isOpen());
    EXPECT_EQ (manager->getNumBanks(), 0);
    // Every bank has a fixed 128 slots, the size the invariants check.
    EXPECT_EQ (manager->getFixedBankSize(), 128);

    RawDatabase raw (file);
    EXPECT_EQ (raw.number ("PRAGMA user_version"), 0);
    // All three tables exist in a new file, yet it holds no bank.
    EXPECT_EQ (raw.number ("SELECT COUNT(1) FROM sqlite_master WHERE type = 'table' AND name IN ('banks', 'presets', 'presetcontents')"), 3);
}

TEST_F (PresetManagerTest, BankEditsKeepIndicesDenseAndTellListeners)
{
    for (auto name : { "A", "B", "C" })
        ASSERT_TRUE (manager->createBank (-1, name));
    ASSERT_TRUE (manager->createBank (1, "X"));
    // Position 99 is past the end, so the bank goes to index 4; the message below carries that
    // real index.
    ASSERT_TRUE (manager->createBank (99, "Z")); // clamped to the end
    // Each message names the index where the bank landed; inserting X at 1 later moves B and C up.
    EXPECT_EQ (listener.take(), juce::StringArray ({ "pm_bi;0", "pm_bi;1", "pm_bi;2", "pm_bi;1", "pm_bi;4" }));

    juce::StringArray names;
    for (int b = 0; b < manager->getNumBanks(); ++b)
        names.add (manager->getBankName (b));
    EXPECT_EQ (names, juce::StringArray ({ "A", "X", "B", "C", "Z" }));
    EXPECT_EQ (manager->getNumPresets (1), 128);
    EXPECT_TRUE (manager->isBankEmpty (1));

    // Content in A's slot 3 gives the delete a content row that must vanish with the bank.
    ASSERT_TRUE (manager->setPresetContent (0, 3, bytes ("content")));
    ASSERT_TRUE (manager->deleteBank (0));
    ASSERT_TRUE (manager->renameBank (0, "X2"));
    // A rename to the same name succeeds but sends nothing, so only one pm_bh follows.
    ASSERT_TRUE (manager->renameBank (0, "X2")); // unchanged: nothing sent
    EXPECT_EQ (listener.take(), juce::StringArray ({ "pm_ph;0;3", "pm_bd;0", "pm_bh;0" }));

    // Deleting bank 0 moves every later bank down one, so X is now 0.
    EXPECT_EQ (manager->getNumBanks(), 4);
    EXPECT_EQ (manager->getBankName (0), "X2");
    EXPECT_EQ (manager->getBankName (1), "B");

    RawDatabase raw (file);
    EXPECT_EQ (raw.number ("SELECT COUNT(1) FROM presetcontents"), 0); // the deleted bank's content went with it
    raw.expectInvariants();
}

TEST_F (PresetManagerTest, PresetEditsFollowTheSlotRules)
{
    ASSERT_TRUE (manager->createBank (-1, "Bank"));
    listener.take();

    // An empty slot cannot be renamed, but clearing it succeeds.
    EXPECT_FALSE (manager->renamePreset (0, 5, "Empty slot"));
    EXPECT_TRUE (manager->clearPreset (0, 5));

    ASSERT_TRUE (manager->setPresetContent (0, 5, bytes ("one")));
    EXPECT_EQ (manager->getPresetName (0, 5), ""); // an empty slot keeps its empty name
    // Quotes in the name must come back unchanged.
    ASSERT_TRUE (manager->renamePreset (0, 5, "'Hall' it's"));
    // Same name again: true and no message, hence only three pm_ph below.
    EXPECT_TRUE (manager->renamePreset (0, 5, "'Hall' it's"));
    ASSERT_TRUE (manager->setPresetContent (0, 5, bytes ("two")));
    EXPECT_EQ (listener.take(), juce::StringArray ({ "pm_ph;0;5", "pm_ph;0;5", "pm_ph;0;5" }));

    juce::MemoryBlock content;
    manager->getPresetContent (0, 5, content);
    EXPECT_EQ (content, bytes ("two"));
    EXPECT_EQ (manager->getPresetName (0, 5), "'Hall' it's");

    int b = -1, p = -1;
    // A preset id leads back to its bank and slot.
    ASSERT_TRUE (manager->findPreset (manager->getPresetId (0, 5), b, p));
    EXPECT_EQ (b, 0);
    EXPECT_EQ (p, 5);

    ASSERT_TRUE (manager->clearPreset (0, 5));
    EXPECT_TRUE (manager->isPresetEmpty (0, 5));
    // Reading an empty slot leaves the caller's buffer as it was.
    juce::MemoryBlock untouched = bytes ("keep");
    manager->getPresetContent (0, 5, untouched);
    EXPECT_EQ (untouched, bytes ("keep"));

    // Empty content still fills the slot; reading it gives zero bytes and replaces the buffer's
    // "x".
    ASSERT_TRUE (manager->setPresetContent (0, 6, {}));
    juce::MemoryBlock empty = bytes ("x");
    manager->getPresetContent (0, 6, empty);
    EXPECT_EQ (empty.getSize(), 0u);

    // storePreset sets name, flag and content in one edit.
    ASSERT_TRUE (manager->storePreset (0, 7, "Stored", 3, bytes ("abc")));
    EXPECT_EQ (manager->getPresetFlag (0, 7), 3);

    // Everything survives a fresh open of the file.
    manager.reset();
    // Opened not writable, as a fresh connection that reads only what the file holds.
    kq::PresetManager reopened ("SOLAVIN 2", file);
    ASSERT_TRUE (reopened.openDatabase (false));
    EXPECT_EQ (reopened.getPresetName (0, 7), "Stored");
    EXPECT_TRUE (reopened.isPresetEmpty (0, 5));
    RawDatabase (file).expectInvariants();
}

TEST_F (PresetManagerTest, InsertedBankSkipsBadSlotsButIsStored)
{
    // Slot 5 appears twice and slot 128 lies outside the bank.
    std::vector<kq::PresetManager::SlotContent> slots;
    slots.push_back ({ 5, "First", 0, bytes ("1") });
    slots.push_back ({ 5, "Second", 0, bytes ("2") });
    slots.push_back ({ 128, "Outside", 0, bytes ("3") });
    slots.push_back ({ 0, "Zero", 2, bytes ("0") });

    // insertBank reports failure for the bad slots, yet the bank is kept with its valid ones: the
    // first of the duplicates wins, 128 is skipped and slot 0 keeps flag 2.
    EXPECT_FALSE (manager->insertBank (-1, "Imported", slots));
    EXPECT_EQ (listener.take(), juce::StringArray ("pm_bi;0"));
    ASSERT_EQ (manager->getNumBanks(), 1);
    EXPECT_EQ (manager->getPresetName (0, 5), "First");
    EXPECT_EQ (manager->getPresetFlag (0, 0), 2);
    EXPECT_TRUE (manager->isPresetEmpty (0, 1));
    RawDatabase (file).expectInvariants();
}

TEST_F (PresetManagerTest, OutOfRangeIndicesAnswerAsClosed)
{
    ASSERT_TRUE (manager->createBank (-1, "Bank"));
    // Bank -1, bank 1 of one bank, slot -1 and slot 128: each lies just outside a range.
    for (auto [b, p] : { std::pair { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 128 } })
    {
        EXPECT_EQ (manager->getPresetId (b, p), -1);
        EXPECT_EQ (manager->getPresetName (b, p), "");
        EXPECT_TRUE (manager->isPresetEmpty (b, p));
        EXPECT_FALSE (manager->setPresetContent (b, p, bytes ("x")));
        EXPECT_FALSE (manager->renamePreset (b, p, "x"));
    }
    EXPECT_EQ (manager->getBankName (3), "");
    EXPECT_EQ (manager->getBankId (3), -1);
    EXPECT_FALSE (manager->deleteBank (3));
}

TEST_F (PresetManagerTest, ReadOnlyManagerRefusesEveryEdit)
{
    ASSERT_TRUE (manager->createBank (-1, "Factory"));
    ASSERT_TRUE (manager->setPresetContent (0, 0, bytes ("x")));
    ASSERT_TRUE (manager->renamePreset (0, 0, "P"));

    // A second manager opened with false cannot write, even though the file itself is writable.
    kq::PresetManager factory ("SOLAVIN 2", file);
    testsupport::RecordingListener factoryListener;
    factory.addActionListener (&factoryListener);
    ASSERT_TRUE (factory.openDatabase (false));
    EXPECT_FALSE (factory.isWritable());
    EXPECT_FALSE (factory.createBank (-1, "x"));
    EXPECT_FALSE (factory.deleteBank (0));
    EXPECT_FALSE (factory.renameBank (0, "x"));
    EXPECT_FALSE (factory.renamePreset (0, 0, "x"));
    EXPECT_FALSE (factory.setPresetContent (0, 0, bytes ("y")));
    EXPECT_FALSE (factory.clearPreset (0, 0));
    EXPECT_FALSE (factory.storePreset (0, 0, "x", 0, bytes ("y")));
    EXPECT_FALSE (factory.insertBank (-1, "x", {}));
    // Only the open message; refused edits send nothing.
    EXPECT_EQ (factoryListener.take(), juce::StringArray ("pm_do"));
    factory.removeActionListener (&factoryListener);
}

TEST_F (PresetManagerTest, FailedStatementOrCommitRollsBackAndSendsNothing)
{
    ASSERT_TRUE (manager->createBank (-1, "Bank"));
    ASSERT_TRUE (manager->setPresetContent (0, 0, bytes ("good")));
    ASSERT_TRUE (manager->renamePreset (0, 0, "Good"));
    listener.take();

    {
        // The triggers go in through a separate connection that closes at the end of the block, so
        // the manager meets them on its next statements.
        RawDatabase raw (file);
        // A statement that fails inside the transaction.
        ASSERT_TRUE (raw.exec ("CREATE TRIGGER full BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        // A deferred foreign-key violation, detected only at COMMIT.
        ASSERT_TRUE (raw.exec ("CREATE TRIGGER orphan AFTER UPDATE OF name ON presets BEGIN UPDATE presets SET bankid = 999 WHERE presetid = NEW.presetid; END"));
    }

    // The first trigger aborts the content insert, and the second breaks the rename only at
    // COMMIT.
    EXPECT_FALSE (manager->setPresetContent (0, 0, bytes ("bad")));
    EXPECT_FALSE (manager->renamePreset (0, 0, "Bad"));
    // Failed edits send no message.
    EXPECT_TRUE (listener.take().isEmpty());

    // Both the cache and the file still hold the values from before.
    EXPECT_EQ (manager->getPresetName (0, 0), "Good");
    juce::MemoryBlock content;
    manager->getPresetContent (0, 0, content);
    EXPECT_EQ (content, bytes ("good"));

    // The failed COMMIT left no transaction open: later edits still land.
    {
        RawDatabase raw (file);
        ASSERT_TRUE (raw.exec ("DROP TRIGGER full"));
        ASSERT_TRUE (raw.exec ("DROP TRIGGER orphan"));
    }
    // This rename succeeds, so no transaction was left open by the failed COMMIT.
    EXPECT_TRUE (manager->renamePreset (0, 0, "Better"));
    manager.reset();
    kq::PresetManager reopened ("SOLAVIN 2", file);
    ASSERT_TRUE (reopened.openDatabase (false));
    EXPECT_EQ (reopened.getPresetName (0, 0), "Better");
    RawDatabase (file).expectInvariants();
}

TEST_F (PresetManagerTest, TwoManagersOnOneFileSeeEachOthersEdits)
{
    kq::PresetManager other ("SOLAVIN 2", file);
    ASSERT_TRUE (other.openDatabase (true));

    ASSERT_TRUE (manager->createBank (-1, "Mine"));
    ASSERT_TRUE (other.createBank (-1, "Theirs"));
    // Its own edit made the other manager read the file, so it sees both banks.
    EXPECT_EQ (other.getNumBanks(), 2);
    // This manager's cache still holds one bank; its next edit reloads it.
    EXPECT_FALSE (manager->setPresetContent (1, 0, bytes ("x")));
    // After the refused edit reloaded the cache, bank 0 is reachable again.
    ASSERT_TRUE (manager->setPresetContent (0, 0, bytes ("x")));
    // The other manager's stale cache had no bank, but the file decided where
    // its appended bank went.
    EXPECT_EQ (manager->getBankName (0), "Mine");
    // Mine was already at 0 in the file when the other manager appended, so Theirs lands at 1.
    EXPECT_EQ (manager->getBankName (1), "Theirs");
    RawDatabase (file).expectInvariants();
}

namespace
{
    class DamagedDatabaseTest : public ::testing::Test
    {
    protected:
        juce::ScopedJuceInitialiser_GUI juce;
        // Each test gets its own file name, deleted with the test.
        juce::TemporaryFile temp { ".db" };
        juce::File file = temp.getFile();

        void makeGoodDatabase()
        {
            ASSERT_TRUE (kq::PresetManager::createDatabase (file));
            kq::PresetManager m ("SOLAVIN 2", file);
            ASSERT_TRUE (m.openDatabase (true));
            ASSERT_TRUE (m.createBank (-1, "One"));
            ASSERT_TRUE (m.createBank (-1, "Two"));
            // A 4096-byte zero-filled content, so that truncating the file cuts real data.
            ASSERT_TRUE (m.setPresetContent (1, 2, juce::MemoryBlock (4096, true)));
        }

        // Opening fails cleanly only if the manager then reports itself closed with no banks.
        bool opens()
        {
            kq::PresetManager m ("SOLAVIN 2", file);
            const bool ok = m.openDatabase (true);
            EXPECT_EQ (m.isOpen(), ok);
            // True whenever the open succeeded; it constrains only a failed open, which must
            // report zero banks.
            EXPECT_EQ (m.getNumBanks(), ok ? m.getNumBanks() : 0);
            return ok;
        }
    };
}

TEST_F (DamagedDatabaseTest, RefusesFilesThatAreNotIntactDatabases)
{
    struct Damage
    {
        const char* what;
        std::function<void (juce::File&)> apply;
    };

    const Damage damages[] = {
        { "random bytes", [] (juce::File& f) { juce::MemoryBlock junk; juce::Random r (7); for (int i = 0; i < 8192; ++i) junk.append ("\x5a\x13", 1 + (r.nextInt (2))); f.replaceWithData (junk.getData(), junk.getSize()); } },
        { "truncated", [] (juce::File& f) { juce::MemoryBlock all; f.loadFileAsData (all); f.replaceWithData (all.getData(), all.getSize() / 3); } },
        { "empty schema", [] (juce::File& f) { f.deleteFile(); sqlite3* db; sqlite3_open (f.getFullPathName().toRawUTF8(), &db); sqlite3_exec (db, "CREATE TABLE x(a)", nullptr, nullptr, nullptr); sqlite3_close (db); } },
        { "preset index outside the bank", [] (juce::File& f) { RawDatabase (f).exec ("UPDATE presets SET presetindex = 200 WHERE presetindex = 7"); } },
        { "negative bank index", [] (juce::File& f) { RawDatabase (f).exec ("UPDATE banks SET bankindex = -1 WHERE bankindex = 0"); } },
        { "bank index gap", [] (juce::File& f) { RawDatabase (f).exec ("UPDATE banks SET bankindex = 5 WHERE bankindex = 1"); } },
        { "duplicate bank index", [] (juce::File& f) { RawDatabase (f).exec ("UPDATE banks SET bankindex = 0"); } },
        { "duplicate slot", [] (juce::File& f) { RawDatabase (f).exec ("UPDATE presets SET presetindex = 3 WHERE presetindex = 4"); } },
        { "missing slot", [] (juce::File& f) { RawDatabase (f).exec ("PRAGMA foreign_keys = 0; DELETE FROM presets WHERE presetindex = 9 AND bankid = (SELECT bankid FROM banks WHERE bankindex = 0)"); } },
        { "slot of no bank", [] (juce::File& f) { RawDatabase (f).exec ("PRAGMA foreign_keys = 0; UPDATE presets SET bankid = 77 WHERE presetindex = 1"); } },
    };

    // Each damage starts from a fresh good database that must open first, so the refusal comes
    // from that damage alone.
    for (const auto& damage : damages)
    {
        file.deleteFile();
        makeGoodDatabase();
        ASSERT_TRUE (opens()) << damage.what;
        damage.apply (file);
        EXPECT_FALSE (opens()) << damage.what;
    }
}

TEST_F (DamagedDatabaseTest, WriteProtectedFileOpensReadOnly)
{
    makeGoodDatabase();
    file.setReadOnly (true);

    // File permissions do not bind the super-user (CI runs as root): check
    // from a child process that has given its privileges up.
    const auto check = [this]
    {
        kq::PresetManager m ("SOLAVIN 2", file);
        return m.openDatabase (true) && ! m.isWritable() && ! m.createBank (-1, "lost") && m.getNumBanks() == 2;
    };

    if (geteuid() != 0)
    {
        EXPECT_TRUE (check());
    }
    else
    {
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            const uid_t nobody = 65534;
            // The group is set before the user, since once the user id is dropped the group can no
            // longer be changed.
            const bool dropped = setgid (nobody) == 0 && setuid (nobody) == 0;
            // _exit leaves the child without running the test framework's exit handlers.
            _exit (dropped && check() ? 0 : 1);
        }

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    file.setReadOnly (false);
}

namespace
{
    class DatabaseFileTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // The repair lock may sit in either folder; both are removed so no test sees another's
            // lock.
            for (auto* lockFolder : { "/var/tmp", "/tmp" })
                juce::File (lockFolder).getChildFile (kq::PresetManager::repairLockNameFor (file)).deleteFile();
            dir.deleteRecursively();
        }

        // Names of the plain files directly in the folder, sorted, so leftover temporary files
        // show.
        juce::StringArray filesInFolder() const
        {
            juce::StringArray names;
            for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::File dir = juce::File::createTempFile ("database-file");
        juce::File file = (dir.createDirectory(), dir.getChildFile ("presets.db"));
    };
}

TEST_F (DatabaseFileTest, CreationNeverReplacesAFileAndLeavesNothingHalfMade)
{
    ASSERT_TRUE (kq::PresetManager::createDatabase (file));
    {
        kq::PresetManager m ("SOLAVIN 2", file);
        ASSERT_TRUE (m.openDatabase (true));
        ASSERT_TRUE (m.createBank (-1, "Mine"));
    }

    // An existing database file makes creation fail rather than be replaced.
    EXPECT_FALSE (kq::PresetManager::createDatabase (file)) << "an existing database is not made again";
    EXPECT_EQ (filesInFolder(), juce::StringArray ("presets.db")) << "no temporary file left";

    kq::PresetManager m ("SOLAVIN 2", file);
    ASSERT_TRUE (m.openDatabase (false));
    EXPECT_EQ (m.getBankName (0), "Mine");

    // A folder that cannot take the file: nothing is made, nothing is left.
    const auto nowhere = dir.getChildFile ("missing/presets.db");
    // The parent folder is missing, so creation fails and leaves no file.
    EXPECT_FALSE (kq::PresetManager::createDatabase (nowhere));
    EXPECT_FALSE (nowhere.exists());
}

// A disk that fills up during the first run: the file size limit of a child
// process stops the writes after two pages, inside the schema.
TEST_F (DatabaseFileTest, AFullDiskDuringCreationLeavesNoHalfMadeDatabase)
{
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process, so createDatabase can report it.
        signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { 8192, 8192 };
        setrlimit (RLIMIT_FSIZE, &limit);
        // The exit code is inverted: 0 means creation reported failure.
        _exit (kq::PresetManager::createDatabase (file) ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "creation must report the failure";
    // Neither the database nor any temporary file remains.
    EXPECT_EQ (filesInFolder(), juce::StringArray()) << "nothing half made, nothing left behind";

    // With the limit gone, creation in the same folder now succeeds.
    ASSERT_TRUE (kq::PresetManager::createDatabase (file)) << "the next start makes it";
    kq::PresetManager m ("SOLAVIN 2", file);
    EXPECT_TRUE (m.openDatabase (true));
}

TEST_F (DatabaseFileTest, OnlyAFileWithoutTheCompleteSchemaIsKeptAsideAndMadeAnew)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        bool keptAside;
    };

    // Builds a case that lets sqlite3_open create the file and runs the given tables into it.
    const auto withTables = [this] (const char* sql)
    {
        return [this, sql]
        {
            sqlite3* db = nullptr;
            sqlite3_open (file.getFullPathName().toRawUTF8(), &db);
            sqlite3_exec (db, sql, nullptr, nullptr, nullptr);
            sqlite3_close (db);
        };
    };

    const Case cases[] = {
        { "missing", [] {}, false },
        { "empty", [this] { file.create(); }, true },
        { "only the banks table", withTables ("CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL)"), true },
        { "a column missing", withTables ("CREATE TABLE banks(bankid INTEGER PRIMARY KEY,name TEXT); CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB);"
                                          "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER,presetindex INTEGER,name TEXT,flag INTEGER,contentid INTEGER)"), true },
        { "complete", [this] { kq::PresetManager::createDatabase (file); }, false },
        { "no database at all", [this] { file.replaceWithText ("this is not a database, and it may be the user's"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts in an empty folder.
        dir.deleteRecursively();
        dir.createDirectory();
        c.make();
        // Empty when the case made no file.
        juce::MemoryBlock before;
        file.loadFileAsData (before);

        // Returns the file the old one was moved to, or an empty File when nothing was kept aside.
        const auto keptAs = kq::PresetManager::createOrRepairDatabase (file);
        EXPECT_EQ (keptAs != juce::File(), c.keptAside);

        if (c.keptAside)
        {
            // Kept aside in the same folder under "presets incomplete.db".
            EXPECT_EQ (keptAs, dir.getChildFile ("presets incomplete.db"));
            juce::MemoryBlock kept;
            keptAs.loadFileAsData (kept);
            EXPECT_EQ (kept, before) << "kept as it was";
            // The file is now complete, so a second call keeps nothing aside.
            EXPECT_EQ (kq::PresetManager::createOrRepairDatabase (file), juce::File()) << "repaired once";
        }

        kq::PresetManager m ("SOLAVIN 2", file);
        // Every case opens except the text file, which is neither kept aside nor replaced.
        EXPECT_EQ (m.openDatabase (true), juce::String (c.what) != "no database at all");
        // A complete database and the text file must keep exactly their bytes; a missing file has
        // none to compare.
        if (! c.keptAside && before.getSize() > 0)
        {
            juce::MemoryBlock after;
            file.loadFileAsData (after);
            EXPECT_EQ (after, before) << "left alone";
        }
    }
}
