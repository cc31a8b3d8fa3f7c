/*
 * Base-class state common to every parameter read from a catalog element: name, label, group,
 * automation index, flags, tooltip and a shared property set. Also provides default accessors that
 * refuse every selector, and free helpers that map between positions, normal values and user
 * values. Subclasses override only the selectors they support. They build their XML with
 * createElement and validate restores with checkElement, passing their own error codes.
 */
#include "model/Parameter.h"

#include "model/XmlAttributes.h"

#include <cmath>
#include <limits>

namespace kq
{
int positionFromNormal (int numPositions, float normalValue) noexcept
{
    if (numPositions <= 1)
        return 0;

    // Clamps to [0, 1], and NaN fails the comparison and becomes 0. With 3 positions, 0.25 gives 2
    // * 0.25 + 0.5 = 1.0, so position 1.
    const float x = normalValue > 0.0f ? juce::jmin (normalValue, 1.0f) : 0.0f;
    return (int) ((float) (numPositions - 1) * x + 0.5f);
}

float normalFromPosition (int numPositions, int position) noexcept
{
    // With one position or none, every value maps to the middle.
    if (numPositions <= 1)
        return 0.5f;

    return (float) position / (float) (numPositions - 1);
}

int positionFromUserValue (float userValue) noexcept
{
    // NaN fails this test and, not being above zero, gives the int minimum; values at or below
    // -1e9 do the same. Values above 1e9 saturate to the maximum, so the cast below only sees
    // floats well inside int range.
    if (! (userValue > -1.0e9f))
        return userValue > 0.0f ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();

    if (userValue > 1.0e9f)
        return std::numeric_limits<int>::max();

    // Adds 0.5 then truncates toward zero: 2.5 gives 3, -0.4 gives 0, -1.7 gives -1.
    return (int) (userValue + 0.5f);
}

Parameter::Parameter (const juce::XmlElement& element, bool autoGroups)
    : name (getStringAttribute (element, "name")),
      label (getStringAttribute (element, "label")),
      automationIndex (getIntAttribute (element, "automation", -1)),
      constant (getBoolAttribute (element, "constant")),
      isVolatileFlag (getBoolAttribute (element, "volatile")),
      tooltip (getStringAttribute (element, "tooltip"))
{
    // With autoGroups the group is the name's prefix before the first dot ("filter.cutoff" gives
    // "filter"); a name without a dot gets no group.
    if (autoGroups)
        group = name.containsChar ('.') ? name.upToFirstOccurrenceOf (".", false, false) : juce::String();
    else
        group = getStringAttribute (element, "group");

    // Underscore attributes are copied once here; the copy constructor below shares this set
    // instead of rebuilding it.
    auto read = std::make_shared<juce::PropertySet>();
    copyUnderscoreAttributes (element, *read);
    properties = std::move (read);
}

Parameter::Parameter (const Parameter& other)
    : name (other.name),
      label (other.label),
      group (other.group),
      automationIndex (other.automationIndex),
      constant (other.constant),
      isVolatileFlag (other.isVolatileFlag),
      tooltip (other.tooltip),
      properties (other.properties)
{
}

// Defaults refuse every write and return false or 0 for reads; getText leaves the output
// unchanged.
bool Parameter::setData (int, const juce::MemoryBlock&, bool) { return false; }
bool Parameter::setString (int, const juce::String&, bool) { return false; }
bool Parameter::setBool (int, bool, bool) { return false; }
bool Parameter::setFloat (int, float, bool) { return false; }
bool Parameter::setInt (int, int, bool) { return false; }
bool Parameter::getData (int, juce::MemoryBlock&) const { return false; }
void Parameter::getText (int, juce::String&, int) const {}
bool Parameter::getBool (int) const { return false; }
float Parameter::getFloat (int) const { return 0.0f; }
int Parameter::getInt (int) const { return 0; }

juce::StringArray Parameter::readPositionLabels (const juce::XmlElement& element)
{
    juce::StringArray labels;

    // Tag matching ignores case; a position without a label attribute contributes an empty label,
    // keeping indices aligned.
    for (auto* child : element.getChildIterator())
        if (hasTagNameIgnoringCase (*child, "position"))
            labels.add (getStringAttribute (*child, "label"));

    return labels;
}

std::unique_ptr<juce::XmlElement> Parameter::createElement() const
{
    auto element = std::make_unique<juce::XmlElement> ("parameter");
    element->setAttribute ("name", name);
    return element;
}

bool Parameter::checkElement (const juce::XmlElement& element, int wrongTagCode, int wrongNameCode, int* errorCode) const
{
    // The tag is checked before the name; each subclass passes its own codes, so the reported
    // number tells which type rejected the element.
    if (! hasTagNameIgnoringCase (element, "parameter"))
        return fail (wrongTagCode, errorCode);

    if (getStringAttribute (element, "name") != name)
        return fail (wrongNameCode, errorCode);

    return true;
}
} // namespace kq
