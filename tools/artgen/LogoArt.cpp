/*
 * Paints three small marks into images the caller supplies: the product name as a white word with
 * an accent-coloured numeral, a grey rounded frame around any text shrunk to fit, and a frame
 * holding a large letter, an accent rule and a small caption. Each function opens its own Graphics
 * on the whole image and takes its fonts from the shared ArtFonts.
 */
#include "tools/artgen/ArtPainters.h"

namespace solavin2::art
{
void paintProductLogo (juce::Image& image, const ArtFonts& fonts)
{
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    auto font = fonts.text (30.0f).withExtraKerningFactor (0.08f);
    const float width = font.getStringWidthFloat ("SOLAVIN 2");
    // Only the extra letter spacing shrinks, by the ratio of room to width: kerning 0.08 and a
    // width of 200 in a 150 px image gives 0.08 * 148 / 200 = 0.0592, so the glyphs themselves
    // keep their size.
    if (width > area.getWidth() - 2.0f)
        font = font.withExtraKerningFactor (0.08f * (area.getWidth() - 2.0f) / width);

    // The width is measured again with the final font so the whole string is centred, and it is
    // rounded to a whole pixel.
    const float x = std::round ((area.getWidth() - font.getStringWidthFloat ("SOLAVIN 2")) * 0.5f);
    g.setFont (font);
    g.setColour (juce::Colours::white);
    g.drawText ("SOLAVIN", area.withTrimmedLeft (x), juce::Justification::centredLeft, false);
    g.setColour (colours::accent);
    // The "2" starts where "SOLAVIN " ends, trailing space included, so the two draws read as one
    // string in two colours.
    g.drawText ("2", area.withTrimmedLeft (x + font.getStringWidthFloat ("SOLAVIN ")), juce::Justification::centredLeft, false);
}

void paintNeutralMark (juce::Image& image, const ArtFonts& fonts, const juce::String& text)
{
    juce::Graphics g (image);
    const auto frame = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (colours::grey);
    g.drawRoundedRectangle (frame, 5.0f, 1.5f);

    auto font = fonts.text (juce::jmin (18.0f, frame.getHeight() * 0.45f));
    // Fit is the room (frame width less 10 px of padding) over the text width; jmax keeps empty
    // text from dividing by zero.
    const float fit = (frame.getWidth() - 10.0f) / juce::jmax (1.0f, font.getStringWidthFloat (text));
    // The font only ever shrinks; its height starts at 18 px or 45% of the frame height, whichever
    // is smaller.
    if (fit < 1.0f)
        font = font.withHeight (font.getHeight() * fit);
    g.setFont (font);
    g.setColour (juce::Colours::white);
    g.drawText (text, frame, juce::Justification::centred, false);
}

void paintMakerMark (juce::Image& image, const ArtFonts& fonts)
{
    juce::Graphics g (image);
    const auto frame = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (colours::grey);
    g.drawRoundedRectangle (frame, 5.0f, 1.5f);
    g.setFont (fonts.text (34.0f));
    g.setColour (juce::Colours::white);
    // The layout uses absolute pixels: the letter box runs from y 5 to 53, the rule sits at y 50
    // and the caption fills y 54 to 66.
    g.drawText ("K", frame.withHeight (48.0f).translated (0.0f, 4.0f), juce::Justification::centred, false);
    g.setColour (colours::accent);
    g.fillRect (frame.getCentreX() - 12.0f, 50.0f, 24.0f, 1.5f);
    g.setFont (fonts.text (9.0f).withExtraKerningFactor (0.12f));
    g.setColour (colours::grey);
    g.drawText ("KESTRANE", frame.withTop (54.0f).withHeight (12.0f), juce::Justification::centred, false);
}
} // namespace solavin2::art
