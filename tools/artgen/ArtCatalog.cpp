/*
 * Defines each generated picture as a path, a pixel size and a painter, and draws them to PNG
 * files. buildCatalog assembles the list in a fixed order. artCatalog keeps it in a function-local
 * static, built on the first call. renderPiece paints one piece into a fresh transparent software
 * image. generateArt walks the catalogue in order, writes each piece under the image folder and
 * stops at the first file it cannot write.
 */
#include "tools/artgen/ArtCatalog.h"

#include "tools/artgen/ArtPainters.h"

namespace solavin2::art
{
namespace
{
using namespace layout;

std::vector<ArtPiece> buildCatalog()
{
    std::vector<ArtPiece> pieces;
    // Appends ".png" to the path and takes width and height from the layout size.
    auto add = [&pieces] (juce::String path, Point size, std::function<void (juce::Image&, const ArtFonts&)> paint)
    { pieces.push_back ({ path + ".png", size.x, size.y, std::move (paint) }); };

    add ("bg-wood-big", woodImageSizeTall, [] (juce::Image& i, const ArtFonts&) { paintWood (i, 0x3D0D); });
    add ("bg-wood-small", woodImageSizeShort, [] (juce::Image& i, const ArtFonts&) { paintWood (i, 0x3D0D); });
    add ("hw-open", hardwareOpenSize, [] (juce::Image& i, const ArtFonts& f) { paintHardware (i, f, true); });
    add ("hw-closed", hardwareClosedSize, [] (juce::Image& i, const ArtFonts& f) { paintHardware (i, f, false); });
    add ("bg-graph", bandDisplaySize, [] (juce::Image& i, const ArtFonts&) { paintBandScreen (i); });
    add ("bg-source", sourcePadImageSize, [] (juce::Image& i, const ArtFonts&) { paintSourceScreen (i); });
    add ("bg-preferences", { preferencesPanel.w, preferencesPanel.h }, [] (juce::Image& i, const ArtFonts& f) { paintPreferences (i, f); });
    add ("parameter-knob-bg", cellBackgroundSingle, [] (juce::Image& i, const ArtFonts&) { paintKnobCell (i); });
    add ("parameter-combo-bg-single", cellBackgroundSingle, [] (juce::Image& i, const ArtFonts&) { paintMenuCell (i); });
    add ("parameter-combo-bg-double", cellBackgroundDouble, [] (juce::Image& i, const ArtFonts&) { paintMenuCell (i); });
    add ("parameter-knob-base", knobBaseSize, [] (juce::Image& i, const ArtFonts&) { paintKnobBase (i); });
    add ("parameter-knob-dot", knobDotSize, [] (juce::Image& i, const ArtFonts&) { paintKnobDot (i); });
    // The same two painters are registered under both prefixes, making four pieces such as
    // "smart-sync-on".
    for (const char* prefix : { "parameter-knob-sync", "smart-sync" })
    {
        add (juce::String (prefix) + "-off", syncButtonSize, [] (juce::Image& i, const ArtFonts&) { paintSyncButton (i, false); });
        add (juce::String (prefix) + "-on", syncButtonSize, [] (juce::Image& i, const ArtFonts&) { paintSyncButton (i, true); });
    }
    add ("slider-big-knob", levelThumbSize, [] (juce::Image& i, const ArtFonts&) { paintLevelThumb (i); });
    add ("slider-balance-knob", panThumbSize, [] (juce::Image& i, const ArtFonts&) { paintPanThumb (i); });
    // Identical pictures under numbered names, "slider-smart0-knob" up to smartFaderCount − 1.
    for (int n = 0; n < smartFaderCount; ++n)
        add ("slider-smart" + juce::String (n) + "-knob", smartThumbSize,
             [] (juce::Image& i, const ArtFonts&) { paintSmartThumb (i); });
    add ("smart-display-drag", smartDragImageSize, [] (juce::Image& i, const ArtFonts& f) { paintSmartDrag (i, f); });

    const std::pair<const char*, ButtonState> states[] { { "normal", ButtonState::normal },
                                                         { "over", ButtonState::over },
                                                         { "down", ButtonState::down } };
    // Two directions × three states × two kinds gives twelve pieces, for example
    // "drawer-open-over" or "preset-close-down".
    for (const bool opens : { true, false })
        for (const auto& [name, state] : states)
        {
            const juce::String suffix = juce::String (opens ? "open-" : "close-") + name;
            // The binding is copied into a plain variable because C++17 lambdas cannot capture
            // structured bindings.
            const auto s = state;
            add ("drawer-" + suffix, drawerButtonSize, [opens, s] (juce::Image& i, const ArtFonts&) { paintDrawerButton (i, opens, s); });
            add ("preset-" + suffix, presetTabButtonSize, [opens, s] (juce::Image& i, const ArtFonts&) { paintPresetTab (i, opens, s); });
        }
    add ("button-undo", undoRedoImageSize, [] (juce::Image& i, const ArtFonts&) { paintUndoRedo (i, false); });
    add ("button-redo", undoRedoImageSize, [] (juce::Image& i, const ArtFonts&) { paintUndoRedo (i, true); });

    for (const char* meter : { "inL", "inR", "outL", "outR" })
    {
        // The side comes from the last letter of the name: "inL" gives left and "outR" gives
        // right. Each meter then gets an on and an off piece, eight in all.
        const auto side = juce::String (meter).endsWith ("L") ? MeterSide::left : MeterSide::right;
        add (juce::String ("vmeter-") + meter + "-on", meterSize, [side] (juce::Image& i, const ArtFonts&) { paintMeter (i, side, true); });
        add (juce::String ("vmeter-") + meter + "-off", meterSize, [side] (juce::Image& i, const ArtFonts&) { paintMeter (i, side, false); });
    }

    add ("logo-solavin2", productLogoSize, [] (juce::Image& i, const ArtFonts& f) { paintProductLogo (i, f); });
    // The "about/" prefix puts these pieces in a subfolder, which generateArt creates.
    add ("about/logo-aax", formatLogoSquare, [] (juce::Image& i, const ArtFonts& f) { paintNeutralMark (i, f, "AAX"); });
    add ("about/logo-audiounit", formatLogoSquare, [] (juce::Image& i, const ArtFonts& f) { paintNeutralMark (i, f, "AU"); });
    add ("about/logo-rtas", formatLogoWide, [] (juce::Image& i, const ArtFonts& f) { paintNeutralMark (i, f, "RTAS"); });
    add ("about/logo-vst", formatLogoWide, [] (juce::Image& i, const ArtFonts& f) { paintNeutralMark (i, f, "VST"); });
    add ("about/logo-kestrane", makerLogoSize, [] (juce::Image& i, const ArtFonts& f) { paintMakerMark (i, f); });
    return pieces;
}
} // namespace

const std::vector<ArtPiece>& artCatalog()
{
    // Thread-safe one-time initialisation under the C++ rules for local statics.
    static const std::vector<ArtPiece> catalog = buildCatalog();
    return catalog;
}

juce::Image renderPiece (const ArtPiece& piece, const ArtFonts& fonts)
{
    // The final argument clears the image to transparent black, which is what every painter
    // expects.
    juce::Image image (juce::Image::ARGB, piece.width, piece.height, true, juce::SoftwareImageType());
    piece.paint (image, fonts);
    return image;
}

juce::String generateArt (const ArtFonts& fonts, const juce::File& imageFolder)
{
    for (const auto& piece : artCatalog())
    {
        const auto target = imageFolder.getChildFile (piece.path);
        // Makes the subfolder needed by paths such as "about/…". A failure here shows up later as
        // the stream not opening.
        target.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so the old PNG is deleted first.
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat png;
        // Pieces written before the failing one stay on disk, and the message names only the
        // failing file.
        if (! out.openedOk() || ! png.writeImageToStream (renderPiece (piece, fonts), out))
            return "cannot write " + target.getFullPathName();
    }
    return {};
}
} // namespace solavin2::art
