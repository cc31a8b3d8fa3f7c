/*
 * Implements the on/off parameter. The texts and the default come from the catalog element's
 * attributes, and preset XML stores the value as user_value "1" or "0". The selector-based getters
 * and setters report the value as a bool, a 0/1 float, one of two positions, or its on/off text.
 * The engine kind adds only an engine index, answered through getInt.
 */
#include "model/BoolParameter.h"

#include "model/XmlAttributes.h"

namespace kq
{
BoolParameter::BoolParameter (const juce::XmlElement& element, bool autoGroups)
    : Parameter (element, autoGroups),
      offText (getStringAttribute (element, "off_display")),
      onText (getStringAttribute (element, "on_display")),
      defaultValue (getBoolAttribute (element, "default")),
      value (defaultValue)
{
}

std::unique_ptr<Parameter> BoolParameter::clone() const
{
    return std::unique_ptr<Parameter> (new BoolParameter (*this));
}

std::unique_ptr<juce::XmlElement> BoolParameter::createXml() const
{
    auto element = createElement();
    element->setAttribute ("user_value", value ? "1" : "0");
    return element;
}

bool BoolParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    // checkElement is given error codes 301 and 302; a missing user_value reports 303 through
    // fail.
    if (! checkElement (element, 301, 302, errorCode))
        return false;

    auto* text = findAttribute (element, "user_value");

    if (text == nullptr)
        return fail (303, errorCode);

    // force is false, so a locked parameter keeps its value, yet the restore still returns true.
    setBool (BoolSelector::value, parseBoolText (*text), false);
    return true;
}

bool BoolParameter::setBool (int selector, bool newValue, bool force)
{
    if (isLocked (force) || selector != BoolSelector::value)
        return false;

    value = newValue;
    return true;
}

bool BoolParameter::setFloat (int selector, float newValue, bool force)
{
    if (isLocked (force) || selector != FloatSelector::normal)
        return false;

    // Normal values at or above 0.5 mean on: 0.49 gives off and 0.5 gives on.
    value = newValue >= 0.5f;
    return true;
}

bool BoolParameter::getBool (int selector) const
{
    // Selectors this kind does not know read as false, 0 or 0.0, and getText leaves out unchanged.
    switch (selector)
    {
        case BoolSelector::value: return value;
        case BoolSelector::defaultValue: return defaultValue;
        default: return false;
    }
}

float BoolParameter::getFloat (int selector) const
{
    switch (selector)
    {
        case FloatSelector::normal: return value ? 1.0f : 0.0f;
        case FloatSelector::defaultNormal: return defaultValue ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

int BoolParameter::getInt (int selector) const
{
    switch (selector)
    {
        case IntSelector::numPositions: return 2;
        case IntSelector::currentPosition: return value ? 1 : 0;
        case IntSelector::defaultPosition: return defaultValue ? 1 : 0;
        default: return 0;
    }
}

void BoolParameter::getText (int selector, juce::String& out, int) const
{
    switch (selector)
    {
        case TextSelector::valueWithUnit: out = value ? onText : offText; break;
        case TextSelector::offText: out = offText; break;
        case TextSelector::onText: out = onText; break;
        default: break;
    }
}

EngineBoolParameter::EngineBoolParameter (const juce::XmlElement& element, bool autoGroups)
    : BoolParameter (element, autoGroups),
      engineIndex (getIntAttribute (element, "engine_index"))
{
}

std::unique_ptr<Parameter> EngineBoolParameter::clone() const
{
    return std::unique_ptr<Parameter> (new EngineBoolParameter (*this));
}

int EngineBoolParameter::getInt (int selector) const
{
    // Only engineIndex is answered here; every other selector falls through to the plain
    // parameter.
    return selector == IntSelector::engineIndex ? engineIndex : BoolParameter::getInt (selector);
}
} // namespace kq
