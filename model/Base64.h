#pragma once

#include <juce_core/juce_core.h>

// Standard RFC 4648 Base64 (alphabet A-Z a-z 0-9 + /, "=" padding). Every
// Base64 text of the product uses it; JUCE's MemoryBlock form is a different
// encoding and must not be used for our files.
namespace kq
{
juce::String base64Encode (const juce::MemoryBlock& data);

// Appends the decoded bytes. Decoding stops at the first "=" or at the end of
// the text; a final group of two or three characters gives one or two bytes.
// Characters outside the alphabet (line breaks, blanks) are skipped.
void base64Decode (juce::MemoryBlock& destination, const juce::String& text);

juce::MemoryBlock base64Decode (const juce::String& text);
} // namespace kq
