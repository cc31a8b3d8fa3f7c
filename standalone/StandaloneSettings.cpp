/*
 * Reads the settings file once at construction and checks every XML value's depth before any value
 * enters the property set; a file that fails is moved aside and the settings start empty. Each
 * change marks them dirty and restarts a one-second timer, so a burst of changes ends in one
 * write. The single-instance lock is an exclusive flock held on an open descriptor until
 * destruction.
 */
#include "standalone/StandaloneSettings.h"

#include "platform/BoundedXml.h"
#include "platform/DataFolders.h"
#include "platform/FileMoves.h"
#include "platform/PropertiesFileForms.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace solavin2::standalone
{
namespace
{
constexpr int millisecondsBeforeSaving = 1000;

// The XML form nests PROPERTIES > VALUE > a value kept as an element.
constexpr int maxFileXmlDepth = 2 + SettingsFile::maxValueXmlDepth;

// Text that JUCE's getXmlValue would parse.
bool holdsXml (const juce::String& value)
{
    // Only values that look like XML are depth-checked: "  <DEVICESETUP>" counts, "512" does not.
    return value.trimStart().startsWithChar ('<');
}
} // namespace

juce::File findSettingsFolder()
{
    return solavin2::platform::userDataRoot().getChildFile (applicationName);
}

juce::File findSettingsFile()
{
    return findSettingsFolder().getChildFile (juce::String (applicationName) + ".bin");
}

SettingsFile::SettingsFile (const juce::File& fileToUse) : file (fileToUse)
{
    auto read = solavin2::platform::readPropertiesFile (file, maxFileBytes, maxFileXmlDepth);
    auto problem = read.problem;

    for (const auto& [key, value] : read.values)
    {
        if (holdsXml (value) && ! solavin2::platform::isXmlWithinDepth (value, maxValueXmlDepth))
        {
            problem = "holds XML that is damaged or nested deeper than any setting";
            // One bad value rejects the whole file, not just that key.
            break;
        }
    }

    if (problem.isEmpty())
    {
        getAllProperties().addMap (read.values);
        return;
    }

    // Kept for the user, never overwritten: without a place to keep it the
    // settings stay in memory.
    const auto keptAs = solavin2::platform::keepAside (file, "damaged");
    // A file that could not be moved aside is never overwritten: writable stays false and save
    // does nothing.
    writable = keptAs != juce::File();
    loadProblem = "The settings file \"" + file.getFullPathName() + "\" " + problem
                + (writable ? "; it was kept as \"" + keptAs.getFullPathName() + "\"" : juce::String())
                + ". The program starts with its default settings.";
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

bool SettingsFile::save()
{
    // An explicit save also cancels the pending delayed one.
    stopTimer();

    if (! writable || ! file.getParentDirectory().createDirectory())
        return false;

    // A failed write leaves needsSaving set, so a later saveIfNeeded tries again.
    needsSaving = ! solavin2::platform::writePropertiesFile (file, getAllProperties(), solavin2::platform::PropertiesFileForm::binary);
    return ! needsSaving;
}

bool SettingsFile::saveIfNeeded()
{
    return ! needsSaving || save();
}

void SettingsFile::propertyChanged()
{
    needsSaving = true;
    startTimer (millisecondsBeforeSaving);
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

SingleInstanceLock::SingleInstanceLock()
{
    const auto folder = findSettingsFolder();
    folder.createDirectory();
    const auto path = folder.getChildFile ("running.lock").getFullPathName();

    // O_CLOEXEC keeps child processes from inheriting the locked descriptor.
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Only EWOULDBLOCK means another holder; any other failure lets the program start.
        anotherInstance = (errno == EWOULDBLOCK);
        ::close (fd);
        fd = -1;
    }
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}
} // namespace solavin2::standalone
