/*
 * Paints the small control pictures into images the caller supplies, with each public painter
 * drawing in its image's own pixel coordinates. The shared helpers give buttons and fader caps a
 * common look. paintSmallButton and glyphColour vary the face and glyph across the normal, over
 * and down states. chevron supplies the arrow for the drawer and preset buttons, and paintFaderCap
 * styles both the level and smart thumbs. The knob base is centred on the layout's knobDotCentre,
 * the point around which drawKnob later places the dot picture.
 */
#include "tools/artgen/ArtPainters.h"

namespace solavin2::art
{
namespace
{
using namespace layout;

// Coordinates are scaled by size: the tip is 0.35·size right of centre and the ends 0.6·size above
// and below. Rotation is about the centre and clockwise on screen, so angle 0 points right, halfPi
// down and pi left.
juce::Path chevron (juce::Point<float> centre, float size, float angle)
{
    // An open arrow head pointing right before rotation.
    juce::Path p;
    p.startNewSubPath (centre.x - size * 0.35f, centre.y - size * 0.6f);
    p.lineTo (centre.x + size * 0.35f, centre.y);
    p.lineTo (centre.x - size * 0.35f, centre.y + size * 0.6f);
    p.applyTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));
    return p;
}

void paintSmallButton (juce::Graphics& g, juce::Rectangle<float> body, float corner, ButtonState state)
{
    const bool down = state == ButtonState::down;
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (body, corner);
    const auto face = body.reduced (1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (down ? 0xFF1A1A1A : 0xFF3C3C3C), 0.0f, face.getY(),
                                             juce::Colour (down ? 0xFF262626 : 0xFF1E1E1E), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, corner - 1.0f);
    if (! down)
    {
        g.setColour (juce::Colours::white.withAlpha (state == ButtonState::over ? 0.22f : 0.12f));
        g.drawHorizontalLine ((int) face.getY(), face.getX() + 1.0f, face.getRight() - 1.0f);
    }
}

// The normal state, and any value not listed, falls through to the light grey after the switch.
juce::Colour glyphColour (ButtonState state)
{
    switch (state)
    {
        case ButtonState::over: return juce::Colours::white;
        case ButtonState::down: return colours::accent;
        case ButtonState::normal: break;
    }
    return colours::grey.brighter (0.2f);
}

// Fills the whole image with a button face. Nudge shifts the chevron off the geometric centre, and
// the down state moves it another half pixel down to suggest the press.
void paintChevronButton (juce::Image& image, float angle, juce::Point<float> nudge, ButtonState state)
{
    juce::Graphics g (image);
    const auto body = image.getBounds().toFloat();
    paintSmallButton (g, body, 3.0f, state);
    const float pressed = state == ButtonState::down ? 0.5f : 0.0f;
    g.setColour (glyphColour (state));
    g.strokePath (chevron (body.getCentre() + nudge.translated (0.0f, pressed), 6.0f, angle),
                  juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

// A fader cap: a dark block with a concave face, grip ridges and a line
// that marks the value.
void paintFaderCap (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour lineColour, int ridges)
{
    // The shadow is offset 1.5 px down so the cap appears raised.
    drawSoftShadow (g, body.translated (0.0f, 1.5f), 2.0f, 2.0f, 0.35f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (body, 2.5f);
    const auto face = body.reduced (1.0f);
    juce::ColourGradient grad (juce::Colour (0xFF5A5A5A), 0.0f, face.getY(), juce::Colour (0xFF3A3A3A), 0.0f, face.getBottom(), false);
    // Two equal dark stops at 0.45 and 0.55 form a dark band across the middle of the
    // light-to-dark gradient, which makes the face look concave.
    grad.addColour (0.45, juce::Colour (0xFF1C1C1C));
    grad.addColour (0.55, juce::Colour (0xFF1C1C1C));
    g.setGradientFill (grad);
    g.fillRoundedRectangle (face, 2.0f);

    // The middle is floored to a whole pixel so that the value line and the ridge lines fall on
    // pixel rows.
    const float mid = std::floor (body.getY() + body.getHeight() / 2.0f);
    for (int i = 1; i <= ridges; ++i)
    {
        for (const float dir : { -1.0f, 1.0f })
        {
            // Ridges sit at mid ± (2 + 3i): ±5, ±8 and ±11 for i = 1 to 3. Any ridge that would
            // come within 2 px of the face top or 3 px of its bottom is skipped. Each ridge is a
            // dark line with a faint light line under it.
            const float y = mid + dir * (2.0f + 3.0f * (float) i);
            if (y < face.getY() + 2.0f || y > face.getBottom() - 3.0f)
                continue;
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawHorizontalLine ((int) y, face.getX() + 2.0f, face.getRight() - 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            g.drawHorizontalLine ((int) y + 1, face.getX() + 2.0f, face.getRight() - 2.0f);
        }
    }
    g.setColour (lineColour);
    g.fillRect (face.getX() + 1.0f, mid, face.getWidth() - 2.0f, 1.0f);
}
} // namespace

// Draws the knob around knobDotCentre, the same point that drawKnob uses as the centre of the
// dot's orbit, so the base and the dot line up.
void paintKnobBase (juce::Image& image)
{
    juce::Graphics g (image);
    const juce::Point<float> c (knobDotCentreX, knobDotCentreY);
    const float skirt = 14.0f, cap = 11.5f;

    // Shadow falling below the knob onto the plate.
    for (int i = 6; i >= 1; --i)
    {
        // Six slightly offset discs are drawn from the largest down, each at 0.07 alpha. They
        // overlap more toward the middle, so the shadow darkens inward and leans downward.
        g.setColour (juce::Colours::black.withAlpha (0.07f));
        const float r = skirt + (float) i * 0.6f;
        g.fillEllipse (c.x - r, c.y + 2.5f + (float) i * 0.5f - r, 2 * r, 2 * r);
    }

    // Knurled skirt.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF4A4A4A), 0.0f, c.y - skirt,
                                             juce::Colour (0xFF0C0C0C), 0.0f, c.y + skirt, false));
    g.fillEllipse (c.x - skirt, c.y - skirt, 2 * skirt, 2 * skirt);
    // There are 36 radial knurl lines, alternating strong black with faint white whose alpha
    // varies with angle between 0.05 and 0.13. They run from just outside the cap to just inside
    // the skirt rim.
    for (int i = 0; i < 36; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 36.0f;
        const float lightness = 0.5f - 0.5f * std::cos (a);   // lighter on top
        g.setColour ((i % 2 == 0 ? juce::Colours::black : juce::Colours::white).withAlpha (i % 2 == 0 ? 0.35f : 0.05f + 0.08f * lightness));
        g.drawLine (c.x + (cap + 0.5f) * std::sin (a), c.y - (cap + 0.5f) * std::cos (a),
                    c.x + (skirt - 0.7f) * std::sin (a), c.y - (skirt - 0.7f) * std::cos (a), 1.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (c.x - skirt + 0.5f, c.y - skirt + 0.5f, 2 * skirt - 1.0f, 2 * skirt - 1.0f, 1.0f);

    // Cap: brushed dome with a soft highlight up and to the left.
    g.setColour (juce::Colours::black);
    // A black disc half a pixel larger than the cap gives it a dark outline against the skirt.
    g.fillEllipse (c.x - cap - 0.5f, c.y - cap - 0.5f, 2 * cap + 1.0f, 2 * cap + 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3D3D3D), 0.0f, c.y - cap,
                                             juce::Colour (0xFF1A1A1A), 0.0f, c.y + cap, false));
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    // A radial highlight centred up and left of the middle, fading out about 14 px away.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), c.x - 4.0f, c.y - 6.0f,
                                             juce::Colours::transparentWhite, c.x + 4.0f, c.y + 6.0f, true));
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.drawEllipse (c.x - cap + 0.5f, c.y - cap + 0.5f, 2 * cap - 1.0f, 2 * cap - 1.0f, 0.8f);
}

// The dot picture is a translucent black disc filling the image, with a small accent oval and a
// lighter highlight at the image centre.
void paintKnobDot (juce::Image& image)
{
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    const juce::Point<float> c (area.getWidth() * 0.5f, area.getHeight() * 0.5f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (area);
    g.setColour (colours::accent);
    g.fillEllipse (c.x - 2.5f, c.y - 2.0f, 5.0f, 4.0f);
    g.setColour (juce::Colour (0xFFFF9A8A));
    g.fillEllipse (c.x - 1.0f, c.y - 1.0f, 2.0f, 1.6f);
}

// When on, the face turns red and the note is drawn dark. When off, the face is dark and the note
// grey. The note's shapes use fixed pixel coordinates.
void paintSyncButton (juce::Image& image, bool on)
{
    juce::Graphics g (image);
    const auto body = image.getBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (body, 3.0f);
    const auto face = body.reduced (1.0f);
    if (on)
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFFF5A50), 0.0f, face.getY(),
                                                 juce::Colour (0xFFD82A2A), 0.0f, face.getBottom(), false));
    else
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A3A3A), 0.0f, face.getY(),
                                                 juce::Colour (0xFF1E1E1E), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, 2.0f);

    // An eighth note: tempo sync.
    const auto ink = on ? juce::Colour (0xFF1F1F1F) : colours::grey;
    g.setColour (ink);
    g.fillEllipse (4.0f, 9.5f, 5.5f, 4.0f);
    g.fillRect (8.5f, 3.5f, 1.2f, 8.0f);
    juce::Path flag;
    flag.startNewSubPath (9.7f, 3.5f);
    flag.quadraticTo (13.5f, 5.5f, 12.0f, 9.5f);
    flag.quadraticTo (12.5f, 6.5f, 9.7f, 6.2f);
    flag.closeSubPath();
    g.fillPath (flag);
}

// A level fader cap with a white value line and three ridge pairs, inset half a pixel top and
// bottom.
void paintLevelThumb (juce::Image& image)
{
    juce::Graphics g (image);
    paintFaderCap (g, image.getBounds().toFloat().reduced (0.0f, 0.5f), juce::Colours::white, 3);
}

// Draws at fixed coordinates within a 6 px square, whatever the image size.
void paintPanThumb (juce::Image& image)
{
    juce::Graphics g (image);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillEllipse (0.0f, 0.0f, 6.0f, 6.0f);
    g.setColour (colours::accent);
    g.fillEllipse (0.75f, 0.75f, 4.5f, 4.5f);
    g.setColour (juce::Colour (0xFFFFA090));
    g.fillEllipse (2.0f, 1.6f, 1.6f, 1.4f);
}

// The smart fader cap is narrower than the level cap and trimmed further at the bottom. It has an
// accent value line and only two ridge pairs.
void paintSmartThumb (juce::Image& image)
{
    juce::Graphics g (image);
    paintFaderCap (g, image.getBounds().toFloat().reduced (1.5f, 0.5f).withTrimmedBottom (1.5f), colours::accent, 2);
}

// The 0xE0 alpha makes the badge slightly see-through over whatever it is dragged across.
void paintSmartDrag (juce::Image& image, const ArtFonts& fonts)
{
    juce::Graphics g (image);
    const auto body = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xE01F1F1F));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (colours::accent);
    g.drawRoundedRectangle (body, 4.0f, 1.5f);
    g.setFont (fonts.text (10.0f).withExtraKerningFactor (0.1f));
    g.drawText ("FADER", body, juce::Justification::centred, false);
}

void paintDrawerButton (juce::Image& image, bool opens, ButtonState state)
{
    // Down to pull the drawer out, up to push it back.
    paintChevronButton (image, opens ? juce::MathConstants<float>::halfPi : -juce::MathConstants<float>::halfPi,
                        { 0.0f, opens ? 0.5f : -0.5f }, state);
}

void paintPresetTab (juce::Image& image, bool opens, ButtonState state)
{
    // Right to slide the browser in, left to put it away.
    paintChevronButton (image, opens ? 0.0f : juce::MathConstants<float>::pi, { opens ? 0.5f : -0.5f, 0.0f }, state);
}

// Redo mirrors the canvas about its vertical centre line, so one undo drawing serves both.
void paintUndoRedo (juce::Image& image, bool redo)
{
    juce::Graphics g (image);
    if (redo)
        g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f, (float) image.getWidth() * 0.5f, 0.0f));
    g.setColour (colours::grey.brighter (0.2f));
    // A hook bending back to the left, with its head at the upper left.
    juce::Path arc;
    arc.startNewSubPath (3.5f, 3.5f);
    arc.lineTo (5.5f, 3.5f);
    arc.cubicTo (9.8f, 3.5f, 9.8f, 9.5f, 5.5f, 9.5f);
    arc.lineTo (3.0f, 9.5f);
    g.strokePath (arc, juce::PathStrokeType (1.6f));
    juce::Path head;
    head.addTriangle (0.2f, 3.5f, 4.0f, 0.2f, 4.0f, 6.8f);
    g.fillPath (head);
}
} // namespace solavin2::art
