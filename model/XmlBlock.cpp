#include "model/XmlBlock.h"

#include "platform/BoundedXml.h"

namespace kq
{
void writeXmlBlock (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    const auto text = document.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto length = text.getNumBytesAsUTF8();

    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int) xmlBlockMagic);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), length);
    out.writeByte (0);
    out.writeByte (0); // spare, never read
}

std::unique_ptr<juce::XmlElement> readXmlBlock (const void* data, size_t size)
{
    if (data == nullptr || size <= 8 || size > maxXmlBlockBytes || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);

    if (length == 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (int) juce::jmin (length, size - 8, (size_t) std::numeric_limits<int>::max());

    // JUCE's text decoding trusts its input: a sequence cut short at the end
    // would be read past the end of the copy. Our writer only writes valid
    // UTF-8, so anything else is refused.
    if (! juce::CharPointer_UTF8::isValidString (text, available))
        return {};

    return solavin2::platform::parseXmlWithinDepth (juce::String::fromUTF8 (text, available), presetXmlMaxDepth);
}
} // namespace kq
