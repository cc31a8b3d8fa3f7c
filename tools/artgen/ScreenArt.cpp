/*
 * Paints the fixed backdrops of the editor: the screen panels, the preferences panel and the
 * plates behind knob and menu cells. Two private helpers supply the shared looks, a dark glass
 * with a double edge and a raised plate with a faint highlight, and the public painters add their
 * extras on top. The preferences plate, the knob scale and the value window take their positions
 * from the layout constants, so they line up with the controls drawn over them only while those
 * values hold.
 */
#include "tools/artgen/ArtPainters.h"

namespace solavin2::art
{
namespace
{
using namespace layout;

void paintScreenGlass (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The gradient runs top to bottom; both ends sit at x 0 because only y matters.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF141414), 0.0f, area.getY(),
                                             juce::Colour (0xFF080808), 0.0f, area.getBottom(), false));
    g.fillRect (area);
    g.setColour (juce::Colour (0xFF262626));
    g.drawRect (area, 1.0f);
    g.setColour (juce::Colours::black);
    g.drawRect (area.reduced (1.0f), 1.0f);
}

void paintCellPlate (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF202020), 0.0f, area.getY(),
                                             juce::Colour (0xFF161616), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // Row 1 is absolute, so it lies just inside the top edge only when the area starts at y 0, as
    // it does for the image bounds the callers here pass.
    g.drawHorizontalLine (1, area.getX() + 3.0f, area.getRight() - 3.0f);
}
} // namespace

void paintBandScreen (juce::Image& image)
{
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    paintScreenGlass (g, area);
}

void paintSourceScreen (juce::Image& image)
{
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    paintScreenGlass (g, area);
    // A soft pool of light around the listening point at the bottom centre.
    g.setGradientFill (juce::ColourGradient (colours::accent.withAlpha (0.10f), area.getCentreX(), area.getBottom() - 10.0f,
                                             juce::Colours::transparentBlack, area.getCentreX(), area.getY() + 30.0f, true));
    // The fill is inset 2 px so the double border from paintScreenGlass stays visible.
    g.fillRect (area.reduced (2.0f));
}

void paintPreferences (juce::Image& image, const ArtFonts& fonts)
{
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    g.setColour (juce::Colour (0xFF4C4C4C));
    // A radius-6 fill under a radius-5 fill inset 1 px leaves a 1 px lighter rim.
    g.fillRoundedRectangle (area, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF242424), 0.0f, 0.0f,
                                             juce::Colour (0xFF181818), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area.reduced (1.0f), 5.0f);

    drawEngraved (g, "PREFERENCES", { 16.0f, 8.0f, 300.0f, 18.0f }, juce::Justification::centredLeft,
                  fonts.text (14.0f).withExtraKerningFactor (0.2f), juce::Colours::white);
    g.setColour (colours::accent);
    // An accent bar under the title, then a dark row 30 and a faint light row 31, which together
    // read as a groove.
    g.fillRect (16.0f, 27.0f, 36.0f, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawHorizontalLine (30, 16.0f, area.getRight() - 16.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine (31, 16.0f, area.getRight() - 16.0f);

    // The toggles and the reset button sit on one inset plate.
    const auto first = preferencesToggle (0);
    // The plate reaches 12 px past each side of the toggle width and from 3 px above the first
    // toggle to 10 px below the reset button. It assumes the toggles are stacked above the reset
    // button.
    const juce::Rectangle<float> plate ((float) first.x - 12.0f, (float) first.y - 3.0f, (float) first.w + 24.0f,
                                        (float) (preferencesResetButton.bottom() - first.y) + 10.0f);
    drawWell (g, plate, 5.0f, juce::Colour (0xFF141414));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The divider sits 8 px above the reset button and is inset 8 px from the plate's sides.
    g.drawHorizontalLine (preferencesResetButton.y - 8, plate.getX() + 8.0f, plate.getRight() - 8.0f);

    // The product's name, faintly, in the free lower corner.
    drawEngraved (g, "SOLAVIN 2", area.withTrimmedTop (area.getHeight() - 60.0f).reduced (20.0f, 10.0f),
                  juce::Justification::bottomRight, fonts.text (34.0f).withExtraKerningFactor (0.06f),
                  juce::Colours::white.withAlpha (0.06f));
}

void paintKnobCell (juce::Image& image)
{
    juce::Graphics g (image);
    paintCellPlate (g, image.getBounds().toFloat());

    // Scale around the knob: dots along its travel, left clear under the
    // label at the top, brighter at both ends.
    const float cx = (float) cellKnob.x + knobDotCentreX, cy = (float) cellKnob.y + knobDotCentreY;
    const float radius = 17.5f;
    // Eleven dots at even steps: dot i sits at start + (end - start) * i / 10.
    for (int i = 0; i <= 10; ++i)
    {
        const float a = knobStartAngle + (knobEndAngle - knobStartAngle) * (float) i / 10.0f;
        // Dots within 0.9 rad of twoPi are skipped; with x from sin and y from minus cos, that
        // angle points straight up, which leaves the gap under the label.
        if (std::abs (a - juce::MathConstants<float>::twoPi) < 0.9f)
            continue;
        const bool end = i == 0 || i == 10;
        const float r = end ? 1.3f : 0.9f;
        g.setColour (end ? colours::grey : colours::grey.withAlpha (0.5f));
        // Angle 0 points up and angles grow clockwise; each dot is a circle of radius r around its
        // point on the 17.5 px circle.
        g.fillEllipse (cx + radius * std::sin (a) - r, cy - radius * std::cos (a) - r, 2 * r, 2 * r);
    }

    // Value window under the knob.
    const auto window = toFloat (cellEditor).withTrimmedTop (1.0f).expanded (1.0f, 0.0f);
    drawWell (g, window, 3.0f, juce::Colour (0xFF080808));
}

void paintMenuCell (juce::Image& image)
{
    juce::Graphics g (image);
    paintCellPlate (g, image.getBounds().toFloat());
}
} // namespace solavin2::art
