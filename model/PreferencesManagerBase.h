#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kq
{
// Owns the properties file behind a set of preferences and supplies typed
// reads and writes of it. Every process on the machine (hosts and the
// standalone program) shares the file, so its reads and writes hold an
// inter-process lock named after the file.
class PreferencesManagerBase
{
public:
    PreferencesManagerBase() = default;
    virtual ~PreferencesManagerBase();

    virtual void preferenceChanged (const juce::String& key) = 0;
    virtual void reload (bool notify) = 0;

    // Drops the file held so far; with a file, opens it (XML form, every
    // change saved at once) and reloads without notifying.
    void setPropertiesFile (const juce::File* file);

    juce::PropertiesFile* getPropertiesFile() const noexcept { return properties.get(); }

    // The name of the inter-process lock that guards a preferences file.
    static juce::String lockNameFor (const juce::File& file);

protected:
    // Typed reads for reload: the stored value replaces the member (true when
    // it changed it); a key the file lacks is written with the member's value.
    bool readBool (const juce::String& key, bool& member);
    bool readInt (const juce::String& key, int& member);
    bool readInt64 (const juce::String& key, juce::int64& member);
    bool readString (const juce::String& key, juce::String& member);
    bool readFile (const juce::String& key, juce::File& member);

    // Writes when a file is attached (which saves it at once).
    void writeValue (const juce::String& key, const juce::String& value);
    void writeBool (const juce::String& key, bool value) { writeValue (key, value ? "1" : "0"); }

private:
    bool readText (const juce::String& key, const juce::String& current, juce::String& stored);

    // Declared first so that it outlives the file that points to it.
    std::unique_ptr<juce::InterProcessLock> fileLock;
    std::unique_ptr<juce::PropertiesFile> properties;

    JUCE_DECLARE_NON_COPYABLE (PreferencesManagerBase)
};
} // namespace kq
