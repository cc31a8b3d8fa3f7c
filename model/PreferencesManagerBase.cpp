#include "PreferencesManagerBase.h"

#include "BoundedXml.h"
#include "FileMoves.h"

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

// A preferences file nests PROPERTIES and VALUE; anything deeper is not ours,
// and JUCE's parser must never read it whole (its recursion can overflow the
// stack). JUCE reads the file whole as XML only when its outer element (read
// alone, without recursion) is PROPERTIES; other files it takes in its
// binary forms.
constexpr int maxPreferencesDepth = 2;

bool isSafeToParse (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;

    const auto text = file.loadFileAsString();
    const auto outer = juce::XmlDocument (text).getDocumentElement (true);

    return outer == nullptr || ! outer->hasTagName ("PROPERTIES") || platform::isXmlWithinDepth (text, maxPreferencesDepth);
}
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
    // The properties file would save itself when deleted; every write that
    // belongs in the file has been written already.
    if (properties != nullptr)
        properties->setNeedsToBeSaved (false);

    properties.reset();
    fileLock.reset();
    readOnly = false;
    damagedFileKeptAs = juce::File();
}

void PreferencesManagerBase::setPropertiesFile (const juce::File* file)
{
    dropFile();

    if (file == nullptr)
        return;

    fileLock = std::make_unique<juce::InterProcessLock> (lockNameFor (*file));

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved here, under the lock

    // Files are replaced atomically, so reading without the lock (after a
    // timeout) still sees a whole file.
    const bool locked = enterWithinTimeLimit (*fileLock);
    bool unreadable = ! isSafeToParse (*file);

    // A file the parser must not see is kept aside like a damaged one; without
    // the lock it stays where it is, unread, and the session runs on defaults.
    if (unreadable && locked)
    {
        damagedFileKeptAs = platform::keepAside (*file, "damaged");
        unreadable = damagedFileKeptAs == juce::File();
    }

    properties = std::make_unique<juce::PropertiesFile> (unreadable ? juce::File() : *file, options);
    readOnly = ! locked || unreadable || platform::isWriteProtected (*file);

    reload (false);

    if (! readOnly && properties->needsToBeSaved())
        saveWithLockHeld();
    properties->setNeedsToBeSaved (false);

    if (locked)
        fileLock->exit();
}

void PreferencesManagerBase::saveWithLockHeld()
{
    const auto& file = properties->getFile();

    if (file.exists() && ! properties->isValidFile())
    {
        damagedFileKeptAs = platform::keepAside (file, "damaged");

        if (damagedFileKeptAs == juce::File())
        {
            readOnly = true; // never overwrite what could not be kept
            return;
        }
    }

    properties->save();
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
            if (platform::isWriteProtected (properties->getFile()))
            {
                readOnly = true;
            }
            else
            {
                // What other processes wrote since, so that only these keys
                // change; a file the parser must not see is kept aside, and
                // this session's values replace it.
                if (isSafeToParse (properties->getFile()))
                    properties->reload();
                else if ((damagedFileKeptAs = platform::keepAside (properties->getFile(), "damaged")) == juce::File())
                    readOnly = true;

                setInMemory (values);

                if (! readOnly && properties->needsToBeSaved())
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
    properties->setNeedsToBeSaved (false);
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
