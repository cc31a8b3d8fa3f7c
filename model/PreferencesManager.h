#pragma once

#include "engine/EffectSections.h"
#include "model/PreferencesManagerBase.h"

#include <juce_events/juce_events.h>

#include <array>

// The user's preferences, shared by the whole process and mirrored at once
// into preferences.xml. Listeners hear of changes through action messages:
// "cp;<key>" for a changed switch ("cp;all" after a notifying reload) and
// "cm;<algorithm slot>;<fader>" for a changed smart-fader assignment.
// Message thread only.
class PreferencesManager : public kq::PreferencesManagerBase,
                           public juce::ActionBroadcaster
{
public:
    // The section table's algorithm slots (EffectSections.h).
    static constexpr int firstAlgorithmSlot = solavin2::effectsections::firstAlgorithmSlot;
    static constexpr int lastAlgorithmSlot = solavin2::effectsections::lastAlgorithmSlot;
    static constexpr int numSmartFaders = 6;

    // Defaults and the factory smart-fader table; no file yet.
    PreferencesManager();
    ~PreferencesManager() override;

    bool getDrawerOpenAtStartup() const noexcept { return drawerOpenAtStartup; }
    bool getLoadMasterParametersWithPreset() const noexcept { return loadMasterParametersWithPreset; }
    bool getConfirmLosingChanges() const noexcept { return confirmLosingChanges; }
    bool getConfirmOverwritingPreset() const noexcept { return confirmOverwritingPreset; }
    bool getShowTooltips() const noexcept { return showTooltips; }
    bool getPresetsVisibleInNewEditor() const noexcept { return presetsVisibleInNewEditor; }
    const juce::File& getLastDialogDirectory() const noexcept { return lastDialogDirectory; }
    juce::int64 getNextVersionCheckTime() const noexcept { return nextVersionCheckTime; } // -1: never

    // Another address for the update service (key updateServiceAddress);
    // empty when the file holds none, and then never written into it, so that
    // the built-in address of a later version reaches every user.
    const juce::String& getUpdateServiceAddress() const noexcept { return updateServiceAddress; }
    int getNumSmartFaders() const noexcept { return numSmartFaders; }

    void setShowTooltips (bool value);
    void setConfirmOverwritingPreset (bool value);
    void setConfirmLosingChanges (bool value);
    void setLoadMasterParametersWithPreset (bool value);
    void setDrawerOpenAtStartup (bool value);
    void setPresetsVisibleInNewEditor (bool value);
    void setLastDialogDirectory (const juce::File& folder);
    void setNextVersionCheckTime (juce::int64 millisecondsSince1970);
    void setUpdateServiceAddress (const juce::String& address);

    // Algorithm slots 3..9 and faders 0..5; any other pair has no assignment
    // (reads as unassigned, writes are ignored).
    bool isSmartFaderUnassigned (int algorithmSlot, int fader) const;
    void getSmartFaderAssignment (int algorithmSlot, int fader, int& slot, juce::String& parameterName) const;
    bool isSmartFaderAssignedTo (int algorithmSlot, int fader, int slot, const juce::String& parameterName) const;

    // A negative slot or an empty name disconnects the fader.
    void setSmartFaderAssignment (int algorithmSlot, int fader, int slot, const juce::String& parameterName);

    // Puts back the factory table, in memory and (when attached) in the file,
    // so that the restore survives the next start.
    void restoreDefaultSmartFaders (bool notify);

    void preferenceChanged (const juce::String& key) override;
    void reload (bool notify) override;

    static juce::String smartSlotKey (int algorithmSlot, int fader);
    static juce::String smartParameterKey (int algorithmSlot, int fader);
    static juce::String nextVersionCheckTimeKey();

private:
    struct Assignment
    {
        int slot = -1;
        juce::String parameterName;

        bool isUnassigned() const { return slot < 0 || parameterName.isEmpty(); }
    };

    Assignment* assignmentFor (int algorithmSlot, int fader);
    const Assignment* assignmentFor (int algorithmSlot, int fader) const;
    void setSwitch (bool& member, const char* key, bool value, bool notify);
    void sendFaderMessage (int algorithmSlot, int fader);

    bool drawerOpenAtStartup = true;
    bool loadMasterParametersWithPreset = false;
    bool confirmLosingChanges = true;
    bool confirmOverwritingPreset = true;
    bool showTooltips = true;
    juce::File lastDialogDirectory;
    bool presetsVisibleInNewEditor = true;
    juce::int64 nextVersionCheckTime = 0;
    juce::String updateServiceAddress;

    std::array<std::array<Assignment, numSmartFaders>, lastAlgorithmSlot - firstAlgorithmSlot + 1> smartFaders;

    JUCE_DECLARE_NON_COPYABLE (PreferencesManager)
};
