/*
 * Paints the hardware faceplate: the brushed-metal panel behind all the editor controls, with its
 * drawer open or closed, plus the separate meter pictures. paintHardware first fills the base
 * gradients and then brushes the image. After that it shifts the origin so that layout rectangles
 * in core-panel coordinates land on the image. It then paints each section from end caps and
 * header to drawer and outer edge. The meters are drawn unlit through paintMeterAt, the same
 * routine paintMeter uses for the lit and unlit pictures that drawMeter later overlays. Wells,
 * fader slots and LCDs come from small shared helpers, so sections match in depth and shading.
 */
#include "tools/artgen/ArtPainters.h"

namespace solavin2::art
{
namespace
{
using namespace layout;

// Meter segments: grey up to -18 dB, white up to -6 dB, red above.
juce::Colour segmentColour (int k, bool lit)
{
    // Segments at index 25 and up use red, 19–24 white, and lower ones grey that brightens
    // slightly with the index. For example, k=9 gives grey brightened by 0.1·9/19 ≈ 0.047. Each
    // band has its own unlit colour, so the unlit meter still shows the zones.
    if (k >= 25)
        return lit ? colours::accent : juce::Colour (0xFF301515);
    if (k >= 19)
        return lit ? juce::Colour (0xFFF2F2F2) : juce::Colour (0xFF2A2A2A);
    return lit ? colours::grey.brighter (0.1f * (float) k / 19.0f) : juce::Colour (0xFF252525);
}

// The same colour fills the meter body and the wells around each meter pair, so the two blend
// together.
constexpr juce::uint32 meterBackground = 0xFF0D0D0D;

// Segment columns of a meter pair sit symmetrically about the pair's middle.
juce::Range<int> segmentColumns (MeterSide side)
{
    // Both ranges are 11 px wide. The left meter's column starts one pixel further right,
    // mirroring the right meter's inside the pair.
    return side == MeterSide::left ? juce::Range<int> (3, 14) : juce::Range<int> (2, 13);
}

void paintMeterAt (juce::Graphics& g, juce::Point<int> origin, MeterSide side, bool lit)
{
    // saveState and restoreState bracket the origin and clip change so that the caller's origin is
    // restored afterwards. The clip keeps fillAll inside the meter.
    g.saveState();
    g.setOrigin (origin);
    g.reduceClipRegion (0, 0, meterSize.x, meterSize.y);
    g.fillAll (juce::Colour (meterBackground));

    const auto cols = segmentColumns (side);
    for (int k = 0; k < meterSegmentCount; ++k)
    {
        // Each segment is a body with a lighter top row and a darker bottom row, which bevels it.
        const juce::Rectangle<int> seg (cols.getStart(), meterSegmentTop (k), cols.getLength(), meterSegmentSize);
        const auto c = segmentColour (k, lit);
        g.setColour (c);
        g.fillRect (seg);
        g.setColour (c.brighter (lit ? 0.25f : 0.12f));
        g.fillRect (seg.withHeight (1));
        g.setColour (c.darker (lit ? 0.3f : 0.2f));
        g.fillRect (seg.withTop (seg.getBottom() - 1));
    }

    // The clip lamp uses the same rectangle that drawMeter copies for the clip, inset half a pixel
    // and one pixel shorter.
    const juce::Rectangle<float> lamp ((float) cols.getStart(), (float) (meterClipPosition - meterClipSize) + 0.5f,
                                       (float) cols.getLength(), (float) meterClipSize - 1.0f);
    if (lit)
    {
        g.setColour (colours::accent);
        g.fillRoundedRectangle (lamp, 2.0f);
        g.setColour (juce::Colour (0xFFFFB0A0));
        g.fillRoundedRectangle (lamp.reduced (3.0f, 2.5f), 1.5f);
    }
    else
    {
        g.setColour (juce::Colour (0xFF3A1212));
        g.fillRoundedRectangle (lamp, 2.0f);
        g.setColour (juce::Colour (0xFF4A1A1A));
        g.fillRect (lamp.withHeight (1.0f).reduced (1.0f, 0.0f));
    }
    g.restoreState();
}

// Vertical fader slot with scale ticks on both sides.
void paintFaderSlot (juce::Graphics& g, float centreX, int travelTop, int travelBottom, float tickOffset,
                     float tickLength, int ticks)
{
    // The slot runs 8 px past both ends of the thumb's travel.
    const juce::Rectangle<float> slot (centreX - 2.0f, (float) travelTop - 8.0f, 4.0f,
                                       (float) (travelBottom - travelTop) + 16.0f);
    drawWell (g, slot, 2.0f, juce::Colour (0xFF050505));
    for (int i = 0; i < ticks; ++i)
    {
        // Ticks are spread evenly from travelTop to travelBottom, which needs ticks ≥ 2. Each y is
        // rounded and then offset half a pixel so that the 1 px line covers a single pixel row.
        const float y = std::round ((float) travelTop + (float) (travelBottom - travelTop) * (float) i / (float) (ticks - 1)) + 0.5f;
        // With 11 ticks, the major ones are indices 0, 5 and 10. They are 2 px longer and more
        // opaque, and are mirrored on both sides at tickOffset.
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        const float len = major ? tickLength + 2.0f : tickLength;
        g.setColour (colours::grey.withAlpha (major ? 0.9f : 0.55f));
        g.drawLine (centreX - tickOffset - len, y, centreX - tickOffset, y, 1.0f);
        g.drawLine (centreX + tickOffset, y, centreX + tickOffset + len, y, 1.0f);
    }
}

void paintLcd (juce::Graphics& g, juce::Rectangle<float> area)
{
    // A dark well with a faint sheen over its upper half.
    drawWell (g, area, 3.0f, juce::Colour (0xFF080808));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, area.getY(),
                                             juce::Colours::transparentWhite, 0.0f, area.getCentreY(), false));
    g.fillRoundedRectangle (area.reduced (1.0f), 2.0f);
}

void paintGroove (juce::Graphics& g, int y, int x0, int x1)
{
    // A dark line with a faint light line under it reads as a cut into the panel.
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawHorizontalLine (y, (float) x0, (float) x1);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawHorizontalLine (y + 1, (float) x0, (float) x1);
}

void paintLevelStrip (juce::Graphics& g, Rect slider)
{
    // Repeats drawThumb's integer centring so the slot lies under the thumb. For w=30 and a 21 px
    // thumb, 15 − 10 = 5, and adding 10.5 puts the centre at slider.x + 15.5, matching the thumb
    // drawn at slider.x + 5.
    const float cx = (float) slider.x + (float) (slider.w / 2 - levelThumbSize.x / 2) + levelThumbSize.x * 0.5f;
    paintFaderSlot (g, cx, trackStart (slider.y, levelThumbSize), trackEnd (slider.y, slider.h, levelThumbSize),
                    11.0f, 4.0f, 11);
}

void paintPanGroove (juce::Graphics& g, Rect pan)
{
    // A 3 px tall groove centred vertically in the pan rectangle, inset half a pixel at each end.
    const float cy = (float) pan.y + (float) pan.h * 0.5f;
    drawWell (g, { (float) pan.x + 0.5f, cy - 1.5f, (float) pan.w - 1.0f, 3.0f }, 1.5f, juce::Colour (0xFF050505));
}
} // namespace

void paintMeter (juce::Image& image, MeterSide side, bool lit)
{
    juce::Graphics g (image);
    // Paints one meter at the image's origin. The image is expected to be the size of meterSize.
    paintMeterAt (g, {}, side, lit);
}

void paintHardware (juce::Image& image, const ArtFonts& fonts, bool drawerOpen)
{
    // The base gradient ends at y=460. When the drawer is open, the tray from y=386 down is filled
    // darker. This is the same y as the drawer-front groove painted below.
    const int w = image.getWidth(), h = image.getHeight();
    {
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (colours::panelTop, 0.0f, 0.0f, colours::panelBottom, 0.0f, 460.0f, false));
        g.fillAll();
        if (drawerOpen)
        {
            // The pulled-out tray is a shade darker than the faceplate.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF202020), 0.0f, 386.0f,
                                                     juce::Colour (0xFF171717), 0.0f, (float) h, false));
            g.fillRect (0, 386, w, h - 386);
        }
    }
    // The first Graphics object goes out of scope before brushImage takes the image, and
    // everything later is drawn by a new Graphics object.
    brushImage (image, image.getBounds(), 0x50A1A1, 0.035f);

    juce::Graphics g (image);
    // Everything below is placed in the core panel's coordinates.
    g.setOrigin (-hardwareOrigin.x, -hardwareOrigin.y);
    // The image begins at hardwareOrigin.x, so left and right are the image's edges expressed in
    // panel coordinates.
    const int left = hardwareOrigin.x, right = hardwareOrigin.x + w;

    // End caps left and right, with their screws.
    for (const int capX : { left, right - 14 })
    {
        // Each end cap is a 14 px strip with a dark and a light line on its inner edge. It has a
        // screw 14 px from the top and from the bottom.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF303030), (float) capX, 0.0f,
                                                 juce::Colour (0xFF1A1A1A), (float) capX + 14.0f, 0.0f, false));
        g.fillRect (capX, 0, 14, h);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawVerticalLine (capX == left ? capX + 14 : capX - 1, 0.0f, (float) h);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.drawVerticalLine (capX == left ? capX + 15 : capX, 0.0f, (float) h);
        for (const float sy : { 14.0f, (float) h - 14.0f })
            drawScrew (g, { (float) capX + 7.0f, sy }, capX == left ? 0.6f : 2.1f);
    }

    // Header: product name, maker, and the groove that closes it.
    {
        const auto logoFont = fonts.text (30.0f).withExtraKerningFactor (0.06f);
        const juce::Rectangle<float> logoArea (60.0f, 20.0f, 260.0f, 34.0f);
        g.setFont (logoFont);
        // The width includes the trailing space, so "2" starts one space after the name and can be
        // drawn in the accent colour.
        const float nameWidth = logoFont.getStringWidthFloat ("SOLAVIN ");
        drawEngraved (g, "SOLAVIN", logoArea, juce::Justification::centredLeft, logoFont, juce::Colours::white);
        drawEngraved (g, "2", logoArea.withTrimmedLeft (nameWidth), juce::Justification::centredLeft, logoFont, colours::accent);
        drawEngraved (g, "ALGORITHMIC REVERB", { 61.0f, 54.0f, 260.0f, 12.0f }, juce::Justification::centredLeft,
                      fonts.text (10.5f).withExtraKerningFactor (0.25f), colours::grey);
        drawEngraved (g, "KESTRANE", { 420.0f, 30.0f, 190.0f, 16.0f }, juce::Justification::centredRight,
                      fonts.text (14.0f).withExtraKerningFactor (0.3f), colours::grey);
        g.setColour (colours::accent);
        g.fillRect (566, 50, 44, 2);
        paintGroove (g, 78, left + 16, right - 16);
    }

    // Central screen: selector, tab strip and the parameter cells.
    {
        const juce::Rectangle<float> bezel (140.0f, 83.0f, 340.0f, 236.0f);
        drawWell (g, bezel, 6.0f, colours::screen);
        // A dark strip behind the tab buttons, starting 2 px above the first tab and 22 px tall.
        // An accent line sits 3 px above the tab panel, and the panel fill is extended 2 px upward
        // to meet it.
        const auto strip = toFloat (tabPanel).withY ((float) tabButton (0).y - 2.0f).withHeight (22.0f);
        g.setColour (juce::Colour (0xFF131313));
        g.fillRect (strip);
        g.setColour (colours::accent.withAlpha (0.85f));
        g.fillRect ((float) tabPanel.x, (float) tabPanel.y - 3.0f, (float) tabPanel.w, 1.0f);
        g.setColour (juce::Colour (0xFF050505));
        g.fillRect (toFloat (tabPanel).withTrimmedTop (-2.0f));
    }

    // Input: meter pair, level readout and fader.
    {
        // The well wraps both meters of the pair with a 2 px margin.
        const juce::Rectangle<float> well ((float) inLMeter.x - 2.0f, (float) inLMeter.y - 2.0f,
                                           (float) (inRMeter.right() - inLMeter.x) + 4.0f, (float) inLMeter.h + 4.0f);
        drawWell (g, well, 3.0f, juce::Colour (meterBackground));
        paintMeterAt (g, { inLMeter.x, inLMeter.y }, MeterSide::left, false);
        paintMeterAt (g, { inRMeter.x, inRMeter.y }, MeterSide::right, false);
        const auto labelFont = fonts.text (11.0f).withExtraKerningFactor (0.12f);
        drawEngraved (g, "INPUT", { well.getX() - 4.0f, 90.0f, well.getWidth() + 8.0f, 12.0f },
                      juce::Justification::centred, labelFont, colours::engraving);
        drawEngraved (g, "L", { (float) inLMeter.x, 318.0f, (float) inLMeter.w, 11.0f }, juce::Justification::centred,
                      fonts.text (10.0f), colours::grey);
        drawEngraved (g, "R", { (float) inRMeter.x, 318.0f, (float) inRMeter.w, 11.0f }, juce::Justification::centred,
                      fonts.text (10.0f), colours::grey);
        paintLcd (g, toFloat (inLevelDisplay).expanded (1.0f, 0.0f));
        paintLevelStrip (g, inLevelSlider);
    }

    // Dry and wet: switch, readout, fader and the pair of pan grooves each.
    {
        const auto labelFont = fonts.text (11.0f).withExtraKerningFactor (0.12f);
        const auto smallFont = fonts.text (9.0f);
        // Dry and wet are painted by the same loop from their own layout rectangles.
        struct Bus { const char* name; Rect button, display, slider, panL, panR; };
        for (const auto& bus : { Bus { "DRY", dryEnableButton, dryLevelDisplay, dryLevelSlider, dryLPan, dryRPan },
                                 Bus { "WET", wetEnableButton, wetLevelDisplay, wetLevelSlider, wetLPan, wetRPan } })
        {
            drawWell (g, toFloat (bus.button).expanded (1.5f), 5.5f, juce::Colour (0xFF0A0A0A));
            // The bus name sits right-aligned in a 30 px box that ends 3 px left of its switch.
            drawEngraved (g, bus.name, { (float) bus.button.x - 33.0f, (float) bus.button.y - 2.0f, 30.0f, 12.0f },
                          juce::Justification::centredRight, labelFont, colours::engraving);
            paintLcd (g, toFloat (bus.display));
            paintLevelStrip (g, bus.slider);
            paintPanGroove (g, bus.panL);
            paintPanGroove (g, bus.panR);
            // A thin line down the pan grooves' centre joins the L groove to the R groove below
            // it.
            const float mid = (float) bus.panL.x + (float) bus.panL.w * 0.5f;
            g.setColour (colours::grey.withAlpha (0.8f));
            g.fillRect (mid - 0.5f, (float) bus.panL.bottom(), 1.0f, (float) (bus.panR.y - bus.panL.bottom()));
            drawEngraved (g, "L", { (float) bus.panL.x - 9.0f, (float) bus.panL.y - 2.0f, 8.0f, 10.0f },
                          juce::Justification::centred, smallFont, colours::grey);
            drawEngraved (g, "R", { (float) bus.panR.x - 9.0f, (float) bus.panR.y - 2.0f, 8.0f, 10.0f },
                          juce::Justification::centred, smallFont, colours::grey);
        }
        // A single "PAN" caption spans from the dry L groove to the right end of the wet L groove.
        drawEngraved (g, "PAN", { (float) dryLPan.x, 310.0f, (float) (wetLPan.right() - dryLPan.x), 10.0f },
                      juce::Justification::centred, fonts.text (9.0f).withExtraKerningFactor (0.2f), colours::grey);
    }

    // Output meter pair.
    {
        const juce::Rectangle<float> well ((float) outLMeter.x - 2.0f, (float) outLMeter.y - 2.0f,
                                           (float) (outRMeter.right() - outLMeter.x) + 4.0f, (float) outLMeter.h + 4.0f);
        drawWell (g, well, 3.0f, juce::Colour (meterBackground));
        paintMeterAt (g, { outLMeter.x, outLMeter.y }, MeterSide::left, false);
        paintMeterAt (g, { outRMeter.x, outRMeter.y }, MeterSide::right, false);
        drawEngraved (g, "OUT", { well.getX(), 90.0f, well.getWidth(), 12.0f }, juce::Justification::centred,
                      fonts.text (11.0f).withExtraKerningFactor (0.12f), colours::engraving);
        drawEngraved (g, "L", { (float) outLMeter.x, 318.0f, (float) outLMeter.w, 11.0f }, juce::Justification::centred,
                      fonts.text (10.0f), colours::grey);
        drawEngraved (g, "R", { (float) outRMeter.x, 318.0f, (float) outRMeter.w, 11.0f }, juce::Justification::centred,
                      fonts.text (10.0f), colours::grey);
    }

    // Smart fader displays along a rail.
    {
        // One well spans all the smart displays with a 6 px margin left and right and 5 px above
        // and below. Each display is then given a slightly inset LCD.
        const auto first = smartDisplayHighlight (0), last = smartDisplayHighlight (smartFaderCount - 1);
        drawWell (g, { (float) first.x - 6.0f, (float) first.y - 5.0f, (float) (last.right() - first.x) + 12.0f,
                       (float) first.h + 10.0f }, 6.0f, juce::Colour (0xFF151515));
        for (int i = 0; i < smartFaderCount; ++i)
            paintLcd (g, toFloat (smartDisplayHighlight (i)).reduced (2.0f, 1.0f));
    }

    // Drawer front: the handle button and its caption.
    {
        // This groove marks the drawer front at y=386, where the open tray's darker fill begins.
        paintGroove (g, 386, left + 16, right - 16);
        drawWell (g, toFloat (drawerButton).expanded (2.0f), 4.0f, juce::Colour (0xFF101010));
        drawEngraved (g, "SMART FADERS", { (float) drawerButton.right() + 10.0f, (float) drawerButton.y, 200.0f,
                                           (float) drawerButton.h }, juce::Justification::centredLeft,
                      fonts.text (11.0f).withExtraKerningFactor (0.2f), colours::engraving);
    }

    if (drawerOpen)
    {
        for (int i = 0; i < smartFaderCount; ++i)
        {
            const auto s = smartSlider (i);
            const float cx = (float) s.x + (float) (s.w / 2 - smartThumbSize.x / 2) + smartThumbSize.x * 0.5f;
            // Slots exist only when the drawer is open. They are centred the same way as the level
            // strips, but with wider tick spacing and longer ticks, and they are numbered from 1.
            paintFaderSlot (g, cx, trackStart (s.y, smartThumbSize), trackEnd (s.y, s.h, smartThumbSize), 22.0f, 5.0f, 11);
            drawEngraved (g, juce::String (i + 1), { cx - 10.0f, (float) s.bottom() + 2.0f, 20.0f, 14.0f },
                          juce::Justification::centred, fonts.text (12.0f), colours::grey);
        }
    }

    // Outer edge: light on top, dark on the other three sides.
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    // A light top edge and black left, right and bottom edges. An extra half-black row just above
    // the bottom deepens the lower edge.
    g.drawHorizontalLine (0, (float) left, (float) right);
    g.setColour (juce::Colours::black);
    g.drawVerticalLine (left, 0.0f, (float) h);
    g.drawVerticalLine (right - 1, 0.0f, (float) h);
    g.drawHorizontalLine (h - 1, (float) left, (float) right);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawHorizontalLine (h - 2, (float) left + 1.0f, (float) right - 1.0f);
}
} // namespace solavin2::art
