#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kq
{
// Owns the properties file behind a set of preferences and supplies typed
// reads and writes of it. Every process on the machine (hosts and the
// standalone program) shares the file, so each write is a read-modify-write
// under an inter-process lock named after the file: reload what the others
// wrote, change the key, replace the file atomically. A lock that another
// process holds is waited for only so long; after that, and for a
// write-protected file, the session's changes stay in memory. A file that
// cannot be read is kept beside the new one, never overwritten.
//
// The file is read and written in JUCE's properties forms through
// platform/PropertiesFileForms.h (bounded, only a regular file, in time
// proportional to its size), never by juce::PropertiesFile.
class PreferencesManagerBase
{
public:
    PreferencesManagerBase() = default;
    virtual ~PreferencesManagerBase();

    virtual void preferenceChanged (const juce::String& key) = 0;
    virtual void reload (bool notify) = 0;

    // Drops the file held so far; with a file, reads it and reloads without
    // notifying, then writes the keys it lacked (the defaults) into it.
    void setPropertiesFile (const juce::File* file);

    // The values as last read or written, null without a file; the file is
    // written only by this class.
    const juce::PropertySet* getProperties() const noexcept { return properties.get(); }
    const juce::File& getFile() const noexcept { return file; }

    // A real file holds about a hundred keys in 6 KB; one larger than this
    // is no preferences file, and is kept aside unread.
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    // True when this session's changes stay in memory: the file is
    // write-protected, or another process held its lock past the time limit.
    bool isReadOnly() const noexcept { return readOnly; }

    // Where a file that could not be read was kept when a new one replaced
    // it; empty when that did not happen.
    const juce::File& getDamagedFileKeptAs() const noexcept { return damagedFileKeptAs; }

    // The name of the inter-process lock that guards a preferences file.
    static juce::String lockNameFor (const juce::File& file);

    // How long reads and writes wait for another process that holds the
    // file's lock (3 s unless changed; tests shorten it).
    static void setLockTimeout (int milliseconds) noexcept;
    static int getLockTimeout() noexcept;

protected:
    // Typed reads for reload: the stored value replaces the member (true when
    // it changed it); a key the file lacks is set to the member's value, to be
    // written with the next write.
    bool readBool (const juce::String& key, bool& member);
    bool readInt (const juce::String& key, int& member);
    bool readInt64 (const juce::String& key, juce::int64& member);
    bool readString (const juce::String& key, juce::String& member);
    bool readFile (const juce::String& key, juce::File& member);

    // A key that only its user adds: read when present, empty otherwise,
    // never written for being missing.
    bool readOptionalString (const juce::String& key, juce::String& member);

    // Writes when a file is attached, in one read-modify-write of the file.
    void writeValues (const juce::StringPairArray& values);
    void writeValue (const juce::String& key, const juce::String& value);
    void writeBool (const juce::String& key, bool value) { writeValue (key, value ? "1" : "0"); }

private:
    // The values in memory, and whether they changed since the file was
    // last read or written.
    struct Values : juce::PropertySet
    {
        void propertyChanged() override { changed = true; }
        bool changed = false;
    };

    bool readText (const juce::String& key, const juce::String& current, juce::String& stored);
    void setInMemory (const juce::StringPairArray& values);
    // With the lock held: takes in what the file holds (another process's
    // writes); a file that cannot be read is kept aside. False when it
    // could not be kept aside, so that it must not be overwritten.
    bool mergeFileWithLockHeld();
    void saveWithLockHeld();
    void dropFile();

    std::unique_ptr<juce::InterProcessLock> fileLock;
    std::unique_ptr<Values> properties;
    juce::File file;
    bool readOnly = false;
    juce::File damagedFileKeptAs;

    JUCE_DECLARE_NON_COPYABLE (PreferencesManagerBase)
};
} // namespace kq
