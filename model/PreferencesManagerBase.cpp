#include "PreferencesManagerBase.h"

namespace kq
{
PreferencesManagerBase::~PreferencesManagerBase() = default;

juce::String PreferencesManagerBase::lockNameFor (const juce::File& file)
{
    return "kestrane-solavin2-preferences-"
         + juce::String::toHexString (file.getFullPathName().hashCode64()) + ".lock";
}

void PreferencesManagerBase::setPropertiesFile (const juce::File* file)
{
    properties.reset();
    fileLock.reset();

    if (file == nullptr)
        return;

    fileLock = std::make_unique<juce::InterProcessLock> (lockNameFor (*file));

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 0;
    options.processLock = fileLock.get();

    properties = std::make_unique<juce::PropertiesFile> (*file, options);
    reload (false);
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

void PreferencesManagerBase::writeValue (const juce::String& key, const juce::String& value)
{
    if (properties != nullptr)
        properties->setValue (key, value);
}
} // namespace kq
