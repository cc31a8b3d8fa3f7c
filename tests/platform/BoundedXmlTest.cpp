#include "platform/BoundedXml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace
{
// The bytes as they are, as a file's text is read (juce::String's char
// constructor would re-encode anything above ASCII).
juce::String fromBytes (const char* text)
{
    return juce::String::fromUTF8 (text, (int) std::strlen (text));
}

juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

// Runs the call on a thread with a small stack, as a host's loading thread may have.
template <typename Call>
void onASmallStack (Call&& call)
{
    struct Runner : juce::Thread
    {
        explicit Runner (Call& c) : juce::Thread ("small stack", 256 * 1024), work (c) {}
        void run() override { work(); }
        Call& work;
    } runner (call);

    ASSERT_TRUE (runner.startThread());
    ASSERT_TRUE (runner.waitForThreadToExit (20000));
}
} // namespace

TEST (BoundedXml, TakesWellFormedDocumentsWithinTheDepth)
{
    struct Case { const char* text; int maxDepth; const char* rootTag; };
    const Case cases[] = {
        { R"(<preset version="1"><effect id="a"><parameters><parameter name="x" user_value="1"/></parameters></effect></preset>)", 4, "preset" },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<r a='1' b=\"&lt;&amp;&#65;&#x42;\">text &gt; <![CDATA[<not><markup>]]><?pi x?><e/></r>\n", 2, "r" },
        { "<r><e/><e></e></r>", 2, "r" },
        { "<r/>", 1, "r" },
        { "<r a=\"\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x8E\xB9</r>", 1, "r" }, // UTF-8 text and attributes
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (solavin2::platform::isXmlWithinDepth (fromBytes (c.text), c.maxDepth)) << c.text;
        const auto xml = solavin2::platform::parseXmlWithinDepth (fromBytes (c.text), c.maxDepth);
        ASSERT_NE (xml, nullptr) << c.text;
        EXPECT_TRUE (xml->hasTagName (c.rootTag));
    }

    const auto withCData = solavin2::platform::parseXmlWithinDepth (juce::String (cases[1].text), 2);
    EXPECT_EQ (withCData->getStringAttribute ("b"), "<&AB");
}

TEST (BoundedXml, RefusesDeeperOrMalformedDocuments)
{
    const char* const refused[] = {
        "<r><e><f/></e></r>",                              // one level too deep
        "<r><e></e>",                                      // never closed
        "<r a=1/>",                                        // unquoted attribute
        "<r a=\"<\"/>",                                    // '<' in an attribute
        "<r>&unknown;</r>",                                // an entity that is not predefined
        "<r>&#;</r>",
        "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>", // a DTD could smuggle markup in
        "text before <r/>",
        "<r><!-- never ends </r>",
        "<r><![CDATA[ never ends </r>",
        "",
        "</r>",
        "<r>a<?pi x?> b</r>",                              // an instruction that text follows
        "<C>\xC0\xBC?</A>?>\n\"?",                           // an overlong '<' hides that instruction
        "<r>\xE0\x80\xBC/r>",                                // an overlong '<' closing the root
        "<r>\xBC/r>",                                        // a stray continuation byte, '<' to JUCE
        "<r>\xF4\x90\x80\x80</r>",                           // past U+10FFFF
        "<r>\xC3</r>",                                      // a cut sequence
    };

    for (const char* text : refused)
    {
        EXPECT_FALSE (solavin2::platform::isXmlWithinDepth (fromBytes (text), 2)) << text;
        EXPECT_EQ (solavin2::platform::parseXmlWithinDepth (fromBytes (text), 2), nullptr) << text;
    }

    EXPECT_EQ (solavin2::platform::parseXmlWithinDepth (juce::File ("/nonexistent/solavin2.xml"), 1024, 4), nullptr);
}

// JUCE's parser recurses per level; a document nested a million deep would
// overflow any stack. The check is iterative and refuses it on a small stack.
TEST (BoundedXml, DeepNestingIsRefusedWithoutRecursion)
{
    const auto deep = nested (1000000);
    std::atomic<bool> refused { false };

    onASmallStack ([&] { refused = solavin2::platform::parseXmlWithinDepth (deep, 4) == nullptr; });
    EXPECT_TRUE (refused);

    EXPECT_NE (solavin2::platform::parseXmlWithinDepth (nested (4), 4), nullptr);
    EXPECT_EQ (solavin2::platform::parseXmlWithinDepth (nested (5), 4), nullptr);
}
