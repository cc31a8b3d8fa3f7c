/*
 * Checks that kq::parseUntrustedXml accepts ordinary documents and refuses document types,
 * entities, bytes that are not UTF-8 and nesting past a fixed depth, and that readUntrustedXmlFile
 * refuses files larger than its byte limit. Each case pairs a text with the outcome it should
 * have. The loop checks only whether an element came back at all.
 */
#include "model/presets/UntrustedXml.h"

#include <gtest/gtest.h>

// XML from outside: documents of ours parse, the tricks that make JUCE's
// parser expand, read files or recurse without end are refused at once.
namespace
{
// Puts depth opening tags before depth closing tags, so the innermost element sits at that depth.
// For example, nested (2) gives "<a><a></a></a>".
juce::String nested (int depth, const juce::String& open = "<a>", const juce::String& close = "</a>")
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}

TEST (UntrustedXml, DocumentsOfOursParseAndTricksAreRefused)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool parses;
    };

    // The nesting cases pin the limit: 64 levels parse and 65 do not. The 200000-deep text must
    // come back refused rather than bring the test down.
    const Case cases[] = {
        { "an exchange preset", R"(<?xml version="1.0" encoding="UTF-8"?>
<preset manager_format_version="1" name="A &amp; B" flag="0" product_name="SOLAVIN 2" content="VkMyIQ=="/>)", true },
        { "a reply", R"(<r c="1" u="https://example.com/download"/>)", true },
        { "not XML", "hall.general.time=3", false },
        { "a document type", R"(<!DOCTYPE r><r c="1"/>)", false },
        { "an internal entity", R"(<!DOCTYPE r [<!ENTITY x "y">]><r c="&x;"/>)", false },
        { "an external entity", R"(<!doctype r [<!entity x SYSTEM "file:///etc/passwd">]><r c="&x;"/>)", false },
        { "nesting at the limit", nested (64), true },
        { "nesting beyond it", nested (65), false },
        { "deep enough to overflow a stack", nested (200000), false },
        { "self-closing elements do not nest", "<r>" + juce::String::repeatedString ("<a/><b x=\"1\" />", 1000) + "</r>", true },
        { "markup in comments and CDATA does not nest",
          "<r>" + juce::String::repeatedString (R"(<p v="&lt;a&gt;" w='b'/><!-- <c> --><![CDATA[<d>]]>)", 100) + "</r>", true },
        { "an entity nothing declares", R"(<r c="&x;"/>)", false },
        { "a comment cannot hide a document type", "<!-- x --><!DOCTYPE r><r/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (kq::parseUntrustedXml (c.text) != nullptr, c.parses);
    }
}

TEST (UntrustedXml, BytesMustBeUtf8)
{
    // Passes the raw UTF-8 bytes with their byte count, which exercises the pointer-and-length
    // overload rather than the String one.
    const auto parse = [] (const juce::String& bytes) { return kq::parseUntrustedXml (bytes.toRawUTF8(), bytes.getNumBytesAsUTF8()); };
    EXPECT_NE (parse (juce::String::fromUTF8 ("<r n=\"\xc3\xa9t\xc3\xa9\"/>")), nullptr);
    // sizeof minus one drops the NUL that the literal adds, so only the byte order mark and the
    // markup are passed.
    const char withByteOrderMark[] = "\xef\xbb\xbf<r/>";
    EXPECT_NE (kq::parseUntrustedXml (withByteOrderMark, sizeof (withByteOrderMark) - 1), nullptr);

    // A lead byte with no continuation byte after it.
    const char badSequence[] = "<r n=\"\xc3\"/>";
    EXPECT_EQ (kq::parseUntrustedXml (badSequence, sizeof (badSequence) - 1), nullptr);

    // The length covers the embedded NUL, so the whole counted range is checked, not just the text
    // up to the first NUL.
    const char nul[] = "<r/>\0<s/>";
    EXPECT_EQ (kq::parseUntrustedXml (nul, sizeof (nul) - 1), nullptr);

    // UTF-16 little-endian text with its byte order mark, which must not be taken as UTF-8.
    const char utf16[] = "\xff\xfe<\0r\0/\0>\0";
    EXPECT_EQ (kq::parseUntrustedXml (utf16, sizeof (utf16) - 1), nullptr);
}

TEST (UntrustedXml, FilesAreReadUpToTheirLimit)
{
    const auto file = juce::File::createTempFile ("xml");
    // About a thousand bytes, so the limits below bite well above the markup itself.
    const juce::String document ("<preset name=\"" + juce::String::repeatedString ("x", 1000) + "\"/>");
    ASSERT_TRUE (file.replaceWithText (document, false, false, nullptr));

    EXPECT_NE (kq::readUntrustedXmlFile (file), nullptr);
    // A limit equal to the file's size still reads it, while one byte less refuses it.
    EXPECT_NE (kq::readUntrustedXmlFile (file, file.getSize()), nullptr);
    EXPECT_EQ (kq::readUntrustedXmlFile (file, file.getSize() - 1), nullptr);
    EXPECT_EQ (kq::readUntrustedXmlFile (file.getSiblingFile ("missing.xml")), nullptr);
    // A directory gives nothing, just as a missing file does.
    EXPECT_EQ (kq::readUntrustedXmlFile (file.getParentDirectory()), nullptr);
    file.deleteFile();
}
} // namespace
