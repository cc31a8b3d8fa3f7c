#include "platform/UserRegistry.h"

#include "platform/BoundedXml.h"
#include "platform/DataFolders.h"
#include "platform/FileMoves.h"
#include "platform/RegularFile.h"

namespace solavin2::platform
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

        juce::XmlElement& findOrAddChild (juce::XmlElement& parent, const char* tag,
                                          const char* attribute, const juce::String& name)
        {
            if (auto* child = findChild (parent, tag, attribute, name))
                return *child;

            auto* child = parent.createNewChildElement (tag);
            child->setAttribute (attribute, name);
            return *child;
        }

        // Each "<tag" in the text that opens an element of that name.
        juce::Array<int> findOpenings (const juce::String& text, const juce::String& tag, int from, int to)
        {
            juce::Array<int> openings;
            const auto opening = "<" + tag;

            for (int at = text.indexOf (from, opening); at >= 0 && at < to; at = text.indexOf (at + 1, opening))
            {
                const auto next = text[at + opening.length()];
                if (juce::CharacterFunctions::isWhitespace (next) || next == '/' || next == '>')
                    openings.add (at);
            }

            return openings;
        }

        // The element that one tag makes on its own ("<key path='x'>" read as
        // "<key path='x'/>"), or null when the tag is cut off or malformed.
        std::unique_ptr<juce::XmlElement> parseTag (const juce::String& text, int at, const char* tag)
        {
            const auto end = text.indexOfChar (at, '>');
            if (end < 0)
                return nullptr;

            auto element = text.substring (at, end).trimEnd();
            if (! element.endsWithChar ('/'))
                element << "/";

            auto xml = juce::parseXML (element + ">");
            return xml != nullptr && xml->hasTagName (tag) ? std::move (xml) : nullptr;
        }

        // What a damaged store still holds: every key whose opening tag is
        // whole, with every whole value inside it (a truncated or partly
        // overwritten file loses only what was cut).
        std::unique_ptr<juce::XmlElement> salvage (const juce::String& text)
        {
            auto store = std::make_unique<juce::XmlElement> ("registry");
            const auto keys = findOpenings (text, "key", 0, text.length());

            for (int i = 0; i < keys.size(); ++i)
            {
                const auto end = i + 1 < keys.size() ? keys[i + 1] : text.length();
                const auto key = parseTag (text, keys[i], "key");
                if (key == nullptr || key->getStringAttribute ("path").isEmpty())
                    continue;

                auto& kept = findOrAddChild (*store, "key", "path", key->getStringAttribute ("path"));

                for (auto at : findOpenings (text, "value", keys[i], end))
                    if (const auto value = parseTag (text, at, "value"); value != nullptr && value->hasAttribute ("name"))
                        findOrAddChild (kept, "value", "name", value->getStringAttribute ("name"))
                            .setAttribute ("data", value->getStringAttribute ("data"));
            }

            return store;
        }

        // The store's nesting: registry, key, value.
        constexpr int maxStoreDepth = 3;

        // A store holds a few values in under a kilobyte; a file larger than
        // this is not one (and its salvage, which looks each key up among
        // those before it, stays quick).
        constexpr juce::int64 maxStoreBytes = 64 * 1024;

        // Writes are quick; a process that holds the store longer is stuck,
        // and must not hang the host that loads the plug-in.
        constexpr int lockTimeoutMs = 3000;
    }

    UserRegistry::UserRegistry (juce::File file) : storeFile (std::move (file)) {}

    juce::File UserRegistry::getDefaultStoreFile()
    {
        return userDataRoot().getChildFile ("Kestrane").getChildFile ("registry.xml");
    }

    UserRegistry::Store UserRegistry::readStore() const
    {
        Store store;
        const auto read = readRegularFile (storeFile, maxStoreBytes);
        const auto* bytes = static_cast<const char*> (read.bytes.getData());
        const auto size = (int) read.bytes.getSize();
        const bool utf8 = read.wasRead() && isStrictUtf8 (bytes, (size_t) size);
        const auto text = utf8 ? juce::String::fromUTF8 (bytes, size) : juce::String();

        // Something that is no file of text (a FIFO, a device, a huge file)
        // has nothing to salvage, and is kept aside at the next write.
        if (read.outcome != RegularFileRead::Outcome::missing && ! utf8)
        {
            store.xml = std::make_unique<juce::XmlElement> ("registry");
            store.damaged = true;
        }
        else if (text.trim().isEmpty())
            store.xml = std::make_unique<juce::XmlElement> ("registry");
        else if (auto xml = parseXmlWithinDepth (bytes, (size_t) size, maxStoreDepth); xml != nullptr && xml->hasTagName ("registry"))
            store.xml = std::move (xml);
        else
        {
            store.xml = salvage (text);
            store.damaged = true;
        }

        return store;
    }

    bool UserRegistry::setValue (const juce::String& fullPath, const juce::String& value)
    {
        juce::String keyPath, valueName;
        if (! splitPath (fullPath, keyPath, valueName))
            return false;

        // Several processes (hosts, the standalone program) share the store.
        juce::InterProcessLock lock ("solavin2-user-registry");
        if (! lock.enter (lockTimeoutMs))
            return false;

        const bool written = [&]
        {
            auto store = readStore();
            findOrAddChild (findOrAddChild (*store.xml, "key", "path", keyPath), "value", "name", valueName)
                .setAttribute ("data", value);

            if (! storeFile.getParentDirectory().createDirectory())
                return false;

            // The damaged file stays beside the new one, for whoever owns the
            // values that could not be read.
            if (store.damaged && solavin2::platform::keepAside (storeFile, "damaged") == juce::File())
                return false;

            // Written beside the old file and moved over it, so a crash never leaves half a store.
            juce::TemporaryFile temp (storeFile);
            return store.xml->writeTo (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
        }();

        lock.exit();
        return written;
    }

    std::optional<juce::String> UserRegistry::findValue (const juce::String& fullPath) const
    {
        juce::String keyPath, valueName;
        if (! splitPath (fullPath, keyPath, valueName))
            return {};

        auto store = readStore();
        if (auto* key = findChild (*store.xml, "key", "path", keyPath))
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
