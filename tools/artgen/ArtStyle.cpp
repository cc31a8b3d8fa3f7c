/*
 * Shared helpers for the art painters: loading the three faces, deterministic value noise,
 * conversions from layout rectangles, and small routines for wells, plates, screws, engraved text,
 * brushing and soft shadows. Every colour, alpha and offset is fixed. Textures come from seeded
 * juce::Random, so a given seed always gives the same pixels.
 */
#include "tools/artgen/ArtStyle.h"

namespace solavin2::art
{
// Tries all three files even after one fails. A file that cannot be opened leaves its pointer
// null, and the result is true only when all three loaded.
bool ArtFonts::load (const juce::File& fontFolder)
{
    auto read = [&fontFolder] (const char* name) -> juce::Typeface::Ptr
    {
        juce::FileInputStream in (fontFolder.getChildFile (name));
        if (! in.openedOk())
            return nullptr;
        return new juce::CustomTypeface (in);
    };
    bold = read ("Myriad Web Pro Bold.bin");
    plain = read ("Myriad Web Pro Plain.bin");
    digital = read ("DS-Digital Bold.bin");
    return bold != nullptr && plain != nullptr && digital != nullptr;
}

// Chooses between bold and plain only; the digital face is never returned here.
juce::Font ArtFonts::text (float height, bool isBold) const
{
    return juce::Font (isBold ? bold : plain).withHeight (height);
}

// Fills all 65536 lattice cells from the seed, so equal seeds give equal noise.
ValueNoise::ValueNoise (juce::int64 seed)
{
    juce::Random random (seed);
    for (auto& v : lattice)
        v = random.nextFloat();
}

float ValueNoise::at (float x, float y) const noexcept
{
    // Masking with size − 1 wraps coordinates because size is a power of two. Negative values wrap
    // too: x = −0.5 floors to −1, which gives ix 255 and jx 0.
    const float fx = std::floor (x), fy = std::floor (y);
    const int ix = (int) fx & (size - 1), iy = (int) fy & (size - 1);
    const int jx = (ix + 1) & (size - 1), jy = (iy + 1) & (size - 1);
    // Smoothstep 3t² − 2t³: for example t = 0.25 becomes 0.15625, while t = 0.5 stays 0.5.
    auto smooth = [] (float t) { return t * t * (3.0f - 2.0f * t); };
    const float tx = smooth (x - fx), ty = smooth (y - fy);
    const float a = lattice[iy * size + ix], b = lattice[iy * size + jx];
    const float c = lattice[jy * size + ix], d = lattice[jy * size + jx];
    // Interpolates a→b and c→d along x, then between the two rows by ty. The result never leaves
    // the range of the lattice values, which is 0..1.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Each octave doubles the frequency and halves the amplitude. The 17 and 31 offsets move each
// octave off the previous one's lattice points. Dividing by the total weight (1.75 for three
// octaves) keeps the sum in 0..1.
float ValueNoise::fractal (float x, float y, int octaves) const noexcept
{
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amplitude * at (x, y);
        weight += amplitude;
        x = x * 2.0f + 17.0f;
        y = y * 2.0f + 31.0f;
        amplitude *= 0.5f;
    }
    return sum / weight;
}

juce::Rectangle<float> toFloat (layout::Rect r) { return { (float) r.x, (float) r.y, (float) r.w, (float) r.h }; }
juce::Rectangle<int> toInt (layout::Rect r) { return { r.x, r.y, r.w, r.h }; }

void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour inside)
{
    // Light catches the lower lip, the upper edge falls into shadow.
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    // Order matters: the highlight is shifted one pixel down, then mostly covered by the black
    // rim, so only a sliver shows under the bottom lip. The interior is inset one pixel, with its
    // corner shrunk but never below zero.
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f).expanded (0.5f), corner + 0.5f);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.fillRoundedRectangle (area.expanded (0.5f), corner + 0.5f);
    g.setColour (inside);
    g.fillRoundedRectangle (area.reduced (1.0f), juce::jmax (0.0f, corner - 1.0f));
    // The shadow runs from 55% black at one pixel below the top edge to clear four pixels further
    // down.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, area.getY() + 1.0f,
                                             juce::Colours::transparentBlack, 0.0f, area.getY() + 5.0f, false));
    g.fillRoundedRectangle (area.reduced (1.0f), juce::jmax (0.0f, corner - 1.0f));
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour top, juce::Colour bottom)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The shadow is drawn one pixel lower first, so the plate covers it except along the bottom
    // edge.
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), corner);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    // The highlight is shortened by the corner radius at each end, so it stays off the rounded
    // corners.
    g.drawHorizontalLine ((int) area.getY(), area.getX() + corner, area.getRight() - corner);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float angle)
{
    const float r = 4.5f;
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // The shadow is one pixel wider and 1.5 pixels taller than the head and extends downward.
    g.fillEllipse (centre.x - r - 0.5f, centre.y - r, 2 * r + 1.0f, 2 * r + 1.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF8A8A8A), centre.x - r, centre.y - r,
                                             juce::Colour (0xFF2E2E2E), centre.x + r, centre.y + r, false));
    g.fillEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r);
    const auto slot = juce::Line<float>::fromStartAndAngle (centre, r - 1.2f, angle);
    // Mirrors the slot end through the centre, so the slot spans both sides: 2 × (4.5 − 1.2) = 6.6
    // pixels.
    const juce::Line<float> both (centre * 2.0f - slot.getEnd(), slot.getEnd());
    g.setColour (juce::Colour (0xFF151515));
    g.drawLine (both, 1.6f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    const auto glint = both.withShortenedStart (0.5f).withShortenedEnd (0.5f);
    // A thin highlight set 0.7 pixels down and right of the slot, trimmed by 0.5 at each end.
    g.drawLine ({ glint.getStart().translated (0.7f, 0.7f), glint.getEnd().translated (0.7f, 0.7f) }, 0.6f);
}

void drawEngraved (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, const juce::Font& font, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    // The dark copy sits one pixel lower and is drawn first. The false flag clips overlong text
    // without adding an ellipsis.
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

void brushImage (juce::Image& image, juce::Rectangle<int> area, juce::int64 seed, float strength)
{
    // Clipping keeps pixel access inside the image; an empty intersection skips every loop.
    area = area.getIntersection (image.getBounds());
    juce::Random random (seed);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // Long horizontal streaks: each row gets a slowly wandering offset.
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Each row starts with its own offset within ±strength/2.
        float streak = (random.nextFloat() - 0.5f) * strength;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Every 32 pixels the streak drifts: it keeps 60% of its value and takes 40% of a
            // fresh random offset.
            if ((x & 31) == 0)
                streak = streak * 0.6f + (random.nextFloat() - 0.5f) * strength * 0.4f;
            const float grain = streak + (random.nextFloat() - 0.5f) * strength * 0.35f;
            auto c = data.getPixelColour (x, y);
            // A positive grain brightens the pixel and a negative one darkens it by its size. The
            // fixed order of random calls makes the result repeatable.
            c = grain >= 0 ? c.brighter (grain) : c.darker (-grain);
            data.setPixelColour (x, y, c);
        }
    }
}

void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> area, float corner, float spread, float alpha)
{
    // One layer per whole pixel of spread, at least one. For example, spread 3.7 gives three
    // layers expanded by 3, 2 and 1 pixels at alpha/3 each. Because the layers overlap, the
    // darkness builds up toward the shape.
    const int steps = juce::jmax (1, (int) spread);
    for (int i = steps; i >= 1; --i)
    {
        g.setColour (juce::Colours::black.withAlpha (alpha / (float) steps));
        g.fillRoundedRectangle (area.expanded ((float) i), corner + (float) i);
    }
}
} // namespace solavin2::art
