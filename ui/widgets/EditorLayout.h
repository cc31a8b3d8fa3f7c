#pragma once

// Pixel layout of the editor, shared by the editor's components and by the
// generator that draws the pictures they sit on: wells, tracks, plates and
// screens in the artwork are placed from these numbers, so moving a control
// here moves its picture too. Plain constants, no JUCE.
//
// Coordinates are in the core editor panel's own space unless a name says
// otherwise; the hardware pictures are drawn at hardwareOrigin, so a panel x
// becomes an image x by subtracting hardwareOrigin.x.

#include "model/Palette.h"

namespace solavin2::layout
{
struct Rect
{
    int x, y, w, h;

    constexpr int right() const noexcept { return x + w; }
    constexpr int bottom() const noexcept { return y + h; }
    constexpr Rect translated (int dx, int dy) const noexcept { return { x + dx, y + dy, w, h }; }
};

struct Point
{
    int x, y;
};

//==============================================================================
// The product palette under the layout's names.
constexpr unsigned int colourDark = kq::paletteDarkGrey;
constexpr unsigned int colourGrey = kq::paletteGrey;
constexpr unsigned int colourAccent = kq::paletteRed;

//==============================================================================
// Editor window (the shell around the core panel and the preset browser).
constexpr int windowWidthWithPresets = 890;
constexpr int windowWidthWithoutPresets = 667;
constexpr int windowHeightDrawerOpen = 742;
constexpr int windowHeightDrawerClosed = 509;
constexpr int browserWidth = 223;
constexpr int corePanelTop = 5;           // the core panel and the wood start 5 pixels down
constexpr int frameLeftWithoutPresets = 8;  // wood's left edge when the browser is hidden
constexpr int frameRight = 8;             // dark band on the right edge
constexpr int frameBottom = 37;           // dark band at the bottom (bottom bar)
constexpr Point woodImageSizeTall { 890, 1002 };
constexpr Point woodImageSizeShort { 890, 521 };
constexpr int presetTabTop = 32;          // the presets tab button, beside the core panel's left edge
constexpr int presetTabOffsetWithPresets = -5;
constexpr int presetTabOffsetWithoutPresets = 3;
constexpr int aboutTextWidth = 330;       // the about box's text column, centred

// Frame colours of the window (opaque grey levels) and its shadows.
constexpr unsigned int frameBand = colourDark;      // (31, 31, 31)
constexpr unsigned int frameLight = 0xFF4C4C4C;     // (76, 76, 76)
constexpr unsigned int sunkenPanelRim = 0xFF313131; // (49, 49, 49), then 18, 21, 22 inwards
constexpr unsigned int sunkenPanelShades[] { 0xFF121212, 0xFF151515, 0xFF161616 };

//==============================================================================
// Core panel.
constexpr int panelWidth = 667;
constexpr int drawerOpenMinHeight = 626;  // taller than 625 means the drawer is open
constexpr int bottomBarWidth = 668;
constexpr int bottomBarHeight = 35;
constexpr Point hardwareOrigin { 30, 0 };
constexpr Point hardwareOpenSize { 618, 684 };
constexpr Point hardwareClosedSize { 618, 458 };
constexpr Rect hardwareSprite { 30, 0, 618, 719 };

//==============================================================================
// Level meters: two pictures (all off, all on) of which the lit part is shown.
constexpr Point meterSize { 16, 206 };
constexpr Rect inLMeter { 58, 109, 16, 206 };
constexpr Rect inRMeter { 74, 109, 16, 206 };
constexpr Rect outLMeter { 575, 109, 16, 206 };
constexpr Rect outRMeter { 591, 109, 16, 206 };
constexpr int meterSegmentCount = 31;
constexpr int meterSegmentSize = 5;
constexpr int meterSegmentStep = 6;
constexpr int meterBaseLine = 201;        // segment k spans [baseLine - step k - size, baseLine - step k)
constexpr int meterClipPosition = 15;     // clip lamp spans [position - size, position)
constexpr int meterClipSize = 10;

constexpr int meterSegmentTop (int k) noexcept { return meterBaseLine - meterSegmentStep * k - meterSegmentSize; }

//==============================================================================
// Algorithm selector, tabs and the tab panels with their cells.
constexpr Rect algoCombo { 145, 88, 329, 25 };
constexpr int tabCount = 6;
constexpr Rect tabButton (int i) noexcept { return { 146 + 55 * i, 118, 52, 20 }; }
constexpr Rect tabEnableButton (int i) noexcept { return { 189 + 55 * i, 119, 8, 8 }; }
constexpr Rect tabPanel { 148, 141, 324, 172 };

constexpr int cellColumns = 3;
constexpr Point cellSize { 108, 86 };
constexpr Point cellOrigin (int k) noexcept { return { cellSize.x * (k % cellColumns), cellSize.y * (k / cellColumns) }; }

// Parts of a cell, relative to its origin.
constexpr Rect cellLabel { 0, 6, 108, 12 };
constexpr Rect cellKnob { 35, 18, 36, 38 };
constexpr Rect cellValue { 24, 61, 57, 12 };
constexpr Rect cellValueSynced { 24, 61, 43, 12 };
constexpr Rect cellEditor { 22, 57, 61, 20 };
constexpr Rect cellEditorSynced { 22, 57, 46, 20 };
constexpr Rect cellSyncButton { 63, 57, 17, 17 };
constexpr int cellComboX = 5, cellComboY = 30, cellComboHeight = 25;
constexpr int cellComboInset = 5;          // right inset of a one-cell menu
constexpr int cellComboInsetStepped = 46;  // right inset of a two-cell menu with step buttons
constexpr Rect cellDecButton { 172, 30, 19, 25 };
constexpr Rect cellIncButton { 190, 30, 19, 25 };
constexpr Point cellBackgroundSingle { 107, 85 };
constexpr Point cellBackgroundDouble { 215, 85 };

// Parameter knob picture: the dot travels on a circle about a fixed point of
// the base picture.
constexpr Point knobBaseSize { 37, 38 };
constexpr Point knobDotSize { 7, 6 };
constexpr float knobDotCentreX = 18.5f;
constexpr float knobDotCentreY = 14.5f;
constexpr float knobDotRadius = 9.0f;
// The knobs keep the slider's default rotary arc: 1.2 pi to 2.8 pi radians,
// clockwise from twelve o'clock (0.8 pi either side of the top).
constexpr float knobStartAngle = 3.76991118f;
constexpr float knobEndAngle = 8.79645943f;

// Displays that fill a tab panel instead of cells.
constexpr Point bandDisplaySize { 323, 171 };
constexpr Rect sourcePad { 0, 0, 216, 172 };
constexpr Point sourcePadImageSize { 215, 171 };

//==============================================================================
// Input, dry and wet levels.
constexpr Rect inLevelDisplay { 94, 112, 42, 22 };
constexpr Rect inLevelSlider { 104, 144, 22, 169 };
constexpr Rect dryEnableButton { 516, 89, 8, 8 };
constexpr Rect dryLevelDisplay { 484, 113, 42, 22 };
constexpr Rect dryLevelSlider { 494, 144, 22, 139 };
constexpr Rect dryLPan { 488, 294, 34, 6 };
constexpr Rect dryRPan { 488, 302, 34, 6 };
constexpr Rect wetEnableButton { 560, 89, 8, 8 };
constexpr Rect wetLevelDisplay { 528, 113, 42, 22 };
constexpr Rect wetLevelSlider { 538, 144, 22, 139 };
constexpr Rect wetLPan { 532, 294, 34, 6 };
constexpr Rect wetRPan { 532, 302, 34, 6 };

constexpr Point levelThumbSize { 17, 29 };
constexpr Point panThumbSize { 6, 6 };
constexpr Point smartThumbSize { 40, 27 };

// A linear slider's thumb centre travels between the slider's ends inset by
// the thumb radius (half the thumb picture's larger side), the way the
// thumb look-and-feel reports it to the slider.
constexpr int thumbRadius (Point thumb) noexcept { return (thumb.x > thumb.y ? thumb.x : thumb.y) / 2; }
constexpr int trackStart (int sliderStart, Point thumb) noexcept { return sliderStart + thumbRadius (thumb); }
constexpr int trackEnd (int sliderStart, int sliderLength, Point thumb) noexcept
{
    return sliderStart + sliderLength - thumbRadius (thumb);
}

//==============================================================================
// Preferences panel.
constexpr Rect preferencesPanel { 47, 75, 570, 302 };
constexpr Rect preferencesToggle (int i) noexcept { return { 117, 35 + 35 * i, 340, 30 }; }
constexpr Rect preferencesResetButton { 117, 150, 335, 30 };
constexpr Rect preferencesCloseButton { 540, 5, 25, 25 };

//==============================================================================
// Smart faders: a display row (label, value, sync button) and, with the
// drawer open, a big slider under each.
constexpr int smartFaderCount = 6;
constexpr int smartFaderX (int i) noexcept { return 56 + (463 * i) / 5; }
constexpr Rect smartLabel (int i) noexcept { return { smartFaderX (i), 337, 89, 16 }; }
constexpr Rect smartDisplay (int i) noexcept { return { smartFaderX (i), 353, 89, 14 }; }
constexpr Rect smartDisplaySlider (int i) noexcept { return { smartFaderX (i), 337, 89, 32 }; }
constexpr Rect smartSyncButton (int i) noexcept { return { smartFaderX (i) + 72, 337, 17, 17 }; }
constexpr Rect smartEditor (int i) noexcept { return { smartFaderX (i) + 2, 349, 86, 21 }; }
constexpr Rect smartSlider (int i) noexcept { return { 84 + (454 * i) / 5, 452, 42, 200 }; }
constexpr Rect smartDisplayHighlight (int i) noexcept { return { 56 + (463 * i) / 5, 336, 90, 36 }; }
constexpr Rect smartSliderHighlight (int i) noexcept { return { 75 + (454 * i) / 5, 447, 70, 200 }; }
constexpr Point smartDragImageSize { 46, 18 };

//==============================================================================
// Buttons.
constexpr Rect drawerButton { 66, 399, 16, 15 };
constexpr Point drawerButtonSize { 16, 15 };
constexpr Point presetTabButtonSize { 15, 16 };
constexpr Point syncButtonSize { 17, 17 };
constexpr Point undoRedoImageSize { 10, 11 };

// Bottom bar, relative to its own top-left corner.
constexpr Rect bottomPreferencesButton { 352, 0, 91, 25 };
constexpr Rect bottomManualButton { 442, 0, 71, 25 };
constexpr Rect bottomAboutButton { 512, 0, 71, 25 };
constexpr Rect bottomTooltipsButton { 582, 0, 26, 25 };
constexpr Rect bottomUndoButton { 610, 0, 26, 25 };
constexpr Rect bottomRedoButton { 635, 0, 26, 25 };

//==============================================================================
// About box pictures.
constexpr Point productLogoSize { 178, 30 };
constexpr Point formatLogoSquare { 60, 60 };
constexpr Point formatLogoWide { 60, 37 };
constexpr Point makerLogoSize { 62, 72 };
} // namespace solavin2::layout
