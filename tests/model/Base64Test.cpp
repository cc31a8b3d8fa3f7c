/*
 * Tests the base64 encoder and decoder against the RFC 4648 vectors and a round trip of all 256
 * byte values. It also checks the decoder's lenient rules: missing padding, skipped line breaks,
 * stopping at the first '=', and the overload that appends to an existing block. Results are
 * compared as strings through asString.
 */
#include "model/Base64.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytesOf (const char* text)
{
    // strlen leaves out the terminating null, so the block holds only the characters.
    return juce::MemoryBlock (text, strlen (text));
}

// Compared as strings: JUCE's MemoryBlock comparison of two empty blocks
// hands null pointers to memcmp.
std::string asString (const juce::MemoryBlock& block)
{
    // An empty block gives an empty string without reading its data pointer.
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

TEST (Base64, MatchesTheRfc4648TestVectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };

    for (auto& [plain, encoded] : vectors)
    {
        EXPECT_EQ (kq::base64Encode (bytesOf (plain)), encoded);
        EXPECT_EQ (asString (kq::base64Decode (encoded)), asString (bytesOf (plain))) << encoded;
    }
}

TEST (Base64, UsesTheStandardAlphabetOverEveryByteValue)
{
    juce::MemoryBlock all (256);

    // Each byte value 0 to 255 appears once, so every alphabet character is exercised.
    for (int i = 0; i < 256; ++i)
        all[i] = (char) i;

    const auto text = kq::base64Encode (all);
    EXPECT_TRUE (text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
    EXPECT_TRUE (text.startsWith ("AAECAwQFBgcICQoL"));
    EXPECT_TRUE (text.endsWith ("/P3+/w=="));
    EXPECT_EQ (asString (kq::base64Decode (text)), asString (all));
}

TEST (Base64, DecodingIsLenient)
{
    EXPECT_EQ (asString (kq::base64Decode ("Zg")), asString (bytesOf ("f"))) << "unpadded group of two";
    EXPECT_EQ (asString (kq::base64Decode ("Zm8")), asString (bytesOf ("fo"))) << "unpadded group of three";
    EXPECT_EQ (asString (kq::base64Decode ("Zm9v\r\nYmFy")), asString (bytesOf ("foobar"))) << "line breaks are skipped";
    EXPECT_EQ (asString (kq::base64Decode ("Zm9v=YmFy")), asString (bytesOf ("foo"))) << "decoding stops at the first =";
    // One character carries 6 bits, fewer than one byte.
    EXPECT_EQ (kq::base64Decode ("Z").getSize(), 0u) << "a single character makes no byte";

    juce::MemoryBlock appended (bytesOf ("x"));
    // This overload appends to the block's existing bytes; decoding an empty string adds nothing.
    kq::base64Decode (appended, "Zm9v");
    EXPECT_EQ (asString (appended), "xfoo");
    kq::base64Decode (appended, "");
    EXPECT_EQ (asString (appended), "xfoo");
}
} // namespace
