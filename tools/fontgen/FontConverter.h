#pragma once

#include <juce_graphics/juce_graphics.h>

namespace solavin2::tools
{
/** One face of the resource archive and the installed font it is made from. */
struct FontSource
{
    const char* resourceFile;   // file name under resources/fonts
    const char* sourceFile;     // TrueType file of a Debian font package
    const char* familyName;     // the converted face's own name, free of the source's reserved names
    bool bold;
};

/** The three faces the product carries: two text faces and a digital face. */
const std::vector<FontSource>& fontSources();

/** Characters the faces carry: Latin-1 from the space on. */
constexpr juce::juce_wchar firstFontCharacter = 32;
constexpr int numFontCharacters = 224;

/** Converts a TrueType font into JUCE's serialised (gzip-compressed) custom
    typeface with the given family name. Returns an empty block when the data
    is not a font JUCE can read. */
juce::MemoryBlock convertFont (const juce::MemoryBlock& trueTypeData, const juce::String& familyName, bool bold);
} // namespace solavin2::tools
