#include "UserRegistry.h"

namespace platform
{
    namespace
    {
        bool splitPath (const juce::String& fullPath, juce::String& key, juce::String& valueName)
        {
            const auto slash = fullPath.lastIndexOfChar ('\\');
            if (slash <= 0 || slash == fullPath.length() - 1)
                return false;

            key = fullPath.substring (0, slash);
            valueName = fullPath.substring (slash + 1);
            return true;
        }

        juce::XmlElement* findChild (const juce::XmlElement& parent, const char* tag,
                                     const char* attribute, const juce::String& name)
        {
            for (auto* child : parent.getChildWithTagNameIterator (tag))
                if (child->getStringAttribute (attribute).equalsIgnoreCase (name))
                    return child;
            return nullptr;
        }
    }

    UserRegistry::UserRegistry (juce::File file) : storeFile (std::move (file)) {}

    juce::File UserRegistry::getDefaultStoreFile()
    {
        const auto overridden = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_USER_DATA", {});
        const auto root = overridden.isNotEmpty()
                              ? juce::File (overridden)
                              : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        return root.getChildFile ("Kestrane").getChildFile ("registry.xml");
    }

    std::unique_ptr<juce::XmlElement> UserRegistry::readStore() const
    {
        if (auto xml = juce::parseXML (storeFile); xml != nullptr && xml->hasTagName ("registry"))
            return xml;
        return std::make_unique<juce::XmlElement> ("registry");
    }

    bool UserRegistry::setValue (const juce::String& fullPath, const juce::String& value)
    {
        juce::String keyPath, valueName;
        if (! splitPath (fullPath, keyPath, valueName))
            return false;

        // Several processes (hosts, the standalone program) share the store.
        juce::InterProcessLock lock ("solavin2-user-registry");
        const juce::InterProcessLock::ScopedLockType scoped (lock);

        auto store = readStore();
        auto* key = findChild (*store, "key", "path", keyPath);
        if (key == nullptr)
        {
            key = store->createNewChildElement ("key");
            key->setAttribute ("path", keyPath);
        }

        auto* entry = findChild (*key, "value", "name", valueName);
        if (entry == nullptr)
        {
            entry = key->createNewChildElement ("value");
            entry->setAttribute ("name", valueName);
        }
        entry->setAttribute ("data", value);

        if (! storeFile.getParentDirectory().createDirectory())
            return false;

        // Written beside the old file and moved over it, so a crash never leaves half a store.
        juce::TemporaryFile temp (storeFile);
        return store->writeTo (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
    }

    std::optional<juce::String> UserRegistry::findValue (const juce::String& fullPath) const
    {
        juce::String keyPath, valueName;
        if (! splitPath (fullPath, keyPath, valueName))
            return {};

        auto store = readStore();
        if (auto* key = findChild (*store, "key", "path", keyPath))
            if (auto* entry = findChild (*key, "value", "name", valueName))
                return entry->getStringAttribute ("data");
        return {};
    }

    juce::String UserRegistry::getValue (const juce::String& fullPath) const
    {
        return findValue (fullPath).value_or (juce::String());
    }

    bool UserRegistry::valueExists (const juce::String& fullPath) const
    {
        return findValue (fullPath).has_value();
    }
}
