/*
 * Keeps a bank-and-slot preset library in an SQLite file and mirrors it in an in-memory cache:
 * banks by id, presets by id, and bankOrder, which maps a bank index to a bank id. Every getter
 * reads that cache under cacheLock. Every edit goes through runEdit, which begins an immediate
 * transaction, checks that the file still matches the cache, runs its statements, commits, reloads
 * the cache and posts an action message. Each bank has exactly fixedBankSize slot rows, and an
 * empty slot is a row with a null contentid. openDatabase opens without SQLITE_OPEN_CREATE, so
 * createOrRepairDatabase must run first whenever the file may be missing.
 */
#include "model/presets/PresetManager.h"

#include "model/presets/ActionCodes.h"
#include "platform/FileMoves.h"

#include <sqlite3.h>

#include <tuple>

namespace kq
{
    namespace
    {
        // BEGIN and END of every manager's transactions run under one lock.
        juce::CriticalSection& presetTransactionLock()
        {
            // A function-local static: every PresetManager in the process shares this one lock,
            // constructed on its first use.
            static juce::CriticalSection lock;
            return lock;
        }

        // How often a call that finds the file held looks again.
        constexpr int busyPollMs = 5;

        // Processes that start at once wait this long for each other's check
        // (and repair) of the user database before going on without it.
        constexpr int repairLockTimeoutMs = 5000;

        // What creation makes and the cache reads: a file whose tables lack
        // any of these columns has no complete schema.
        const char* const schemaProbes[] = {
            "SELECT bankid, bankindex, name FROM banks",
            "SELECT contentid, content FROM presetcontents",
            "SELECT presetid, bankid, presetindex, name, flag, contentid FROM presets",
        };

        // Runs in order on a fresh file. Foreign keys are deferred to commit, so deleteBankRows
        // can delete a bank's content rows before the preset rows that still reference them, and
        // the check only sees the final state.
        const char* const creationStatements[] = {
            "PRAGMA foreign_keys = 1",
            "PRAGMA user_version = 0",
            "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL)",
            "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL)",
            "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
            "name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER,"
            "FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED,"
            "FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY DEFERRED)",
        };

        // A prepared statement that is always finalized; every step is checked.
        class Statement
        {
        public:
            // After a null connection or a failed prepare the object stays invalid: every bind
            // returns false and step returns SQLITE_ERROR, so a chain of && calls stops at its
            // first link.
            Statement (sqlite3* db, const char* sql)
            {
                if (db == nullptr || sqlite3_prepare_v2 (db, sql, -1, &statement, nullptr) != SQLITE_OK)
                {
                    sqlite3_finalize (statement);
                    statement = nullptr;
                }
            }

            ~Statement() { sqlite3_finalize (statement); }

            bool isValid() const noexcept { return statement != nullptr; }

            bool bind (int index, juce::int64 value)
            {
                return isValid() && sqlite3_bind_int64 (statement, index, value) == SQLITE_OK;
            }

            bool bind (int index, const juce::String& text)
            {
                // SQLITE_TRANSIENT makes SQLite copy the text at once, so the temporary UTF-8
                // buffer of the String may go away after the call.
                return isValid() && sqlite3_bind_text (statement, index, text.toRawUTF8(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
            }

            bool bindNull (int index) { return isValid() && sqlite3_bind_null (statement, index) == SQLITE_OK; }

            bool bindBlob (int index, const juce::MemoryBlock& block)
            {
                // A zero-length blob must still be a blob: the column is NOT NULL.
                return isValid()
                    && sqlite3_bind_blob (statement, index, block.getSize() > 0 ? block.getData() : "",
                                          (int) block.getSize(), SQLITE_TRANSIENT) == SQLITE_OK;
            }

            // SQLITE_ROW, SQLITE_DONE or an error code.
            int step() { return isValid() ? sqlite3_step (statement) : SQLITE_ERROR; }

            // For INSERT, UPDATE and DELETE statements: a returned row counts as a failure, just
            // as an error code does.
            bool run() { return step() == SQLITE_DONE; }

            juce::int64 int64At (int column) const { return sqlite3_column_int64 (statement, column); }
            bool isNullAt (int column) const { return sqlite3_column_type (statement, column) == SQLITE_NULL; }

            juce::String textAt (int column) const
            {
                const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
                // A NULL column reads as an empty string. The byte count is taken after the text,
                // so it measures the UTF-8 form.
                return text != nullptr ? juce::String::fromUTF8 (text, sqlite3_column_bytes (statement, column)) : juce::String();
            }

            void blobAt (int column, juce::MemoryBlock& destination) const
            {
                const auto* data = sqlite3_column_blob (statement, column);
                // A NULL or zero-length blob gives a null pointer, and the destination is then
                // emptied rather than left as it was.
                const auto size = (size_t) juce::jmax (0, sqlite3_column_bytes (statement, column));
                destination.replaceAll (data, data != nullptr ? size : 0);
            }

        private:
            sqlite3_stmt* statement = nullptr;
            JUCE_DECLARE_NON_COPYABLE (Statement)
        };

        // For example, bank 2, slot 15 gives "pm_ph;2;15".
        juce::String slotMessage (int bankIndex, int presetIndex)
        {
            return juce::String (solavin2::actioncodes::presetChanged) + ";" + juce::String (bankIndex) + ";" + juce::String (presetIndex);
        }

        // For example, bankMessage (bankDeleted, 3) gives "pm_bd;3".
        juce::String bankMessage (const char* code, int bankIndex)
        {
            return juce::String (code) + ";" + juce::String (bankIndex);
        }
    }

    // One edit's transaction: committed explicitly, rolled back otherwise
    // (also after a failed COMMIT, which leaves SQLite's transaction open).
    class PresetManager::Transaction
    {
    public:
        // If BEGIN fails, for example because the busy handler gave up while another process held
        // the write lock, began stays false and neither commit nor the destructor touches the
        // connection.
        explicit Transaction (sqlite3* db) : connection (db)
        {
            const juce::ScopedLock scoped (presetTransactionLock());
            // IMMEDIATE takes the write lock up front, so a second process
            // waits at BEGIN rather than failing halfway through the edit.
            began = sqlite3_exec (connection, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK;
        }

        ~Transaction()
        {
            // A rollback only for a transaction this object began and did not manage to commit.
            if (began && ! committed)
            {
                const juce::ScopedLock scoped (presetTransactionLock());
                sqlite3_exec (connection, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
            }
        }

        bool hasBegun() const noexcept { return began; }

        bool commit()
        {
            if (! began)
                return false;
            const juce::ScopedLock scoped (presetTransactionLock());
            // On failure committed stays false, so the destructor still issues the rollback.
            committed = sqlite3_exec (connection, "END TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK;
            return committed;
        }

    private:
        sqlite3* connection;
        bool began = false, committed = false;
    };

    PresetManager::PresetManager (const juce::String& name, const juce::File& file)
        : productName (name), databaseFile (file)
    {
    }

    PresetManager::~PresetManager()
    {
        legacyImporter.reset();
        // Posts databaseClosed only when a connection was still open.
        closeDatabase (true);
    }

    void PresetManager::setLegacyPresetImporter (std::unique_ptr<LegacyPresetImporter> importer) noexcept
    {
        legacyImporter = std::move (importer);
    }

    // Returns true and leaves the element as it is when it already carries manager_format_version.
    // Otherwise the importer's result replaces the element. Returns false, leaving the element
    // unchanged, when there is no importer, when the importer takes no presets, or when it refused
    // this element.
    bool PresetManager::convertLegacyPresetXml (juce::XmlElement& element, const juce::String& legacyName) const
    {
        // Attribute names are matched without regard to case, as everywhere
        // in the exchange format.
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).equalsIgnoreCase ("manager_format_version"))
                return true;

        if (legacyImporter == nullptr || ! legacyImporter->canImportPresets())
            return false;

        auto converted = legacyImporter->importPreset (element, legacyName, 0);

        if (converted == nullptr)
            return false;

        // Copy assignment replaces the tag, the attributes and the children of the caller's
        // element.
        element = *converted;
        return true;
    }

    bool PresetManager::createDatabase (const juce::File& file)
    {
        // An existing file is never touched; false tells the caller that nothing was made.
        if (file.exists())
            return false;

        // Made complete under a hidden temporary name beside the file, then
        // moved into place: a full disk or a crash never leaves half a schema
        // behind, and of several processes creating it at once one wins.
        juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);

        sqlite3* db = nullptr;
        // Opened with CREATE on the temporary path. Each creation statement runs only while all
        // the statements before it succeeded.
        bool ok = sqlite3_open_v2 (temp.getFile().getFullPathName().toRawUTF8(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;

        for (auto* sql : creationStatements)
        {
            if (! ok)
                break;
            ok = sqlite3_exec (db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        }

        // The handle is closed whether or not creation succeeded. The file is moved only when
        // creation and closing both succeeded; otherwise the TemporaryFile deletes the half-made
        // file when it goes out of scope.
        ok = sqlite3_close (db) == SQLITE_OK && ok;
        return ok && solavin2::platform::moveWithoutReplacing (temp.getFile(), file);
    }

    namespace
    {
        // complete: every probe prepares. incomplete: SQLite reads the file, but a table or column
        // is missing. unreadable: anything else.
        enum class Schema { complete, incomplete, unreadable };

        Schema inspectSchema (const juce::File& file)
        {
            sqlite3* db = nullptr;
            // Opened writable but without CREATE, so a missing file counts as unreadable and is
            // never created here.
            if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            {
                sqlite3_close (db);
                return Schema::unreadable;
            }

            // Only a file that SQLite reads as a database can lack tables; any
            // other failure (not a database, unreadable) is not ours to
            // repair. A file that another program holds is not waited for
            // here: it is in use, so it was made whole; opening it decides.
            auto schema = Schema::unreadable;
            sqlite3_stmt* master = nullptr;
            if (sqlite3_prepare_v2 (db, "SELECT COUNT(1) FROM sqlite_master", -1, &master, nullptr) == SQLITE_OK
                && sqlite3_step (master) == SQLITE_ROW)
            {
                schema = Schema::complete;
                for (auto* probe : schemaProbes)
                {
                    sqlite3_stmt* statement = nullptr;
                    const int result = sqlite3_prepare_v2 (db, probe, -1, &statement, nullptr);
                    sqlite3_finalize (statement);

                    // Preparing a query on a missing table or column fails with SQLITE_ERROR, for
                    // example "no such column: flag". Any other failure code means the file cannot
                    // be judged.
                    if (result == SQLITE_ERROR)
                        schema = Schema::incomplete;
                    else if (result != SQLITE_OK)
                        schema = Schema::unreadable;

                    // The first probe that is not complete decides the result.
                    if (schema != Schema::complete)
                        break;
                }
            }

            sqlite3_finalize (master);
            sqlite3_close (db);
            return schema;
        }
    }

    juce::String PresetManager::repairLockNameFor (const juce::File& file)
    {
        // Every process that opens the same path derives the same lock name from the 64-bit hash
        // of the full path, while different files get different locks unless their hashes collide.
        return "kestrane-solavin2-presets-" + juce::String::toHexString (file.getFullPathName().hashCode64()) + ".lock";
    }

    // Returns the file an incomplete database was moved to, or a default File when nothing was
    // moved.
    juce::File PresetManager::createOrRepairDatabase (const juce::File& file)
    {
        // Without the lock, two processes could each find the file incomplete
        // and the second move the first one's new database aside.
        juce::InterProcessLock lock (repairLockNameFor (file));
        // After the timeout, locked is false. The check and repair of an existing file are then
        // skipped, and the opening that follows decides.
        const bool locked = lock.enter (repairLockTimeoutMs);

        juce::File keptAs;
        // A missing file is created even without the lock. An existing file is inspected, and
        // possibly moved aside, only under the lock.
        if (! file.exists())
        {
            createDatabase (file);
        }
        else if (locked && inspectSchema (file) == Schema::incomplete)
        {
            keptAs = solavin2::platform::keepAside (file, "incomplete");
            // If keepAside could not move the file, it returns an empty File; no new database is
            // created, and the incomplete file stays where it is.
            if (keptAs != juce::File())
                createDatabase (file);
        }

        if (locked)
            lock.exit();

        return keptAs;
    }

    // SQLite's busy handler. Returning 1 retries the lock and returning 0 gives up with
    // SQLITE_BUSY. attempt is 0 on the first call of each wait, which starts the clock. With a
    // limit of 100 ms and 5 ms sleeps, this gives about 20 retries before it gives up.
    int PresetManager::waitWhileBusy (void* manager, int attempt)
    {
        // By the clock: a loaded machine sleeps longer than asked.
        auto& self = *static_cast<PresetManager*> (manager);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (attempt == 0)
            self.busyWaitStartedMs = now;

        if (now - self.busyWaitStartedMs >= self.busyWaitLimitMs.load())
        {
            // Records that the last failure came from another holder of the file; loadCache and
            // runEdit read this to tell that case apart from other failures.
            self.busy = true;
            return 0;
        }

        juce::Thread::sleep (busyPollMs);
        return 1;
    }

    bool PresetManager::openDatabase (bool wantWritable, int waitIfBusyMs)
    {
        // The write lock makes every getter wait until the cache is complete.
        const juce::ScopedWriteLock scoped (cacheLock);

        // Already open: returns false without touching the current connection.
        if (connection != nullptr)
            return false;

        busy = false;
        // The caller's wait applies only while opening. The ScopeGuard restores busyWaitMs on
        // every return path.
        busyWaitLimitMs = waitIfBusyMs;
        const juce::ScopeGuard waitAsUsual { [this] { busyWaitLimitMs = busyWaitMs; } };

        const int flags = wantWritable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        // A failed open can still leave a handle in connection; closeDatabase below closes it.
        if (sqlite3_open_v2 (databaseFile.getFullPathName().toRawUTF8(), &connection, flags, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_handler (connection, waitWhileBusy, this);
            // Foreign key enforcement is a setting of each connection and is off by default, so it
            // is turned on at every open.
            sqlite3_exec (connection, "PRAGMA foreign_keys = 1", nullptr, nullptr, nullptr);

            if (loadCache())
            {
                // SQLite falls back to read-only for a write-protected file;
                // edits must then be refused, not silently lost.
                writable = wantWritable && sqlite3_db_readonly (connection, "main") == 0;
                // Posted only once the cache is loaded, so listeners that query on this message
                // already see the banks.
                sendActionMessage (solavin2::actioncodes::databaseOpened);
                return true;
            }
        }

        // Any failure ends closed, with the cache cleared and no message posted.
        closeDatabase (false);
        return false;
    }

    void PresetManager::closeDatabase (bool notify)
    {
        const juce::ScopedWriteLock scoped (cacheLock);

        // writable is cleared even when the database is already closed.
        writable = false;
        if (connection == nullptr)
            return;

        sqlite3_close (connection);
        connection = nullptr;
        clearCache();

        if (notify)
            sendActionMessage (solavin2::actioncodes::databaseClosed);
    }

    void PresetManager::clearCache()
    {
        banks.clear();
        presets.clear();
        bankOrder.clear();
    }

    // Returns the result of readCache. When the connection is already inside a transaction
    // (autocommit off, as in runEdit), it reads directly and does not begin one.
    bool PresetManager::loadCache()
    {
        // Its queries read one state of the file: another process may commit
        // between them otherwise. Inside an edit's transaction they already do.
        if (connection == nullptr || sqlite3_get_autocommit (connection) == 0)
            return readCache();

        bool began;
        {
            const juce::ScopedLock scoped (presetTransactionLock());
            // A plain BEGIN is deferred: the read lock is taken at the first SELECT, and from then
            // on all three queries see one snapshot of the file.
            began = sqlite3_exec (connection, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        }

        if (! began)
        {
            clearCache();
            return false;
        }

        // A file that another program holds cannot be read now: the cache
        // keeps what it showed rather than showing nothing.
        auto kept = std::make_tuple (banks, presets, bankOrder);
        const bool ok = readCache();
        if (! ok && busy)
            std::tie (banks, presets, bankOrder) = std::move (kept);

        const juce::ScopedLock scoped (presetTransactionLock());
        // Ends the read transaction whatever readCache returned.
        sqlite3_exec (connection, "END TRANSACTION", nullptr, nullptr, nullptr);
        return ok;
    }

    // Rebuilds banks, presets and bankOrder from the three tables. Any broken rule leaves all
    // three empty and returns false.
    bool PresetManager::readCache()
    {
        clearCache();

        const auto fail = [this]
        {
            clearCache();
            return false;
        };

        juce::int64 bankCount = 0;
        {
            Statement count (connection, "SELECT COUNT(1) FROM banks");
            if (count.step() != SQLITE_ROW)
                return fail();
            bankCount = count.int64At (0);
        }

        if (bankCount < 0)
            return fail();

        // 0 marks an index not yet taken. Rows with id 0 are refused below, so 0 never stands for
        // a real bank.
        bankOrder.assign ((size_t) bankCount, 0);

        // Rows that break the invariants (indices out of range or taken twice,
        // banks without all their slots) make the file malformed: the cache
        // never guesses.
        {
            Statement rows (connection, "SELECT bankid, bankindex, name FROM banks");
            int result;
            while ((result = rows.step()) == SQLITE_ROW)
            {
                const auto id = rows.int64At (0);
                const auto index = rows.int64At (1);
                // COUNT(1) gives the number of rows, so distinct indices in 0..count-1 fill every
                // entry. With 3 banks, the indices must be exactly 0, 1 and 2; a row with index 3,
                // or a second row with index 1, fails.
                if (index < 0 || index >= bankCount || bankOrder[(size_t) index] != 0 || id == 0
                    || banks.count (id) != 0)
                    return fail();

                bankOrder[(size_t) index] = id;
                // Each bank starts with fixedBankSize zero slots, which the preset rows then fill.
                banks[id] = { rows.textAt (2), std::vector<juce::int64> ((size_t) fixedBankSize, 0) };
            }
            if (result != SQLITE_DONE)
                return fail();
        }

        {
            Statement rows (connection, "SELECT presetid, bankid, presetindex, name, contentid, flag FROM presets");
            int result;
            while ((result = rows.step()) == SQLITE_ROW)
            {
                const auto id = rows.int64At (0);
                const auto bank = banks.find (rows.int64At (1));
                const auto index = rows.int64At (2);
                // The same rules as for banks: the slot index must lie in 0..fixedBankSize-1 and
                // be taken once, and the preset id must be nonzero and unique.
                if (bank == banks.end() || index < 0 || index >= fixedBankSize
                    || bank->second.slots[(size_t) index] != 0 || id == 0 || presets.count (id) != 0)
                    return fail();

                PresetInfo info;
                // A null contentid marks an empty slot. Name and flag are kept only for a filled
                // slot, so an empty slot reads as an empty name with flag 0, whatever its row
                // holds.
                info.contentId = rows.isNullAt (4) ? 0 : rows.int64At (4);
                if (info.contentId != 0)
                {
                    info.name = rows.textAt (3);
                    info.flag = (int) rows.int64At (5);
                }

                presets[id] = info;
                bank->second.slots[(size_t) index] = id;
            }
            if (result != SQLITE_DONE)
                return fail();
        }

        // Every slot must have a row. A single bank short of one makes the whole file fail.
        for (const auto& bank : banks)
            for (auto slot : bank.second.slots)
                if (slot == 0)
                    return fail();

        return true;
    }

    // Returns false for contentId 0 (an empty slot) or for a missing row; the destination is then
    // left untouched.
    bool PresetManager::readContent (juce::int64 contentId, juce::MemoryBlock& destination) const
    {
        if (contentId == 0)
            return false;

        Statement select (connection, "SELECT content FROM presetcontents WHERE contentid = ?1");
        if (! select.bind (1, contentId) || select.step() != SQLITE_ROW)
            return false;

        select.blobAt (0, destination);
        return true;
    }

    //==========================================================================
    bool PresetManager::isOpen() const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        return connection != nullptr;
    }

    bool PresetManager::isWritable() const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        return connection != nullptr && writable;
    }

    bool PresetManager::isUsable() const
    {
        // Takes no lock of its own; each edit in this file calls it while already holding the
        // write lock.
        return connection != nullptr && writable;
    }

    bool PresetManager::isValidBank (int bankIndex) const
    {
        // Lock-free like isUsable; its callers hold cacheLock.
        return connection != nullptr && bankIndex >= 0 && bankIndex < (int) bankOrder.size();
    }

    bool PresetManager::isValidSlot (int bankIndex, int presetIndex) const
    {
        return isValidBank (bankIndex) && presetIndex >= 0 && presetIndex < fixedBankSize;
    }

    // Null for an index out of range. The pointer points into presets and is valid only while
    // cacheLock is held and no reload happens.
    const PresetManager::PresetInfo* PresetManager::findSlot (int bankIndex, int presetIndex) const
    {
        if (! isValidSlot (bankIndex, presetIndex))
            return nullptr;

        const auto bank = banks.find (bankOrder[(size_t) bankIndex]);
        if (bank == banks.end())
            return nullptr;

        const auto preset = presets.find (bank->second.slots[(size_t) presetIndex]);
        return preset != presets.end() ? &preset->second : nullptr;
    }

    int PresetManager::getNumBanks() const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        // 0 while closed.
        return connection != nullptr ? (int) bankOrder.size() : 0;
    }

    juce::int64 PresetManager::getBankId (int bankIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        // -1 for an invalid index, which includes every index while the database is closed.
        return isValidBank (bankIndex) ? bankOrder[(size_t) bankIndex] : -1;
    }

    juce::String PresetManager::getBankName (int bankIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        if (! isValidBank (bankIndex))
            return {};
        const auto bank = banks.find (bankOrder[(size_t) bankIndex]);
        return bank != banks.end() ? bank->second.name : juce::String();
    }

    int PresetManager::getNumPresets (int bankIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        if (! isValidBank (bankIndex))
            return 0;
        const auto bank = banks.find (bankOrder[(size_t) bankIndex]);
        // fixedBankSize for every loaded bank, since readCache makes each slots vector that size.
        return bank != banks.end() ? (int) bank->second.slots.size() : 0;
    }

    bool PresetManager::isBankEmpty (int bankIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        // Also true for an invalid index or a closed database, since findSlot then returns null
        // for every slot.
        for (int p = 0; p < fixedBankSize; ++p)
            if (auto* slot = findSlot (bankIndex, p); slot != nullptr && slot->contentId != 0)
                return false;
        return true;
    }

    juce::int64 PresetManager::getPresetId (int bankIndex, int presetIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        if (findSlot (bankIndex, presetIndex) == nullptr)
            return -1;
        return banks.at (bankOrder[(size_t) bankIndex]).slots[(size_t) presetIndex];
    }

    juce::String PresetManager::getPresetName (int bankIndex, int presetIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        auto* slot = findSlot (bankIndex, presetIndex);
        return slot != nullptr ? slot->name : juce::String();
    }

    int PresetManager::getPresetFlag (int bankIndex, int presetIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        auto* slot = findSlot (bankIndex, presetIndex);
        return slot != nullptr ? slot->flag : 0;
    }

    bool PresetManager::isPresetEmpty (int bankIndex, int presetIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        auto* slot = findSlot (bankIndex, presetIndex);
        // Invalid slots count as empty.
        return slot == nullptr || slot->contentId == 0;
    }

    // The destination is replaced only when the content was read; it is left as it was for an
    // invalid slot, an empty slot, or a failed read.
    void PresetManager::getPresetContent (int bankIndex, int presetIndex, juce::MemoryBlock& destination) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        if (auto* slot = findSlot (bankIndex, presetIndex))
        {
            juce::MemoryBlock content;
            if (readContent (slot->contentId, content))
                destination = std::move (content);
        }
    }

    bool PresetManager::findPreset (juce::int64 presetId, int& bankIndex, int& presetIndex) const
    {
        const juce::ScopedReadLock scoped (cacheLock);
        if (connection == nullptr)
            return false;

        // Searches banks in index order and slots in order. bankIndex and presetIndex are written
        // only on success.
        for (size_t b = 0; b < bankOrder.size(); ++b)
        {
            const auto bank = banks.find (bankOrder[b]);
            if (bank == banks.end())
                continue;

            for (size_t p = 0; p < bank->second.slots.size(); ++p)
            {
                if (bank->second.slots[p] == presetId)
                {
                    bankIndex = (int) b;
                    presetIndex = (int) p;
                    return true;
                }
            }
        }
        return false;
    }

    //==========================================================================
    bool PresetManager::runEdit (const std::function<Target()>& targetCheck, const std::function<bool()>& statements,
                                 const std::function<juce::String()>& message)
    {
        // targetCheck compares the file with the cache inside the transaction. statements run only
        // when it reports unchanged, and message is built and posted only after a commit and a
        // reload. targetChanged tells callers whether a failure came from a file that no longer
        // matched.
        targetChanged = false;
        busy = false;
        bool ok = false, began = false;
        {
            Transaction transaction (connection);
            began = transaction.hasBegun();
            if (began)
            {
                const auto target = targetCheck();
                targetChanged = target == Target::changed;
                // Evaluated in order, stopping at the first failure. If any step fails, committed
                // stays false and the Transaction's destructor rolls back at the closing brace,
                // before the reload below.
                ok = target == Target::unchanged && statements() && transaction.commit();
            }
        }

        // Another program holds the file: nothing changed, nor does the cache.
        if (! began && busy)
            return false;

        // Reloaded either way: after a rollback the cache shows the file again.
        // An edit that is in the file counts even when another program then
        // held the file before it could be read back (the cache catches up at
        // the next reload).
        const bool reloaded = loadCache();
        // An edit that failed returns false even when the reload worked. A committed edit whose
        // reload failed because the file was held still returns true and posts its message; one
        // whose reload failed for any other reason returns false.
        if (! ok || (! reloaded && ! busy))
            return false;

        // Built only now, so insertBank's message reads the index that its statements settled
        // inside the transaction.
        sendActionMessage (message());
        return true;
    }

    //==========================================================================
    // The checks compare the file, inside the edit's transaction, with what
    // the cache showed. Ids alone do not do: SQLite gives a new row the id of
    // a deleted last row, so a bank that another process deleted and one it
    // then created can share an id.
    PresetManager::Target PresetManager::checkBank (int b) const
    {
        // The bank cached at index b must still have id, index b and the cached name in the file.
        // A failed query reads as unreadable.
        const auto id = bankOrder[(size_t) b];
        Statement row (connection, "SELECT bankindex, name FROM banks WHERE bankid = ?1");
        if (! row.bind (1, id))
            return Target::unreadable;

        switch (row.step())
        {
            case SQLITE_ROW:
                return row.int64At (0) == b && row.textAt (1) == banks.at (id).name ? Target::unchanged : Target::changed;
            case SQLITE_DONE:
                return Target::changed;
            default:
                return Target::unreadable;
        }
    }

    // The bank is checked first. Then the slot's row must still be in the same bank, at the same
    // index, with the same content id. Name and flag are compared only for a filled slot, since
    // readCache ignores them for empty ones.
    PresetManager::Target PresetManager::checkSlot (int b, int p) const
    {
        if (const auto bank = checkBank (b); bank != Target::unchanged)
            return bank;

        const auto bankId = bankOrder[(size_t) b];
        const auto id = banks.at (bankId).slots[(size_t) p];
        const auto& cached = presets.at (id);

        Statement row (connection, "SELECT bankid, presetindex, contentid, name, flag FROM presets WHERE presetid = ?1");
        if (! row.bind (1, id))
            return Target::unreadable;

        switch (row.step())
        {
            case SQLITE_ROW:
            {
                const auto content = row.isNullAt (2) ? 0 : row.int64At (2);
                const bool same = row.int64At (0) == bankId && row.int64At (1) == p && content == cached.contentId
                               && (content == 0 || (row.textAt (3) == cached.name && row.int64At (4) == cached.flag));
                return same ? Target::unchanged : Target::changed;
            }
            case SQLITE_DONE:
                return Target::changed;
            default:
                return Target::unreadable;
        }
    }

    PresetManager::Target PresetManager::checkBankAndSlots (int b) const
    {
        if (const auto bank = checkBank (b); bank != Target::unchanged)
            return bank;

        const auto bankId = bankOrder[(size_t) b];
        const auto& slots = banks.at (bankId).slots;

        // Each of the bank's rows must sit at a cached index, under the cached preset id, with the
        // cached content. The count then requires exactly fixedBankSize rows, so a row added or
        // removed by another process reads as changed.
        Statement rows (connection, "SELECT presetid, presetindex, contentid, name, flag FROM presets WHERE bankid = ?1");
        if (! rows.bind (1, bankId))
            return Target::unreadable;

        int count = 0, result;
        while ((result = rows.step()) == SQLITE_ROW)
        {
            const auto index = rows.int64At (1);
            if (index < 0 || index >= fixedBankSize || slots[(size_t) index] != rows.int64At (0))
                return Target::changed;

            const auto& cached = presets.at (slots[(size_t) index]);
            const auto content = rows.isNullAt (2) ? 0 : rows.int64At (2);
            if (content != cached.contentId
                || (content != 0 && (rows.textAt (3) != cached.name || rows.int64At (4) != cached.flag)))
                return Target::changed;
            ++count;
        }

        if (result != SQLITE_DONE)
            return Target::unreadable;
        return count == fixedBankSize ? Target::unchanged : Target::changed;
    }

    // Reads the file, not the cache, so banks that other processes added or deleted are counted.
    bool PresetManager::countBanksInFile (int& count) const
    {
        Statement rows (connection, "SELECT COUNT(1) FROM banks");
        if (rows.step() != SQLITE_ROW)
            return false;
        count = (int) rows.int64At (0);
        return true;
    }

    //==========================================================================
    bool PresetManager::renamePreset (int b, int p, const juce::String& name)
    {
        // An empty slot cannot be renamed. The same name returns true without an edit or a
        // message.
        const juce::ScopedWriteLock scoped (cacheLock);
        auto* slot = isUsable() ? findSlot (b, p) : nullptr;
        if (slot == nullptr || slot->contentId == 0)
            return false;
        if (slot->name == name)
            return true;

        // The id comes from the cache before the transaction begins; checkSlot then confirms that
        // it still names this slot in the file.
        const auto id = banks.at (bankOrder[(size_t) b]).slots[(size_t) p];
        return runEdit ([&] { return checkSlot (b, p); },
                        [&] { return setPresetName (id, name); },
                        [&] { return slotMessage (b, p); });
    }

    // The new content row is inserted and linked before the old one is deleted. oldContent <= 0
    // means an empty slot with nothing to delete. The slot's name and flag stay as they are.
    bool PresetManager::setPresetContent (int b, int p, const juce::MemoryBlock& content)
    {
        return editSlot (b, p, [&] (juce::int64 id, juce::int64 oldContent)
                         {
                             return storeNewContent (id, content)
                                 && (oldContent <= 0 || deleteContent (oldContent));
                         });
    }

    // An empty slot returns true without an edit. Passing -1 to setPresetContentId stores NULL,
    // which marks the slot empty.
    bool PresetManager::clearPreset (int b, int p)
    {
        const juce::ScopedWriteLock scoped (cacheLock);
        auto* slot = isUsable() ? findSlot (b, p) : nullptr;
        if (slot == nullptr)
            return false;
        if (slot->contentId == 0)
            return true;

        const auto id = banks.at (bankOrder[(size_t) b]).slots[(size_t) p];
        const auto oldContent = slot->contentId;
        return runEdit ([&] { return checkSlot (b, p); },
                        [&]
                        {
                            return setPresetName (id, {}) && setPresetFlag (id, 0)
                                && setPresetContentId (id, -1) && deleteContent (oldContent);
                        },
                        [&] { return slotMessage (b, p); });
    }

    // Fills an empty slot or overwrites a filled one in one transaction: any old content is
    // deleted, then the new content, name and flag are stored.
    bool PresetManager::storePreset (int b, int p, const juce::String& name, int flag, const juce::MemoryBlock& content)
    {
        return editSlot (b, p, [&] (juce::int64 id, juce::int64 oldContent)
                         {
                             return (oldContent <= 0 || deleteContent (oldContent))
                                 && storeNewContent (id, content)
                                 && setPresetName (id, name)
                                 && setPresetFlag (id, flag);
                         });
    }

    // Unlike renamePreset and clearPreset, this always runs an edit, for empty and filled slots
    // alike.
    bool PresetManager::editSlot (int b, int p, const std::function<bool (juce::int64, juce::int64)>& statements)
    {
        const juce::ScopedWriteLock scoped (cacheLock);
        auto* slot = isUsable() ? findSlot (b, p) : nullptr;
        if (slot == nullptr)
            return false;

        const auto id = banks.at (bankOrder[(size_t) b]).slots[(size_t) p];
        const auto oldContent = slot->contentId;
        return runEdit ([&] { return checkSlot (b, p); },
                        [&] { return statements (id, oldContent); },
                        [&] { return slotMessage (b, p); });
    }

    bool PresetManager::renameBank (int b, const juce::String& name)
    {
        const juce::ScopedWriteLock scoped (cacheLock);
        if (! isUsable() || ! isValidBank (b))
            return false;

        const auto id = bankOrder[(size_t) b];
        // The same name returns true without an edit or a message.
        if (banks.at (id).name == name)
            return true;

        return runEdit ([&] { return checkBank (b); },
                        [&] { return setBankName (id, name); },
                        [&] { return bankMessage (solavin2::actioncodes::bankChanged, b); });
    }

    // Deleting bank 1 of banks 0..3 removes its contents, slot rows and bank row, then shifts
    // banks 2 and 3 down to 1 and 2.
    bool PresetManager::deleteBank (int b)
    {
        const juce::ScopedWriteLock scoped (cacheLock);
        if (! isUsable() || ! isValidBank (b))
            return false;

        const auto id = bankOrder[(size_t) b];
        // Collected from the cache before the edit. checkBankAndSlots confirms that the file still
        // matches, so this list names exactly the bank's content rows.
        const auto contents = contentIdsOfBank (id);

        // Every slot is checked: a preset that another process saved into the
        // bank meanwhile was never seen by the user who deletes it.
        return runEdit ([&] { return checkBankAndSlots (b); },
                        [&] { return deleteBankRows (id, contents) && shiftBankIndices (false, b); },
                        [&] { return bankMessage (solavin2::actioncodes::bankDeleted, b); });
    }

    bool PresetManager::createBank (int bankIndex, const juce::String& name)
    {
        // With no slots, insertSlots creates fixedBankSize empty slot rows.
        return insertBank (bankIndex, name, {});
    }

    bool PresetManager::insertBank (int bankIndex, const juce::String& name, const std::vector<SlotContent>& slots)
    {
        const juce::ScopedWriteLock scoped (cacheLock);
        if (! isUsable())
            return false;

        // Both are set inside the statements lambda; the message lambda and the return value read
        // them afterwards.
        int index = 0;
        bool everySlotTaken = true;

        // A new bank overwrites nothing, so it needs no check; its position is
        // settled against the banks in the file, which another process may
        // have added to or deleted from (an index past their end would leave
        // a gap that no later open accepts).
        const bool stored = runEdit ([] { return Target::unchanged; },
                                     [&]
                                     {
                                         int count = 0;
                                         if (! countBanksInFile (count))
                                             return false;
                                         // A negative index appends. Otherwise the index is
                                         // clamped to the file's bank count: with 4 banks, 9
                                         // becomes 4 (append), while 1 stays 1 and shifts banks
                                         // 1..3 up to 2..4.
                                         index = bankIndex < 0 ? count : juce::jlimit (0, count, bankIndex);

                                         juce::int64 id = 0;
                                         // The shift comes first so that the new row's index is
                                         // free.
                                         if (! shiftBankIndices (true, index) || ! insertBankRow (index, name, id))
                                             return false;

                                         return insertSlots (id, slots, everySlotTaken);
                                     },
                                     [&] { return bankMessage (solavin2::actioncodes::bankInserted, index); });

        // False when any given slot was dropped, even though the bank was stored and its message
        // posted.
        return stored && everySlotTaken;
    }

    bool PresetManager::replaceBank (int b, const juce::String& name, const std::vector<SlotContent>& slots)
    {
        const juce::ScopedWriteLock scoped (cacheLock);
        if (! isUsable() || ! isValidBank (b))
            return false;

        // The new bank gets a new id at the same index. The cache and listeners see it through
        // bankChanged for index b.
        const auto id = bankOrder[(size_t) b];
        const auto contents = contentIdsOfBank (id);

        bool everySlotTaken = true;
        const bool stored = runEdit ([&] { return checkBankAndSlots (b); },
                                     [&]
                                     {
                                         // The old rows leave the index free for the new bank.
                                         juce::int64 newId = 0;
                                         return deleteBankRows (id, contents) && insertBankRow (b, name, newId)
                                             && insertSlots (newId, slots, everySlotTaken);
                                     },
                                     [&] { return bankMessage (solavin2::actioncodes::bankChanged, b); });

        return stored && everySlotTaken;
    }

    // A slot with an index out of range, or with an index already used by an earlier entry, is
    // skipped and clears everySlotTaken; the first entry for an index wins. Every slot index left
    // unused gets an empty row.
    bool PresetManager::insertSlots (juce::int64 id, const std::vector<SlotContent>& slots, bool& everySlotTaken)
    {
        std::vector<bool> taken ((size_t) fixedBankSize, false);
        for (const auto& slot : slots)
        {
            if (slot.index < 0 || slot.index >= fixedBankSize || taken[(size_t) slot.index])
            {
                everySlotTaken = false;
                continue;
            }

            juce::int64 content = 0;
            if (! insertContent (slot.content, content) || ! insertPreset (id, slot.index, slot.name, slot.flag, content))
                return false;
            taken[(size_t) slot.index] = true;
        }
        return fillEmptySlots (id, taken);
    }

    int PresetManager::copyBanksFrom (const PresetManager& other)
    {
        // Each check takes the read lock of its own manager.
        if (! isOpen() || ! isWritable() || ! other.isOpen())
            return -1;

        const int count = other.getNumBanks();
        for (int bank = 0; bank < count; ++bank)
        {
            std::vector<SlotContent> slots;
            for (int slot = 0; slot < other.getNumPresets (bank); ++slot)
            {
                if (other.isPresetEmpty (bank, slot))
                    continue;

                SlotContent content { slot, other.getPresetName (bank, slot), other.getPresetFlag (bank, slot), {} };
                other.getPresetContent (bank, slot, content.content);
                slots.push_back (std::move (content));
            }

            // Each bank is appended after the banks already in this database, keeping the order it
            // had in other.
            insertBank (-1, other.getBankName (bank), slots);
        }

        // Counts the banks that other held, which is 0 or more.
        return juce::jmax (0, count);
    }

    //==========================================================================
    bool PresetManager::insertContent (const juce::MemoryBlock& content, juce::int64& contentId)
    {
        Statement insert (connection, "INSERT INTO presetcontents (content) VALUES (?1)");
        if (! insert.bindBlob (1, content) || ! insert.run())
            return false;
        // The rowid of the row that this connection has just inserted.
        contentId = sqlite3_last_insert_rowid (connection);
        return true;
    }

    bool PresetManager::deleteContent (juce::int64 contentId)
    {
        Statement remove (connection, "DELETE FROM presetcontents WHERE contentid = ?1");
        return remove.bind (1, contentId) && remove.run();
    }

    // Always inserts a new content row; the old row, if any, is left for the caller to delete.
    bool PresetManager::storeNewContent (juce::int64 presetId, const juce::MemoryBlock& content)
    {
        juce::int64 contentId = 0;
        return insertContent (content, contentId) && setPresetContentId (presetId, contentId);
    }

    bool PresetManager::insertPreset (juce::int64 bankId, int presetIndex, const juce::String& name, int flag,
                                      juce::int64 contentId)
    {
        Statement insert (connection, "INSERT INTO presets (bankid, presetindex, name, flag, contentid) VALUES (?1, ?2, ?3, ?4, ?5)");
        // contentId 0 stores NULL, which makes the slot empty.
        return insert.bind (1, bankId) && insert.bind (2, (juce::int64) presetIndex) && insert.bind (3, name)
            && insert.bind (4, (juce::int64) flag) && (contentId != 0 ? insert.bind (5, contentId) : insert.bindNull (5))
            && insert.run();
    }

    bool PresetManager::setPresetName (juce::int64 presetId, const juce::String& name)
    {
        Statement update (connection, "UPDATE presets SET name = ?1 WHERE presetid = ?2");
        return update.bind (1, name) && update.bind (2, presetId) && update.run();
    }

    bool PresetManager::setPresetFlag (juce::int64 presetId, int flag)
    {
        Statement update (connection, "UPDATE presets SET flag = ?1 WHERE presetid = ?2");
        return update.bind (1, (juce::int64) flag) && update.bind (2, presetId) && update.run();
    }

    bool PresetManager::setPresetContentId (juce::int64 presetId, juce::int64 contentId)
    {
        Statement update (connection, "UPDATE presets SET contentid = ?1 WHERE presetid = ?2");
        // -1 stores NULL; any other value, 0 included, is stored as it is.
        return (contentId != -1 ? update.bind (1, contentId) : update.bindNull (1)) && update.bind (2, presetId)
            && update.run();
    }

    bool PresetManager::insertBankRow (int bankIndex, const juce::String& name, juce::int64& bankId)
    {
        Statement insert (connection, "INSERT INTO banks (bankindex, name) VALUES (?1, ?2)");
        if (! insert.bind (1, (juce::int64) bankIndex) || ! insert.bind (2, name) || ! insert.run())
            return false;
        // The new bank's id is the rowid that SQLite gave the inserted row.
        bankId = sqlite3_last_insert_rowid (connection);
        return true;
    }

    bool PresetManager::setBankName (juce::int64 bankId, const juce::String& name)
    {
        Statement update (connection, "UPDATE banks SET name = ?1 WHERE bankid = ?2");
        return update.bind (1, name) && update.bind (2, bankId) && update.run();
    }

    // Taken from the cache; only positive content ids, so empty slots contribute nothing.
    std::vector<juce::int64> PresetManager::contentIdsOfBank (juce::int64 bankId) const
    {
        std::vector<juce::int64> contents;
        for (auto slot : banks.at (bankId).slots)
            if (auto preset = presets.find (slot); preset != presets.end() && preset->second.contentId > 0)
                contents.push_back (preset->second.contentId);
        return contents;
    }

    // Deletes the contents, then the preset rows, then the bank row. The foreign keys are checked
    // only at commit, so the states in between pass.
    bool PresetManager::deleteBankRows (juce::int64 bankId, const std::vector<juce::int64>& contentIds)
    {
        for (auto content : contentIds)
            if (! deleteContent (content))
                return false;

        Statement slots (connection, "DELETE FROM presets WHERE bankid = ?1");
        Statement bank (connection, "DELETE FROM banks WHERE bankid = ?1");
        return slots.bind (1, bankId) && slots.run() && bank.bind (1, bankId) && bank.run();
    }

    bool PresetManager::shiftBankIndices (bool up, int bankIndex)
    {
        // Up uses >= so that the bank at bankIndex moves as well, freeing that index. Down uses >
        // to close the gap left by the bank deleted at bankIndex.
        Statement update (connection, up ? "UPDATE banks SET bankindex = bankindex + 1 WHERE bankindex >= ?1"
                                         : "UPDATE banks SET bankindex = bankindex - 1 WHERE bankindex > ?1");
        return update.bind (1, (juce::int64) bankIndex) && update.run();
    }

    bool PresetManager::fillEmptySlots (juce::int64 bankId, const std::vector<bool>& taken)
    {
        // Each free slot gets a row with an empty name, flag 0 and null content.
        for (int i = 0; i < fixedBankSize; ++i)
            if (! taken[(size_t) i] && ! insertPreset (bankId, i, {}, 0, 0))
                return false;
        return true;
    }
}
