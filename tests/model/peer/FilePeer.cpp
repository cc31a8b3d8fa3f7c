// A second (third, ...) program on the machine for the multi-process tests:
// it opens the same preset library, preferences or fresh user folder as the
// test and does what the test asks. Exit code 0 means every step held; the
// reason for any other code is printed.
//
//   file_peer presets <database> <step>...
//       create-bank:<name>  delete-bank:<b>  store:<b>:<p>:<name>  rename-bank:<b>:<name>
//   file_peer presets-stress <database> <tag> <milliseconds> <seed>
//   file_peer preferences <file> <step>...
//       tooltips:<0|1>  losing:<0|1>  fader:<algorithm>:<fader>:<slot>:<name>
//   file_peer preferences-stress <file> <algorithm> <rounds>
//   file_peer first-run <user data root> <start time, ms since 1970>
//   file_peer hold <database> <IMMEDIATE|EXCLUSIVE> <held marker> <release marker>

#include "model/Core.h"
#include "model/PreferencesManager.h"
#include "model/presets/PresetManager.h"
#include "model/SharedRes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sqlite3.h>

#include <iostream>
#include <map>

namespace
{
int fail (const juce::String& why)
{
    std::cout << why << std::endl;
    return 1;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
int runPresetSteps (const juce::File& database, const juce::StringArray& steps)
{
    kq::PresetManager presets ("SOLAVIN 2", database);
    if (! presets.openDatabase (true))
        return fail ("cannot open " + database.getFullPathName());

    for (const auto& step : steps)
    {
        const auto parts = juce::StringArray::fromTokens (step, ":", {});
        const auto& what = parts[0];
        bool done = false;

        if (what == "create-bank")
            done = presets.createBank (-1, parts[1]);
        else if (what == "delete-bank")
            done = presets.deleteBank (parts[1].getIntValue());
        else if (what == "rename-bank")
            done = presets.renameBank (parts[1].getIntValue(), parts[2]);
        else if (what == "store")
            done = presets.storePreset (parts[1].getIntValue(), parts[2].getIntValue(), parts[3], 0, bytesOf (parts[3]));
        else
            return fail ("unknown step " + step);

        if (! done)
            return fail ("refused: " + step);
    }

    return 0;
}

// Edits only banks of its own (named after the tag) while another program
// edits the same library, with a cache that the other program makes stale
// at every turn. Every edit that reports success must be in the file at
// the end, and nothing else of its own.
int stressPresets (const juce::File& database, const juce::String& tag, int milliseconds, int seed)
{
    // A plug-in's load waits only briefly for a held library; on a loaded
    // machine the other program's commit can outlast that, and this program
    // has nothing to do without the library, so it waits as long as it runs.
    const int openWaitMs = milliseconds + 10000;

    kq::PresetManager presets ("SOLAVIN 2", database);
    if (! presets.openDatabase (true, openWaitMs))
        return fail ("cannot open " + database.getFullPathName());

    std::map<juce::String, std::map<int, juce::String>> expected; // bank name -> slot -> content
    juce::Random random (seed);
    int created = 0, edits = 0, refused = 0;

    const auto findBank = [&presets] (const juce::String& name)
    {
        for (int b = 0; b < presets.getNumBanks(); ++b)
            if (presets.getBankName (b) == name)
                return b;
        return -1;
    };

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const int choice = random.nextInt (10);
        bool done = false;

        if (expected.size() < 2 || choice == 0)
        {
            const auto name = tag + "-" + juce::String (created++);
            // A random position moves the other program's banks under its feet.
            done = presets.createBank (random.nextInt (presets.getNumBanks() + 1), name);
            if (done)
                expected[name];
            // On a loaded machine the other program's commit can outlast the
            // wait, and the edit is refused as it is for any busy library.
            else if (! presets.lastCallFoundDatabaseBusy())
                return fail ("a new bank was refused");
        }
        else
        {
            auto bank = expected.begin();
            std::advance (bank, random.nextInt ((int) expected.size()));
            const int b = findBank (bank->first);
            if (b < 0)
                return fail ("bank " + bank->first + " is gone");

            if (choice == 1 && expected.size() > 2)
            {
                done = presets.deleteBank (b);
                if (done)
                    expected.erase (bank);
            }
            else
            {
                const int p = random.nextInt (128);
                const auto content = tag + ":" + juce::String (edits + refused);
                done = presets.storePreset (b, p, content, 0, bytesOf (content));
                if (done)
                    bank->second[p] = content;
            }

            if (! done && ! presets.lastEditFoundTargetChanged() && ! presets.lastCallFoundDatabaseBusy())
                return fail ("an edit failed without another program's change or hold");
        }

        ++(done ? edits : refused);

        // A user looks at the list between edits; the other program edits meanwhile.
        juce::Thread::sleep (random.nextInt (4));
    }

    // What the file holds now, read afresh.
    kq::PresetManager check ("SOLAVIN 2", database);
    if (! check.openDatabase (false, openWaitMs))
        return fail ("the library no longer opens");

    int ownBanks = 0;
    for (int b = 0; b < check.getNumBanks(); ++b)
    {
        const auto name = check.getBankName (b);
        if (! name.startsWith (tag + "-"))
            continue;

        ++ownBanks;
        const auto found = expected.find (name);
        if (found == expected.end())
            return fail ("bank " + name + " should have been deleted");

        for (int p = 0; p < 128; ++p)
        {
            const auto slot = found->second.find (p);
            juce::MemoryBlock content;
            check.getPresetContent (b, p, content);
            if (slot == found->second.end() ? ! check.isPresetEmpty (b, p) : content != bytesOf (slot->second))
                return fail ("slot " + juce::String (p) + " of " + name + " does not hold what was saved");
        }
    }

    if (ownBanks != (int) expected.size())
        return fail ("own banks: " + juce::String (ownBanks) + " of " + juce::String ((int) expected.size()));

    std::cout << "edits " << edits << " refused " << refused << std::endl;
    return 0;
}

//==============================================================================
int runPreferenceSteps (const juce::File& file, const juce::StringArray& steps)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);

    for (const auto& step : steps)
    {
        const auto parts = juce::StringArray::fromTokens (step, ":", {});

        if (parts[0] == "tooltips")
            preferences.setShowTooltips (parts[1] == "1");
        else if (parts[0] == "losing")
            preferences.setConfirmLosingChanges (parts[1] == "1");
        else if (parts[0] == "fader")
            preferences.setSmartFaderAssignment (parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue(), parts[4]);
        else
            return fail ("unknown step " + step);
    }

    return preferences.isReadOnly() ? fail ("the preferences were read-only") : 0;
}

// Assigns the six faders of one algorithm again and again; the last round's
// names must be what the file holds at the end.
int stressPreferences (const juce::File& file, int algorithm, int rounds)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);

    juce::Random random (algorithm);

    for (int round = 0; round < rounds; ++round)
    {
        for (int fader = 0; fader < PreferencesManager::numSmartFaders; ++fader)
            preferences.setSmartFaderAssignment (algorithm, fader, algorithm, "r" + juce::String (round) + "f" + juce::String (fader));

        // Faster than any user, but with the pauses a user's clicks leave.
        juce::Thread::sleep (random.nextInt (3));
    }

    return preferences.isReadOnly() ? fail ("the preferences were read-only") : 0;
}

//==============================================================================
// One plug-in instance made at the given moment, as a host would on the first
// run: the shared resources create the user's database and preferences.
int firstRun (const juce::String& userDataRoot, juce::int64 startTime)
{
    setenv ("SOLAVIN2_USER_DATA", userDataRoot.toRawUTF8(), 1);

    while (juce::Time::currentTimeMillis() < startTime)
        juce::Thread::sleep (1);

    Core::setTooltipsAtSetUp (false);
    Core instance;

    auto* shared = SharedRes::getInstanceWithoutCreating();
    if (shared == nullptr)
        return fail ("no shared resources");

    auto* user = shared->getUserPresetManager();
    if (! user->isOpen() || ! user->isWritable())
        return fail ("the user's database is not open for writing");

    auto* preferences = shared->getPreferencesManager();
    if (preferences->getProperties() == nullptr || preferences->isReadOnly())
        return fail ("the preferences are not writable");

    return 0;
}
//==============================================================================
// A program that holds the library in a transaction that does not end (a
// hung program, a backup tool): it begins one, makes the held marker, and
// rolls back once the release marker appears (or after the time limit).
int holdDatabase (const juce::File& database, const juce::String& mode, const juce::File& held, const juce::File& release)
{
    constexpr juce::uint32 limitMs = 60000;

    sqlite3* db = nullptr;
    if (sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec (db, ("BEGIN " + mode + " TRANSACTION").toRawUTF8(), nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        sqlite3_close (db);
        return fail ("cannot hold " + database.getFullPathName());
    }

    held.create();
    const auto end = juce::Time::getMillisecondCounter() + limitMs;
    while (! release.exists() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    sqlite3_exec (db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_close (db);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto command = args[0];
    const juce::File file (args[1]);
    juce::StringArray steps (args);
    steps.removeRange (0, 2);

    if (command == "presets")
        return runPresetSteps (file, steps);
    if (command == "presets-stress")
        return stressPresets (file, args[2], args[3].getIntValue(), args[4].getIntValue());
    if (command == "preferences")
        return runPreferenceSteps (file, steps);
    if (command == "preferences-stress")
        return stressPreferences (file, args[2].getIntValue(), args[3].getIntValue());
    if (command == "first-run")
        return firstRun (args[1], args[2].getLargeIntValue());
    if (command == "hold")
        return holdDatabase (file, args[2], juce::File (args[3]), juce::File (args[4]));

    return fail ("unknown command " + command);
}
