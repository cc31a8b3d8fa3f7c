#pragma once

#include <juce_events/juce_events.h>

#include <map>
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

        // Creates the schema in a new file; true only when every statement succeeded.
        static bool createDatabase (const juce::File& file);

        bool openDatabase (bool writable);
        void closeDatabase (bool notify);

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

        // Edits: false, with nothing changed or sent, when closed or read-only.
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

    private:
        class Transaction;

        bool isUsable() const;
        bool isValidBank (int bankIndex) const;
        bool isValidSlot (int bankIndex, int presetIndex) const;
        const PresetInfo* findSlot (int bankIndex, int presetIndex) const;
        int resolveNewBankIndex (int bankIndex) const;

        void clearCache();
        bool loadCache();
        bool readContent (juce::int64 contentId, juce::MemoryBlock& destination) const;

        // Runs one edit's statements in one transaction, then reloads the
        // cache and, on success, posts the message.
        bool runEdit (const std::function<bool()>& statements, const juce::String& message);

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
        bool deleteBankRows (juce::int64 bankId);
        // Up opens a gap at the index for a new bank; down closes the gap that
        // a deleted bank left there.
        bool shiftBankIndices (bool up, int bankIndex);
        bool fillEmptySlots (juce::int64 bankId, const std::vector<bool>& taken);

        const juce::String productName;
        const int fixedBankSize = 128;
        const juce::File databaseFile;
        sqlite3* connection = nullptr;
        bool writable = false;

        std::map<juce::int64, BankInfo> banks;
        std::map<juce::int64, PresetInfo> presets;
        std::vector<juce::int64> bankOrder;
        mutable juce::ReadWriteLock cacheLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
    };
}
