// The preset browser on real databases with a processor that records what
// the browser asks of it, and a platform that records and answers the
// dialogs: which questions appear, which processor and database calls follow,
// the failure cases, files and the clipboard, and two browsers on one
// database.
#include "model/Base64.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/JuceAssertions.h"
#include "tests/support/MessagePump.h"
#include "ui/browser/PresetDatabaseReport.h"
#include "model/PresetExchange.h"
#include "ui/browser/PresetManagerComponentBase.h"
#include "tests/support/RecordingEditorPlatform.h"
#include "model/XmlBlock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace
{
// Serialises a preset element holding only the marker attribute through kq::writeXmlBlock. Tests
// compare these blocks byte for byte, so each marker ("filled", "deep", "hall", "saved") shows
// which content ended up in a slot or in the processor.
juce::MemoryBlock presetBlock (const juce::String& marker)
{
    juce::XmlElement preset ("preset");
    preset.setAttribute ("marker", marker);
    juce::MemoryBlock block;
    kq::writeXmlBlock (preset, block);
    return block;
}

// Records the browser's calls: "load", "get", "dirty|0", "name|X", "id|N".
class RecordingProcessor : public kq::ProAudioProcessor
{
public:
    // Only a stereo output bus is declared. startPolling runs at construction, before SetUp
    // attaches any browser.
    RecordingProcessor()
        : kq::ProAudioProcessor ("Recorder", BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        startPolling();
    }

    // The audio and parameter overrides do nothing and return neutral values; only the state and
    // preset overrides below record anything.
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumParameters() override { return 0; }
    const juce::String getParameterName (int) override { return {}; }
    float getParameter (int) override { return 0.0f; }
    const juce::String getParameterText (int) override { return {}; }
    float getParameterDefaultValue (int) override { return 0.0f; }
    void handleMidiMessage (const juce::MidiMessage&) override {}
    void applyParameterChange (int, float, int) override {}
    // Only "setState" is logged, and no expected call list contains it, so any call to it would
    // make a comparison fail.
    void setStateWithMode (const void*, int, int) override { calls.add ("setState"); }
    // Logs the requested mode (the save cases expect "get|1") and always returns the "saved"
    // block. After a successful save, the slot's stored content therefore equals presetBlock
    // ("saved").
    void getStateWithMode (juce::MemoryBlock& destination, int mode) override
    {
        calls.add ("get|" + juce::String (mode));
        destination = presetBlock ("saved");
    }
    // Keeps a copy of the bytes so a test can compare them with the slot's content. The return
    // value comes from acceptLoads, so a test can make the processor refuse a load; the last
    // argument is ignored.
    bool loadStoredPreset (const void* data, int size, bool) override
    {
        calls.add ("load");
        loaded = juce::MemoryBlock (data, (size_t) size);
        return acceptLoads;
    }

    // Each setter logs its argument and stores it, so the getters report whatever the browser last
    // set. The bool is logged as an int, giving "dirty|0" or "dirty|1".
    void setDirty (bool value) override { calls.add ("dirty|" + juce::String ((int) value)); dirty = value; }
    bool isDirty() const override { return dirty; }
    void setStateName (const juce::String& value) override { calls.add ("name|" + value); name = value; }
    juce::String getStateName() const override { return name; }
    void setStateId (const juce::String& value) override { calls.add ("id|" + value); id = value; }
    juce::String getStateId() const override { return id; }

    // Calls are logged in order and never cleared here; each test or case clears the log before
    // the command it checks.
    juce::StringArray calls;
    juce::MemoryBlock loaded;
    bool dirty = false, acceptLoads = true;
    // The tests write "-1" here when the processor is not to count as holding any slot's preset,
    // and idOf's string when it is.
    juce::String name, id;
};

// Turns the base class's preference and dialog-directory hooks into public fields, so each case
// can switch the confirmation questions on or off and read back the directory the browser
// remembered.
class TestBrowser : public kq::PresetManagerComponentBase
{
public:
    using kq::PresetManagerComponentBase::PresetManagerComponentBase;

    // Both default to true, so questions are asked unless a test turns them off.
    bool confirmLosing = true, confirmOverwriting = true;
    // Starts as a default juce::File. The export test expects it to become the folder of the file
    // chosen in the save dialog.
    juce::File folder;

protected:
    bool shouldConfirmLosingChanges() override { return confirmLosing; }
    bool shouldConfirmOverwritingPreset() override { return confirmOverwriting; }
    juce::File getLastDialogDirectory() override { return folder; }
    void setLastDialogDirectory (const juce::File& f) override { folder = f; }
};

// Gives every test a user database and a factory database, each in its own temporary file, a
// recording processor, the recording platform, and a browser over all of them.
class PresetBrowserTest : public ::testing::Test
{
protected:
    // Both files get a fresh database and are opened with true; the failure test reopens with
    // false for the read-only case. The user database gets banks Zero, One and Two appended at -1,
    // "Filled" in bank 0 slot 0 and "Deep" in bank 2 slot 17. The factory database gets one bank
    // with "Hall" in slot 3. An ASSERT failing inside a loop returns from SetUp at once.
    void SetUp() override
    {
        for (auto* file : { &userFile, &factoryFile })
            ASSERT_TRUE (kq::PresetManager::createDatabase (*file));
        ASSERT_TRUE (user.openDatabase (true));
        ASSERT_TRUE (factory.openDatabase (true));
        for (auto* name : { "Zero", "One", "Two" })
            ASSERT_TRUE (user.createBank (-1, name));
        ASSERT_TRUE (user.storePreset (0, 0, "Filled", 0, presetBlock ("filled")));
        ASSERT_TRUE (user.storePreset (2, 17, "Deep", 0, presetBlock ("deep")));
        ASSERT_TRUE (factory.insertBank (-1, "Factory Halls", { { 3, "Hall", 0, presetBlock ("hall") } }));
        // Messages posted by these database edits are delivered before the browser exists, so it
        // starts from the finished state.
        testsupport::deliverPendingMessages();
        browser = std::make_unique<TestBrowser> ("browser", user, &factory, processor);
        // Gives the browser a real size, as a window would.
        browser->setSize (223, 742);
    }

    // The browser is destroyed first, and pending messages are delivered while the databases and
    // processor still exist. Members are destroyed only after TearDown returns.
    void TearDown() override
    {
        browser.reset();
        testsupport::deliverPendingMessages();
    }

    // Converts the stored preset id to the string form the processor's setStateId receives, so
    // expected calls like "id|$id" can be built.
    juce::String idOf (int bank, int slot) const { return juce::String (user.getPresetId (bank, slot)); }

    // Declaration order matters. The GUI initialiser comes first, so everything below is built
    // with it in place and destroyed before it. The temporary files come before the File values
    // and managers built from them. The browser comes last, so it goes before the processor and
    // databases it uses.
    juce::ScopedJuceInitialiser_GUI gui;
    testsupport::ScopedRecordingPlatform recording;
    testsupport::RecordingEditorPlatform& platform = recording.platform;
    // Each TemporaryFile deletes its file when it is destroyed.
    juce::TemporaryFile userTemp { ".db" }, factoryTemp { ".db" };
    const juce::File userFile = userTemp.getFile(), factoryFile = factoryTemp.getFile();
    kq::PresetManager user { "SOLAVIN 2", userFile }, factory { "SOLAVIN 2", factoryFile };
    RecordingProcessor processor;
    std::unique_ptr<TestBrowser> browser;
};

// One row of the load/save table: the state before the command, the answers the platform gives,
// and the dialogs and processor calls expected.
struct CommandCase
{
    const char* what;
    bool save;               // else load
    int slot;                // 0 holds "Filled", 1 is empty
    // dirty is the processor's flag before the command. The two confirm flags go to the browser's
    // hooks. loadedLast sets the processor's id to the slot's own id, which makes the slot the one
    // last loaded.
    bool dirty, confirmLosing, confirmOverwriting, loadedLast;
    // Yes/no answers, consumed one per question in order.
    std::vector<bool> answers;
    juce::StringArray names; // answers of the name dialog
    // Compared exactly with the platform's event log, so any extra, missing or reordered dialog
    // fails the case.
    juce::StringArray dialogs;
    juce::StringArray calls; // "$id" stands for the slot's preset id
};

// (slot empty?, dirty?, preferences) -> the questions shown and the calls made.
TEST_F (PresetBrowserTest, LoadAndSaveAskWhatThePreferencesSayAndCallTheProcessor)
{
    // Events are recorded as kind, title and text joined by "|".
    const juce::String unsaved = "question|Unsaved changes|Loading a new preset will discard unsaved changes. Continue?";
    const juce::String overwrite = "question|Overwriting preset|You are overwriting this preset, its previous content will be lost. Continue?";
    // An answer for the name dialog that stands for pressing Cancel.
    const auto cancel = testsupport::RecordingEditorPlatform::cancelName;
    // Example rows: in "save, empty slot", slot 1 is empty, so there is no overwrite question. The
    // name dialog offers "New preset 2" and gets "Mine", and the processor sees get|1, dirty|0,
    // name|Mine, then the new slot's id. In "save over the loaded one" no question appears,
    // because the processor's id equals slot 0's id. "load, empty slot" does nothing, even though
    // the processor is dirty and confirmation is on.
    const std::vector<CommandCase> cases {
        { "load, clean", false, 0, false, true, true, false, {}, {}, {}, { "load", "dirty|0", "name|Filled", "id|$id" } },
        { "load, dirty, yes", false, 0, true, true, true, false, { true }, {}, { unsaved }, { "load", "dirty|0", "name|Filled", "id|$id" } },
        { "load, dirty, no", false, 0, true, true, true, false, { false }, {}, { unsaved }, {} },
        { "load, dirty, not asked", false, 0, true, false, true, false, {}, {}, {}, { "load", "dirty|0", "name|Filled", "id|$id" } },
        { "load, empty slot", false, 1, true, true, true, false, {}, {}, {}, {} },
        { "save, empty slot", true, 1, true, true, true, false, {}, { "Mine" }, { "name|Enter preset name|New preset 2" },
          { "get|1", "dirty|0", "name|Mine", "id|$id" } },
        { "save, empty slot, cancel", true, 1, true, true, true, false, {}, { cancel }, { "name|Enter preset name|New preset 2" }, {} },
        { "save over another, yes", true, 0, true, true, true, false, { true }, {}, { overwrite }, { "get|1", "dirty|0", "name|Filled", "id|$id" } },
        { "save over another, no", true, 0, true, true, true, false, { false }, {}, { overwrite }, {} },
        { "save over the loaded one", true, 0, true, true, true, true, {}, {}, {}, { "get|1", "dirty|0", "name|Filled", "id|$id" } },
        { "save over another, not asked", true, 0, true, true, false, false, {}, {}, {}, { "get|1", "dirty|0", "name|Filled", "id|$id" } },
    };

    // All cases share one fixture, so every piece of state a case depends on is reset before its
    // command.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Empties slot 1 again after an earlier save case filled it. The condition holds whether
        // clearPreset succeeds or the slot was already empty.
        ASSERT_TRUE (user.clearPreset (0, 1) || user.isPresetEmpty (0, 1));
        processor.calls.clear();
        processor.dirty = c.dirty;
        processor.name = {};
        // This id decides between "save over another" (an overwrite question) and "save over the
        // loaded one" (no question).
        processor.id = c.loadedLast ? idOf (0, c.slot) : "-1";
        platform.events.clear();
        platform.answers = c.answers;
        platform.names = c.names;
        browser->confirmLosing = c.confirmLosing;
        browser->confirmOverwriting = c.confirmOverwriting;

        if (c.save)
            browser->savePreset (0, c.slot);
        else
            browser->loadPreset (0, c.slot);

        EXPECT_EQ (platform.events, c.dialogs);
        juce::StringArray expected;
        // "$id" is resolved only after the command, because slot 1 gets an id only once the save
        // has stored a preset there.
        for (const auto& call : c.calls)
            expected.add (call.replace ("$id", idOf (0, c.slot)));
        EXPECT_EQ (processor.calls, expected);
        // The loaded bytes are checked only when a load was expected; a declined or skipped load
        // leaves them unchecked.
        if (! c.save && c.calls.contains ("load"))
        {
            EXPECT_EQ (processor.loaded, presetBlock ("filled"));
        }
        // Stored content is checked only for saves that went through; a cancelled or declined save
        // leaves slot 0 holding "filled".
        if (c.save && ! c.calls.isEmpty())
        {
            juce::MemoryBlock stored;
            user.getPresetContent (0, c.slot, stored);
            EXPECT_EQ (stored, presetBlock ("saved"));
        }
    }
}

// Clear and Delete always ask, whatever the preferences say; "No" changes nothing.
TEST_F (PresetBrowserTest, ClearAndDeleteAlwaysAsk)
{
    // With both preferences off, any question that still appears is not gated by them.
    browser->confirmLosing = browser->confirmOverwriting = false;
    // Consumed in order: No, then Yes for the two clears, and No, then Yes for the two deletes.
    platform.answers = { false, true, false, true };
    browser->askClearPreset (0, 0);
    EXPECT_FALSE (user.isPresetEmpty (0, 0));
    browser->askClearPreset (0, 0);
    EXPECT_TRUE (user.isPresetEmpty (0, 0));
    browser->askDeleteBank (1);
    EXPECT_EQ (user.getNumBanks(), 3);
    browser->askDeleteBank (1);
    EXPECT_EQ (user.getNumBanks(), 2);
    // Four commands, four questions: one per call, answered Yes or No.
    EXPECT_EQ (platform.eventsOf ({ "question" }).size(), 4);
}

// Deleting (or cutting) the bank on show goes on to the bank that took its
// place, or the new last one, with that bank's remembered slot; deleting
// another bank leaves the shown one.
TEST_F (PresetBrowserTest, DeletingTheShownBankShowsTheNextOne)
{
    auto* banks = browser->getComponent<juce::ListBox> ("bankListBox");
    ASSERT_NE (banks, nullptr);
    // Reports "(none)" when getShownBank returns a negative index.
    const auto shownName = [&] { return browser->getShownBank() >= 0 ? user.getBankName (browser->getShownBank()) : juce::String ("(none)"); };

    // Showing Deep by its id shows bank 2 with slot 17 selected, which becomes that bank's
    // remembered slot. Row 1 is then shown next.
    browser->selectPresetById (idOf (2, 17)); // "Two" remembers slot 17
    banks->selectRow (1);
    // One Yes for each of the three askDeleteBank calls below.
    platform.answers = { true, true, true };
    browser->askDeleteBank (1);
    // The browser reacts to the deletion only once the posted messages are delivered, so the
    // checks come after pumping.
    testsupport::deliverPendingMessages();
    // Banks were Zero, One, Two; deleting index 1 moves Two into index 1, so Two is shown with its
    // remembered slot 17.
    EXPECT_EQ (shownName(), "Two");
    EXPECT_EQ (browser->getSelectedBank(), 1);
    EXPECT_EQ (browser->getSelectedSlot(), 17);

    // Banks are now Zero and Two; deleting index 1 removes both the shown bank and the last one,
    // so the new last bank, Zero at index 0, is shown.
    browser->askDeleteBank (1); // the last
    testsupport::deliverPendingMessages();
    EXPECT_EQ (shownName(), "Zero");
    EXPECT_EQ (browser->getSelectedBank(), 0);

    // Banks are Zero and Three; deleting Three at index 1 leaves the shown Zero alone.
    ASSERT_TRUE (user.createBank (-1, "Three"));
    testsupport::deliverPendingMessages();
    browser->askDeleteBank (1); // not the shown one
    testsupport::deliverPendingMessages();
    EXPECT_EQ (shownName(), "Zero");
    EXPECT_EQ (user.getNumBanks(), 1);

    ASSERT_TRUE (user.createBank (-1, "Four"));
    testsupport::deliverPendingMessages();
    // copyBank with true removes bank 0, the shown one, so Four moves into index 0 and is shown.
    browser->copyBank (true, 0);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (shownName(), "Four");
    EXPECT_EQ (browser->getSelectedBank(), 0);
}

// A refused load leaves the processor as it was and says so; a save that the
// database refuses leaves the dirty flag, name and id, and says so.
TEST_F (PresetBrowserTest, FailedLoadsAndSavesAreReportedAndChangeNothing)
{
    // A refused load, with the losing-changes question off so nothing is asked first.
    processor.acceptLoads = false;
    processor.dirty = true;
    processor.name = "Mine";
    processor.id = "-1";
    browser->confirmLosing = false;
    browser->loadPreset (0, 0);
    // Only "load" is logged: a refused load is followed by no dirty, name or id call.
    EXPECT_EQ (processor.calls, juce::StringArray ("load"));
    EXPECT_TRUE (processor.dirty);
    EXPECT_EQ (processor.name, "Mine");
    EXPECT_EQ (platform.eventsOf ({ "box" }).size(), 1);

    // Read-only: the edit is refused.
    user.closeDatabase (true);
    // Reopened with false. Pumping afterwards lets the browser take in the reopened database
    // before the saves.
    ASSERT_TRUE (user.openDatabase (false));
    testsupport::deliverPendingMessages();
    // Slot 0 holds a preset (the overwrite question is off) and slot 1 is empty. In both, the
    // processor's state is fetched once with mode 1 before the database refuses the write, and one
    // box reports it.
    for (int slot : { 0, 1 })
    {
        processor.calls.clear();
        platform.events.clear();
        browser->confirmOverwriting = false;
        browser->savePreset (0, slot);
        EXPECT_EQ (processor.calls, juce::StringArray ("get|1")) << slot;
        EXPECT_TRUE (processor.dirty);
        EXPECT_EQ (processor.name, "Mine");
        EXPECT_EQ (processor.id, "-1");
        EXPECT_EQ (platform.eventsOf ({ "box" }).size(), 1) << slot;
    }
    // The refused save into the empty slot left nothing behind.
    EXPECT_TRUE (user.isPresetEmpty (0, 1));
}

// Another program changed the bank under an edit, or holds the library: the
// edit is refused, the browser says why, and the processor keeps the user's
// settings, still marked unsaved.
TEST_F (PresetBrowserTest, EditsThatAnotherProgramPreventsAreReportedAndLoseNothing)
{
    struct Case
    {
        const char* what;
        // Run on a second connection before the browser's command.
        const char* otherProgram; // its SQL; a transaction it begins stays open during the edit
        const char* reason;
    };

    // The UPDATE runs outside a transaction, so it commits at once, and each pass appends another
    // '+'. The BEGIN EXCLUSIVE keeps every other connection out until the rollback below.
    const Case cases[] = {
        { "renamed the bank", "UPDATE banks SET name = name || '+' WHERE bankindex = 0", "another program changed it meanwhile" },
        { "holds the library", "BEGIN EXCLUSIVE TRANSACTION", "another program is using the preset library" },
    };

    // Reads bank 0's content at the given slot from the user database.
    const auto slotContent = [this] (int slot)
    {
        juce::MemoryBlock content;
        user.getPresetContent (0, slot, content);
        return content;
    };

    // Saving over slot 0 goes straight to the write, with no question.
    browser->confirmOverwriting = false;
    for (const auto& c : cases)
    {
        for (const auto* command : { "save over a preset", "save into an empty slot", "rename the bank" })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + command);
            processor.dirty = true;
            processor.name = "Mine";
            processor.id = "-1";
            processor.calls.clear();
            platform.events.clear();
            // The single name answer serves the empty-slot save's name dialog and the rename
            // dialog alike.
            platform.names = { "New name" };
            const auto bankName = user.getBankName (0);

            // A second read-write connection to the same file, standing in for another program.
            sqlite3* other = nullptr;
            ASSERT_EQ (sqlite3_open_v2 (userFile.getFullPathName().toRawUTF8(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            ASSERT_EQ (sqlite3_exec (other, c.otherProgram, nullptr, nullptr, nullptr), SQLITE_OK);

            const juce::String what (command);
            if (what == "save over a preset")
                browser->savePreset (0, 0);
            else if (what == "save into an empty slot")
                browser->savePreset (0, 1);
            else
                browser->askRenameBank (0);

            // The transaction is ended and the connection closed before the checks and the next
            // pass. In the first case no transaction is open, and the rollback's result is not
            // checked.
            sqlite3_exec (other, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
            sqlite3_close (other);

            const auto boxes = platform.eventsOf ({ "box" });
            ASSERT_EQ (boxes.size(), 1);
            EXPECT_TRUE (boxes[0].contains (c.reason)) << boxes[0];
            EXPECT_TRUE (processor.dirty);
            EXPECT_EQ (processor.name, "Mine");
            EXPECT_EQ (processor.id, "-1");
            // Slot 0 still holds "filled", slot 1 is still empty, and the bank does not carry the
            // typed name: the command changed nothing.
            EXPECT_EQ (slotContent (0), presetBlock ("filled"));
            EXPECT_TRUE (user.isPresetEmpty (0, 1));
            EXPECT_NE (user.getBankName (0), "New name");
            if (what == "rename the bank")
            {
                EXPECT_TRUE (boxes[0].contains ("\"New name\"")) << "the name the user typed is told";
            }
        }
    }

    // Once the other program is done, the same save lands.
    processor.dirty = true;
    // No other connection is open by now, and the overwrite question is still off, so this save
    // clears the dirty flag and stores "saved".
    browser->savePreset (0, 0);
    EXPECT_FALSE (processor.dirty);
    EXPECT_EQ (slotContent (0), presetBlock ("saved"));
}

// A library that another program held when it was to be opened is not
// reported as damaged; the browser says why it lists nothing, and opens the
// library by itself once the other program lets go.
TEST_F (PresetBrowserTest, ALibraryThatAnotherProgramHeldOpensOnceItIsFree)
{
    // The browser is dropped and the database closed, so the next open happens while another
    // connection holds the lock.
    browser.reset();
    user.closeDatabase (true);

    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open_v2 (userFile.getFullPathName().toRawUTF8(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (other, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr), SQLITE_OK);
    // The open fails while the exclusive transaction is held.
    EXPECT_FALSE (user.openDatabase (true));
    // The problem report comes back empty, so a held library is not counted as a damaged one.
    EXPECT_TRUE (findPresetDatabaseProblems (factory, user).empty());

    // Built on a user database that is not open.
    browser = std::make_unique<TestBrowser> ("browser", user, &factory, processor);
    auto* status = browser->getComponent<juce::Label> ("libraryStatusLabel");
    ASSERT_NE (status, nullptr);
    EXPECT_TRUE (status->isVisible());
    EXPECT_TRUE (status->getText().contains ("in use by another program"));

    sqlite3_exec (other, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_close (other);
    // Nothing reopens the database here: the browser must do it on its own, and hide the status
    // label, once the lock is gone.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return user.isOpen() && ! status->isVisible(); }));
    // After reopening, the three banks, write access and an empty box log show the lock left
    // nothing behind.
    EXPECT_EQ (user.getNumBanks(), 3);
    EXPECT_TRUE (user.isWritable());
    EXPECT_TRUE (platform.eventsOf ({ "box" }).isEmpty());
}

// The clipboard: an empty slot's copy leaves it alone, so Paste stays as it
// was; a preset pasted as a bank (and the reverse) is refused with its box.
TEST_F (PresetBrowserTest, ClipboardCopyPasteAndMenus)
{
    // Collects the text of each enabled, non-separator top-level item in order, so disabled items
    // and separators drop out of the comparison.
    auto enabled = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isEnabled && ! it.getItem().isSeparator)
                items.add (it.getItem().text);
        return items;
    };

    // Slot 1 is empty and nothing has been copied yet, so only Save and Import are enabled.
    EXPECT_EQ (enabled (browser->createPresetMenu (0, 1)), juce::StringArray ({ "Save", "Import from file" }));
    EXPECT_FALSE (enabled (browser->createBankMenu (0)).contains ("Paste..."));

    // Called with false, it copies and leaves the slot; the copyBank (true, …) call below removes
    // its bank.
    browser->copyPreset (false, 0, 1);
    EXPECT_TRUE (platform.clipboard.isEmpty()) << "an empty slot is not copied";

    browser->copyPreset (false, 0, 0);
    // The clipboard holds an XML document once a filled slot is copied.
    EXPECT_TRUE (platform.clipboard.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ (enabled (browser->createPresetMenu (0, 1)), juce::StringArray ({ "Save", "Paste", "Import from file" }));
    EXPECT_TRUE (enabled (browser->createBankMenu (0)).contains ("Paste..."));
    EXPECT_TRUE (enabled (browser->createBankMenu (0)).contains ("Restore from factory bank..."));
    const auto before = platform.clipboard;
    // Copying the empty slot again leaves the clipboard unchanged.
    browser->copyPreset (false, 0, 1);
    EXPECT_EQ (platform.clipboard, before);

    // Pastes "Filled" into bank One, slot 4.
    browser->pastePreset (1, 4);
    EXPECT_EQ (user.getPresetName (1, 4), "Filled");
    browser->pasteBank (-1);
    // The whole event log is this one box, so the copies and the good paste showed nothing.
    EXPECT_EQ (platform.events.joinIntoString ("\n"), "box|Invalid bank|The clipboard content is not a valid bank for this product");
    EXPECT_EQ (user.getNumBanks(), 3);

    // Cutting bank Two (index 2) leaves two banks and puts the bank on the clipboard.
    browser->copyBank (true, 2);
    EXPECT_EQ (user.getNumBanks(), 2);
    browser->pastePreset (0, 5);
    EXPECT_TRUE (platform.events.contains ("box|Invalid preset|The clipboard content is not a valid preset for this product"));
    // Pasting at index 0 inserts Two first, with Deep still in slot 17.
    browser->pasteBank (0);
    ASSERT_EQ (user.getNumBanks(), 3);
    EXPECT_EQ (user.getBankName (0), "Two");
    EXPECT_EQ (user.getPresetName (0, 17), "Deep");
}

// Export then import: the extension is added before the question about an
// existing file, files are read by content, and ten presets (the third not
// one) fill a new bank without gaps.
TEST_F (PresetBrowserTest, FilesExportImportAndManyPresetsToANewBank)
{
    // A random number in the folder name keeps runs from sharing a folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("solavin2-browser-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());

    // "x" becomes "x.ksp"; an existing "x.ksp" is asked about, and "Cancel" keeps it.
    ASSERT_TRUE (folder.getChildFile ("x.ksp").replaceWithText ("keep"));
    // One list of chosen files per file dialog. This save dialog answers "x", without the
    // extension.
    platform.fileAnswers = { { folder.getChildFile ("x") } };
    platform.answers = { false };
    browser->exportPresetToFile (0, 0);
    EXPECT_EQ (folder.getChildFile ("x.ksp").loadFileAsString(), "keep");
    EXPECT_EQ (platform.eventsOf ({ "question" }).size(), 1);
    // The remembered dialog directory becomes the chosen file's folder, even though the export was
    // cancelled.
    EXPECT_EQ (browser->folder, folder);

    juce::Array<juce::File> files;
    // Each preset is stored in bank 1 slot 0 and exported from there to its own file. File 2
    // instead gets text the import later rejects.
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE (user.storePreset (1, 0, "P" + juce::String (i), 0, presetBlock ("p" + juce::String (i))));
        const auto file = folder.getChildFile ("p" + juce::String (i) + ".ksp");
        if (i == 2)
            ASSERT_TRUE (file.replaceWithText ("<preset/>"));
        else
        {
            platform.fileAnswers = { { file } };
            browser->exportPresetToFile (1, 0);
            ASSERT_TRUE (file.existsAsFile()) << i;
        }
        files.add (file);
    }

    // The fifth file names an unwritable place: the failure is told.
    platform.events.clear();
    // Names a file inside folders that do not exist.
    platform.fileAnswers = { { folder.getChildFile ("missing/sub/y.ksb") } };
    browser->exportBankToFile (0);
    EXPECT_EQ (platform.eventsOf ({ "box" }).size(), 1);

    platform.events.clear();
    // One open dialog answering with all ten files in order, the name "Imported" for the new bank,
    // and Yes to go on past the bad file.
    platform.fileAnswers = { files };
    platform.names = { "Imported" };
    platform.answers = { true };
    browser->importPresetsToNewBank (-1);
    ASSERT_EQ (user.getNumBanks(), 4);
    EXPECT_EQ (user.getBankName (3), "Imported");
    // p0 and p1 fill slots 0 and 1, p2 is skipped, and p3 to p9 fill slots 2 to 8. For example,
    // slot 4 holds "P5", and slot 9 stays empty.
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_EQ (user.getPresetName (3, slot), "P" + juce::String (slot < 2 ? slot : slot + 1)) << slot;
    EXPECT_TRUE (user.isPresetEmpty (3, 9));
    // The one question names the skipped file.
    EXPECT_EQ (platform.eventsOf ({ "question" }),
               juce::StringArray ("question|Invalid preset|\"" + files[2].getFullPathName()
                                  + "\"\ndoes not contain a valid preset for this product and will be skipped"));
    // The new bank ends up selected.
    EXPECT_EQ (browser->getSelectedBank(), 3);

    folder.deleteRecursively();
}

// What cannot come in is refused at once with the reason, and the slot or the
// banks stay as they were: a FIFO picked as a preset or bank file (which
// held the editor for ever), a preset larger than any real one, pasted or in
// a file.
TEST_F (PresetBrowserTest, RefusedImportsSayWhy)
{
    using namespace testsupport::hostile;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("solavin2-browser-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());
    const auto fifo = folder.getChildFile ("pipe.ksp"), big = folder.getChildFile ("big.ksp");
    ASSERT_TRUE (makeFifo (fifo));
    // The preset's marker alone is maxPresetContentBytes long, and the XML around it makes the
    // block longer still, so the content exceeds the limit. It is base64-encoded into the file and
    // clipboard text.
    const auto bigText = "<preset manager_format_version=\"1\" name=\"Big\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\""
                       + kq::base64Encode (presetBlock (juce::String::repeatedString ("x", (int) kq::PresetExchange::maxPresetContentBytes))) + "\"/>";
    ASSERT_TRUE (big.replaceWithText (bigText));
    // The bank count before any refused import, checked after each case.
    const int banks = user.getNumBanks();

    // Joins every box event; each case clears the log first, so this is just that case's boxes.
    const auto lastBox = [this] { return platform.eventsOf ({ "box" }).joinIntoString ("\n"); };
    const struct
    {
        const char* what;
        std::function<void()> import;
        juce::String says;
    } cases[] = {
        { "a FIFO as a preset file", [&] { platform.fileAnswers = { { fifo } }; browser->importPresetFromFile (0, 0); },
          "box|Invalid preset|\"" + fifo.getFullPathName() + "\"\nis not a regular file." },
        { "a FIFO as a bank file", [&] { platform.fileAnswers = { { fifo } }; browser->importBankFromFile (-1); },
          "box|Invalid bank|\"" + fifo.getFullPathName() + "\"\nis not a regular file." },
        { "a preset too large, in a file", [&] { platform.fileAnswers = { { big } }; browser->importPresetFromFile (0, 0); },
          "box|Invalid preset|The preset \"Big\" is larger than any preset of this product can be, and was not imported." },
        { "a preset too large, pasted", [&] { platform.clipboard = bigText; browser->pastePreset (0, 0); },
          "box|Invalid preset|The preset \"Big\" is larger than any preset of this product can be, and was not imported." },
    };
    // Each case must leave slot 0 holding "Filled" and the bank count unchanged.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        platform.events.clear();
        // The import runs through returnsWithin with hangLimitSeconds, so a FIFO that blocks the
        // import fails the case.
        returnsWithin (hangLimitSeconds, c.what, c.import);
        EXPECT_EQ (lastBox(), c.says);
        EXPECT_EQ (user.getPresetName (0, 0), "Filled");
        EXPECT_EQ (user.getNumBanks(), banks);
    }

    folder.deleteRecursively();
}

// Files of the earlier generation go through the user database's converter:
// its pattern joins the import dialog's, and what it converts is stored.
TEST_F (PresetBrowserTest, EarlierGenerationFilesGoThroughTheUserDatabasesConverter)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("solavin2-browser-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());
    // A preset exported in the current format and read back gives the element the converter
    // returns.
    const auto exported = folder.getChildFile ("filled.ksp");
    platform.fileAnswers = { { exported } };
    browser->exportPresetToFile (0, 0);
    const auto converted = kq::PresetExchange::readDocument (exported);
    ASSERT_NE (converted, nullptr);

    // Takes "<old/>" only, as the preset exported above.
    struct Converter : kq::LegacyPresetImporter
    {
        explicit Converter (const juce::XmlElement& result) : preset (result) {}
        // Returns a copy of the held preset only for an element named "old" and null for anything
        // else; the other arguments are ignored.
        std::unique_ptr<juce::XmlElement> importPreset (const juce::XmlElement& element, const juce::String&, int) const override
        {
            return element.hasTagName ("old") ? std::make_unique<juce::XmlElement> (preset) : nullptr;
        }
        // This pattern is appended to the browser's own in the open dialog, as the "*.ksp;*.old"
        // event below shows.
        juce::String getPresetFilePattern() const override { return "*.old"; }
        bool canImportPresets() const override { return true; }
        bool canImportBanks() const override { return false; }
        const juce::XmlElement preset;
    };
    // The user database takes ownership of the converter.
    user.setLegacyPresetImporter (std::make_unique<Converter> (*converted));

    const auto good = folder.getChildFile ("good.old"), bad = folder.getChildFile ("bad.old");
    ASSERT_TRUE (good.replaceWithText ("<old/>"));
    ASSERT_TRUE (bad.replaceWithText ("<older/>"));

    platform.events.clear();
    platform.fileAnswers = { { good } };
    // "<old/>" converts to the exported "Filled" preset and is stored in bank 1, slot 3, with no
    // box.
    browser->importPresetFromFile (1, 3);
    EXPECT_EQ (platform.eventsOf ({ "openOne" }), juce::StringArray ("openOne|Choose file|*.ksp;*.old"));
    EXPECT_EQ (user.getPresetName (1, 3), "Filled");
    EXPECT_TRUE (platform.eventsOf ({ "box" }).isEmpty());

    platform.fileAnswers = { { bad } };
    // "<older/>" is refused by the converter: slot 4 stays empty and one box reports it.
    browser->importPresetFromFile (1, 4);
    EXPECT_TRUE (user.isPresetEmpty (1, 4));
    EXPECT_EQ (platform.eventsOf ({ "box" }).size(), 1);

    folder.deleteRecursively();
}

// The selection per bank comes back when the bank is shown again, and in a
// new browser of the same processor.
TEST_F (PresetBrowserTest, SelectionMemoryRoundTrip)
{
    // Showing Deep by its id shows bank 2 with slot 17 selected.
    browser->selectPresetById (idOf (2, 17));
    EXPECT_EQ (browser->getShownBank(), 2);
    EXPECT_EQ (browser->getSelectedSlot(), 17);
    auto* banks = browser->getComponent<juce::ListBox> ("bankListBox");
    banks->selectRow (0);
    // Bank Zero has no remembered slot, so -1 is reported, even though slot 0 holds a preset.
    EXPECT_EQ (browser->getSelectedSlot(), -1);
    banks->selectRow (2);
    EXPECT_EQ (browser->getSelectedSlot(), 17);

    browser.reset();
    // Only the processor and the databases carry over from the destroyed browser, yet bank 2 and
    // slot 17 come back.
    browser = std::make_unique<TestBrowser> ("again", user, &factory, processor);
    EXPECT_EQ (browser->getShownBank(), 2);
    EXPECT_EQ (browser->getSelectedSlot(), 17);
}

// Two windows on one database: a bank deleted or inserted in one keeps the
// other on the same bank, and a dialog answered after the other window
// deleted its bank does nothing.
TEST_F (PresetBrowserTest, TwoBrowsersOnOneDatabase)
{
    // A second processor and browser on the same user database, sharing the recording platform.
    RecordingProcessor otherProcessor;
    TestBrowser other ("other", user, &factory, otherProcessor);
    other.setSize (223, 742);
    other.selectPresetById (idOf (2, 17));
    ASSERT_EQ (other.getShownBank(), 2);

    platform.answers = { true };
    // Deleting Zero moves Two from index 2 to 1; the other browser follows the bank, not the
    // index.
    browser->askDeleteBank (0);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (other.getShownBank(), 1);
    EXPECT_EQ (other.getSelectedSlot(), 17);
    // The memory is indexed by bank: One has none (-1) and Two keeps 17.
    EXPECT_EQ (other.getSelectionMemory(), std::vector<int> ({ -1, 17 }));

    platform.names = { "New" };
    // Inserting "New" at index 0 moves Two back to index 2.
    browser->askCreateBank (0);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (other.getShownBank(), 2);
    EXPECT_EQ (other.getSelectedSlot(), 17);

    // The other window saves into its selected slot: the right bank changes.
    otherProcessor.name = "Other";
    platform.answers = { true };
    // The other processor's id is empty, not the slot's id, so saving asks the overwrite question,
    // answered Yes.
    other.savePreset (other.getShownBank(), other.getSelectedSlot());
    EXPECT_EQ (user.getBankName (2), "Two");
    juce::MemoryBlock stored;
    user.getPresetContent (2, 17, stored);
    EXPECT_EQ (stored, presetBlock ("saved"));

    // A question up in the other window while this one deletes the bank.
    platform.duringDialog = [this] { ASSERT_TRUE (user.deleteBank (2)); };
    platform.answers = { true };
    otherProcessor.calls.clear();
    other.askClearPreset (2, 17);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (user.getNumBanks(), 2);
    EXPECT_EQ (other.getShownBank(), -1);

    // Banks are New and One; deleting New during the name dialog moves One from index 1 to 0.
    platform.duringDialog = [this] { ASSERT_TRUE (user.deleteBank (0)); };
    platform.names = { "Renamed" };
    other.askRenameBank (1);
    ASSERT_EQ (user.getNumBanks(), 1);
    EXPECT_EQ (user.getBankName (0), "Renamed") << "the renamed bank was found again by id";
}
} // namespace

namespace
{
// Through the system clipboard (the X selection under Xvfb): a preset and a
// bank come back with byte-identical contents.
TEST_F (PresetBrowserTest, RealClipboardRoundTrip)
{
    // Copy and paste go through juce::SystemClipboard instead of the platform's recorded string.
    platform.useRealClipboard = true;
    browser->copyPreset (false, 2, 17);
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("name=\"Deep\""));
    // Pastes Deep into bank Zero, slot 9; its content must equal bank 2 slot 17 exactly.
    browser->pastePreset (0, 9);
    juce::MemoryBlock original, pasted;
    user.getPresetContent (2, 17, original);
    user.getPresetContent (0, 9, pasted);
    EXPECT_EQ (pasted, original);
    EXPECT_EQ (user.getPresetName (0, 9), "Deep");

    // Copying without cutting and pasting at -1 appends a fourth bank, the copy of Zero, at index
    // 3.
    browser->copyBank (false, 0);
    browser->pasteBank (-1);
    ASSERT_EQ (user.getNumBanks(), 4);
    EXPECT_EQ (user.getBankName (3), "Zero");
    // Slots 0 to 127 are compared, empty ones included, by content and by name.
    for (int slot = 0; slot < 128; ++slot)
    {
        juce::MemoryBlock a, b;
        user.getPresetContent (0, slot, a);
        user.getPresetContent (3, slot, b);
        EXPECT_EQ (a, b) << slot;
        EXPECT_EQ (user.getPresetName (0, slot), user.getPresetName (3, slot)) << slot;
    }
    EXPECT_TRUE (platform.eventsOf ({ "box" }).isEmpty());
}
} // namespace
