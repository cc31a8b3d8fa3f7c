#include "model/PreferencesManagerBase.h"

#include "platform/FileMoves.h"
#include "platform/PropertiesFileForms.h"

#include <atomic>

namespace kq
{
namespace
{
// Long enough for any write of another process (milliseconds), short enough
// that a hung process cannot hang a host that is loading the plug-in.
std::atomic<int> lockTimeoutMs { 3000 };

// Tries every millisecond: a writer holds the lock for a few milliseconds at
// a time, and the longer pauses of JUCE's own timed wait could miss every
// gap between the writes of a busy program.
bool enterWithinTimeLimit (juce::InterProcessLock& lock)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) lockTimeoutMs.load();

    for (;;)
    {
        if (lock.enter (0))
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (1);
    }
}

// A preferences file nests PROPERTIES and VALUE; anything deeper is not ours.
constexpr int maxPreferencesDepth = 2;
} // namespace

PreferencesManagerBase::~PreferencesManagerBase()
{
    dropFile();
}

juce::String PreferencesManagerBase::lockNameFor (const juce::File& file)
{
    return "kestrane-solavin2-preferences-"
         + juce::String::toHexString (file.getFullPathName().hashCode64()) + ".lock";
}

void PreferencesManagerBase::setLockTimeout (int milliseconds) noexcept
{
    lockTimeoutMs.store (juce::jmax (0, milliseconds));
}

int PreferencesManagerBase::getLockTimeout() noexcept
{
    return lockTimeoutMs.load();
}

void PreferencesManagerBase::dropFile()
{
    properties.reset();
    fileLock.reset();
    file = juce::File();
    readOnly = false;
    damagedFileKeptAs = juce::File();
}

void PreferencesManagerBase::setPropertiesFile (const juce::File* fileToUse)
{
    dropFile();

    if (fileToUse == nullptr)
        return;

    file = *fileToUse;
    fileLock = std::make_unique<juce::InterProcessLock> (lockNameFor (file));
    properties = std::make_unique<Values>();

    // Files are replaced atomically, so reading without the lock (after a
    // timeout) still sees a whole file; one that cannot be read then stays
    // where it is, and the session runs on defaults.
    const bool locked = enterWithinTimeLimit (*fileLock);
    bool usable = true;

    if (locked)
    {
        usable = mergeFileWithLockHeld();
    }
    else
    {
        auto read = solavin2::platform::readPropertiesFile (file, maxFileBytes, maxPreferencesDepth);
        properties->getAllProperties().addMap (read.values);
    }

    readOnly = ! locked || ! usable || solavin2::platform::isWriteProtected (file);

    properties->changed = false;
    reload (false);

    if (! readOnly && properties->changed)
        saveWithLockHeld();
    properties->changed = false;

    if (locked)
        fileLock->exit();
}

bool PreferencesManagerBase::mergeFileWithLockHeld()
{
    auto read = solavin2::platform::readPropertiesFile (file, maxFileBytes, maxPreferencesDepth);

    if (read.outcome == solavin2::platform::PropertiesFileRead::Outcome::refused)
    {
        damagedFileKeptAs = solavin2::platform::keepAside (file, "damaged");
        return damagedFileKeptAs != juce::File();
    }

    // Like JUCE's reload: what the file holds replaces what memory holds,
    // keys the file lacks stay.
    properties->getAllProperties().addMap (read.values);
    return true;
}

void PreferencesManagerBase::saveWithLockHeld()
{
    solavin2::platform::writePropertiesFile (file, properties->getAllProperties(), solavin2::platform::PropertiesFileForm::xml);
}

void PreferencesManagerBase::setInMemory (const juce::StringPairArray& values)
{
    for (int i = 0; i < values.size(); ++i)
        properties->setValue (values.getAllKeys()[i], values.getAllValues()[i]);
}

void PreferencesManagerBase::writeValues (const juce::StringPairArray& values)
{
    if (properties == nullptr || values.size() == 0)
        return;

    if (! readOnly)
    {
        if (enterWithinTimeLimit (*fileLock))
        {
            if (solavin2::platform::isWriteProtected (file))
            {
                readOnly = true;
            }
            else
            {
                // What other processes wrote since, so that only these keys
                // change; a file that cannot be read is kept aside, and this
                // session's values replace it.
                properties->changed = false;
                readOnly = ! mergeFileWithLockHeld();
                setInMemory (values);

                if (! readOnly && properties->changed)
                    saveWithLockHeld();
            }

            fileLock->exit();
        }
        else
        {
            readOnly = true;
        }
    }

    setInMemory (values);
    properties->changed = false;
}

void PreferencesManagerBase::writeValue (const juce::String& key, const juce::String& value)
{
    juce::StringPairArray values;
    values.set (key, value);
    writeValues (values);
}

bool PreferencesManagerBase::readText (const juce::String& key, const juce::String& current, juce::String& stored)
{
    if (properties == nullptr)
        return false;

    if (! properties->containsKey (key))
    {
        properties->setValue (key, current);
        stored = current;
        return true;
    }

    stored = properties->getValue (key, current);
    return true;
}

bool PreferencesManagerBase::readBool (const juce::String& key, bool& member)
{
    juce::String stored;

    if (! readText (key, member ? "1" : "0", stored))
        return false;

    const bool value = stored.getIntValue() != 0;
    const bool changed = value != member;
    member = value;
    return changed;
}

bool PreferencesManagerBase::readInt (const juce::String& key, int& member)
{
    juce::String stored;

    if (! readText (key, juce::String (member), stored))
        return false;

    const int value = stored.getIntValue();
    const bool changed = value != member;
    member = value;
    return changed;
}

bool PreferencesManagerBase::readInt64 (const juce::String& key, juce::int64& member)
{
    juce::String stored;

    if (! readText (key, juce::String (member), stored))
        return false;

    const auto value = stored.getLargeIntValue();
    const bool changed = value != member;
    member = value;
    return changed;
}

bool PreferencesManagerBase::readString (const juce::String& key, juce::String& member)
{
    juce::String stored;

    if (! readText (key, member, stored))
        return false;

    const bool changed = stored != member;
    member = stored;
    return changed;
}

bool PreferencesManagerBase::readOptionalString (const juce::String& key, juce::String& member)
{
    if (properties == nullptr)
        return false;

    const auto stored = properties->getValue (key);
    const bool changed = stored != member;
    member = stored;
    return changed;
}

bool PreferencesManagerBase::readFile (const juce::String& key, juce::File& member)
{
    juce::String stored;

    if (! readText (key, member.getFullPathName(), stored))
        return false;

    // A stored path that is not absolute names no folder.
    const juce::File value = juce::File::isAbsolutePath (stored) ? juce::File (stored) : juce::File();
    const bool changed = value != member;
    member = value;
    return changed;
}

} // namespace kq
