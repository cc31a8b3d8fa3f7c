/*
 * Draws the interface's controls in a dark style on top of JUCE's LookAndFeel_V2. Buttons and tick
 * boxes share drawRaisedBody, combo boxes get a sunken variant, and alert boxes, popup menus and
 * resizable windows receive a one-pixel frame from drawFrameLines. Fonts set through the three
 * setters replace the base class's fonts when present and fall back to its defaults otherwise.
 * Tooltips can carry a bold title, and one layout function serves both their sizing and their
 * drawing. Document windows get text buttons placed in a row with the close button outermost.
 */
#include "ui/lookandfeel/CustomInterfaceLookAndFeel.h"

#include "ui/widgets/EditorLayout.h"
#include "ui/widgets/PartlyRoundedRectangle.h"

#include <cmath>
#include <optional>
#include <utility>

namespace
{
// The raised body of buttons and tick boxes, the sunken body of combo boxes
// and their one-pixel edges.
const juce::Colour bodyTop { 0xFF363636 }, bodyBottom { 0xFF212121 }, bodyStop { 0xFF1A1A1A };
// bodyStop is darker than bodyBottom and sits at 0.714 of the way down the gradient, so a raised
// body is darkest just below two thirds of its height and lightens slightly towards the bottom.
constexpr double bodyStopPosition = 0.714;
const juce::Colour comboTop { 0xFF262626 }, comboBottom { 0xFF1D1D1D };
const juce::Colour outerEdge { 0xFF090909 };
const juce::Colour innerEdge = juce::Colours::white.withAlpha (0.1f);
const juce::Colour frameLight { 0xFF4C4C4C };
const juce::Colour accent { solavin2::layout::colourAccent };
const juce::Colour dark { solavin2::layout::colourDark };

constexpr float disabledAlpha = 0.3f;

// Disabled controls multiply every colour's alpha by 0.3 rather than switching to other colours.
float alphaFor (bool enabled) noexcept { return enabled ? 1.0f : disabledAlpha; }

void strokeOnePixel (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The gradient runs vertically between fromY and toY at x = 0, and points outside that range take
// the end colours. The optional stop adds one colour at a fraction of the run.
void fillVertically (juce::Graphics& g, const juce::Path& path, juce::Colour from, float fromY, juce::Colour to, float toY,
                     std::optional<std::pair<double, juce::Colour>> stop = {})
{
    if (std::abs (toY - fromY) < 0.5f)
    {
        g.setColour (from);   // too short for a gradient
    }
    else
    {
        juce::ColourGradient gradient (from, 0.0f, fromY, to, 0.0f, toY, false);
        if (stop.has_value())
            gradient.addColour (stop->first, stop->second);
        g.setGradientFill (gradient);
    }
    g.fillPath (path);
}

// corners are passed on in the order the button code builds them: top-left, top-right,
// bottom-right, bottom-left.
juce::Path partlyRounded (float x, float y, float w, float h, float radius, const bool (&corners)[4])
{
    juce::Path path;
    addPartlyRoundedRectangle (path, x, y, w, h, radius, corners[0], corners[1], corners[2], corners[3]);
    return path;
}

// The raised body: a vertical gradient (upside down while pressed) inside a
// dark outer edge and a faint light inner edge.
void drawRaisedBody (juce::Graphics& g, float x, float y, float w, float h, float gradientFrom, float gradientTo,
                     float fillRadius, const bool (&corners)[4], float alpha)
{
    // The fill sits one pixel inside the bounds. The outer stroke is centred half a pixel in and
    // the inner one 1.5 pixels in, so each covers one whole pixel row. Their radii are 0.5 larger
    // and smaller than the fill's, which keeps the three curves concentric.
    fillVertically (g, partlyRounded (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f, fillRadius, corners),
                    bodyTop.withMultipliedAlpha (alpha), gradientFrom, bodyBottom.withMultipliedAlpha (alpha), gradientTo,
                    std::make_pair (bodyStopPosition, bodyStop.withMultipliedAlpha (alpha)));
    strokeOnePixel (g, partlyRounded (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, fillRadius + 0.5f, corners),
                    outerEdge.withMultipliedAlpha (alpha));
    strokeOnePixel (g, partlyRounded (x + 1.5f, y + 1.5f, w - 3.0f, h - 3.0f, fillRadius - 0.5f, corners),
                    innerEdge.withMultipliedAlpha (alpha));
}

juce::Font fontOr (const std::optional<juce::Font>& font, juce::Font fallback)
{
    return font.has_value() ? *font : fallback;
}

// A null pointer clears the override. Otherwise the font is copied, so the caller's font need not
// outlive the call.
std::optional<juce::Font> optionalFont (const juce::Font* font)
{
    return font != nullptr ? std::optional<juce::Font> (*font) : std::nullopt;
}
} // namespace

CustomInterfaceLookAndFeel::CustomInterfaceLookAndFeel() = default;
CustomInterfaceLookAndFeel::~CustomInterfaceLookAndFeel() = default;

void CustomInterfaceLookAndFeel::setTextButtonFont (const juce::Font* font) { textButtonFont = optionalFont (font); }
void CustomInterfaceLookAndFeel::setToggleButtonFont (const juce::Font* font) { toggleButtonFont = optionalFont (font); }
void CustomInterfaceLookAndFeel::setMenuFont (const juce::Font* font) { menuFont = optionalFont (font); }

void CustomInterfaceLookAndFeel::drawFrameLines (juce::Graphics& g, int width, int height)
{
    // Black runs down the right and along the bottom; the lighter grey runs one pixel in from the
    // left and top, which makes the framed area look raised.
    g.setColour (juce::Colours::black);
    g.drawVerticalLine (width - 1, 2.0f, (float) height);
    g.drawHorizontalLine (height - 1, 2.0f, (float) width);
    g.setColour (frameLight);
    g.drawVerticalLine (1, 1.0f, (float) height);
    g.drawHorizontalLine (1, 1.0f, (float) width);
}

//==============================================================================
void CustomInterfaceLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool, bool shouldDrawButtonAsDown)
{
    const juce::Graphics::ScopedSaveState state (g);

    // A corner stays square where the button meets a neighbour on either side.
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    // A button connected on its left, for example, keeps its two right corners rounded and squares
    // both left ones.
    const bool corners[4] { ! (top || left), ! (top || right), ! (bottom || right), ! (bottom || left) };

    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Pressing reverses the gradient. For h = 20 it runs from y 1 to 19 when up and from 19 to 1
    // when down, so the dark stop moves to the upper part.
    const float y1 = shouldDrawButtonAsDown ? h - 1.0f : 1.0f;
    drawRaisedBody (g, 0.0f, 0.0f, w, h, y1, h - y1, 3.0f, corners, alphaFor (button.isEnabled()));
}

juce::Font CustomInterfaceLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return fontOr (textButtonFont, juce::LookAndFeel_V2::getTextButtonFont (button, buttonHeight));
}

void CustomInterfaceLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // JUCE's drawing keeps the typeface and sets its own height.
    if (toggleButtonFont.has_value())
        g.setFont (*toggleButtonFont);
    juce::LookAndFeel_V2::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void CustomInterfaceLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float fx, float fy, float fw,
                                              float fh, bool ticked, bool isEnabled, bool, bool shouldDrawButtonAsDown)
{
    const juce::Graphics::ScopedSaveState state (g);

    // Flooring to whole pixels makes the half-pixel strokes in drawRaisedBody land on pixel
    // centres.
    const int x = (int) std::floor (fx), y = (int) std::floor (fy);
    const int w = (int) std::floor (fw), h = (int) std::floor (fh);
    const float alpha = alphaFor (isEnabled);
    const bool corners[4] { true, true, true, true };

    // The gradient runs to h - d, not y + h - d, as the box has always been drawn.
    const int d = shouldDrawButtonAsDown ? h - 1 : 1;
    drawRaisedBody (g, (float) x, (float) y, (float) w, (float) h, (float) (y + d), (float) (h - d), 2.0f, corners, alpha);

    g.setColour ((ticked ? accent : juce::Colours::black).withMultipliedAlpha (alpha));
    // A 6 × 6 dot centred on the box, in the accent colour when ticked and black otherwise. With x
    // = y = 0 and w = h = 14 it sits at (4, 4).
    g.fillEllipse ((float) (x + w / 2 - 3), (float) (y + h / 2 - 3), 6.0f, 6.0f);
}

void CustomInterfaceLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                               const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    juce::LookAndFeel_V2::drawAlertBox (g, alert, textArea, textLayout);
    // The frame is drawn after JUCE's alert box so that it lies on top.
    drawFrameLines (g, alert.getWidth(), alert.getHeight());
}

//==============================================================================
void CustomInterfaceLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                                      int buttonDirection, bool, bool, bool)
{
    const juce::Graphics::ScopedSaveState state (g);
    const auto w = (float) width, h = (float) height;

    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f);

    // A triangle in an e x e box, its tip and base an eighth of e in from the box's sides.
    const float s = juce::jmin (w, h);
    // e grows with the button. s = 15 gives max (6.5, 4) = 6.5 and s = 30 gives max (14, 19) = 19,
    // so small buttons get a half-size arrow and large ones a fixed 11-pixel margin.
    const float e = juce::jmax ((s - 2.0f) / 2.0f, s - 11.0f);
    const float ox = (w - e) / 2.0f, oy = (h - e) / 2.0f;
    const float inner = e / 8.0f, outer = e * 7.0f / 8.0f, mid = e / 2.0f;

    juce::Path arrow;
    // Directions 0 to 2 are up, right and down; any other value draws the left arrow.
    switch (buttonDirection)
    {
        case 0: arrow.addTriangle (mid, inner, 0.0f, outer, e, outer); break;    // up
        case 1: arrow.addTriangle (outer, mid, inner, 0.0f, inner, e); break;   // right
        case 2: arrow.addTriangle (mid, outer, 0.0f, inner, e, inner); break;   // down
        default: arrow.addTriangle (inner, mid, outer, 0.0f, outer, e); break;   // left
    }

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (arrow, juce::AffineTransform::translation (ox, oy));
}

void CustomInterfaceLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                                int height, bool isScrollbarVertical, int thumbStartPosition,
                                                int thumbSize, bool, bool)
{
    const juce::Graphics::ScopedSaveState state (g);

    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);
    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, (float) width - 2.0f, (float) height - 2.0f, 2.0f);

    // The thumb is shrunk by one pixel at each end, so a size of 2 or less would leave nothing to
    // draw.
    if (thumbSize <= 2)
        return;

    juce::Rectangle<int> thumb;
    if (isScrollbarVertical)
    {
        // Across the bar, the thumb takes the larger of width - 11 and half the inner width. A
        // 15-pixel bar gives max (4, 6) = 6, centred at x + 4.
        const int t = juce::jmax (width - 11, (width - 2) / 2);
        thumb = { x + (width - t) / 2, thumbStartPosition + 1, t, thumbSize - 2 };
    }
    else
    {
        const int t = juce::jmax (height - 11, (height - 2) / 2);
        thumb = { thumbStartPosition + 1, y + (height - t) / 2, thumbSize - 2, t };
    }

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
}

//==============================================================================
void CustomInterfaceLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Popup menus get the dark fill and the same frame as alert boxes and windows.
    g.fillAll (dark);
    drawFrameLines (g, width, height);
}

juce::Font CustomInterfaceLookAndFeel::getPopupMenuFont()
{
    return fontOr (menuFont, juce::LookAndFeel_V2::getPopupMenuFont());
}

void CustomInterfaceLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                               int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const juce::Graphics::ScopedSaveState state (g);
    const float alpha = alphaFor (box.isEnabled());
    const auto w = (float) width, h = (float) height;
    const bool corners[4] { true, true, true, true };

    // Unlike the raised body, this gradient always runs top to bottom with no stop. The divider
    // line that follows is drawn at the arrow button's left edge in the last colour set, the inner
    // edge's.
    fillVertically (g, partlyRounded (1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f, corners),
                    comboTop.withMultipliedAlpha (alpha), 1.0f, comboBottom.withMultipliedAlpha (alpha), h - 1.0f);
    strokeOnePixel (g, partlyRounded (0.5f, 0.5f, w - 1.0f, h - 1.0f, 2.5f, corners), outerEdge.withMultipliedAlpha (alpha));
    strokeOnePixel (g, partlyRounded (1.5f, 1.5f, w - 3.0f, h - 3.0f, 1.5f, corners), innerEdge.withMultipliedAlpha (alpha));
    g.drawVerticalLine (buttonX, 2.0f, h - 2.0f);

    // A 9 x 5 arrow pointing down, centred on the button; while pressed it
    // shows as a hole in a highlighted area.
    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrow;
    // For a 20 × 20 button, the triangle's top runs from bx + 5.5 to bx + 14.5 at by + 7.5, with
    // its tip at (bx + 10, by + 12.5).
    arrow.addTriangle (bx + (bw - 9.0f) / 2.0f, by + (bh - 5.0f) / 2.0f,
                       bx + (bw + 9.0f) / 2.0f, by + (bh - 5.0f) / 2.0f,
                       bx + bw / 2.0f, by + (bh + 5.0f) / 2.0f);
    if (isButtonDown)
    {
        // The rectangle joins the arrow's path, and even-odd filling leaves the overlap unfilled,
        // so the arrow shows as a hole.
        addPartlyRoundedRectangle (arrow, bx + 1.0f, by + 2.0f, bw - 3.0f, bh - 4.0f, 1.5f, false, true, true, false);
        arrow.setUsingNonZeroWinding (false);
    }

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (alpha));
    g.fillPath (arrow);
}

juce::Font CustomInterfaceLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The menu font serves combo boxes too, so their text matches their popup lists.
    return fontOr (menuFont, juce::LookAndFeel_V2::getComboBoxFont (box));
}

void CustomInterfaceLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    // JUCE's strip of seven blocks (the audio settings' input meter), in the
    // progress bar's colours: lit blocks full, the others faint.
    constexpr int blocks = 7;
    constexpr float inset = 2.0f, gap = 1.0f, corner = 2.0f, unlitAlpha = 0.2f;

    const auto area = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (area, corner);

    const auto lit = findColour (juce::ProgressBar::foregroundColourId);
    // level is clamped to 0..1 before scaling, so out-of-range levels light none or all seven
    // blocks; 0.3 gives round (2.1) = 2 lit blocks.
    const int numLit = juce::roundToInt ((float) blocks * juce::jlimit (0.0f, 1.0f, level));
    const auto strip = area.reduced (inset);
    // The strip 2 pixels inside the edge is split evenly into blocks, and each block loses one
    // pixel on either side to form the gaps.
    const float blockWidth = strip.getWidth() / (float) blocks;
    for (int i = 0; i < blocks; ++i)
    {
        g.setColour (i < numLit ? lit : lit.withMultipliedAlpha (unlitAlpha));
        g.fillRoundedRectangle (strip.withX (strip.getX() + (float) i * blockWidth).withWidth (blockWidth).reduced (gap, 0.0f),
                                corner);
    }
}

//==============================================================================
juce::AttributedString CustomInterfaceLookAndFeel::makeTooltipText (const juce::String& tip, juce::Colour colour)
{
    const juce::Font plain (tooltipFontHeight);
    const auto bold = plain.boldened();

    juce::AttributedString text;
    text.setJustification (juce::Justification::left);

    // A title needs both a leading and a closing star: "*Gain*Sets the level" gives a bold "Gain"
    // line above "Sets the level". A tip without the closing star stays plain, star included.
    const int titleEnd = tip.startsWithChar ('*') ? tip.indexOfChar (1, '*') : -1;
    if (titleEnd > 0)
    {
        text.append (tip.substring (1, titleEnd) + "\n", bold, colour);
        text.append (tip.substring (titleEnd + 1).trim(), plain, colour);
    }
    else
    {
        text.append (tip, plain, colour);
    }

    return text;
}

juce::TextLayout CustomInterfaceLookAndFeel::layoutTooltip (const juce::String& tip, juce::Colour colour)
{
    juce::TextLayout layout;
    // Sizing and drawing both lay out through this function, so the measured text and the drawn
    // text agree.
    layout.createLayoutWithBalancedLineLengths (makeTooltipText (tip, colour), tooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> CustomInterfaceLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                                 juce::Rectangle<int> parentArea)
{
    // Laid out in black because only the size is used here, padded by 20 across and 10 down. With
    // the mouse right of the parent's centre, a 100-pixel-wide tip ends 12 pixels left of the
    // mouse; constrainedWithin then pulls it back inside the parent area.
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    const int w = (int) std::ceil (layout.getWidth()) + 20;
    const int h = (int) std::ceil (layout.getHeight()) + 10;

    // Placed beside the mouse, away from the nearer edges, as JUCE does.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void CustomInterfaceLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto background = findColour (juce::TooltipWindow::backgroundColourId);
    // The background fades from a brighter top to a darker bottom of the tooltip colour.
    g.setGradientFill (juce::ColourGradient (background.brighter (0.6f), 0.0f, 0.0f, background.darker (0.4f), 0.0f,
                                             (float) height, false));
    g.fillAll();

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    // The text block centred on the area inside a 10-pixel margin.
    const auto layout = layoutTooltip (text, findColour (juce::TooltipWindow::textColourId));
    const juce::Rectangle<float> area (10.0f, 10.0f, (float) width - 20.0f, (float) height - 20.0f);
    layout.draw (g, juce::Rectangle<float> (layout.getWidth(), layout.getHeight()).withCentre (area.getCentre()));
}

//==============================================================================
void CustomInterfaceLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int w, int h,
                                                                const juce::BorderSize<int>& border,
                                                                juce::ResizableWindow& window)
{
    juce::LookAndFeel_V2::fillResizableWindowBackground (g, w, h, border, window);
    drawFrameLines (g, w, h);
}

juce::Button* CustomInterfaceLookAndFeel::createDocumentWindowButton (int buttonType)
{
    juce::String text;
    switch (buttonType)
    {
        // Only these three types get a button; any other type returns null and gets none. The
        // DocumentWindow takes ownership of the returned button.
        case juce::DocumentWindow::closeButton: text = "X"; break;
        case juce::DocumentWindow::minimiseButton: text = "-"; break;
        case juce::DocumentWindow::maximiseButton: text = "+"; break;
        default: return nullptr;
    }

    auto* button = new juce::TextButton (text);
    button->setTooltip ({});
    if (buttonType == juce::DocumentWindow::closeButton)
        button->setColour (juce::TextButton::textColourOffId, accent);
    return button;
}

void CustomInterfaceLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                                int titleBarW, int titleBarH,
                                                                juce::Button* minimiseButton,
                                                                juce::Button* maximiseButton,
                                                                juce::Button* closeButton,
                                                                bool positionTitleBarButtonsOnLeft)
{
    // Squares of the title bar's height less 4, neighbours overlapping by one
    // pixel, the close button outermost.
    const int size = titleBarH - 4;
    // Ordered from the outside in: close, then minimise, then maximise on the left; close, then
    // maximise, then minimise on the right. Null buttons are dropped, so the remaining ones close
    // up.
    juce::Button* const order[] { closeButton, positionTitleBarButtonsOnLeft ? minimiseButton : maximiseButton,
                                  positionTitleBarButtonsOnLeft ? maximiseButton : minimiseButton };
    juce::Array<juce::Button*> row;
    for (auto* button : order)
        if (button != nullptr)
            row.add (button);

    // On the right, titleBarH = 24 gives size 20, and the close button starts at titleBarX +
    // titleBarW - 25. Each further button starts 19 pixels further in, overlapping its neighbour
    // by one pixel.
    int x = positionTitleBarButtonsOnLeft ? titleBarX + 4 : titleBarX + titleBarW - size / 4 - size;
    const int step = positionTitleBarButtonsOnLeft ? size - 1 : -(size - 1);

    for (int i = 0; i < row.size(); ++i)
    {
        row[i]->setBounds (x, titleBarY + 2, size, size);
        x += step;

        // The previous button lies outwards, the next one inwards.
        const bool hasPrevious = i > 0, hasNext = i + 1 < row.size();
        // Edges that face a neighbour are marked as connected, so drawButtonBackground squares
        // those corners.
        const bool onLeftSide = positionTitleBarButtonsOnLeft ? hasPrevious : hasNext;
        const bool onRightSide = positionTitleBarButtonsOnLeft ? hasNext : hasPrevious;
        row[i]->setConnectedEdges ((onLeftSide ? juce::Button::ConnectedOnLeft : 0)
                                   | (onRightSide ? juce::Button::ConnectedOnRight : 0));
    }
}
