/*
 * Keeps every preference in a member and mirrors each change into the base class's file through
 * writeBool, writeValue or writeValues. Each setter returns early when nothing changed, so an
 * unchanged value costs no file access and sends no message. Smart-fader assignments live in a
 * grid with one row per algorithm slot, counted from firstAlgorithmSlot, and one column per fader.
 * The constructor seeds that grid from the factory table. When a file is attached, reload copies
 * every stored value back into the members.
 */
#include "model/PreferencesManager.h"

#include "model/presets/ActionCodes.h"
#include "model/Tokens.h"

namespace
{
// A slot of -1 with an empty name marks a fader that has no factory assignment.
struct FactoryAssignment
{
    int slot;
    const char* parameterName;
};

// Section slot 0 is the master section; the others are the algorithm's own.
const FactoryAssignment factorySmartFaders[7][PreferencesManager::numSmartFaders] = {
    { { 0, "wet_level" }, { 3, "time" }, { 3, "shape" }, { 3, "predelay" }, { 3, "high" }, { 3, "damping" } },
    { { 0, "wet_level" }, { 4, "time" }, { 4, "shape" }, { 4, "predelay" }, { 4, "high" }, { 4, "RtHC" } },
    { { 0, "wet_level" }, { 5, "time" }, { 5, "decay" }, { 5, "predelay" }, { 5, "high" }, { 5, "damping" } },
    { { 0, "wet_level" }, { 6, "time" }, { 6, "predelay" }, { 6, "high" }, { 6, "low" }, { -1, "" } },
    { { 0, "wet_level" }, { 7, "ely_level" }, { 7, "time" }, { 7, "ely_color" }, { 7, "rev_diffuse" }, { 7, "hi_cut" } },
    { { 0, "wet_level" }, { 8, "ely_level" }, { 8, "time" }, { 8, "ely_color" }, { 8, "rev_diffuse" }, { 8, "hi_cut" } },
    { { 0, "wet_level" }, { 0, "dry_level" }, { 9, "ely_level" }, { 9, "time" }, { 9, "ely_radial1" }, { 9, "ely_radial2" } },
};

// These are the key names in the file. Renaming one makes reload treat the key as missing, so the
// member's current value is written in place of the user's stored one.
const char* const keyDrawerOpenAtStartup = "drawerOpenAtStartup";
const char* const keyLoadMasterParametersWithPreset = "loadMasterParametersWithPreset";
const char* const keyConfirmLosingChanges = "confirmLosingChanges";
const char* const keyConfirmOverwritingPreset = "confirmOverwritingPreset";
const char* const keyShowTooltips = "showTooltips";
const char* const keyLastDialogDirectory = "lastDialogDirectory";
const char* const keyPresetsVisibleInNewEditor = "presetsVisibleInNewEditor";
const char* const keyUpdateServiceAddress = "updateServiceAddress";
} // namespace

// No file is attached yet, so writeValues returns at once and the factory table only fills memory.
PreferencesManager::PreferencesManager()
    : lastDialogDirectory (juce::File::getSpecialLocation (juce::File::userHomeDirectory)),
      nextVersionCheckTime (juce::Time::currentTimeMillis())
{
    restoreDefaultSmartFaders (false);
}

PreferencesManager::~PreferencesManager() = default;

// Each fader has two keys, one for the section slot and one for the parameter name, built from the
// same algorithm slot and fader number.
juce::String PreferencesManager::smartSlotKey (int algorithmSlot, int fader)
{
    return kq::joinTokens ({ "smartConnectedSlot", juce::String (algorithmSlot), juce::String (fader) });
}

juce::String PreferencesManager::smartParameterKey (int algorithmSlot, int fader)
{
    return kq::joinTokens ({ "smartConnectedParameter", juce::String (algorithmSlot), juce::String (fader) });
}

// The key carries the version string, so each version keeps its own check time. A version whose
// key is missing keeps the constructor's value, the current time, and writes it on the next write.
juce::String PreferencesManager::nextVersionCheckTimeKey()
{
    return juce::String ("nextVersionCheckTime") + SOLAVIN2_VERSION_STRING;
}

// Shared by the boolean setters. Drawer and preset visibility pass notify as false, so those
// changes are stored but not broadcast.
void PreferencesManager::setSwitch (bool& member, const char* key, bool value, bool notify)
{
    if (member == value)
        return;

    member = value;
    writeBool (key, value);

    if (notify)
        preferenceChanged (key);
}

void PreferencesManager::setShowTooltips (bool value) { setSwitch (showTooltips, keyShowTooltips, value, true); }
void PreferencesManager::setConfirmOverwritingPreset (bool value) { setSwitch (confirmOverwritingPreset, keyConfirmOverwritingPreset, value, true); }
void PreferencesManager::setConfirmLosingChanges (bool value) { setSwitch (confirmLosingChanges, keyConfirmLosingChanges, value, true); }
void PreferencesManager::setLoadMasterParametersWithPreset (bool value) { setSwitch (loadMasterParametersWithPreset, keyLoadMasterParametersWithPreset, value, true); }
void PreferencesManager::setDrawerOpenAtStartup (bool value) { setSwitch (drawerOpenAtStartup, keyDrawerOpenAtStartup, value, false); }
void PreferencesManager::setPresetsVisibleInNewEditor (bool value) { setSwitch (presetsVisibleInNewEditor, keyPresetsVisibleInNewEditor, value, false); }

// The full path is stored; readFile accepts it back only if it is absolute.
void PreferencesManager::setLastDialogDirectory (const juce::File& folder)
{
    if (lastDialogDirectory == folder)
        return;

    lastDialogDirectory = folder;
    writeValue (keyLastDialogDirectory, folder.getFullPathName());
}

// Stored as decimal text, which readInt64 parses back.
void PreferencesManager::setNextVersionCheckTime (juce::int64 millisecondsSince1970)
{
    if (nextVersionCheckTime == millisecondsSince1970)
        return;

    nextVersionCheckTime = millisecondsSince1970;
    writeValue (nextVersionCheckTimeKey(), juce::String (millisecondsSince1970));
}

void PreferencesManager::setUpdateServiceAddress (const juce::String& address)
{
    if (updateServiceAddress == address)
        return;

    updateServiceAddress = address;
    writeValue (keyUpdateServiceAddress, address);
}

// Offsets outside the grid give null. For slots 3..9, slot 2 gives offset -1 and slot 10 gives
// offset 7, and both miss.
PreferencesManager::Assignment* PreferencesManager::assignmentFor (int algorithmSlot, int fader)
{
    if (! juce::isPositiveAndBelow (algorithmSlot - firstAlgorithmSlot, (int) smartFaders.size())
        || ! juce::isPositiveAndBelow (fader, numSmartFaders))
        return nullptr;

    return &smartFaders[(size_t) (algorithmSlot - firstAlgorithmSlot)][(size_t) fader];
}

// Reuses the non-const lookup, which reads the grid without changing it.
const PreferencesManager::Assignment* PreferencesManager::assignmentFor (int algorithmSlot, int fader) const
{
    return const_cast<PreferencesManager*> (this)->assignmentFor (algorithmSlot, fader);
}

bool PreferencesManager::isSmartFaderUnassigned (int algorithmSlot, int fader) const
{
    auto* assignment = assignmentFor (algorithmSlot, fader);
    return assignment == nullptr || assignment->isUnassigned();
}

// A pair outside the grid reads as slot -1 with an empty name, taken from a default Assignment.
void PreferencesManager::getSmartFaderAssignment (int algorithmSlot, int fader, int& slot, juce::String& parameterName) const
{
    const Assignment unassigned;
    auto* assignment = assignmentFor (algorithmSlot, fader);

    if (assignment == nullptr)
        assignment = &unassigned;

    slot = assignment->slot;
    parameterName = assignment->parameterName;
}

// An unassigned fader matches nothing, even a query for slot -1 with an empty name.
bool PreferencesManager::isSmartFaderAssignedTo (int algorithmSlot, int fader, int slot, const juce::String& parameterName) const
{
    auto* assignment = assignmentFor (algorithmSlot, fader);

    if (assignment == nullptr || assignment->isUnassigned())
        return false;

    return assignment->slot == slot && assignment->parameterName == parameterName;
}

void PreferencesManager::setSmartFaderAssignment (int algorithmSlot, int fader, int slot, const juce::String& parameterName)
{
    auto* assignment = assignmentFor (algorithmSlot, fader);

    if (assignment == nullptr)
        return;

    // A fader counts as unassigned when either half is empty. So a fader stored with a slot but no
    // name is left as it is when it is disconnected.
    const bool disconnect = slot < 0 || parameterName.isEmpty();

    if (disconnect && assignment->isUnassigned())
        return;

    // A disconnection clears both halves.
    const int newSlot = disconnect ? -1 : slot;
    const juce::String newName = disconnect ? juce::String() : parameterName;

    // An identical assignment causes no write and no message.
    if (assignment->slot == newSlot && assignment->parameterName == newName)
        return;

    // Only the halves that changed are written, and both go into one read-modify-write of the
    // file.
    juce::StringPairArray changes;

    if (assignment->slot != newSlot)
    {
        assignment->slot = newSlot;
        changes.set (smartSlotKey (algorithmSlot, fader), juce::String (newSlot));
    }

    if (assignment->parameterName != newName)
    {
        assignment->parameterName = newName;
        changes.set (smartParameterKey (algorithmSlot, fader), newName);
    }

    writeValues (changes);

    // The message goes out even when the file is read-only, because memory has changed.
    sendFaderMessage (algorithmSlot, fader);
}

// All 84 keys (7 algorithm slots × 6 faders × 2 halves) are written in one writeValues call. With
// notify set, one message goes out for each of the 42 faders.
void PreferencesManager::restoreDefaultSmartFaders (bool notify)
{
    juce::StringPairArray values;

    for (int algorithm = firstAlgorithmSlot; algorithm <= lastAlgorithmSlot; ++algorithm)
    {
        for (int fader = 0; fader < numSmartFaders; ++fader)
        {
            const auto& factory = factorySmartFaders[algorithm - firstAlgorithmSlot][fader];
            // The loops stay within the grid, so the lookup never returns null here.
            auto& assignment = *assignmentFor (algorithm, fader);
            assignment.slot = factory.slot;
            assignment.parameterName = factory.parameterName;

            values.set (smartSlotKey (algorithm, fader), juce::String (factory.slot));
            values.set (smartParameterKey (algorithm, fader), factory.parameterName);
        }
    }

    writeValues (values);

    if (notify)
        for (int algorithm = firstAlgorithmSlot; algorithm <= lastAlgorithmSlot; ++algorithm)
            for (int fader = 0; fader < numSmartFaders; ++fader)
                sendFaderMessage (algorithm, fader);
}

void PreferencesManager::sendFaderMessage (int algorithmSlot, int fader)
{
    sendActionMessage (kq::joinTokens ({ solavin2::actioncodes::smartFaderChanged, juce::String (algorithmSlot), juce::String (fader) }));
}

void PreferencesManager::preferenceChanged (const juce::String& key)
{
    sendActionMessage (kq::joinTokens ({ solavin2::actioncodes::preferenceChanged, key }));
}

// Without an attached file there is nothing to read, and the members keep their values.
void PreferencesManager::reload (bool notify)
{
    if (getProperties() == nullptr)
        return;

    // The reads are combined with |=, so every read runs. Each key the file lacks takes the
    // member's current value, ready for the next write.
    bool changed = false;
    changed |= readBool (keyDrawerOpenAtStartup, drawerOpenAtStartup);
    changed |= readBool (keyLoadMasterParametersWithPreset, loadMasterParametersWithPreset);
    changed |= readBool (keyConfirmLosingChanges, confirmLosingChanges);
    changed |= readBool (keyConfirmOverwritingPreset, confirmOverwritingPreset);
    changed |= readBool (keyShowTooltips, showTooltips);
    changed |= readFile (keyLastDialogDirectory, lastDialogDirectory);
    changed |= readBool (keyPresetsVisibleInNewEditor, presetsVisibleInNewEditor);
    changed |= readInt64 (nextVersionCheckTimeKey(), nextVersionCheckTime);
    // Read without a default, so a missing address reads as empty and is never added to the file.
    changed |= readOptionalString (keyUpdateServiceAddress, updateServiceAddress);

    for (int algorithm = firstAlgorithmSlot; algorithm <= lastAlgorithmSlot; ++algorithm)
    {
        for (int fader = 0; fader < numSmartFaders; ++fader)
        {
            auto& assignment = *assignmentFor (algorithm, fader);
            changed |= readInt (smartSlotKey (algorithm, fader), assignment.slot);
            changed |= readString (smartParameterKey (algorithm, fader), assignment.parameterName);
        }
    }

    // One "all" notification covers every change, smart faders included; reload sends no per-fader
    // messages.
    if (changed && notify)
        preferenceChanged (solavin2::actioncodes::allPreferences);
}
