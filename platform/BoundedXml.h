#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// JUCE's XML parser recurses once per level of nesting, so a document nested
// deep enough overflows the stack of whatever thread reads it (a host's
// loading thread has far less than 8 MB). Every XML text the product reads
// from outside (host state, stored presets, exchange files, earlier-generation
// presets, preferences, the registry store, the resources) comes in here
// with the deepest nesting its format can have, and is refused before JUCE
// sees it when it nests deeper.
//
// The check is a strict reading of well-formed XML without a DTD (which none
// of our formats has, and which would let entities smuggle markup in):
// elements whose names are ASCII, quoted attribute values without '<',
// entity references of the predefined and numeric kinds, text, comments,
// processing instructions and CDATA sections, up to the end of the root
// element, in UTF-8 without overlong forms or stray bytes (which JUCE would
// decode to markup that this check never saw). On everything it accepts, JUCE's parser takes the plain path, so
// its recursion is exactly the nesting counted here.
namespace solavin2::platform
{
    // UTF-8 without NUL bytes, overlong forms, stray continuation bytes, cut
    // sequences or anything past U+10FFFF (surrogates, which JUCE itself may
    // write, pass). JUCE takes more: it decodes an overlong "\xC0\xBC" as '<',
    // and writes a string holding one a byte short, so that a NUL-ended value
    // loses its end. Bytes from outside become a juce::String only after this.
    bool isStrictUtf8 (const char* data, size_t size) noexcept;

    // True when the text is such a document and no element lies deeper than
    // maxDepth (the root element is at depth 1).
    bool isXmlWithinDepth (const juce::String& text, int maxDepth);

    // The parsed document, or null when the text fails the check above or
    // does not parse.
    std::unique_ptr<juce::XmlElement> parseXmlWithinDepth (const juce::String& text, int maxDepth);

    // The same for bytes in UTF-8, which may start with a byte order mark;
    // other encodings, invalid sequences and NUL bytes are refused (JUCE's
    // decoding trusts its input, and a NUL would end the text early).
    std::unique_ptr<juce::XmlElement> parseXmlWithinDepth (const void* data, size_t size, int maxDepth);

    // The same for a file of at most maxBytes, read as RegularFile.h reads;
    // null for a file that is missing, not a regular file, larger or unreadable.
    std::unique_ptr<juce::XmlElement> parseXmlWithinDepth (const juce::File& file, juce::int64 maxBytes, int maxDepth);
}
