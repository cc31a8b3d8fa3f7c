/*
 * Holds a free-text parameter value. The constructor starts the value from the element's "default"
 * attribute, createXml writes it out as a "value" attribute, and restoreFromXml reads that
 * attribute back through setString.
 */
#include "model/StringParameter.h"

#include "model/XmlAttributes.h"

namespace kq
{
StringParameter::StringParameter (const juce::XmlElement& element, bool autoGroups)
    : Parameter (element, autoGroups),
      defaultValue (getStringAttribute (element, "default")),
      value (defaultValue)
{
}

std::unique_ptr<Parameter> StringParameter::clone() const
{
    return std::unique_ptr<Parameter> (new StringParameter (*this));
}

std::unique_ptr<juce::XmlElement> StringParameter::createXml() const
{
    auto element = createElement();
    element->setAttribute ("value", value);
    return element;
}

bool StringParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    // checkElement rejects an element that does not belong to this parameter, reporting through
    // errorCode. A missing "value" attribute then fails with 903 and leaves the current value
    // untouched.
    if (! checkElement (element, 901, 902, errorCode))
        return false;

    auto* text = findAttribute (element, "value");

    if (text == nullptr)
        return fail (903, errorCode);

    setString (TextSelector::value, *text, false);
    return true;
}

bool StringParameter::setString (int selector, const juce::String& newValue, bool force)
{
    // Only the TextSelector::value selector is accepted, and only while unlocked or forced; any
    // other selector changes nothing and returns false.
    if (isLocked (force) || selector != TextSelector::value)
        return false;

    value = newValue;
    return true;
}

void StringParameter::getText (int selector, juce::String& out, int) const
{
    if (selector == TextSelector::value)
        out = value;
}
} // namespace kq
