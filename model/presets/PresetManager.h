#pragma once

#include "model/presets/LegacyPresetImporter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;

namespace kq
{
    // One SQLite database of preset banks, answered from an in-memory cache.
    // Every bank has exactly 128 slots; an empty slot is a row without content.
    // Every edit is one transaction; a successful edit reloads the cache and
    // posts one action message naming what changed ("pm_bi;2", "pm_ph;2;17").
    // A failed edit rolls back, returns false, posts nothing and reloads, so
    // the cache never claims what the file does not hold.
    //
    // Several processes (hosts, the standalone program) may share the user's
    // database, so the cache can be older than the file. Inside its write
    // transaction every edit checks that its target is still what the cache
    // showed the user (the bank's id, position and name; the slot's row and
    // what it holds); when another process has changed it, the edit is
    // refused and the cache reloaded (lastEditFoundTargetChanged tells the
    // caller why).
    //
    // Runs on the message thread; the cache lock lets queries from elsewhere
    // read a consistent cache.
    class PresetManager : public juce::ActionBroadcaster
    {
    public:
        struct BankInfo
        {
            juce::String name;
            std::vector<juce::int64> slots; // preset id of each slot
        };

        struct PresetInfo
        {
            juce::String name;
            juce::int64 contentId = 0; // 0: empty slot
            int flag = 0;
        };

        PresetManager (const juce::String& productName, const juce::File& databaseFile);
        ~PresetManager() override;

        // Creates the schema in a new file; true only when every statement
        // succeeded. The database is made under a temporary name and moved into
        // place only when complete, never over an existing file (then false).
        static bool createDatabase (const juce::File& file);

        // Makes sure the file holds a database that has the complete schema: a
        // missing file is created; a file that is a database without the
        // complete schema (an empty file, or one that a full disk or an
        // interrupted first run left half made) is moved aside under a new name,
        // never deleted, and created anew. A file with the complete schema, or
        // one that is no database at all, is left for openDatabase to judge.
        // Processes that start at once take turns, so they create it once.
        // Returns where an incomplete file was kept, or an empty File.
        static juce::File createOrRepairDatabase (const juce::File& file);

        // The name of the inter-process lock that createOrRepairDatabase takes.
        static juce::String repairLockNameFor (const juce::File& file);

        // Another program's transaction on the file is waited for this long,
        // on the caller's thread; a longer hold makes the call give up
        // (lastCallFoundDatabaseBusy), changing nothing.
        static constexpr int busyWaitMs = 250;

        // Opens the file and reads the cache. A file that another program
        // holds longer than the wait is not opened (a retry may wait less).
        bool openDatabase (bool writable, int waitIfBusyMs = busyWaitMs);
        void closeDatabase (bool notify);

        // The converter of earlier-generation preset files, owned from now on
        // (the one held so far is deleted); null: none. Only the user
        // database has one.
        void setLegacyPresetImporter (std::unique_ptr<LegacyPresetImporter> importer) noexcept;
        LegacyPresetImporter* getLegacyPresetImporter() const noexcept { return legacyImporter.get(); }

        // The first step of taking in a preset element: one without a
        // "manager_format_version" is an earlier-generation preset, and is
        // replaced (tag, attributes and children) by what the importer makes
        // of it, with flag 0 and the legacy name (for a file, its name
        // without extension). False when it is one and there is no importer
        // for presets or the importer refuses it; an element that has the
        // attribute is left as it is.
        bool convertLegacyPresetXml (juce::XmlElement& element, const juce::String& legacyName) const;

        const juce::String& getProductName() const noexcept { return productName; }
        const juce::File& getDatabaseFile() const noexcept { return databaseFile; }

        // Queries; an index that is out of range (for example a bank that
        // another editor has deleted) answers as a closed manager would.
        bool isOpen() const;
        bool isWritable() const;
        int getFixedBankSize() const noexcept { return fixedBankSize; }
        bool hasFixedBankSize() const noexcept { return true; }
        int getNumBanks() const;
        juce::int64 getBankId (int bankIndex) const;
        juce::String getBankName (int bankIndex) const;
        int getNumPresets (int bankIndex) const;
        bool isBankEmpty (int bankIndex) const;
        juce::int64 getPresetId (int bankIndex, int presetIndex) const;
        juce::String getPresetName (int bankIndex, int presetIndex) const;
        int getPresetFlag (int bankIndex, int presetIndex) const;
        bool isPresetEmpty (int bankIndex, int presetIndex) const;
        void getPresetContent (int bankIndex, int presetIndex, juce::MemoryBlock& destination) const;
        bool findPreset (juce::int64 presetId, int& bankIndex, int& presetIndex) const;

        // Edits: false, with nothing changed or sent, when closed or read-only,
        // or when another process changed the target since the cache was read.
        bool renamePreset (int bankIndex, int presetIndex, const juce::String& name);
        bool setPresetContent (int bankIndex, int presetIndex, const juce::MemoryBlock& content);
        bool clearPreset (int bankIndex, int presetIndex);
        bool renameBank (int bankIndex, const juce::String& name);
        bool deleteBank (int bankIndex);
        bool createBank (int bankIndex, const juce::String& name);

        // Stores a whole slot (content, name and flag) in one transaction,
        // replacing what it held; used by imports.
        bool storePreset (int bankIndex, int presetIndex, const juce::String& name, int flag,
                          const juce::MemoryBlock& content);

        // A complete bank in one transaction; slots missing from the list stay
        // empty. A slot whose index is outside the bank or already taken is
        // skipped and makes the result false; the bank is inserted either way.
        struct SlotContent
        {
            int index;
            juce::String name;
            int flag;
            juce::MemoryBlock content;
        };
        bool insertBank (int bankIndex, const juce::String& name, const std::vector<SlotContent>& slots);

        // Replaces the bank's name and all its slots in one transaction, at
        // its place ("pm_bh"): when anything fails the bank stays as it was.
        // Slots are taken as insertBank takes them.
        bool replaceBank (int bankIndex, const juce::String& name, const std::vector<SlotContent>& slots);

        // Appends every bank of the other database, in its order, each with
        // its name and non-empty presets (name, flag, content), each bank in
        // its own transaction with its own "pm_bi". Returns the other's number
        // of banks, or -1 (nothing copied) unless both are open and this one
        // is writable. The editor fills an empty user database this way.
        int copyBanksFrom (const PresetManager& other);

        // True when the last edit was refused because another process had
        // changed its bank or slot; the cache now shows the file again, and
        // the caller tells the user to look and choose again.
        bool lastEditFoundTargetChanged() const noexcept { return targetChanged; }

        // True when the last open or edit gave up because another program
        // held the file for longer than the wait: nothing was changed, the
        // cache is as it was, and the same call may succeed later.
        bool lastCallFoundDatabaseBusy() const noexcept { return busy.load(); }

    private:
        class Transaction;

        // What the file holds of an edit's target, read inside its transaction.
        enum class Target { unchanged, changed, unreadable };
        Target checkBank (int bankIndex) const;
        Target checkSlot (int bankIndex, int presetIndex) const;
        Target checkBankAndSlots (int bankIndex) const;
        bool countBanksInFile (int& count) const;

        // The connection's busy handler: waits in short steps up to the limit.
        static int waitWhileBusy (void* manager, int attempt);

        bool isUsable() const;
        bool isValidBank (int bankIndex) const;
        bool isValidSlot (int bankIndex, int presetIndex) const;
        const PresetInfo* findSlot (int bankIndex, int presetIndex) const;

        void clearCache();
        bool loadCache();
        bool readCache();
        bool readContent (juce::int64 contentId, juce::MemoryBlock& destination) const;

        // Runs one edit in one transaction: the target check, then the
        // statements; then reloads the cache and, on success, posts the message
        // (made after the statements, which may settle what it names).
        bool runEdit (const std::function<Target()>& targetCheck, const std::function<bool()>& statements,
                      const std::function<juce::String()>& message);

        // One edit of an existing slot, reported as a change of that slot;
        // the statements get the slot's preset id and its present content id.
        bool editSlot (int bankIndex, int presetIndex, const std::function<bool (juce::int64, juce::int64)>& statements);

        // Statements of the edits; each answers whether SQLite accepted it.
        bool insertContent (const juce::MemoryBlock& content, juce::int64& contentId);
        bool deleteContent (juce::int64 contentId);
        // Inserts content as a new row and points the preset at it.
        bool storeNewContent (juce::int64 presetId, const juce::MemoryBlock& content);
        bool insertPreset (juce::int64 bankId, int presetIndex, const juce::String& name, int flag,
                           juce::int64 contentId);
        bool setPresetName (juce::int64 presetId, const juce::String& name);
        bool setPresetFlag (juce::int64 presetId, int flag);
        bool setPresetContentId (juce::int64 presetId, juce::int64 contentId);
        bool insertBankRow (int bankIndex, const juce::String& name, juce::int64& bankId);
        bool setBankName (juce::int64 bankId, const juce::String& name);
        // The bank's presets, their contents (ids read from the cache before
        // the edit) and the bank itself.
        bool deleteBankRows (juce::int64 bankId, const std::vector<juce::int64>& contentIds);
        std::vector<juce::int64> contentIdsOfBank (juce::int64 bankId) const;
        // Up opens a gap at the index for a new bank; down closes the gap that
        // a deleted bank left there.
        bool shiftBankIndices (bool up, int bankIndex);
        bool fillEmptySlots (juce::int64 bankId, const std::vector<bool>& taken);
        // Inserts the slots' presets into the bank and fills the rest with
        // empty slots; everySlotTaken turns false for a slot outside the bank
        // or already taken (it is skipped).
        bool insertSlots (juce::int64 bankId, const std::vector<SlotContent>& slots, bool& everySlotTaken);

        std::unique_ptr<LegacyPresetImporter> legacyImporter;

        const juce::String productName;
        const int fixedBankSize = 128;
        const juce::File databaseFile;
        sqlite3* connection = nullptr;
        bool writable = false;
        bool targetChanged = false;
        std::atomic<bool> busy { false };
        std::atomic<int> busyWaitLimitMs { busyWaitMs };
        double busyWaitStartedMs = 0.0; // of the wait under way

        std::map<juce::int64, BankInfo> banks;
        std::map<juce::int64, PresetInfo> presets;
        std::vector<juce::int64> bankOrder;
        mutable juce::ReadWriteLock cacheLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
    };
}
