/*
 * Checks a preferences manager against the XML properties file it is bound to, reading the file
 * back through storedValues to compare what is on disk with what the manager reports. Attaching a
 * file with setPropertiesFile reads it, fills every missing key with its default and saves it.
 * From then on each setter saves at once, and a RecordingListener collects the announcements as
 * strings such as "cp;<key>", "cm;<algorithm>;<fader>" and "cp;all". Saves pass through an
 * inter-process file lock, which LockHolder takes from a forked child to show both the wait and
 * the read-only fallback after the lock timeout. Unreadable, oversized or non-file content is
 * moved aside as "preferences damaged.xml" before a fresh file is written.
 */
#include "tests/support/HostileFiles.h"
#include "model/PreferencesManager.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using testsupport::RecordingListener;

// The key and value pairs of a preferences file as they stand on disk.
juce::StringPairArray storedValues (const juce::File& file)
{
    // Collecting into a std::map first means a name that occurs twice keeps its later value, and
    // the pairs reach the array sorted by key.
    std::map<juce::String, juce::String> pairs;

    // A missing or unparsable file leaves the result empty, so a size check expecting 92 fails
    // with 0.
    if (auto xml = juce::parseXML (file))
    {
        // An expectation raised here is recorded against whichever test called the helper.
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            pairs[value->getStringAttribute ("name")] = value->getStringAttribute ("val");
    }

    juce::StringPairArray values;
    values.addMap (pairs); // many keys, set one by one, would take minutes
    return values;
}

// Each test starts from a fresh folder; the file inside it only comes into being when a manager is
// attached to it.
class PreferencesTest : public ::testing::Test
{
protected:
    juce::File folder = testsupport::freshFolder ("preferences");
    juce::File file = folder.getChildFile ("preferences.xml");
};

TEST_F (PreferencesTest, AFreshFileReceivesEveryKeyWithItsDefaultAndNoMessage)
{
    // Taken before the manager exists, because the default next version check time is the moment
    // of the first attach and must fall between this value and the time read after the checks.
    const auto before = juce::Time::currentTimeMillis();
    PreferencesManager preferences;
    // The listener is in place before the attach, so the empty log proves that filling a new file
    // with defaults announces nothing.
    RecordingListener log (preferences);
    preferences.setPropertiesFile (&file);

    EXPECT_EQ (log.take(), juce::StringArray());

    const auto stored = storedValues (file);
    // 92 = six switches, the last dialog directory, the version check time, and a slot plus a
    // parameter for each of 7 algorithms × 6 faders (84).
    EXPECT_EQ (stored.size(), 92);
    EXPECT_EQ (stored["drawerOpenAtStartup"], "1");
    EXPECT_EQ (stored["loadMasterParametersWithPreset"], "0");
    EXPECT_EQ (stored["confirmLosingChanges"], "1");
    EXPECT_EQ (stored["confirmOverwritingPreset"], "1");
    EXPECT_EQ (stored["showTooltips"], "1");
    EXPECT_EQ (stored["presetsVisibleInNewEditor"], "1");
    EXPECT_EQ (stored["lastDialogDirectory"], juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
    EXPECT_GE (stored["nextVersionCheckTime2.1.8"].getLargeIntValue(), before);
    EXPECT_LE (stored["nextVersionCheckTime2.1.8"].getLargeIntValue(), juce::Time::currentTimeMillis());

    // Rows are algorithms 3 to 9 and columns are faders 0 to 5; an empty name marks a fader with
    // no factory assignment, which here is only algorithm 6's last fader.
    const char* const factory[7][6] = {
        { "wet_level", "time", "shape", "predelay", "high", "damping" },
        { "wet_level", "time", "shape", "predelay", "high", "RtHC" },
        { "wet_level", "time", "decay", "predelay", "high", "damping" },
        { "wet_level", "time", "predelay", "high", "low", "" },
        { "wet_level", "ely_level", "time", "ely_color", "rev_diffuse", "hi_cut" },
        { "wet_level", "ely_level", "time", "ely_color", "rev_diffuse", "hi_cut" },
        { "wet_level", "dry_level", "ely_level", "time", "ely_radial1", "ely_radial2" },
    };

    for (int algorithm = 3; algorithm <= 9; ++algorithm)
    {
        for (int fader = 0; fader < 6; ++fader)
        {
            const juce::String name (factory[algorithm - 3][fader]);
            // Factory slot rule: no name gives -1; fader 0, and fader 1 of algorithm 9, point to
            // slot 0; every other fader points to its own algorithm's slot. For example algorithm
            // 5 fader 4 ("high") gives slot 5, and algorithm 9 fader 1 ("dry_level") gives slot 0.
            const int slot = name.isEmpty() ? -1 : (fader == 0 || (algorithm == 9 && fader == 1)) ? 0 : algorithm;
            // Keys are "smartConnectedSlot;" or "smartConnectedParameter;" followed by the
            // algorithm and the fader separated by a semicolon, so "smartConnectedSlot;5;4" holds
            // "5".
            EXPECT_EQ (stored["smartConnectedSlot;" + juce::String (algorithm) + ";" + juce::String (fader)], juce::String (slot));
            EXPECT_EQ (stored["smartConnectedParameter;" + juce::String (algorithm) + ";" + juce::String (fader)], name);
            EXPECT_TRUE (name.isEmpty() ? preferences.isSmartFaderUnassigned (algorithm, fader)
                                        : preferences.isSmartFaderAssignedTo (algorithm, fader, slot, name));
        }
    }

    // Both outputs start with values the call must overwrite, so a call that leaves them untouched
    // fails.
    int slot = 0;
    juce::String name ("x");
    preferences.getSmartFaderAssignment (6, 5, slot, name);
    EXPECT_EQ (slot, -1) << "the inverse algorithm's sixth fader starts unassigned";
    EXPECT_EQ (name, "");
    EXPECT_EQ (preferences.getNumSmartFaders(), 6);
}

TEST_F (PreferencesTest, SwitchesAreSavedAtOnceAndSomeAreAnnounced)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    // Attached after the file, so only the setters' announcements are recorded.
    RecordingListener log (preferences);

    preferences.setShowTooltips (false);
    // Setting the same value again announces nothing: one "cp;showTooltips" is expected, not two.
    preferences.setShowTooltips (false);
    preferences.setConfirmOverwritingPreset (false);
    preferences.setConfirmLosingChanges (false);
    preferences.setLoadMasterParametersWithPreset (true);
    preferences.setDrawerOpenAtStartup (false);
    preferences.setPresetsVisibleInNewEditor (false);
    preferences.setLastDialogDirectory (folder);
    preferences.setNextVersionCheckTime (-1);

    // Only these four switches are announced; the drawer, presets-visible, dialog directory and
    // version check setters are saved, as checked below, but send no message.
    EXPECT_EQ (log.take(), juce::StringArray ({ "cp;showTooltips", "cp;confirmOverwritingPreset",
                                                "cp;confirmLosingChanges", "cp;loadMasterParametersWithPreset" }));

    const auto stored = storedValues (file);
    EXPECT_EQ (stored["showTooltips"], "0");
    EXPECT_EQ (stored["confirmOverwritingPreset"], "0");
    EXPECT_EQ (stored["confirmLosingChanges"], "0");
    EXPECT_EQ (stored["loadMasterParametersWithPreset"], "1");
    EXPECT_EQ (stored["drawerOpenAtStartup"], "0");
    EXPECT_EQ (stored["presetsVisibleInNewEditor"], "0");
    EXPECT_EQ (stored["lastDialogDirectory"], folder.getFullPathName());
    EXPECT_EQ (stored["nextVersionCheckTime2.1.8"], "-1");

    // A second manager on the same file shows that each setter already reached the disk.
    PreferencesManager reread;
    reread.setPropertiesFile (&file);
    EXPECT_FALSE (reread.getShowTooltips());
    EXPECT_FALSE (reread.getDrawerOpenAtStartup());
    EXPECT_TRUE (reread.getLoadMasterParametersWithPreset());
    EXPECT_EQ (reread.getLastDialogDirectory(), folder);
    EXPECT_EQ (reread.getNextVersionCheckTime(), -1) << "-1 reads as never";
}

TEST_F (PreferencesTest, EachEffectiveFaderChangeIsAnnouncedOnce)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    RecordingListener log (preferences);

    // Algorithm 3 fader 1 is "time" on slot 3 by default, so this changes nothing.
    preferences.setSmartFaderAssignment (3, 1, 3, "time");  // already so
    preferences.setSmartFaderAssignment (6, 5, -1, "");     // already unassigned
    // A slot with an empty name counts as unassigned, which fader (6,5) already is, so no message
    // is sent.
    preferences.setSmartFaderAssignment (6, 5, 6, "");      // an empty name disconnects
    EXPECT_EQ (log.take(), juce::StringArray());

    preferences.setSmartFaderAssignment (3, 1, 3, "size");
    // Slot -1 disconnects even with a name: the stored parameter becomes empty, as checked below.
    preferences.setSmartFaderAssignment (4, 0, -1, "wet_level");
    preferences.setSmartFaderAssignment (6, 5, 0, "dry_level");
    EXPECT_EQ (log.take(), juce::StringArray ({ "cm;3;1", "cm;4;0", "cm;6;5" }));

    EXPECT_TRUE (preferences.isSmartFaderAssignedTo (3, 1, 3, "size"));
    // Parameter names are compared with case.
    EXPECT_FALSE (preferences.isSmartFaderAssignedTo (3, 1, 3, "Size"));
    EXPECT_TRUE (preferences.isSmartFaderUnassigned (4, 0));
    // An unassigned fader matches no assignment, not even slot -1 with an empty name.
    EXPECT_FALSE (preferences.isSmartFaderAssignedTo (4, 0, -1, ""));

    const auto stored = storedValues (file);
    EXPECT_EQ (stored["smartConnectedParameter;3;1"], "size");
    EXPECT_EQ (stored["smartConnectedSlot;4;0"], "-1");
    EXPECT_EQ (stored["smartConnectedParameter;4;0"], "");
    EXPECT_EQ (stored["smartConnectedSlot;6;5"], "0");
    EXPECT_EQ (stored["smartConnectedParameter;6;5"], "dry_level");

    // Pairs outside the table have no assignment and take none.
    for (auto [algorithm, fader] : { std::pair (2, 0), std::pair (10, 0), std::pair (3, 6), std::pair (3, -1) })
    {
        // Algorithms outside 3 to 9 and faders outside 0 to 5 are ignored: nothing is stored and
        // nothing is announced.
        preferences.setSmartFaderAssignment (algorithm, fader, 3, "time");
        EXPECT_TRUE (preferences.isSmartFaderUnassigned (algorithm, fader));
    }

    EXPECT_EQ (log.take(), juce::StringArray());
}

TEST_F (PreferencesTest, RestoringTheFactoryTableAnnouncesEveryFaderAndSurvivesAReload)
{
    {
        // Scoped so this manager is gone before a second one reads the file.
        PreferencesManager preferences;
        preferences.setPropertiesFile (&file);
        // Two faders are moved off their factory values before the listener is attached.
        preferences.setSmartFaderAssignment (5, 4, 5, "size");
        preferences.setSmartFaderAssignment (9, 0, -1, "");

        RecordingListener log (preferences);
        preferences.restoreDefaultSmartFaders (true);
        const auto messages = log.take();

        // 42 = 7 algorithms × 6 faders: every fader is announced, changed or not, in
        // algorithm-then-fader order from "cm;3;0" to "cm;9;5".
        ASSERT_EQ (messages.size(), 42);
        EXPECT_EQ (messages[0], "cm;3;0");
        EXPECT_EQ (messages[1], "cm;3;1");
        EXPECT_EQ (messages[41], "cm;9;5");
        // Algorithm 5 fader 4 is back on its factory "high" on slot 5.
        EXPECT_TRUE (preferences.isSmartFaderAssignedTo (5, 4, 5, "high"));

        // With false, on a table that already matches the factory one, no message is recorded.
        preferences.restoreDefaultSmartFaders (false);
        EXPECT_EQ (log.take(), juce::StringArray());
    }

    PreferencesManager next;
    next.setPropertiesFile (&file);
    EXPECT_TRUE (next.isSmartFaderAssignedTo (5, 4, 5, "high")) << "the restore is in the file too";
    // Fader (9,0), cleared above, is back on slot 0 with "wet_level" after the reload.
    EXPECT_TRUE (next.isSmartFaderAssignedTo (9, 0, 0, "wet_level"));
}

TEST_F (PreferencesTest, ANotifyingReloadAnnouncesChangesMadeByAnotherProcess)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);

    {
        // Scoped so the other manager is destroyed only after its write has reached the file.
        PreferencesManager other; // as another program on the machine
        other.setPropertiesFile (&file);
        other.setConfirmLosingChanges (false);
    }

    // Every write of this program takes in what the file holds first.
    preferences.setDrawerOpenAtStartup (false);
    // The listener comes after the local write, so only the reload's announcements are recorded.
    RecordingListener log (preferences);
    preferences.reload (true);
    // A change read from the file is announced as a single "cp;all", not key by key.
    EXPECT_EQ (log.take(), juce::StringArray ("cp;all"));
    EXPECT_FALSE (preferences.getConfirmLosingChanges());

    // The file has not changed since the last reload, so the second reload announces nothing.
    preferences.reload (true);
    EXPECT_EQ (log.take(), juce::StringArray()) << "nothing changed";
}

TEST_F (PreferencesTest, FilesInJucesOtherFormsAndPartialFilesAreRead)
{
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        // A negative delay turns off JUCE's timed saving, so the explicit save below is what
        // writes the file.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile binary (file, options);
        binary.setValue ("showTooltips", "0");
        binary.setValue ("smartConnectedParameter;7;3", "time");
        // Not a number: the manager must fall back to 0 for this key.
        binary.setValue ("nextVersionCheckTime2.1.8", "not a number");
        ASSERT_TRUE (binary.save());
    }

    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    EXPECT_FALSE (preferences.getShowTooltips());
    EXPECT_TRUE (preferences.isSmartFaderAssignedTo (7, 3, 7, "time"));
    EXPECT_EQ (preferences.getNextVersionCheckTime(), 0) << "text without a number reads as 0";

    const auto stored = storedValues (file);
    // The binary file held three of our keys; after the attach it is XML holding all 92.
    EXPECT_EQ (stored.size(), 92) << "rewritten as XML with every key";
    EXPECT_EQ (stored["showTooltips"], "0");
}

TEST_F (PreferencesTest, WithoutAFileOnlyMemoryChanges)
{
    PreferencesManager preferences;
    // With no properties file, setters still update memory and announce.
    RecordingListener log (preferences);
    preferences.setShowTooltips (false);
    preferences.setSmartFaderAssignment (3, 0, 3, "time");
    // Without a file the reload has nothing to read and adds no message.
    preferences.reload (true);

    EXPECT_FALSE (preferences.getShowTooltips());
    EXPECT_EQ (log.take(), juce::StringArray ({ "cp;showTooltips", "cm;3;0" }));
    EXPECT_FALSE (file.exists());

    preferences.setPropertiesFile (&file);
    // Detaching leaves no properties object behind.
    preferences.setPropertiesFile (nullptr);
    EXPECT_EQ (preferences.getProperties(), nullptr);
    // After detaching, the file still holds what the attach wrote, including the value set before
    // any file existed.
    EXPECT_EQ (storedValues (file)["showTooltips"], "0") << "the first attach wrote the memory's values";
}

// Another program that holds the preferences' inter-process lock: a child
// process that takes it with plain system calls and keeps it until released.
class LockHolder
{
public:
    // The constructor returns with isHolding() true only once the child has the lock; a failure of
    // the pipes, the fork, the open or the lock leaves it false.
    explicit LockHolder (const juce::File& preferencesFile)
    {
        // The lock file lives in /var/tmp, or in /tmp where that is missing, under the name the
        // manager derives from the preferences file, so both processes lock the same path.
        juce::File lockFolder ("/var/tmp");

        if (! lockFolder.isDirectory())
            lockFolder = juce::File ("/tmp");

        const auto lockPath = lockFolder.getChildFile (kq::PreferencesManagerBase::lockNameFor (preferencesFile)).getFullPathName();

        // toChild carries the release byte to the child; toParent carries the child's 'L' (locked)
        // or 'E' (error) report.
        if (pipe (toChild) != 0 || pipe (toParent) != 0)
            return;

        child = fork();

        if (child == 0)
        {
            // Only plain system calls here: take the lock, report, wait to be released.
            const int fd = open (lockPath.toRawUTF8(), O_RDWR | O_CREAT, 0644);
            // Zero-filled, so l_start and l_len are 0 and the write lock covers the whole file;
            // F_SETLKW blocks until it is granted.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && fcntl (fd, F_SETLKW, &lock) == 0;
            char signal = locked ? 'L' : 'E';
            ssize_t ignored = write (toParent[1], &signal, 1);
            // Blocks until the parent writes the release byte or closes its end; the lock goes
            // away when the child exits.
            ignored = read (toChild[0], &signal, 1);
            (void) ignored;
            // _exit leaves without running the forked copy's exit handlers or flushing its
            // inherited buffers.
            _exit (0);
        }

        char answer = 0;
        // The read blocks until the child reports, so the lock is already held whenever this
        // becomes true.
        holding = child > 0 && read (toParent[0], &answer, 1) == 1 && answer == 'L';
    }

    // Releases the child before closing the pipes, so it is not left waiting on them.
    ~LockHolder()
    {
        release();

        for (int fd : { toChild[0], toChild[1], toParent[0], toParent[1] })
            close (fd);
    }

    bool isHolding() const noexcept { return holding; }

    void release()
    {
        // A failed fork or an earlier release leaves child at -1, so release can be called more
        // than once.
        if (child <= 0)
            return;

        const char release = 'R';
        EXPECT_EQ (write (toChild[1], &release, 1), 1);
        // Waiting for the child to exit makes sure its lock is gone before release returns.
        waitpid (child, nullptr, 0);
        child = -1;
    }

private:
    // Start at -1 until pipe fills them.
    int toChild[2] { -1, -1 }, toParent[2] { -1, -1 };
    pid_t child = -1;
    bool holding = false;
};

// Another process holds the preferences' inter-process lock: a save waits for it.
TEST_F (PreferencesTest, SavesWaitForTheLockThatAnotherProcessHolds)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    // The attach has written the default "1" before the other process takes the lock.
    ASSERT_EQ (storedValues (file)["drawerOpenAtStartup"], "1");

    LockHolder other (file);
    ASSERT_TRUE (other.isHolding());

    std::atomic<bool> saved { false };
    // The save runs on its own thread because it blocks while the child holds the lock.
    std::thread writer ([&] { preferences.setDrawerOpenAtStartup (false); saved = true; });

    // Gives the writer 200 ms while the message loop runs; it must still be blocked and the file
    // untouched.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (saved.load()) << "the save must wait while the other process holds the lock";
    EXPECT_EQ (storedValues (file)["drawerOpenAtStartup"], "1");

    // Once the child lets go, the blocked save goes through and the thread can be joined.
    other.release();
    writer.join();

    EXPECT_TRUE (saved.load());
    // The wait stayed under the lock timeout, so the manager did not fall back to read-only.
    EXPECT_FALSE (preferences.isReadOnly());
    EXPECT_EQ (storedValues (file)["drawerOpenAtStartup"], "0");
}

// A program stuck while it holds the lock must not hang the one that loads
// the plug-in: after the time limit the file is read without the lock and
// the session's changes stay in memory.
TEST_F (PreferencesTest, ALockHeldPastTheTimeLimitLeavesThePreferencesReadOnly)
{
    {
        // A first session saves a non-default switch, so the later read can be seen to come from
        // the file.
        PreferencesManager first;
        first.setPropertiesFile (&file);
        first.setShowTooltips (false);
    }
    const auto before = file.loadFileAsString();

    LockHolder stuck (file);
    ASSERT_TRUE (stuck.isHolding());
    const int savedTimeout = kq::PreferencesManagerBase::getLockTimeout();
    // The timeout is shared by every manager, so it is lowered to 300 ms here and set back at the
    // end of the test.
    kq::PreferencesManagerBase::setLockTimeout (300);

    PreferencesManager preferences;
    const auto start = juce::Time::getMillisecondCounter();
    preferences.setPropertiesFile (&file);
    const auto waited = juce::Time::getMillisecondCounter() - start;

    // The attach waited out the 300 ms timeout: at least 250 ms and well under 3 s.
    EXPECT_GE (waited, 250u);
    EXPECT_LT (waited, 3000u) << "bounded, not forever";
    EXPECT_TRUE (preferences.isReadOnly());
    EXPECT_FALSE (preferences.getShowTooltips()) << "the file was still read";

    // Even with the lock free again, the manager stays read-only from here on.
    stuck.release();
    preferences.setConfirmLosingChanges (false);
    EXPECT_FALSE (preferences.getConfirmLosingChanges()) << "memory follows";
    EXPECT_EQ (file.loadFileAsString(), before) << "the file does not, for the rest of the session";

    kq::PreferencesManagerBase::setLockTimeout (savedTimeout);
}

TEST_F (PreferencesTest, AWriteProtectedFileIsReadButNeverRewritten)
{
    // A valid file holding one key, so every other key is missing and would be added by a writable
    // attach.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/></PROPERTIES>\n");
    const auto before = file.loadFileAsString();
    ASSERT_TRUE (file.setReadOnly (true));

    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    // The attach sees the protection and turns the manager read-only while still reading the one
    // stored value.
    EXPECT_TRUE (preferences.isReadOnly());
    EXPECT_FALSE (preferences.getShowTooltips());

    preferences.setDrawerOpenAtStartup (false);
    preferences.setSmartFaderAssignment (3, 0, 3, "time");
    EXPECT_FALSE (preferences.getDrawerOpenAtStartup());
    EXPECT_EQ (file.loadFileAsString(), before) << "not even the missing keys are added";

    // Lifts the protection again.
    file.setReadOnly (false);
}

// A file that cannot be read is not silently replaced by defaults: it stays
// beside the new one. One nested far deeper than preferences are would
// overflow the stack in JUCE's recursive parser: it is never parsed whole.
TEST_F (PreferencesTest, ADamagedFileIsKeptBesideTheNewOne)
{
    // Four damages: an attribute cut off before its value, plain text, an empty file and 200,000
    // unclosed VALUE tags.
    const juce::String damages[] = { "<PROPERTIES><VALUE name=\"showTooltips\" val=", "not a preferences file", "",
                                     "<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 200000) };

    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.substring (0, 40));
        // A fresh folder each round, so a copy kept in the round before cannot satisfy the checks.
        folder.deleteRecursively();
        folder.createDirectory();
        file.replaceWithText (damage);

        PreferencesManager preferences;
        preferences.setPropertiesFile (&file);

        // The kept copy takes the file's name with " damaged" inserted before the extension.
        const auto keptAs = folder.getChildFile ("preferences damaged.xml");
        EXPECT_EQ (preferences.getDamagedFileKeptAs(), keptAs);
        EXPECT_EQ (keptAs.loadFileAsString(), damage);
        EXPECT_EQ (storedValues (file).size(), 92) << "a new file with every key";
        EXPECT_FALSE (preferences.isReadOnly());

        preferences.setShowTooltips (false);
        EXPECT_EQ (storedValues (file)["showTooltips"], "0");
        // A later save rewrites only the new file.
        EXPECT_EQ (keptAs.loadFileAsString(), damage) << "kept once, not overwritten by later saves";
    }
}
// Whatever lies in the preferences' place, a host loading the plug-in goes
// on at once: what is no file is kept aside untouched, as a damaged file is.
// A value that reads as deeply nested XML is only text to the preferences,
// and stays that (JUCE's writer parsed every value, and overflowed the stack).
TEST_F (PreferencesTest, HostileFilesNeverHoldTheLoadAndLoseNothing)
{
    using namespace testsupport::hostile;
    // Deep enough to overflow the stack in JUCE's parser, small enough to be read.
    constexpr int deepValueLevels = 80000;
    // The attribute holds 80,000 escaped "<a>" tags; unescaped it is "<a>" repeated, and it must
    // be stored and written back as that text.
    const auto deepValue = "<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/><VALUE name=\"strange\" val=\""
                         + juce::String::repeatedString ("&lt;a&gt;", deepValueLevels) + "\"/></PROPERTIES>";

    // Cases that are no regular file, each with a description and a function that puts it at the
    // given path; the deep-value file is appended as the one case that must be read.
    auto cases = thingsThatAreNoFile ("<PROPERTIES>");
    cases.push_back ({ "a value that reads as deep XML", [&] (const juce::File& f) { return f.replaceWithText (deepValue); } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        ASSERT_TRUE (c.make (file));
        // What lay at the path before, to show that the copy kept aside is unchanged.
        const auto before = fingerprint (file);
        const bool readable = juce::String (c.what) == "a value that reads as deep XML";

        PreferencesManager preferences;
        // Fails the test if attaching and one save take longer than the hang limit.
        returnsWithin (hangLimitSeconds, c.what, [&]
        {
            preferences.setPropertiesFile (&file);
            preferences.setConfirmLosingChanges (false);
        });
        EXPECT_FALSE (preferences.isReadOnly());

        const auto stored = storedValues (file);
        EXPECT_EQ (stored["confirmLosingChanges"], "0");
        if (readable)
        {
            // A readable file is used in place: nothing is kept aside and its showTooltips value
            // is read.
            EXPECT_EQ (preferences.getDamagedFileKeptAs(), juce::File());
            EXPECT_FALSE (preferences.getShowTooltips());
            EXPECT_TRUE (stored["strange"] == juce::String::repeatedString ("<a>", deepValueLevels)) << "the value kept as it was";
        }
        else
        {
            // Anything else is moved aside unchanged and replaced by a new file with all 92 keys.
            EXPECT_EQ (preferences.getDamagedFileKeptAs(), folder.getChildFile ("preferences damaged.xml"));
            EXPECT_EQ (fingerprint (preferences.getDamagedFileKeptAs()), before);
            EXPECT_EQ (stored.size(), 92);
        }
    }
}

// Keys of other programs or versions are kept, also many of them; a file
// with every key of ours is not written again when it is opened, and each
// open or write takes time in proportion to the file (JUCE's reader and
// writer took 13 s at every load with 16,000 keys). A file beyond any real
// one is not read at all: it is kept aside.
TEST_F (PreferencesTest, ManyForeignKeysAreKeptAndTheFileIsWrittenOnlyForAChange)
{
    using namespace testsupport::hostile;
    // Builds a file of foreign keys only, "other0", "other1" and so on, each holding its own
    // number.
    const auto foreignFile = [] (int keys)
    {
        juce::MemoryOutputStream text; // appends to a juce::String copy the whole string each time
        text << "<PROPERTIES>";
        for (int i = 0; i < keys; ++i)
            text << "<VALUE name=\"other" << i << "\" val=\"" << i << "\"/>";
        text << "</PROPERTIES>";
        return text.toString();
    };
    constexpr int foreignKeys = 16000;
    ASSERT_TRUE (file.replaceWithText (foreignFile (foreignKeys)));

    juce::String written;
    // The first open adds our 92 missing keys and writes; the second finds nothing missing and
    // must leave the file byte for byte as the first left it.
    for (int round = 0; round < 2; ++round)
    {
        PreferencesManager preferences;
        returnsWithin (hangLimitSeconds, "opening", [&] { preferences.setPropertiesFile (&file); });
        if (round == 0)
            written = fingerprint (file);
        else
            EXPECT_EQ (fingerprint (file), written) << "nothing was missing: nothing written";
    }

    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    // One setter rewrites the whole file, foreign keys included, within the hang limit.
    returnsWithin (hangLimitSeconds, "writing", [&] { preferences.setShowTooltips (false); });

    const auto stored = storedValues (file);
    // 16,000 foreign keys plus our 92 make 16,092.
    EXPECT_EQ (stored.size(), foreignKeys + 92);
    EXPECT_EQ (stored["other15999"], "15999");
    EXPECT_EQ (stored["showTooltips"], "0");

    const auto tooMany = foreignFile (32000);
    // 32,000 foreign keys are asserted to exceed the manager's size bound before the open is
    // tried.
    ASSERT_GT (tooMany.getNumBytesAsUTF8(), (size_t) kq::PreferencesManagerBase::maxFileBytes);
    ASSERT_TRUE (file.replaceWithText (tooMany));
    PreferencesManager beyond;
    returnsWithin (hangLimitSeconds, "opening a file beyond any real one", [&] { beyond.setPropertiesFile (&file); });
    // The oversized file is kept aside whole, and the new file holds only our 92 keys.
    EXPECT_EQ (beyond.getDamagedFileKeptAs().loadFileAsString(), tooMany);
    EXPECT_EQ (storedValues (file).size(), 92);
}
} // namespace
