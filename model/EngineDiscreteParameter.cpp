/*
 * Implements the discrete engine parameter and its list variant. The discrete type keeps a
 * position index into labels read from the element's position children: a normal value is spread
 * evenly over the positions, and the user value is the index itself. The list type reads a user
 * value from the same children, so that index p in both arrays is the same position. Its user
 * reads return that stored number, and its user writes snap to the nearest one. Both save one
 * "user_value" attribute and restore through a clamping setter, and clones share the label and
 * value arrays.
 */
#include "model/EngineDiscreteParameter.h"

#include "model/NumberText.h"
#include "model/XmlAttributes.h"

#include <cmath>

namespace kq
{
namespace
{
// Uses the same case-insensitive "position" filter and document order as readPositionLabels, so
// this array and the labels have equal length and matching indices.
juce::Array<float> readPositionUserValues (const juce::XmlElement& element)
{
    juce::Array<float> values;

    for (auto* child : element.getChildIterator())
        if (hasTagNameIgnoringCase (*child, "position"))
            values.add (getFloatAttribute (*child, "user_value"));

    return values;
}
} // namespace

EngineDiscreteParameter::EngineDiscreteParameter (const juce::XmlElement& element, bool autoGroups)
    : Parameter (element, autoGroups),
      engineIndex (getIntAttribute (element, "engine_index")),
      labels (std::make_shared<const juce::StringArray> (readPositionLabels (element)))
{
    // A catalog default out of range is pulled in: a default of 7 with 3 labels gives 2, and with
    // no labels the range is [0, 0], so it gives 0.
    defaultPosition = clampPosition (getIntAttribute (element, "default"));
    position = defaultPosition;
}

std::unique_ptr<Parameter> EngineDiscreteParameter::clone() const
{
    return std::unique_ptr<Parameter> (new EngineDiscreteParameter (*this));
}

std::unique_ptr<juce::XmlElement> EngineDiscreteParameter::createXml() const
{
    auto element = createElement();
    element->setAttribute ("user_value", formatInteger (position));
    return element;
}

bool EngineDiscreteParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkElement (element, 501, 502, errorCode))
        return false;

    auto* text = findAttribute (element, "user_value");

    if (text == nullptr)
        return fail (503, errorCode);

    // Goes through setInt so the read index is clamped; the method returns true once the element
    // and attribute check out, whether or not the unforced set was accepted.
    setInt (IntSelector::currentPosition, text->getIntValue(), false);
    return true;
}

bool EngineDiscreteParameter::setFloat (int selector, float value, bool force)
{
    if (isLocked (force))
        return false;

    switch (selector)
    {
        // With 5 positions, normal 0.6 gives (4 * 0.6 + 0.5) = 2.9, truncated to 2. A user value
        // 2.6 gives 3, then is clamped to the label range.
        case FloatSelector::normal: position = clampPosition (positionFromNormal (getNumPositions(), value)); return true;
        case FloatSelector::user: position = clampPosition (positionFromUserValue (value)); return true;
        default: return false;
    }
}

bool EngineDiscreteParameter::setInt (int selector, int value, bool force)
{
    if (isLocked (force) || selector != IntSelector::currentPosition)
        return false;

    position = clampPosition (value);
    return true;
}

float EngineDiscreteParameter::getFloat (int selector) const
{
    switch (selector)
    {
        // Position 2 of 5 gives 0.5; with one position or none the helper returns 0.5.
        case FloatSelector::normal: return normalFromPosition (getNumPositions(), position);
        case FloatSelector::user: return (float) position;
        case FloatSelector::defaultNormal: return normalFromPosition (getNumPositions(), defaultPosition);
        case FloatSelector::defaultUser: return (float) defaultPosition;
        default: return 0.0f;
    }
}

int EngineDiscreteParameter::getInt (int selector) const
{
    switch (selector)
    {
        case IntSelector::engineIndex: return engineIndex;
        case IntSelector::numPositions: return getNumPositions();
        case IntSelector::currentPosition: return position;
        case IntSelector::defaultPosition: return defaultPosition;
        default: return 0;
    }
}

void EngineDiscreteParameter::getText (int selector, juce::String& out, int positionIndex) const
{
    switch (selector)
    {
        case TextSelector::valueWithUnit: out = (*labels)[position]; break;
        // positionIndex comes from the caller unclamped; JUCE's StringArray index operator yields
        // an empty string out of range.
        case TextSelector::positionLabel: out = (*labels)[positionIndex]; break;
        default: break;
    }
}

EngineListParameter::EngineListParameter (const juce::XmlElement& element, bool autoGroups)
    : EngineDiscreteParameter (element, autoGroups),
      userValues (std::make_shared<const juce::Array<float>> (readPositionUserValues (element)))
{
}

std::unique_ptr<Parameter> EngineListParameter::clone() const
{
    return std::unique_ptr<Parameter> (new EngineListParameter (*this));
}

std::unique_ptr<juce::XmlElement> EngineListParameter::createXml() const
{
    auto element = createElement();
    // Stores the position's user value rather than its index; with no user values userValueAt
    // gives 0.
    element->setAttribute ("user_value", formatXmlNumber (userValueAt (position)));
    return element;
}

bool EngineListParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkElement (element, 801, 802, errorCode))
        return false;

    float value = 0.0f;

    // The "nan" fallback makes a missing attribute fail parsing, so it reports 803 instead of
    // restoring 0.
    if (! parseFiniteFloat (getStringAttribute (element, "user_value", "nan"), value))
        return fail (803, errorCode);

    setInt (IntSelector::currentPosition, findNearestPosition (value), false);
    return true;
}

bool EngineListParameter::setFloat (int selector, float value, bool force)
{
    // Only user writes snap to stored values; normal writes still spread evenly over positions in
    // the base class.
    if (selector != FloatSelector::user)
        return EngineDiscreteParameter::setFloat (selector, value, force);

    if (isLocked (force))
        return false;

    // Clamping still matters when the user-value array is shorter than the labels, or empty
    // (nearest is then 0).
    position = clampPosition (findNearestPosition (value));
    return true;
}

float EngineListParameter::getFloat (int selector) const
{
    switch (selector)
    {
        // Returns the stored number, not the index as the base class does; an out-of-range
        // position gives 0.
        case FloatSelector::user: return userValueAt (position);
        case FloatSelector::defaultUser: return userValueAt (defaultPosition);
        default: return EngineDiscreteParameter::getFloat (selector);
    }
}

int EngineListParameter::findNearestPosition (float userValue) const noexcept
{
    if (userValues->isEmpty())
        return 0;

    int best = 0;
    // With values {1, 3, 5}, input 2 ties positions 0 and 1 at distance 1 and keeps 0; input 4
    // picks 2 first and the later tie with 1 fails the strict test. A NaN input never passes the
    // test, so it returns 0.
    float bestDistance = std::abs (userValues->getUnchecked (0) - userValue);

    for (int p = userValues->size() - 1; p >= 1; --p)
    {
        const float distance = std::abs (userValues->getUnchecked (p) - userValue);

        if (distance < bestDistance)
        {
            best = p;
            bestDistance = distance;
        }
    }

    return best;
}

float EngineListParameter::userValueAt (int p) const noexcept
{
    // Yields 0 for an index outside the array, including when it is empty.
    return juce::isPositiveAndBelow (p, userValues->size()) ? userValues->getUnchecked (p) : 0.0f;
}
} // namespace kq
