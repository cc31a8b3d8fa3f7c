#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace solavin2::platform
{
    // A small persistent key-value store in place of the current user's
    // registry hive: one XML file, the same key paths and value names.
    // A full path such as "HKEY_CURRENT_USER\SOFTWARE\Kestrane\VSTRunPath64"
    // names the key (all but the last part) and the value (the last part);
    // keys and value names compare without case, as in the registry.
    class UserRegistry
    {
    public:
        explicit UserRegistry (juce::File storeFile);

        // Creates missing keys. False when the store cannot be written, or when
        // another process holds it longer than a few seconds. A store that
        // cannot be read as a whole is kept aside (never overwritten) and the
        // new one keeps every key and value that could still be read from it.
        bool setValue (const juce::String& fullPath, const juce::String& value);

        // Empty when the key or value does not exist.
        juce::String getValue (const juce::String& fullPath) const;
        bool valueExists (const juce::String& fullPath) const;

        // <user data root>/Kestrane/registry.xml (solavin2::platform::userDataRoot:
        // $SOLAVIN2_USER_DATA when set, else the user's application data folder).
        static juce::File getDefaultStoreFile();

    private:
        struct Store
        {
            std::unique_ptr<juce::XmlElement> xml;
            bool damaged = false; // the file holds something that is not a whole store
        };

        Store readStore() const;
        // The value's data, or nothing when the key or value does not exist.
        std::optional<juce::String> findValue (const juce::String& fullPath) const;

        juce::File storeFile;
    };
}
