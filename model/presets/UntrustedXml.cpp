#include "UntrustedXml.h"

#include "BoundedXml.h"

#include <cstring>
#include <limits>

namespace kq
{
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth)
{
    return platform::parseXmlWithinDepth (text, maxDepth);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    auto* bytes = static_cast<const char*> (data);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    // JUCE's decoding trusts its input, and a NUL would end the text early.
    if (std::memchr (bytes, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return {};

    return parseUntrustedXml (juce::String::fromUTF8 (bytes, (int) size), maxDepth);
}

std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file, juce::int64 maxBytes, int maxDepth)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    // The file may have grown since its size was read.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if ((juce::int64) bytes.getSize() > maxBytes)
        return {};

    return parseUntrustedXml (bytes.getData(), bytes.getSize(), maxDepth);
}
} // namespace kq
