#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// XML from outside the program (files the user picks, the clipboard, replies
// of the update service) is read through here, never by JUCE's file or URL
// readers. The text goes through the product's one bounded reader
// (platform/BoundedXml.h: no document type, so no entity expansion and no
// external files, bounded nesting, UTF-8 only, and a file read only when it
// is a regular one, up to a bound on its size); this gives the bounds for
// documents whose format the caller does not name.
namespace kq
{
// Files of presets and banks are a few kilobytes; this leaves room for many.
constexpr juce::int64 maxUntrustedXmlFileBytes = 16 * 1024 * 1024;

// Deeper than any document of ours; shallow enough for any thread's stack.
// Callers that know their format's depth pass it.
constexpr int maxUntrustedXmlDepth = 64;

// The root element, or null for text that is not such a document.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth = maxUntrustedXmlDepth);

// The same for bytes in UTF-8 (a byte order mark is allowed); other
// encodings and NUL bytes are refused.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, int maxDepth = maxUntrustedXmlDepth);

// The file's root element; null for a file larger than maxBytes, or one that
// cannot be read or is not such a document.
std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file,
                                                        juce::int64 maxBytes = maxUntrustedXmlFileBytes,
                                                        int maxDepth = maxUntrustedXmlDepth);
} // namespace kq
