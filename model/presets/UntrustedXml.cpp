#include "UntrustedXml.h"

#include <cstring>
#include <string_view>

namespace kq
{
namespace
{
// How deep the elements of a document nest, counted on the text before it is
// parsed. Markup is ASCII and UTF-8 sequences hold no ASCII bytes, so the
// bytes are scanned as they are: comments, CDATA sections and processing
// instructions are skipped, quoted attribute values too, and "<x/>" does not
// nest. Stops counting past the limit.
bool nestsDeeperThan (std::string_view text, int maxDepth)
{
    int depth = 0;
    size_t i = 0;

    const auto skipPast = [&] (std::string_view end)
    {
        const auto found = text.find (end, i);
        i = found == std::string_view::npos ? text.size() : found + end.size();
    };

    while (i < text.size())
    {
        if (text[i++] != '<')
            continue;

        if (text.compare (i, 3, "!--") == 0)
            skipPast ("-->");
        else if (text.compare (i, 8, "![CDATA[") == 0)
            skipPast ("]]>");
        else if (i < text.size() && (text[i] == '?' || text[i] == '!'))
            skipPast (">");
        else if (i < text.size() && text[i] == '/')
        {
            skipPast (">");
            depth = juce::jmax (0, depth - 1);
        }
        else
        {
            char quote = 0, last = 0;
            bool selfClosing = false;

            while (i < text.size())
            {
                const char c = text[i++];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                    continue;
                }

                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    selfClosing = last == '/';
                    break;
                }

                last = c;
            }

            if (! selfClosing && ++depth > maxDepth)
                return true;
        }
    }

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    // Well-formed documents of ours never declare a document type; refusing
    // the declaration refuses every entity trick with it.
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};

    const auto* utf8 = text.toRawUTF8();

    if (nestsDeeperThan (std::string_view (utf8, std::strlen (utf8)), maxUntrustedXmlDepth))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size)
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

    return parseUntrustedXml (juce::String::fromUTF8 (bytes, (int) size));
}

std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file, juce::int64 maxBytes)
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

    return parseUntrustedXml (bytes.getData(), bytes.getSize());
}
} // namespace kq
