#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Our XML formats compare element and attribute names without regard to case;
// JUCE's own lookups are case-sensitive, so every read goes through here.
namespace kq
{
// The value of the first attribute whose name matches, or null.
const juce::String* findAttribute (const juce::XmlElement& element, juce::StringRef name);

bool hasAttribute (const juce::XmlElement& element, juce::StringRef name);

juce::String getStringAttribute (const juce::XmlElement& element, juce::StringRef name,
                                 const juce::String& defaultValue = {});

// The leading decimal number; defaultValue when the attribute is missing.
int getIntAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue = 0);

// defaultValue when the attribute is missing or not a finite number.
float getFloatAttribute (const juce::XmlElement& element, juce::StringRef name, float defaultValue = 0.0f);

// True when the value's first non-blank character is 1, t, y, T or Y.
bool parseBoolText (const juce::String& text);
bool getBoolAttribute (const juce::XmlElement& element, juce::StringRef name, bool defaultValue = false);

// Tag test without regard to case (JUCE's hasTagName asserts on a case difference).
bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tag);

// The "_" attributes that catalog elements may carry, under their full names.
void copyUnderscoreAttributes (const juce::XmlElement& element, juce::PropertySet& destination);

// Adds the item an element declares by "name" and "label". Names compare
// without regard to case: a later declaration of a name already listed
// replaces its label in place.
template <typename Item>
void addDeclaration (std::vector<Item>& list, const juce::XmlElement& element)
{
    const auto name = getStringAttribute (element, "name");
    const auto label = getStringAttribute (element, "label");

    for (auto& item : list)
    {
        if (item.name.equalsIgnoreCase (name))
        {
            item.label = label;
            return;
        }
    }

    Item item;
    item.name = name;
    item.label = label;
    list.push_back (std::move (item));
}
} // namespace kq
