#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/widgets/EditorLayout.h"

namespace solavin2::art
{
/** The faces the artwork writes with: the product's own converted fonts,
    read from the resource folder, so the pictures never depend on the fonts
    installed on the machine that draws them. */
struct ArtFonts
{
    juce::Typeface::Ptr bold, plain, digital;

    bool load (const juce::File& fontFolder);
    juce::Font text (float height, bool isBold = true) const;
};

/** Colours of the hardware, from the product palette outwards. */
namespace colours
{
const juce::Colour dark { layout::colourDark };
const juce::Colour grey { layout::colourGrey };
const juce::Colour accent { layout::colourAccent };
const juce::Colour panelTop { 0xFF2A2A2A };
const juce::Colour panelBottom { 0xFF1C1C1C };
const juce::Colour screen { 0xFF0B0B0B };
const juce::Colour engraving { 0xFFB3B3B3 };
} // namespace colours

/** Small deterministic value noise over a lattice filled from a seeded
    juce::Random; smooth between lattice points. */
class ValueNoise
{
public:
    explicit ValueNoise (juce::int64 seed);
    float at (float x, float y) const noexcept;                    // 0..1
    float fractal (float x, float y, int octaves) const noexcept;  // 0..1

private:
    static constexpr int size = 256;
    float lattice[size * size];
};

juce::Rectangle<float> toFloat (layout::Rect r);
juce::Rectangle<int> toInt (layout::Rect r);

/** A recessed opening: dark inside, shadow along the top, light along the bottom lip. */
void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour inside);

/** A raised plate with a soft light edge on top and a dark edge below. */
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour top, juce::Colour bottom);

/** A panel screw head with a slot at a fixed angle. */
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float angle);

/** Single-line engraved text: a dark shadow one pixel below the lettering. */
void drawEngraved (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, const juce::Font& font, juce::Colour colour);

/** Adds fine horizontal brushing to a region of an opaque image. */
void brushImage (juce::Image& image, juce::Rectangle<int> area, juce::int64 seed, float strength);

/** A soft drop shadow under a rounded shape, made of concentric translucent layers. */
void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> area, float corner, float spread, float alpha);
} // namespace solavin2::art
