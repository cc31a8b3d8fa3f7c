#pragma once

#include "tools/artgen/ArtStyle.h"

// Painters of the resource images. Each paints one picture into an image of
// exactly its final size (cleared to transparent black beforehand).
namespace solavin2::art
{
// Wood frame behind the hardware (WoodArt.cpp).
void paintWood (juce::Image& image, juce::int64 seed);

// Hardware panel and meters (HardwareArt.cpp).
void paintHardware (juce::Image& image, const ArtFonts& fonts, bool drawerOpen);
enum class MeterSide { left, right };
void paintMeter (juce::Image& image, MeterSide side, bool lit);

// Screens and cell plates (ScreenArt.cpp).
void paintBandScreen (juce::Image& image);
void paintSourceScreen (juce::Image& image);
void paintPreferences (juce::Image& image, const ArtFonts& fonts);
void paintKnobCell (juce::Image& image);
void paintMenuCell (juce::Image& image);

// Controls (ControlArt.cpp).
void paintKnobBase (juce::Image& image);
void paintKnobDot (juce::Image& image);
void paintSyncButton (juce::Image& image, bool on);
void paintLevelThumb (juce::Image& image);
void paintPanThumb (juce::Image& image);
void paintSmartThumb (juce::Image& image);
void paintSmartDrag (juce::Image& image, const ArtFonts& fonts);
enum class ButtonState { normal, over, down };
void paintDrawerButton (juce::Image& image, bool opens, ButtonState state);
void paintPresetTab (juce::Image& image, bool opens, ButtonState state);
void paintUndoRedo (juce::Image& image, bool redo);

// Logos and marks (LogoArt.cpp).
void paintProductLogo (juce::Image& image, const ArtFonts& fonts);
void paintNeutralMark (juce::Image& image, const ArtFonts& fonts, const juce::String& text);
void paintMakerMark (juce::Image& image, const ArtFonts& fonts);
} // namespace solavin2::art
