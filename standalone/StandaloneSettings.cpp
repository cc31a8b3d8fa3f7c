#include "StandaloneSettings.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace standalone
{
juce::File findSettingsFolder()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_USER_DATA", {});
    const auto root = overridden.isNotEmpty() ? juce::File (overridden)
                                              : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return root.getChildFile (applicationName);
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "bin";
    // JUCE places a relative folder name in the home folder itself on
    // Linux; an absolute one puts the file in the data folder.
    options.folderName = findSettingsFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = 1000;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    return options;
}

SingleInstanceLock::SingleInstanceLock()
{
    const auto folder = findSettingsFolder();
    folder.createDirectory();
    const auto path = folder.getChildFile ("running.lock").getFullPathName();

    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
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
} // namespace standalone
