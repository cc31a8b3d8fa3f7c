#include "tools/artgen/ArtPainters.h"

namespace solavin2::art
{
// Dark lacquered walnut with vertical grain: long wavering fibres, darker
// growth bands, scattered pores and a soft sheen across the width.
void paintWood (juce::Image& image, juce::int64 seed)
{
    const ValueNoise warp (seed), bands (seed + 1), fibres (seed + 2), pores (seed + 3);
    const juce::Colour light (0xFF6B4029), mid (0xFF4A2A19), deep (0xFF26130A);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const float fx = (float) x, fy = (float) y;
            // The grain wanders sideways slowly as it runs down the board.
            const float u = fx + 14.0f * (warp.fractal (fx * 0.004f, fy * 0.0025f, 3) - 0.5f)
                               + 3.0f * (warp.at (fx * 0.02f + 40.0f, fy * 0.012f) - 0.5f);
            const float band = bands.fractal (u * 0.045f, fy * 0.0008f, 3);
            const float ring = 0.5f + 0.5f * std::sin (u * 0.55f + 9.0f * band);
            const float fibre = fibres.fractal (u * 0.9f, fy * 0.015f, 2);
            const float pore = pores.at (u * 1.7f, fy * 0.09f);

            float t = 0.12f + 0.55f * band + 0.2f * ring * ring + 0.38f * (fibre - 0.5f);
            if (pore > 0.86f)
                t -= (pore - 0.86f) * 2.2f;
            t = juce::jlimit (0.0f, 1.0f, t);

            auto c = t < 0.5f ? deep.interpolatedWith (mid, t * 2.0f) : mid.interpolatedWith (light, (t - 0.5f) * 2.0f);
            // Lacquer: a broad highlight across the middle of the board.
            const float sheen = 0.10f * std::exp (-std::pow ((fy / (float) image.getHeight() - 0.35f) * 3.0f, 2.0f));
            c = c.brighter (sheen);
            data.setPixelColour (x, y, c);
        }
    }
}
} // namespace solavin2::art
