/*
 * Reads XML attribute values and tag names with names matched without regard to case.
 * findAttribute scans an element's attributes in order, and each typed getter converts the value
 * it finds or falls back to its default. The float getter also falls back on text it cannot parse
 * as a finite number. The int and bool getters always read something from whatever text is
 * present.
 */
#include "model/XmlAttributes.h"

#include "model/NumberText.h"

namespace kq
{
const juce::String* findAttribute (const juce::XmlElement& element, juce::StringRef name)
{
    // A linear scan over the attributes in order, so when an element carries the same name in two
    // spellings, such as "Name" before "name", the first one wins.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).equalsIgnoreCase (name))
            return &element.getAttributeValue (i);

    return nullptr;
}

bool hasAttribute (const juce::XmlElement& element, juce::StringRef name)
{
    return findAttribute (element, name) != nullptr;
}

juce::String getStringAttribute (const juce::XmlElement& element, juce::StringRef name, const juce::String& defaultValue)
{
    if (auto* value = findAttribute (element, name))
        return *value;

    return defaultValue;
}

int getIntAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
{
    if (auto* value = findAttribute (element, name))
        return value->getIntValue();

    return defaultValue;
}

float getFloatAttribute (const juce::XmlElement& element, juce::StringRef name, float defaultValue)
{
    // result starts at the default and is set back to it after a failed parse, so whatever
    // parseFiniteFloat left in result is never returned.
    float result = defaultValue;

    if (auto* value = findAttribute (element, name))
        if (! parseFiniteFloat (*value, result))
            result = defaultValue;

    return result;
}

bool parseBoolText (const juce::String& text)
{
    // An empty or all-blank value yields the terminating 0, which matches none of the letters, so
    // it reads as false. " yes", "True" and "1" read as true; "on" and "0" read as false.
    const auto c = text.trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

bool getBoolAttribute (const juce::XmlElement& element, juce::StringRef name, bool defaultValue)
{
    if (auto* value = findAttribute (element, name))
        return parseBoolText (*value);

    return defaultValue;
}

bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

void copyUnderscoreAttributes (const juce::XmlElement& element, juce::PropertySet& destination)
{
    // The keys keep their leading underscore. setValue replaces any value already stored under the
    // same key.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWithChar ('_'))
            destination.setValue (element.getAttributeName (i), element.getAttributeValue (i));
}
} // namespace kq
