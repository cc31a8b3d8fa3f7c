/*
 * Renders previews of the plugin editor by combining PNG pictures from a folder with text and
 * vector shapes, all placed by the layout constants. Pictures loads one named picture, and
 * drawEditor paints a full window with the drawer open or closed. drawEditor builds each control
 * from the small helpers above it and uses fixed sample values and texts. makeEditorPreview draws
 * one view into a fresh image. makeDetailSheet enlarges chosen regions of the open view and the
 * small catalogue pictures for pixel checks, makeFontSheet shows each face at each size, and
 * makeContactSheet puts both views side by side with every catalogue picture below them.
 */
#include "tools/artgen/ArtCatalog.h"

namespace solavin2::art
{
namespace
{
using namespace layout;

// Loads "<name>.png" from the folder on every call, with no caching. If the file is missing or
// unreadable, JUCE returns a null image whose size is 0×0, so the drawing calls that use it paint
// nothing.
struct Pictures
{
    const juce::File folder;
    juce::Image operator() (const juce::String& name) const
    {
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (name + ".png"));
    }
};

// Maps value in 0..1 onto the track after keeping thumb radius r free at each end. Vertical tracks
// are inverted so that 1 sits at the top. For example, h=200, r=10 and value 0.8 give pos = y + 10
// + 0.2·180 = y + 46. The thumb is centred across the track using integer halves, and
// paintLevelStrip reproduces those same halves so the slot lines up with the thumb.
void drawThumb (juce::Graphics& g, const juce::Image& thumb, Rect slider, float value, bool vertical)
{
    const int r = thumbRadius ({ thumb.getWidth(), thumb.getHeight() });
    if (vertical)
    {
        const float pos = (float) (slider.y + r) + (1.0f - value) * (float) (slider.h - 2 * r);
        g.drawImageAt (thumb, slider.x + slider.w / 2 - thumb.getWidth() / 2, juce::roundToInt (pos) - thumb.getHeight() / 2);
    }
    else
    {
        const float pos = (float) (slider.x + r) + value * (float) (slider.w - 2 * r);
        g.drawImageAt (thumb, juce::roundToInt (pos) - thumb.getWidth() / 2, slider.y + slider.h / 2 - thumb.getHeight() / 2);
    }
}

// Draws the whole unlit picture and then copies only the lit part of the lit picture over it. The
// source rectangles use coordinates inside the lit picture, so both pictures must share the
// meter's own layout.
void drawMeter (juce::Graphics& g, const juce::Image& off, const juce::Image& on, Rect bounds, int lit, bool clip)
{
    g.drawImageAt (off, bounds.x, bounds.y);
    // Lit segments count up from meterBaseLine. With lit=3, extent is 2·meterSegmentStep +
    // meterSegmentSize, and that many pixel rows above the baseline are copied. When lit is 0,
    // nothing lit is drawn.
    if (lit > 0)
    {
        const int extent = (lit - 1) * meterSegmentStep + meterSegmentSize;
        g.drawImage (on, bounds.x, bounds.y + meterBaseLine - extent, bounds.w, extent, 0, meterBaseLine - extent, bounds.w, extent);
    }
    // The clip lamp is copied from the same region of the lit picture that paintMeterAt fills as
    // the lamp.
    if (clip)
        g.drawImage (on, bounds.x, bounds.y + meterClipPosition - meterClipSize, bounds.w, meterClipSize, 0,
                     meterClipPosition - meterClipSize, bounds.w, meterClipSize);
}

// Loads both knob pictures on each call and centres the base in the cell's cellKnob area.
void drawKnob (juce::Graphics& g, const Pictures& pic, juce::Point<int> cell, float value)
{
    const auto base = pic ("parameter-knob-base"), dot = pic ("parameter-knob-dot");
    const int left = cell.x + cellKnob.x + (cellKnob.w - base.getWidth()) / 2;
    const int top = cell.y + cellKnob.y + (cellKnob.h - base.getHeight()) / 2;
    g.drawImageAt (base, left, top);
    // Angle a moves linearly from knobStartAngle to knobEndAngle. The dot sits on a circle of
    // knobDotRadius around knobDotCentre, measured from the base's top-left. Using sin for x and
    // −cos for y puts a=0 straight up and makes larger angles turn clockwise on screen.
    // paintKnobBase draws its knob around that same centre.
    const float a = knobStartAngle + value * (knobEndAngle - knobStartAngle);
    g.drawImageTransformed (dot, juce::AffineTransform::translation ((float) left + knobDotCentreX + knobDotRadius * std::sin (a) - (float) dot.getWidth() * 0.5f,
                                                                     (float) top + knobDotCentreY - knobDotRadius * std::cos (a) - (float) dot.getHeight() * 0.5f));
}

// Draws a flat combo box: a dark vertical gradient, accent text inset 6 px, and a small downward
// triangle 14 px from the right edge.
void drawCombo (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<float> area, const juce::String& text)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF262626), 0.0f, area.getY(), juce::Colour (0xFF1D1D1D), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area.reduced (1.0f), 2.0f);
    g.setColour (colours::accent);
    g.setFont (fonts.text (14.0f));
    g.drawText (text, area.reduced (6.0f, 0.0f), juce::Justification::centredLeft, false);
    juce::Path arrow;
    const float ax = area.getRight() - 14.0f, ay = area.getCentreY();
    arrow.addTriangle (ax - 4.5f, ay - 2.5f, ax + 4.5f, ay - 2.5f, ax, ay + 2.5f);
    g.fillPath (arrow);
}

// Paints one editor window at the current origin. Because of this, makeContactSheet can call it
// twice at different offsets.
void drawEditor (juce::Graphics& g, const Pictures& pic, const ArtFonts& fonts, bool open)
{
    const int width = windowWidthWithoutPresets, height = open ? windowHeightDrawerOpen : windowHeightDrawerClosed;
    const int s = frameLeftWithoutPresets;
    // The clip limits painting to the window size, so nothing spills into the neighbouring view on
    // the contact sheet.
    g.reduceClipRegion (0, 0, width, height);
    // The wood is drawn first, and the dark frame strips that follow cover its edges.
    g.drawImageAt (pic (open ? "bg-wood-big" : "bg-wood-small"), s, corePanelTop);
    g.setColour (colours::dark);
    g.fillRect (0, 0, s, height);
    g.fillRect (0, 0, width, corePanelTop);
    g.fillRect (0, height - frameBottom, width, frameBottom);
    g.fillRect (width - frameRight, 0, frameRight, height);
    g.drawImageAt (pic ("preset-open-normal"), 3, 32);

    // This saved state lasts until the function returns. The bottom bar's setOrigin further down
    // is therefore relative to (0, corePanelTop), which is why it subtracts corePanelTop.
    juce::Graphics::ScopedSaveState panelState (g);
    g.setOrigin (0, corePanelTop);
    g.drawImageAt (pic (open ? "hw-open" : "hw-closed"), hardwareOrigin.x, hardwareOrigin.y);

    // Sample lit counts. Only the output left meter shows its clip lamp.
    drawMeter (g, pic ("vmeter-inL-off"), pic ("vmeter-inL-on"), inLMeter, 22, false);
    drawMeter (g, pic ("vmeter-inR-off"), pic ("vmeter-inR-on"), inRMeter, 20, false);
    drawMeter (g, pic ("vmeter-outL-off"), pic ("vmeter-outL-on"), outLMeter, 31, true);
    drawMeter (g, pic ("vmeter-outR-off"), pic ("vmeter-outR-on"), outRMeter, 27, false);

    drawCombo (g, fonts, toFloat (algoCombo), "HALL");
    const char* tabs[] { "General", "Early", "Late", "Mod", "EQ", "Gate" };
    for (int i = 0; i < tabCount; ++i)
    {
        const auto r = toFloat (tabButton (i));
        // Tab 1 is drawn as the selected one: an accent fill with dark text.
        if (i == 1)
        {
            g.setColour (colours::accent);
            g.fillRoundedRectangle (r, 1.0f);
        }
        g.setColour (i == 1 ? colours::dark : colours::accent);
        g.setFont (fonts.text (14.0f));
        g.drawText (tabs[i], r, juce::Justification::centred, false);
    }
    // Tabs 4 and 5 have enable buttons. Tab 4's button is filled as on, and tab 5's is a dark disc
    // with an accent ring.
    for (const int i : { 4, 5 })
    {
        const auto r = toFloat (tabEnableButton (i));
        g.setColour (i == 4 ? colours::accent : colours::dark);
        g.fillEllipse (r.reduced (1.5f));
        g.setColour (colours::accent);
        g.drawEllipse (r.reduced (1.5f), 1.0f);
    }

    {
        // This nested save state undoes the tab-panel origin before the sliders, which use
        // core-panel coordinates.
        juce::Graphics::ScopedSaveState cellState (g);
        g.setOrigin (tabPanel.x, tabPanel.y);
        const char* labels[] { "Pre-delay", "Decay", "Size", "Diffusion", "Early Type", "" };
        const char* values[] { "24.0 ms", "2.35 s", "78 %", "1/8", "", "" };
        for (int k = 0; k < 6; ++k)
        {
            if (k == 5)
                break;   // the two-cell menu takes cells 4 and 5
            const auto o = cellOrigin (k);
            // Cells 0–3 are knobs. Cell 4 is the double-width menu, so its label is 216 px wide
            // instead of 108.
            const bool knob = k < 4;
            g.drawImageAt (pic (knob ? "parameter-knob-bg" : (k == 4 ? "parameter-combo-bg-double" : "parameter-combo-bg-single")), o.x, o.y);
            g.setColour (colours::accent);
            g.setFont (fonts.text (12.0f));
            g.drawText (labels[k], toFloat (cellLabel).translated ((float) o.x, (float) o.y).withWidth (k == 4 ? 216.0f : 108.0f), juce::Justification::centred, false);
            if (knob)
            {
                // The knob values step through 0.2, 0.4, 0.6 and 0.8.
                drawKnob (g, pic, { o.x, o.y }, 0.2f + 0.2f * (float) k);
                g.setColour (colours::accent);
                // Cell 3 is the tempo-synced parameter, so it uses the narrower cellValueSynced
                // area and shows the lit sync button.
                g.drawText (values[k], toFloat (k == 3 ? cellValueSynced : cellValue).translated ((float) o.x, (float) o.y), juce::Justification::centred, false);
                if (k == 3)
                    g.drawImageAt (pic ("parameter-knob-sync-on"), o.x + cellSyncButton.x, o.y + cellSyncButton.y);
            }
            else
            {
                // The menu spans both cells. Its width is the 216 px double cell minus its left
                // offset and the stepped-menu inset.
                drawCombo (g, fonts, { (float) o.x + cellComboX, (float) o.y + cellComboY, 216.0f - cellComboInsetStepped - cellComboX, (float) cellComboHeight }, "Cathedral");
            }
        }
    }

    // Vertical thumbs use 1 for the top. For the horizontal pan thumbs, 0 is the far left and 1
    // the far right.
    drawThumb (g, pic ("slider-big-knob"), inLevelSlider, 0.8f, true);
    drawThumb (g, pic ("slider-big-knob"), dryLevelSlider, 0.6f, true);
    drawThumb (g, pic ("slider-big-knob"), wetLevelSlider, 0.35f, true);
    drawThumb (g, pic ("slider-balance-knob"), dryLPan, 0.0f, false);
    drawThumb (g, pic ("slider-balance-knob"), dryRPan, 1.0f, false);
    drawThumb (g, pic ("slider-balance-knob"), wetLPan, 0.3f, false);
    drawThumb (g, pic ("slider-balance-knob"), wetRPan, 0.7f, false);
    g.setFont (fonts.text (14.0f));
    g.setColour (colours::accent);
    g.drawText ("0.0", toFloat (inLevelDisplay), juce::Justification::centred, false);
    g.drawText ("-6.0", toFloat (dryLevelDisplay), juce::Justification::centred, false);
    g.drawText ("-12.5", toFloat (wetLevelDisplay), juce::Justification::centred, false);
    for (const auto r : { dryEnableButton, wetEnableButton })
    {
        g.setColour (colours::accent);
        g.fillEllipse (toFloat (r).reduced (1.5f));
    }

    // Slot 4 has no name or value. It is also skipped for thumbs below.
    const char* smartNames[] { "Decay", "Size", "Pre-delay", "Diffusion", "", "Damping" };
    const char* smartValues[] { "2.35 s", "78 %", "24.0 ms", "1/8", "", "6.2 kHz" };
    for (int i = 0; i < smartFaderCount; ++i)
    {
        g.setColour (colours::accent);
        g.setFont (fonts.text (12.0f));
        g.drawText (smartNames[i], toFloat (smartLabel (i)), juce::Justification::centred, false);
        g.setFont (fonts.text (17.0f));
        g.drawText (smartValues[i], toFloat (smartDisplay (i)), juce::Justification::centred, false);
        // Only fader 3 has a sync button.
        if (i == 3)
            g.drawImageAt (pic ("smart-sync-off"), smartSyncButton (i).x, smartSyncButton (i).y);
        // Thumbs exist only with the drawer open. Each fader has its own picture,
        // "slider-smartN-knob", and takes the value 0.15·(i+1), so fader 5 sits at 0.9.
        if (open && i != 4)
            drawThumb (g, pic ("slider-smart" + juce::String (i) + "-knob"), smartSlider (i), 0.15f * (float) (i + 1), true);
    }
    // The button shows the action it would take: close when open, open when closed.
    g.drawImageAt (pic (open ? "drawer-close-normal" : "drawer-open-normal"), drawerButton.x, drawerButton.y);

    if (! open)
    {
        // The closed view also shows the preferences panel over the controls.
        juce::Graphics::ScopedSaveState prefsState (g);
        g.setOrigin (preferencesPanel.x, preferencesPanel.y);
        g.drawImageAt (pic ("bg-preferences"), 0, 0);
        const char* toggles[] { "Ask confirmation when losing unsaved changes", "Ask confirmation when overwriting another preset",
                                "Don't change IN, DRY and WET upon preset loading" };
        g.setFont (fonts.text (14.0f));
        // Toggles 0 and 2 are drawn checked with an accent dot, and toggle 1 is left empty.
        for (int i = 0; i < 3; ++i)
        {
            const auto r = toFloat (preferencesToggle (i));
            g.setColour (juce::Colour (0xFF2A2A2A));
            g.fillRoundedRectangle (r.getX() + 4.0f, r.getCentreY() - 7.0f, 14.0f, 14.0f, 3.0f);
            if (i != 1)
            {
                g.setColour (colours::accent);
                g.fillEllipse (r.getX() + 7.5f, r.getCentreY() - 3.5f, 7.0f, 7.0f);
            }
            g.setColour (colours::grey);
            g.drawText (toggles[i], r.withTrimmedLeft (26.0f), juce::Justification::centredLeft, false);
        }
        for (const auto& [r, text] : { std::pair<Rect, const char*> { preferencesResetButton, "Restore Smart Faders factory associations" },
                                       { preferencesCloseButton, "X" } })
        {
            const auto area = toFloat (r).reduced (1.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF363636), 0.0f, area.getY(), juce::Colour (0xFF212121), 0.0f, area.getBottom(), false));
            g.fillRoundedRectangle (area, 3.0f);
            // Only the close button is narrower than 30 px, so this check gives the "X" accent
            // text and the wide reset button grey text.
            g.setColour (r.w < 30 ? colours::accent : colours::grey);
            g.drawText (text, area, juce::Justification::centred, false);
        }
    }

    // Bottom bar.
    g.setOrigin (0, height - corePanelTop - bottomBarHeight);
    // The origin set just above lands at window height − bottomBarHeight once the still-active
    // corePanelTop offset is added. Undo and redo get empty labels here because their icons are
    // drawn over them afterwards, 8 px right and 7 px down.
    for (const auto& [r, text] : { std::pair<Rect, const char*> { bottomPreferencesButton, "Preferences" },
                                   { bottomManualButton, "Manual" }, { bottomAboutButton, "About" },
                                   { bottomTooltipsButton, "?" }, { bottomUndoButton, "" }, { bottomRedoButton, "" } })
    {
        const auto area = toFloat (r).reduced (0.5f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF363636), 0.0f, area.getY(), juce::Colour (0xFF212121), 0.0f, area.getBottom(), false));
        g.fillRect (area);
        g.setColour (juce::Colours::black);
        g.drawRect (area, 1.0f);
        g.setColour (colours::grey);
        g.setFont (fonts.text (14.0f));
        g.drawText (text, area, juce::Justification::centred, false);
    }
    g.drawImageAt (pic ("button-undo"), bottomUndoButton.x + 8, bottomUndoButton.y + 7);
    g.drawImageAt (pic ("button-redo"), bottomRedoButton.x + 8, bottomRedoButton.y + 7);
}
} // namespace

// Creates a cleared RGB image the size of the window for the chosen drawer state and paints one
// editor into it.
juce::Image makeEditorPreview (const juce::File& imageFolder, const ArtFonts& fonts, bool drawerOpen)
{
    juce::Image image (juce::Image::RGB, windowWidthWithoutPresets,
                       drawerOpen ? windowHeightDrawerOpen : windowHeightDrawerClosed, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawEditor (g, Pictures { imageFolder }, fonts, drawerOpen);
    return image;
}

// Uses the open view. The region rectangles are in core-panel coordinates, so corePanelTop is
// added to their y when sampling.
juce::Image makeDetailSheet (const juce::File& imageFolder, const ArtFonts& fonts)
{
    const auto editor = makeEditorPreview (imageFolder, fonts, true);
    // Editor regions worth checking pixel by pixel, shown three times larger.
    const juce::Rectangle<int> regions[] { { 50, 85, 95, 250 }, { 475, 85, 145, 250 }, { 148, 146, 216, 86 },
                                           { 50, 335, 200, 50 }, { 55, 395, 150, 25 }, { 70, 540, 160, 110 } };
    constexpr int zoom = 3, gap = 8;
    // The sheet starts with a generous fixed height and is cropped to the rows actually used
    // before it is returned.
    juce::Image sheet (juce::Image::RGB, 1400, 2400, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF3C3C3C));
    // Low resampling quality keeps the enlarged pixels as visible blocks instead of smoothing
    // them.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    int x = gap, y = gap, rowHeight = 0;
    for (const auto& r : regions)
    {
        // Regions flow left to right and wrap once the next one would pass the right edge. Traced:
        // x=8, and a 95-wide region enlarged to 285 moves x to 301. The next region (435) ends at
        // 736, and 648 ends exactly at 1392 ≤ 1400. The fourth region (600) wraps, and y grows by
        // the row's tallest piece, 750, plus the 8 px gap.
        if (x + r.getWidth() * zoom > sheet.getWidth())
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        g.drawImage (editor, x, y, r.getWidth() * zoom, r.getHeight() * zoom, r.getX(), r.getY() + corePanelTop, r.getWidth(), r.getHeight());
        x += r.getWidth() * zoom + gap;
        rowHeight = juce::jmax (rowHeight, r.getHeight() * zoom);
    }
    // Small pictures four times larger, on the panel's colour.
    for (const auto& piece : artCatalog())
    {
        // Only catalogue pieces up to 62×72 are enlarged here. The test uses the catalogue's
        // sizes, while the drawing below uses the loaded picture's own size.
        if (piece.width > 62 || piece.height > 72)
            continue;
        // Catalogue paths carry an extension, and Pictures adds ".png" itself, so everything from
        // the last dot on is dropped first.
        const auto image = Pictures { imageFolder } (piece.path.upToLastOccurrenceOf (".", false, false));
        const int w = image.getWidth() * 4, h = image.getHeight() * 4;
        if (x + w > sheet.getWidth())
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        g.setColour (colours::panelBottom);
        g.fillRect (x, y, w, h);
        g.drawImage (image, x, y, w, h, 0, 0, image.getWidth(), image.getHeight());
        x += w + gap;
        rowHeight = juce::jmax (rowHeight, h);
    }
    // Crops the sheet just below the last row, keeping one gap of margin.
    return sheet.getClippedImage ({ 0, 0, sheet.getWidth(), y + rowHeight + gap });
}

// Samples each face at each size on its own 24 px row. The height is 3 faces × 4 sizes × 24 px
// plus two margins, which comes to 320.
juce::Image makeFontSheet (const ArtFonts& fonts)
{
    const int margin = 16;
    const float sizes[] { 12.0f, 14.0f, 17.0f, 18.0f };
    juce::Image sheet (juce::Image::RGB, 900, 3 * 4 * 24 + 2 * margin, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (colours::dark);
    const int sheetWidth = sheet.getWidth(), fontTop = margin;
    int row = 0;
    for (const auto& face : { fonts.bold, fonts.plain, fonts.digital })
        for (const float size : sizes)
        {
            // The digital face is recognised by comparing typeface pointers and is shown in the
            // accent colour.
            g.setColour (face == fonts.digital ? colours::accent : juce::Colours::white);
            g.setFont (juce::Font (face).withHeight (size));
            // Each row shows the face's name, its style and its size to one decimal, followed by
            // the same fixed sample text. row++ advances once per line drawn.
            g.drawText (face->getName() + " " + face->getStyle() + " " + juce::String (size, 1)
                            + juce::String (juce::CharPointer_UTF8 ("   SOLAVIN 2  0123456789  Pre-delay 2.35 s -6.0 dB  "
                                                                    "\xc3\x84\xc3\x96\xc3\x9c \xc3\xa9\xc3\xa8 \xc2\xb5s")),
                        margin, fontTop + row++ * 24, sheetWidth - 2 * margin, 24, juce::Justification::centredLeft, false);
        }
    return sheet;
}

// Works in two passes. It first places every picture to learn the total height, and only then
// allocates the sheet and draws.
juce::Image makeContactSheet (const juce::File& imageFolder, const ArtFonts& fonts)
{
    const Pictures pic { imageFolder };
    // The width fits both editor views side by side with a margin before, between and after them.
    const int margin = 16, sheetWidth = 2 * windowWidthWithoutPresets + 3 * margin;

    // Flow the single pictures below the two editor views.
    struct Placed { juce::String name; juce::Image image; juce::Point<int> at; };
    std::vector<Placed> placed;
    // The pictures start below the taller, open view.
    int x = margin, y = windowHeightDrawerOpen + 2 * margin, rowHeight = 0;
    for (const auto& piece : artCatalog())
    {
        const auto name = piece.path.upToLastOccurrenceOf (".", false, false);
        auto image = pic (name);
        // Each cell is at least 90 px wide so that short pictures leave room for their names.
        const int cellWidth = juce::jmax (image.getWidth(), 90);
        if (x + cellWidth > sheetWidth - margin)
        {
            x = margin;
            // Each row advances by its tallest picture plus an 18 px caption band and a margin.
            // The sheet height below adds the same amount for the last row.
            y += rowHeight + 18 + margin;
            rowHeight = 0;
        }
        placed.push_back ({ name, image, { x, y } });
        x += cellWidth + margin;
        rowHeight = juce::jmax (rowHeight, image.getHeight());
    }

    juce::Image sheet (juce::Image::RGB, sheetWidth, y + rowHeight + 18 + margin, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF3C3C3C));
    {
        // Each view gets its own saved state, so the first origin does not add to the second.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (margin, margin);
        drawEditor (g, pic, fonts, true);
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (2 * margin + windowWidthWithoutPresets, margin);
        drawEditor (g, pic, fonts, false);
    }
    for (const auto& p : placed)
    {
        g.setColour (juce::Colour (0xFF5A5A5A));
        // A 1 px frame just outside each picture shows its exact bounds, even where the picture is
        // transparent or dark.
        g.drawRect (p.at.x - 1, p.at.y - 1, p.image.getWidth() + 2, p.image.getHeight() + 2);
        g.drawImageAt (p.image, p.at.x, p.at.y);
        g.setColour (juce::Colours::white);
        g.setFont (fonts.text (10.0f, false));
        g.drawText (p.name, p.at.x, p.at.y + p.image.getHeight() + 3, 200, 12, juce::Justification::topLeft, false);
    }

    return sheet;
}
} // namespace solavin2::art
