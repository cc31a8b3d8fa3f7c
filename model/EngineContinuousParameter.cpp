#include "EngineContinuousParameter.h"

#include "NumberText.h"
#include "ValueText.h"
#include "XmlAttributes.h"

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
    element->setAttribute ("user_value", formatXmlNumber (userValue));
    return element;
}

bool EngineContinuousParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkElement (element, 201, 202, errorCode))
        return false;

    float value = 0.0f;

    if (! parseFiniteFloat (getStringAttribute (element, "user_value", "nan"), value))
        return fail (203, errorCode);

    setFloat (1, value, false);
    return true;
}

bool EngineContinuousParameter::setFloat (int selector, float value, bool force)
{
    if (isLocked (force))
        return false;

    switch (selector)
    {
        case 0: normalValue = value; return true;
        case 1: userValue = value; return true;
        case 2: defaultNormalValue = value; return true;
        default: return false;
    }
}

float EngineContinuousParameter::getFloat (int selector) const
{
    switch (selector)
    {
        case 0: return normalValue;
        case 1: return userValue;
        case 2: return defaultNormalValue;
        case 3: return defaultUserValue;
        default: return 0.0f;
    }
}

int EngineContinuousParameter::getInt (int selector) const
{
    return selector == 0 ? engineIndex : 0;
}

void EngineContinuousParameter::getText (int selector, juce::String& out, int) const
{
    switch (selector)
    {
        case 0: out = formatParameterValue (normalValue, userValue, unit, true); break;
        case 1: out = formatParameterValue (normalValue, userValue, unit, false); break;
        case 4: out = unit; break;
        default: break;
    }
}
} // namespace kq
