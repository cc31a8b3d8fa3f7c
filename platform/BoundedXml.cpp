/*
 * Guards juce::parseXML against deep or irregular input. ShapeReader walks the whole text once,
 * without recursion, keeping only the current nesting depth and refusing anything outside a strict
 * subset of well-formed XML; only text it accepts reaches the parser. The byte entry strips a
 * UTF-8 byte order mark and checks strict UTF-8 before it builds a juce::String. The file entry
 * reads through readRegularFile and hands its bytes to the byte entry. isStrictUtf8 is applied to
 * raw bytes and again, inside the reader, to the string's own UTF-8.
 */
#include "platform/BoundedXml.h"

#include "platform/RegularFile.h"

#include <cstring>
#include <limits>

namespace solavin2::platform
{
    namespace
    {
        // A strict reader of the document's shape that keeps no elements, only
        // the depth. It fails on anything a plain well-formed document would
        // not hold, so that JUCE's parser never takes one of its recovery
        // paths (which carry on reading after an error) on text that passed.
        class ShapeReader
        {
        public:
            ShapeReader (const char* text, int maxDepthToAllow)
                : p (text), maxDepth (maxDepthToAllow)
            {
            }

            bool read()
            {
                // JUCE decodes overlong forms ("\xC0\xBC" is '<' to it), so
                // markup could hide where this reader sees only bytes.
                if (! isStrictUtf8 (p, std::strlen (p)))
                    return false;

                // Before the root: no text, no DTD.
                if (! skipMisc() || *p != '<' || startsWith ("<!") || startsWith ("</"))
                    return false;

                // Step over the root's '<', because readStartTag starts at the name.
                ++p;
                // Counts elements opened and not yet closed; zero again means the root has ended.
                int depth = 0;

                if (! readStartTag (depth))
                    return false;

                // Iterative: the reader must not have the fault it guards against.
                while (depth > 0)
                    if (! readMarkupOrText (depth))
                        return false;

                // Reached when the root's end tag brings depth back to zero, or at once for a
                // self-closing root such as "<a/>".
                return true;
            }

        private:
            static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

            // Only ASCII, so any byte above 0x7F ends a name.
            static bool isNameChar (char c) noexcept
            {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || c == '_' || c == '-' || c == ':' || c == '.';
            }

            // strncmp stops at the text's NUL, so a prefix that runs past the end compares unequal
            // instead of reading beyond it.
            bool startsWith (const char* s) const noexcept { return std::strncmp (p, s, std::strlen (s)) == 0; }

            void skipSpaces() noexcept
            {
                while (isSpace (*p))
                    ++p;
            }

            // Moves past the end marker; false when there is none.
            bool skipPast (const char* endMarker) noexcept
            {
                // Searches up to the text's NUL; an unclosed comment, instruction or CDATA section
                // therefore fails here.
                const char* found = std::strstr (p, endMarker);

                if (found == nullptr)
                    return false;

                p = found + std::strlen (endMarker);
                return true;
            }

            // Whitespace, comments and processing instructions, as between
            // elements; false for one that never ends.
            bool skipMisc (bool* skippedInstruction = nullptr) noexcept
            {
                // Loops so that several comments and instructions in a row, with whitespace
                // between, are all consumed; it returns with p on the first other character.
                for (;;)
                {
                    skipSpaces();

                    if (startsWith ("<!--"))
                    {
                        p += 4;
                        if (! skipPast ("-->"))
                            return false;
                    }
                    else if (startsWith ("<?"))
                    {
                        p += 2;
                        if (! skipPast ("?>"))
                            return false;

                        // Recorded so that readMarkupOrText can refuse text that follows an
                        // instruction directly.
                        if (skippedInstruction != nullptr)
                            *skippedInstruction = true;
                    }
                    else
                    {
                        return true;
                    }
                }
            }

            bool readName() noexcept
            {
                const char* start = p;

                while (isNameChar (*p))
                    ++p;

                // An empty name fails, so "< a>" is refused because the name would start at a
                // space.
                return p != start;
            }

            // "&amp;" and the other predefined names, "&#123;" and "&#x7b;".
            bool readEntity() noexcept
            {
                ++p;

                // Each predefined name includes its ';', so "&amp" without one falls through to
                // the numeric check and fails there.
                for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
                    if (startsWith (name))
                    {
                        p += std::strlen (name);
                        return true;
                    }

                if (*p != '#')
                    return false;

                ++p;
                const bool hex = *p == 'x' || *p == 'X';
                p += hex ? 1 : 0;

                int digits = 0;
                // Hex digits count only after 'x', so "&#7b;" stops at 'b', which is not ';', and
                // is refused.
                while ((*p >= '0' && *p <= '9') || (hex && ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F'))))
                {
                    ++p;
                    ++digits;
                }

                if (digits == 0 || digits > 8 || *p != ';')
                    return false;

                ++p;
                return true;
            }

            bool readAttributeValue() noexcept
            {
                // Either quote may open the value; only the same quote closes it, so '"' inside
                // single quotes is plain text.
                const char quote = *p;

                if (quote != '"' && quote != '\'')
                    return false;

                ++p;

                while (*p != quote)
                {
                    // A raw '<' never appears in a value, and a NUL means the closing quote never
                    // came.
                    if (*p == 0 || *p == '<')
                        return false;

                    if (*p == '&')
                    {
                        if (! readEntity())
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }

                ++p;
                return true;
            }

            // After "<": the name, the attributes and the end of the tag. The
            // element lies at depth + 1; one with content raises the depth.
            bool readStartTag (int& depth)
            {
                // With maxDepth 2, the root is read at depth 0 and its child at depth 1; a
                // grandchild would be read at depth 2 and is refused.
                if (depth >= maxDepth || ! readName())
                    return false;

                for (;;)
                {
                    // Recorded before the spaces are skipped, so attributes must be separated by
                    // whitespace: '<a x="1"y="2">' is refused.
                    const bool spaced = isSpace (*p);
                    skipSpaces();

                    // A self-closing element has no content, so the depth does not change.
                    if (p[0] == '/' && p[1] == '>')
                    {
                        p += 2;
                        return true;
                    }

                    if (*p == '>')
                    {
                        ++p;
                        // Content follows, and the depth drops again at the matching end tag.
                        ++depth;
                        return true;
                    }

                    if (! spaced || ! readName())
                        return false;

                    skipSpaces();
                    if (*p++ != '=')
                        return false;
                    skipSpaces();

                    if (! readAttributeValue())
                        return false;
                }
            }

            // One piece of an element's content: markup, or a run of text.
            bool readMarkupOrText (int& depth)
            {
                bool skippedInstruction = false;

                if (! skipMisc (&skippedInstruction))
                    return false;

                // Reaching the end while depth is still above zero means the document is
                // incomplete.
                if (*p == 0)
                    return false; // an element never closed

                if (*p != '<')
                {
                    // JUCE's parser steps back before an instruction that text
                    // follows, and skips it again, for ever.
                    if (skippedInstruction)
                        return false;

                    while (*p != '<')
                    {
                        if (*p == 0)
                            return false;

                        if (*p == '&')
                        {
                            if (! readEntity())
                                return false;
                        }
                        else
                        {
                            ++p;
                        }
                    }

                    // Returns with p on '<', so the next call handles that markup.
                    return true;
                }

                if (startsWith ("</"))
                {
                    p += 2;

                    if (! readName())
                        return false;

                    skipSpaces();

                    if (*p++ != '>')
                        return false;

                    // When this reaches zero, read() stops its loop.
                    --depth;
                    return true;
                }

                if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    // The section's contents are not examined; only its end marker is located.
                    return skipPast ("]]>");
                }

                // Any other '<' must begin a child element, so "<!DOCTYPE" inside content fails in
                // readName.
                ++p;
                return readStartTag (depth);
            }

            // Cursor into NUL-ended text. Every test above rejects a zero byte, so the terminator
            // ends each scan without a separate length.
            const char* p;
            // Deepest element allowed, with the root counted as 1.
            const int maxDepth;
        };
    }

    bool isStrictUtf8 (const char* data, size_t size) noexcept
    {
        // Unsigned, so the lead-byte ranges compare as byte values.
        const auto* s = reinterpret_cast<const unsigned char*> (data);
        const auto* const end = s + size;

        while (s < end)
        {
            const unsigned char c = *s++;

            // A NUL would end the juce::String early, so it is refused.
            if (c == 0)
                return false;

            if (c < 0x80)
                continue;

            int extra = 0;
            // Narrowed for E0, F0 and F4 to refuse overlong forms and code points past U+10FFFF:
            // E0 80 80 fails low A0, and F4 90 80 80 fails high 8F.
            unsigned char low = 0x80, high = 0xbf; // the second byte's range

            // C0, C1, F5 to FF, and stray continuation bytes 80 to BF fall to the final else and
            // are refused.
            if (c >= 0xc2 && c <= 0xdf)      extra = 1;
            else if (c == 0xe0)              { extra = 2; low = 0xa0; }
            else if (c >= 0xe1 && c <= 0xef) extra = 2;
            else if (c == 0xf0)              { extra = 3; low = 0x90; }
            else if (c == 0xf4)              { extra = 3; high = 0x8f; }
            else if (c >= 0xf1 && c <= 0xf3) extra = 3;
            else                             return false;

            // Fewer bytes left than the sequence needs means the sequence is cut short.
            if (end - s < extra || *s < low || *s > high)
                return false;

            // ++s steps past the second byte, which was already checked; the loop then checks the
            // rest. For E2 82 AC, it checks AC and stops.
            for (++s; --extra > 0; ++s)
                if ((*s & 0xc0) != 0x80)
                    return false;
        }

        return true;
    }

    bool isXmlWithinDepth (const juce::String& text, int maxDepth)
    {
        // toRawUTF8 gives the NUL-ended text that ShapeReader expects.
        return ShapeReader (text.toRawUTF8(), maxDepth).read();
    }

    std::unique_ptr<juce::XmlElement> parseXmlWithinDepth (const juce::String& text, int maxDepth)
    {
        return isXmlWithinDepth (text, maxDepth) ? juce::parseXML (text) : nullptr;
    }

    std::unique_ptr<juce::XmlElement> parseXmlWithinDepth (const void* data, size_t size, int maxDepth)
    {
        // juce::String::fromUTF8 takes an int length, so larger blocks are refused.
        if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
            return {};

        auto* bytes = static_cast<const char*> (data);

        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        {
            bytes += 3;
            size -= 3;
        }

        if (! isStrictUtf8 (bytes, size))
            return {};

        return parseXmlWithinDepth (juce::String::fromUTF8 (bytes, (int) size), maxDepth);
    }

    std::unique_ptr<juce::XmlElement> parseXmlWithinDepth (const juce::File& file, juce::int64 maxBytes, int maxDepth)
    {
        // Fails for a missing, irregular, oversized or unreadable file, and then nothing is
        // parsed.
        const auto read = readRegularFile (file, maxBytes);
        return read.wasRead() ? parseXmlWithinDepth (read.bytes.getData(), read.bytes.getSize(), maxDepth) : nullptr;
    }
}
