#include "tools/fontgen/FontConverter.h"

namespace solavin2::tools
{
const std::vector<FontSource>& fontSources()
{
    static const std::vector<FontSource> sources {
        { "Myriad Web Pro Bold.bin", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", "Solavin Sans", true },
        { "Myriad Web Pro Plain.bin", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "Solavin Sans", false },
        { "DS-Digital Bold.bin", "/usr/share/fonts/truetype/dseg/DSEG14Classic-Bold.ttf", "Solavin Segment", true },
    };
    return sources;
}

namespace
{
// JUCE's own copier records kerning only for a character followed by an
// earlier one and stores every zero pair; this keeps both orders and only
// the pairs that actually move a glyph.
void copyGlyphs (juce::Typeface& source, juce::CustomTypeface& target)
{
    juce::Array<juce::juce_wchar> present;
    juce::Array<float> widths;

    for (int i = 0; i < numFontCharacters; ++i)
    {
        const auto c = (juce::juce_wchar) (firstFontCharacter + i);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        source.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        if (glyphs.isEmpty() || glyphs.getFirst() < 0 || offsets.size() < 2)
            continue;

        juce::Path outline;
        source.getOutlineForGlyph (glyphs.getFirst(), outline);
        target.addGlyph (c, outline, offsets[1]);
        present.add (c);
        widths.add (offsets[1]);
    }

    for (int a = 0; a < present.size(); ++a)
    {
        for (int b = 0; b < present.size(); ++b)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            source.getGlyphPositions (juce::String::charToString (present[a]) + juce::String::charToString (present[b]),
                                      glyphs, offsets);
            if (offsets.size() < 2)
                continue;
            const float kerning = offsets[1] - widths[a];
            if (std::abs (kerning) > 1.0e-6f)
                target.addKerningPair (present[a], present[b], kerning);
        }
    }
}
// JUCE's FreeType wrapper dereferences the face without checking that
// FreeType could open it, so anything that is not an sfnt font stops here.
bool looksLikeTrueType (const juce::MemoryBlock& data)
{
    if (data.getSize() < 12)
        return false;
    const auto tag = juce::ByteOrder::bigEndianInt (data.getData());
    return tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x4f54544fu /* OTTO */;
}
} // namespace

juce::MemoryBlock convertFont (const juce::MemoryBlock& trueTypeData, const juce::String& familyName, bool bold)
{
    if (! looksLikeTrueType (trueTypeData))
        return {};

    auto source = juce::Typeface::createSystemTypefaceFor (trueTypeData.getData(), trueTypeData.getSize());
    if (source == nullptr || source->getAscent() <= 0.0f)
        return {};

    juce::CustomTypeface face;
    face.setCharacteristics (familyName, bold ? "Bold" : "Regular", source->getAscent(), ' ');
    copyGlyphs (*source, face);

    juce::MemoryOutputStream out;
    if (! face.writeToStream (out))
        return {};
    return out.getMemoryBlock();
}
} // namespace solavin2::tools
