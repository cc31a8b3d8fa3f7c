#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where the standalone program keeps its settings, and its one-instance rule.
//
// The settings file is "<per-user application data folder>/SOLAVIN 2/SOLAVIN 2.bin"
// in JUCE's binary properties form, saved a second after the last change;
// SOLAVIN2_USER_DATA moves the data folder like every other per-user file.
namespace standalone
{
inline constexpr const char* applicationName = "SOLAVIN 2";

// Settings keys.
inline constexpr const char* audioSetupKey = "audioSetup";
inline constexpr const char* filterStateKey = "filterState";
inline constexpr const char* windowXKey = "windowX";
inline constexpr const char* windowYKey = "windowY";

// A stored coordinate with this value asks for a centred window.
inline constexpr int centredPosition = -100;

juce::File findSettingsFolder();
juce::PropertiesFile::Options makeSettingsOptions();

// Held while the program runs: a lock file in the settings folder, so one
// user runs one program at a time (another user, or a moved data folder,
// runs its own). Released by the system if the program dies.
class SingleInstanceLock
{
public:
    SingleInstanceLock();
    ~SingleInstanceLock();

    // True when another running program holds the lock. A folder where no
    // lock file can be made does not keep the program from starting.
    bool isAnotherInstanceRunning() const noexcept { return anotherInstance; }

private:
    int fd = -1;
    bool anotherInstance = false;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
} // namespace standalone
