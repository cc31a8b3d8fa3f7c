/*
 * Forwards each of its three entry points unchanged to the bounded XML reader in
 * solavin2::platform, so text, bytes and files are all depth- and encoding-checked before JUCE
 * parses them.
 */
#include "model/presets/UntrustedXml.h"

#include "platform/BoundedXml.h"

namespace kq
{
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth)
{
    return solavin2::platform::parseXmlWithinDepth (text, maxDepth);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, int maxDepth)
{
    return solavin2::platform::parseXmlWithinDepth (data, size, maxDepth);
}

std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file, juce::int64 maxBytes, int maxDepth)
{
    return solavin2::platform::parseXmlWithinDepth (file, maxBytes, maxDepth);
}
} // namespace kq
