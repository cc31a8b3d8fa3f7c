#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "model/XmlBlock.h"

// Where the standalone program keeps its settings, and its one-instance rule.
//
// The settings file is "<per-user application data folder>/SOLAVIN 2/SOLAVIN 2.bin"
// in JUCE's binary properties form, saved a second after the last change;
// SOLAVIN2_USER_DATA moves the data folder like every other per-user file.
namespace solavin2::standalone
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
juce::File findSettingsFile();

// The program's settings: read from the settings file when made, saved a
// second after a change and when destroyed (or when asked).
//
// The file may hold anything. It is read as platform/PropertiesFileForms.h
// reads (only a regular file, bounded, in time proportional to its size, in
// any of JUCE's three forms), and every XML it holds, the whole file in the
// XML form or a value such as the device setup, must nest no deeper than
// ours, so that no later getXmlValue reaches JUCE's recursive parser with
// text that could overflow the stack. A file that fails is kept beside the
// new one as "SOLAVIN 2 damaged.bin" and the program starts from defaults;
// getLoadProblem says so.
//
// Message thread.
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    // The processor's state is kept as Base64 of at most one XML block,
    // beside a few short values.
    static constexpr juce::int64 maxFileBytes = (juce::int64) kq::maxXmlBlockBytes * 4 / 3 + 64 * 1024;

    // The device setup (DEVICESETUP > MIDIINPUT) is the deepest XML a value holds.
    static constexpr int maxValueXmlDepth = 2;

    explicit SettingsFile (const juce::File& file = findSettingsFile());
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // Empty when the file was read or there was none; otherwise what was
    // wrong with it and where it was kept, for the user.
    const juce::String& getLoadProblem() const noexcept { return loadProblem; }

    // False when the file could not be written.
    bool save();
    bool saveIfNeeded();

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    juce::String loadProblem;
    bool writable = true, needsSaving = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};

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
} // namespace solavin2::standalone
