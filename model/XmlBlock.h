#pragma once

#include <juce_core/juce_core.h>

// The binary form in which host state and stored presets carry preset XML:
// the magic "VC2!", the text length n (both 32-bit little-endian), the
// document as UTF-8 on one line without an XML declaration, a NUL and one
// spare byte: n + 10 bytes in all.
namespace kq
{
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

// The deepest nesting preset XML has: preset, effect, parameters, parameter.
constexpr int presetXmlMaxDepth = 4;

// The largest block read. A preset, or a host state, holds the values of
// every section: about 7.5 KB. A megabyte leaves room many times over and is
// parsed within milliseconds, where a block of tens of megabytes (which no
// host or file of ours carries) held the host's thread for half a minute
// before it was refused.
constexpr size_t maxXmlBlockBytes = 1024 * 1024;

// Replaces the destination's content with the block.
void writeXmlBlock (const juce::XmlElement& document, juce::MemoryBlock& destination);

// No document unless the block is longer than 8 bytes and no longer than
// maxXmlBlockBytes, starts with the magic and gives a length above 0, and
// none for text that is not valid UTF-8 or that nests deeper than preset XML
// can; a length beyond the block parses what is there.
std::unique_ptr<juce::XmlElement> readXmlBlock (const void* data, size_t size);
} // namespace kq
