#pragma once

#include <functional>

#include "tools/artgen/ArtStyle.h"

namespace solavin2::art
{
/** One picture of the resource archive: its path under images/, its size
    and the painter that draws it. */
struct ArtPiece
{
    juce::String path;
    int width, height;
    std::function<void (juce::Image&, const ArtFonts&)> paint;
};

/** Every picture the product looks up, in a fixed order. */
const std::vector<ArtPiece>& artCatalog();

/** Draws one picture with the software renderer. */
juce::Image renderPiece (const ArtPiece& piece, const ArtFonts& fonts);

/** Draws the whole catalogue into a folder as PNG files (subfolders made as
    needed). Returns an error text, empty on success. */
juce::String generateArt (const ArtFonts& fonts, const juce::File& imageFolder);

/** A review sheet: the editor put together from the pictures at their layout
    positions (drawer open and closed), then every picture at 1:1 with its name. */
juce::Image makeContactSheet (const juce::File& imageFolder, const ArtFonts& fonts);

/** The editor (browser hidden) put together from the pictures, at 1:1. */
juce::Image makeEditorPreview (const juce::File& imageFolder, const ArtFonts& fonts, bool drawerOpen);

/** The three faces at the heights the editor uses. */
juce::Image makeFontSheet (const ArtFonts& fonts);

/** Parts of the editor preview magnified, for checking edges and alignment. */
juce::Image makeDetailSheet (const juce::File& imageFolder, const ArtFonts& fonts);
} // namespace solavin2::art
