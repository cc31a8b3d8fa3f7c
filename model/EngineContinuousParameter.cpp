/*
 * A continuous parameter that the engine reads by index. It is built from its catalog element with
 * engine_index, unit and default, and it keeps four float views picked by FloatSelector: user and
 * normal for the current value, plus their defaults. Presets carry only the user value, and
 * restoreFromXml reads it back through setFloat. getText formats normal and user together with the
 * unit.
 */
#include "model/EngineContinuousParameter.h"

#include "model/NumberText.h"
#include "model/ValueText.h"
#include "model/XmlAttributes.h"

namespace kq
{
EngineContinuousParameter::EngineContinuousParameter (const juce::XmlElement& element, bool autoGroups)
    : Parameter (element, autoGroups),
      engineIndex (getIntAttribute (element, "engine_index")),
      unit (getStringAttribute (element, "unit")),
      defaultUserValue (getFloatAttribute (element, "default")),
      userValue (defaultUserValue)
{
}

std::unique_ptr<Parameter> EngineContinuousParameter::clone() const
{
    return std::unique_ptr<Parameter> (new EngineContinuousParameter (*this));
}

std::unique_ptr<juce::XmlElement> EngineContinuousParameter::createXml() const
{
    auto element = createElement();
    // Only the user value is written; normal values are not stored.
    element->setAttribute ("user_value", formatXmlNumber (userValue));
    return element;
}

bool EngineContinuousParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkElement (element, 201, 202, errorCode))
        return false;

    float value = 0.0f;

    // A missing attribute reads as "nan", which parseFiniteFloat refuses, so absent, unreadable
    // and infinite values all fail with 203.
    if (! parseFiniteFloat (getStringAttribute (element, "user_value", "nan"), value))
        return fail (203, errorCode);

    // Unforced, so a locked parameter keeps its value; setFloat's result is not checked and true
    // is returned either way.
    setFloat (FloatSelector::user, value, false);
    return true;
}

bool EngineContinuousParameter::setFloat (int selector, float value, bool force)
{
    if (isLocked (force))
        return false;

    switch (selector)
    {
        // Values are stored as given, with no range check.
        case FloatSelector::normal: normalValue = value; return true;
        case FloatSelector::user: userValue = value; return true;
        case FloatSelector::defaultNormal: defaultNormalValue = value; return true;
        // The catalog's default, corrected only by the model (forced) when
        // the engine cannot take it.
        case FloatSelector::defaultUser: if (! force) return false; defaultUserValue = value; return true;
        default: return false;
    }
}

float EngineContinuousParameter::getFloat (int selector) const
{
    switch (selector)
    {
        case FloatSelector::normal: return normalValue;
        case FloatSelector::user: return userValue;
        case FloatSelector::defaultNormal: return defaultNormalValue;
        case FloatSelector::defaultUser: return defaultUserValue;
        default: return 0.0f;
    }
}

int EngineContinuousParameter::getInt (int selector) const
{
    // Only the engine index is an int view; any other selector reads 0.
    return selector == IntSelector::engineIndex ? engineIndex : 0;
}

void EngineContinuousParameter::getText (int selector, juce::String& out, int) const
{
    switch (selector)
    {
        case TextSelector::valueWithUnit: out = formatParameterValue (normalValue, userValue, unit, true); break;
        case TextSelector::valueWithoutUnit: out = formatParameterValue (normalValue, userValue, unit, false); break;
        case TextSelector::unit: out = unit; break;
        default: break;
    }
}
} // namespace kq
