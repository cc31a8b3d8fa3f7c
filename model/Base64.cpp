/*
 * Encodes and decodes Base64 with the standard alphabet. Encoding turns each group of three bytes
 * into four characters, padding a short tail with '='. Decoding shifts six-bit values into a
 * group, writes three bytes per four characters, and writes one or two bytes for a short tail.
 */
#include "model/Base64.h"

namespace kq
{
namespace
{
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the character's index in alphabet, or -1 for anything else so the decoder can skip it.
int sextetOf (juce::juce_wchar c) noexcept
{
    if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
    if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
    if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

juce::String base64Encode (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const size_t size = data.getSize();

    // Reserves four characters per started group of three, plus one spare; 5 bytes reserve
    // (5+2)/3*4+1 = 9.
    juce::MemoryOutputStream out ((size + 2) / 3 * 4 + 1);

    for (size_t i = 0; i < size; i += 3)
    {
        const size_t remaining = size - i;
        const juce::uint32 group = ((juce::uint32) bytes[i] << 16)
                                 | (remaining > 1 ? (juce::uint32) bytes[i + 1] << 8 : 0u)
                                 | (remaining > 2 ? (juce::uint32) bytes[i + 2] : 0u);

        out.writeByte (alphabet[(group >> 18) & 63]);
        out.writeByte (alphabet[(group >> 12) & 63]);
        // With one byte left, only two characters carry data: the byte 0x4D encodes as "TQ==".
        out.writeByte (remaining > 1 ? alphabet[(group >> 6) & 63] : '=');
        out.writeByte (remaining > 2 ? alphabet[group & 63] : '=');
    }

    return out.toString();
}

void base64Decode (juce::MemoryBlock& destination, const juce::String& text)
{
    juce::MemoryOutputStream out (destination, true);

    juce::uint32 group = 0;
    int count = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '=')
            break;

        const int sextet = sextetOf (c);

        if (sextet < 0)
            continue;

        group = (group << 6) | (juce::uint32) sextet;

        if (++count == 4)
        {
            out.writeByte ((char) (group >> 16));
            out.writeByte ((char) (group >> 8));
            out.writeByte ((char) group);
            group = 0;
            count = 0;
        }
    }

    // Two leftover characters hold 12 bits, whose top 8 form one byte; three hold 18 bits, giving
    // two bytes. A single leftover character (6 bits) gives no byte.
    if (count == 2)
    {
        out.writeByte ((char) (group >> 4));
    }
    else if (count == 3)
    {
        out.writeByte ((char) (group >> 10));
        out.writeByte ((char) (group >> 2));
    }
}

juce::MemoryBlock base64Decode (const juce::String& text)
{
    juce::MemoryBlock result;
    base64Decode (result, text);
    return result;
}
} // namespace kq
