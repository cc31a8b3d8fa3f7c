/*
 * Holds an engine parameter whose value is an opaque byte block, written to XML as base64. The
 * constructor decodes the catalog's "default" attribute and stores it through a forced setData. A
 * "hash" attribute of MD5, in any letter case, makes every accepted setData also store the block's
 * MD5 hex digest as dataText, which the text selector returns. Without it the text stays empty.
 * Restore checks the element, then applies the decoded "data" attribute unforced.
 */
#include "model/EngineRawParameter.h"

#include "model/Base64.h"
#include "model/XmlAttributes.h"

#include <juce_cryptography/juce_cryptography.h>

namespace kq
{
EngineRawParameter::EngineRawParameter (const juce::XmlElement& element, bool autoGroups)
    : Parameter (element, autoGroups),
      engineIndex (getIntAttribute (element, "engine_index")),
      md5Mode (getStringAttribute (element, "hash").equalsIgnoreCase ("MD5")),
      defaultData (base64Decode (getStringAttribute (element, "default")))
{
    // Forced, so that a constant parameter too starts with its default data.
    setData (DataSelector::data, defaultData, true);
}

std::unique_ptr<Parameter> EngineRawParameter::clone() const
{
    return std::unique_ptr<Parameter> (new EngineRawParameter (*this));
}

std::unique_ptr<juce::XmlElement> EngineRawParameter::createXml() const
{
    auto element = createElement();
    element->setAttribute ("data", base64Encode (data));
    return element;
}

bool EngineRawParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkElement (element, 701, 702, errorCode))
        return false;

    auto* text = findAttribute (element, "data");

    if (text == nullptr)
        return fail (703, errorCode);

    // Returns true once the attribute exists, even when the unforced set is refused.
    setData (DataSelector::data, base64Decode (*text), false);
    return true;
}

bool EngineRawParameter::setData (int selector, const juce::MemoryBlock& newData, bool force)
{
    if (isLocked (force) || selector != DataSelector::data)
        return false;

    // replaceAll rather than assignment: JUCE's assignment hands a null
    // pointer to memcpy when the block is empty.
    data.replaceAll (newData.getData(), newData.getSize());
    // Recomputed on each accepted write, so the digest always describes the current block.
    dataText = md5Mode ? juce::MD5 (data).toHexString() : juce::String();
    return true;
}

bool EngineRawParameter::getData (int selector, juce::MemoryBlock& out) const
{
    if (selector != DataSelector::data)
        return false;

    // Replaces whatever the caller's block held.
    out.replaceAll (data.getData(), data.getSize());
    return true;
}

int EngineRawParameter::getInt (int selector) const
{
    return selector == IntSelector::engineIndex ? engineIndex : 0;
}

void EngineRawParameter::getText (int selector, juce::String& out, int) const
{
    if (selector == TextSelector::dataText)
        out = dataText;
}
} // namespace kq
