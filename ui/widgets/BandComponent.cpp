/*
 * Shows and edits a band display: each band is a horizontal level, its decay, spanning between the
 * crossovers on either side, drawn as a filled bar against a baseline with optional grid, axis and
 * band labels. Values are held in their own units in decays and crossovers and mirrored as 0..1
 * positions in decayPositions and crossoverPositions; the setters keep the two in step through
 * Range::toNormal, and drawing and hit testing use only the positions mapped through getPlotArea.
 * A press picks a band, a crossover or both through findHit, and drags turn the pointer back into
 * values with Range::fromNormal and pass them on through setBandDecay or setCrossover, which
 * notify listeners. The crossover range is logarithmic and the decay range linear.
 */
#include "ui/widgets/BandComponent.h"

#include "model/Palette.h"
#include "ui/widgets/PlacedImage.h"
#include "model/ValueText.h"

#include <cmath>

namespace
{
// Every line, grid and fill colour derives from one palette colour at different alphas.
const juce::Colour lineColour (kq::paletteRed);
const juce::Colour gridColour = lineColour.withAlpha (0.5f);
const juce::Colour fillColour = lineColour.withAlpha (0.1f);

// Multipliers at the bottom, middle and top of a band label's scale.
constexpr float lowestMultiplier = 0.05f, highestMultiplier = 2.5f;

// More grid lines than any axis could hold in a display: a guard against a
// step that never leaves the range.
constexpr int maxGridLines = 64;

float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

//==============================================================================
float BandComponent::Range::clamp (float value) const noexcept
{
    // Bounds may be given in either order; the smaller one is always the lower limit.
    return juce::jlimit (juce::jmin (minimum, maximum), juce::jmax (minimum, maximum), value);
}

float BandComponent::Range::toNormal (float value) const noexcept
{
    // An empty range maps everything to 0 and avoids dividing by zero.
    if (maximum == minimum)
        return 0.0f;

    const float v = clamp (value);
    // Logarithmic only when both bounds are positive, otherwise linear: from 20 to 20000, a value
    // of about 632 gives (ln 632 - ln 20) / ln 1000 = 0.5.
    if (logarithmic && minimum > 0.0f && maximum > 0.0f)
        return (std::log (v) - std::log (minimum)) / (std::log (maximum) - std::log (minimum));

    // Linear: from -60 to 0, a value of -30 gives 0.5.
    return (v - minimum) / (maximum - minimum);
}

float BandComponent::Range::fromNormal (float normal) const noexcept
{
    // The inverse of toNormal, clamped so a position outside 0..1 still lands inside the range.
    if (logarithmic && minimum > 0.0f && maximum > 0.0f)
        return clamp (std::exp (std::log (minimum) + (std::log (maximum) - std::log (minimum)) * normal));

    return clamp (minimum + (maximum - minimum) * normal);
}

//==============================================================================
BandComponent::BandComponent (const juce::String& componentName) : juce::Component (componentName)
{
    // Brings the positions in line with the starting values before any drawing or hit testing.
    recomputePositions();
}

BandComponent::~BandComponent() = default;

void BandComponent::setBackgroundImage (const juce::Image* image, juce::RectanglePlacement placement)
{
    background = image;
    backgroundPlacement = placement;
    repaint();
}

void BandComponent::setCrossoverRange (float minimum, float maximum)
{
    // Crossovers always use a logarithmic range; existing values are pulled into the new range
    // before their positions are recomputed.
    crossoverRange = { minimum, maximum, true };
    for (auto& value : crossovers)
        value = crossoverRange.clamp (value);
    recomputePositions();
    repaint();
}

void BandComponent::setDecayRange (float minimum, float maximum)
{
    decayRange = { minimum, maximum, false };
    for (auto& value : decays)
        value = decayRange.clamp (value);
    recomputePositions();
    // The decay labels come from gridValues over the decay range, so the label column is measured
    // again.
    updateLabelColumn();
    repaint();
}

void BandComponent::setAxisLabels (float start, bool horizontalAxis, float step, float labelHeight, const juce::String& suffix)
{
    auto& axis = horizontalAxis ? horizontal : vertical;
    // Shows that axis; grid lines begin at start and advance by step, which is added on a linear
    // range and multiplied on a logarithmic one.
    axis = { true, start, step, labelHeight, suffix };
    updateLabelColumn();
    repaint();
}

void BandComponent::updateLabelColumn()
{
    // As wide as the widest decay label; nothing without labels.
    verticalLabelWidth = 0.0f;
    if (! vertical.shown || vertical.labelHeight <= 0.0f)
        return;

    const auto font = labelFont (vertical.labelHeight);
    // Every label the vertical grid will draw is measured, with the same font paint uses.
    for (auto value : gridValues (vertical.start, vertical.step, decayRange))
        verticalLabelWidth = juce::jmax (verticalLabelWidth, textWidth (font, axisLabelText (value, vertical.suffix)));
}

void BandComponent::setBandLabels (const juce::String& mode, float height)
{
    bandLabelMode = mode;
    bandLabelHeight = height;
    // Band labels always get two decimals.
    bandLabelDecimals = 2;
    repaint();
}

void BandComponent::setLabelTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = newTypeface;
    updateLabelColumn();
    repaint();
}

void BandComponent::addListener (BandComponentListener* listener)
{
    // Null is ignored, and a listener is added at most once.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void BandComponent::removeListener (BandComponentListener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void BandComponent::setBandDecay (int band, float value, bool notify)
{
    // Bands outside 0..numBands-1 are ignored.
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    const float clamped = decayRange.clamp (value);
    // A value that clamps to the current one changes nothing: no listener call and no repaint.
    if (clamped == decays[(size_t) band])
        return;

    decays[(size_t) band] = clamped;
    decayPositions[(size_t) band] = decayRange.toNormal (clamped);

    if (notify)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->bandDecayChanged (*this, band, clamped);
    repaint();
}

void BandComponent::setCrossover (int crossover, float value, bool notify)
{
    if (! juce::isPositiveAndBelow (crossover, numCrossovers))
        return;

    const float clamped = crossoverRange.clamp (value);
    if (clamped == crossovers[(size_t) crossover])
        return;

    crossovers[(size_t) crossover] = clamped;
    crossoverPositions[(size_t) crossover] = crossoverRange.toNormal (clamped);

    if (notify)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->crossoverChanged (*this, crossover, clamped);
    repaint();
}

void BandComponent::recomputePositions()
{
    // Needed whenever a range changes, since the same value maps to a different position in a new
    // range.
    for (size_t i = 0; i < decays.size(); ++i)
        decayPositions[i] = decayRange.toNormal (decays[i]);
    for (size_t i = 0; i < crossovers.size(); ++i)
        crossoverPositions[i] = crossoverRange.toNormal (crossovers[i]);
}

//==============================================================================
juce::Rectangle<float> BandComponent::getPlotArea() const
{
    // The plot is inset by at least plotMargin, more on the left for the decay labels and at the
    // bottom for the crossover labels.
    const float left = juce::jmax (labelColumnWidth(), plotMargin);
    const float bottom = juce::jmax (horizontal.labelHeight, plotMargin);
    return { left, plotMargin, (float) getWidth() - left - plotMargin, (float) getHeight() - plotMargin - bottom };
}

float BandComponent::xOfPosition (float normal) const
{
    const auto plot = getPlotArea();
    return plot.getX() + plot.getWidth() * normal;
}

float BandComponent::yOfPosition (float normal) const
{
    const auto plot = getPlotArea();
    // Position 1 is the top of the plot, since screen y grows downwards.
    return plot.getY() + plot.getHeight() * (1.0f - normal);
}

juce::Range<float> BandComponent::getBandSpan (int band) const
{
    // Band b lies between crossovers b-1 and b; the first band starts at the left edge and the
    // band at index numCrossovers ends at the right edge.
    const float start = band > 0 ? crossoverPositions[(size_t) band - 1] : 0.0f;
    const float end = band < numCrossovers ? crossoverPositions[(size_t) band] : 1.0f;
    return { xOfPosition (start), xOfPosition (end) };
}

BandComponent::Hit BandComponent::findHit (juce::Point<float> p) const
{
    Hit hit;

    for (int b = 0; b < numBands; ++b)
    {
        const auto span = getBandSpan (b);
        // A band is hit when the point lies across its span and within hitDistance of its level;
        // the first band found wins.
        if (p.x >= span.getStart() && p.x <= span.getEnd()
            && std::abs (yOfPosition (decayPositions[(size_t) b]) - p.y) < hitDistance)
        {
            hit.band = b;
            break;
        }
    }

    for (int c = 0; c < numCrossovers; ++c)
    {
        const float y0 = yOfPosition (decayPositions[(size_t) c]), y1 = yOfPosition (decayPositions[(size_t) c + 1]);
        // A crossover is hit along the vertical step between the levels of the bands on either
        // side, within hitDistance of it, so a corner can hit a band and a crossover at once.
        if (p.y >= juce::jmin (y0, y1) && p.y <= juce::jmax (y0, y1)
            && std::abs (xOfPosition (crossoverPositions[(size_t) c]) - p.x) < hitDistance)
        {
            hit.crossover = c;
            break;
        }
    }

    return hit;
}

//==============================================================================
float BandComponent::bandMultiplier (float normal) noexcept
{
    // Position 0.5 gives exactly 1; the lower half rises geometrically from lowestMultiplier and
    // the upper half towards highestMultiplier.
    if (normal == 0.5f)
        return 1.0f;
    if (normal < 0.5f)
        return lowestMultiplier * std::pow (1.0f / lowestMultiplier, 2.0f * normal);
    // Position 1 gives 2.5, and 0.75 gives 2.5^0.5, about 1.58.
    return std::pow (highestMultiplier, 2.0f * (normal - 0.5f));
}

juce::String BandComponent::bandLabelText (const juce::String& mode, float normal, int decimals)
{
    // Only the mode "x" has labels; any other mode gives empty text, which paintBandLabel skips.
    if (mode != "x")
        return {};
    return "x" + juce::String (bandMultiplier (normal), decimals);
}

juce::String BandComponent::axisLabelText (float value, const juce::String& suffix)
{
    const auto number = kq::formatValueWithPrefix ("-", value, true, true);
    const bool digitLast = juce::CharacterFunctions::isDigit (number.getLastCharacter());
    // A space comes before the suffix only when the formatted number ends in a digit.
    return number + (digitLast ? " " : "") + suffix;
}

juce::Array<float> BandComponent::gridValues (float start, float step, const Range& range)
{
    const float low = juce::jmin (range.minimum, range.maximum), high = juce::jmax (range.minimum, range.maximum);
    const auto up = [&] (float v) { return range.logarithmic ? v * step : v + step; };
    const auto down = [&] (float v) { return range.logarithmic ? v / step : v - step; };
    // A step that would not move the value (at most 1 when multiplying, at most 0 when adding)
    // yields at most the start value and no downward pass.
    const bool steps = range.logarithmic ? step > 1.0f : step > 0.0f;

    juce::Array<float> values;
    // Upward from start to the top of the range, then downward below start to the bottom: linear
    // from -60 to 0 with start 0 and step 10 gives 0, -10, ..., -60; logarithmic from 20 to 20000
    // with start 100 and step 10 gives 100, 1000, 10000.
    for (float v = start; v <= high && values.size() < maxGridLines; v = up (v))
    {
        values.add (v);
        if (! steps)
            break;
    }

    if (steps)
        for (float v = down (start); v >= low && values.size() < 2 * maxGridLines; v = down (v))
            values.add (v);

    return values;
}

juce::Font BandComponent::labelFont (float height) const
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    // Without a typeface, JUCE's default plain face at the height asked for.
    return juce::Font (height, juce::Font::plain);
}

//==============================================================================
void BandComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = findHit (e.position);
    // A point on both a band and a crossover gets the four-way cursor.
    if (hit.band >= 0 && hit.crossover >= 0)
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else if (hit.crossover >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (hit.band >= 0)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void BandComponent::mouseDown (const juce::MouseEvent& e)
{
    // A second press during a drag is ignored, so the drag in progress keeps its targets.
    if (draggedBand >= 0 || draggedCrossover >= 0)
        return;

    const auto hit = findHit (e.position);
    draggedBand = hit.band;
    // A band may move over its whole range.
    bandDragLimits = { 0.0f, 1.0f };

    draggedCrossover = hit.crossover;
    if (draggedCrossover >= 0)
    {
        const auto c = (size_t) draggedCrossover;
        // A crossover may move only between its neighbours' positions, or the plot edges for the
        // outer ones, so crossovers never pass each other.
        crossoverDragLimits = { c > 0 ? crossoverPositions[c - 1] : 0.0f,
                                c + 1 < crossoverPositions.size() ? crossoverPositions[c + 1] : 1.0f };
    }
    repaint();
}

void BandComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = getPlotArea();

    if (draggedBand >= 0 && plot.getHeight() > 0.0f)
    {
        // Pointer y becomes a position with the top of the plot as 1, is clipped to the drag
        // limits and turned back into a decay value; the size check avoids dividing by zero.
        const float n = bandDragLimits.clipValue (1.0f - (e.position.y - plot.getY()) / plot.getHeight());
        setBandDecay (draggedBand, decayRange.fromNormal (n), true);
    }

    // A corner press moves a band and a crossover together in the same drag.
    if (draggedCrossover >= 0 && plot.getWidth() > 0.0f)
    {
        const float n = crossoverDragLimits.clipValue ((e.position.x - plot.getX()) / plot.getWidth());
        setCrossover (draggedCrossover, crossoverRange.fromNormal (n), true);
    }
}

void BandComponent::mouseUp (const juce::MouseEvent&)
{
    const bool wasDragging = draggedBand >= 0 || draggedCrossover >= 0;
    draggedBand = draggedCrossover = -1;
    // The repaint brings back the horizontal grid that is hidden during a crossover drag.
    if (wasDragging)
        repaint();
}

void BandComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto span = getBandSpan (b);
        // Span ends are truncated to whole pixels; the first band whose span holds the pointer
        // wins, so a shared edge goes to the left band.
        if (e.position.x >= (float) (int) span.getStart() && e.position.x <= (float) (int) span.getEnd())
        {
            // Each unit of vertical wheel movement changes the decay by 0.5 in its own units,
            // through the same clamping and notification as a drag.
            setBandDecay (b, decays[(size_t) b] + 0.5f * wheel.deltaY, true);
            return;
        }
    }
}

//==============================================================================
void BandComponent::paint (juce::Graphics& g)
{
    if (background != nullptr)
        drawPlacedImage (g, *background, getLocalBounds(), backgroundPlacement);

    const auto plot = getPlotArea();

    if (horizontal.shown)
    {
        // While a crossover is dragged, only the plot's side edges stand in for the vertical grid
        // lines, leaving room for the readouts.
        if (draggedCrossover < 0)
            paintHorizontalGrid (g);
        else
        {
            g.setColour (gridColour);
            g.drawLine (plot.getX(), plot.getY(), plot.getX(), plot.getBottom());
            g.drawLine (plot.getRight(), plot.getY(), plot.getRight(), plot.getBottom());
        }
    }
    if (vertical.shown)
        paintVerticalGrid (g);

    // Bars fill between each band's level and the level of the vertical axis start.
    const float baseline = yOfPosition (decayRange.toNormal (vertical.start));

    for (int b = 0; b < numBands; ++b)
    {
        const auto span = getBandSpan (b);
        const float y = yOfPosition (decayPositions[(size_t) b]);

        g.setColour (fillColour);
        // The fill runs between the level and the baseline, whichever is higher on screen.
        g.fillRect (span.getStart(), juce::jmin (y, baseline), span.getLength(), std::abs (baseline - y));

        g.setColour (lineColour);
        g.drawLine (span.getStart(), y, span.getEnd(), y);
        for (auto x : { span.getStart(), span.getEnd() })
            g.fillEllipse (x - dotDiameter / 2.0f, y - dotDiameter / 2.0f, dotDiameter, dotDiameter);
    }

    if (bandLabelHeight > 0.0f)
        for (int b = 0; b < numBands; ++b)
            paintBandLabel (g, b, baseline);

    // The outline: down the left edge, a step at each crossover, down the right edge.
    g.setColour (lineColour);
    // The outline closes the bars: the outer edges go down to the baseline, with a step at each
    // crossover between neighbouring levels.
    g.drawLine (plot.getX(), yOfPosition (decayPositions.front()), plot.getX(), baseline);
    for (int c = 0; c < numCrossovers; ++c)
    {
        const float x = xOfPosition (crossoverPositions[(size_t) c]);
        g.drawLine (x, yOfPosition (decayPositions[(size_t) c]), x, yOfPosition (decayPositions[(size_t) c + 1]));
    }
    g.drawLine (plot.getRight(), yOfPosition (decayPositions.back()), plot.getRight(), baseline);

    // Readouts come last so they sit on top of the grid and bars.
    if (draggedCrossover >= 0)
        paintCrossoverReadouts (g);
}

void BandComponent::paintHorizontalGrid (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const auto font = labelFont (horizontal.labelHeight);
    g.setColour (gridColour);
    g.setFont (font);

    for (auto value : gridValues (horizontal.start, horizontal.step, crossoverRange))
    {
        const float x = xOfPosition (crossoverRange.toNormal (value));
        g.drawLine (x, plot.getY(), x, plot.getBottom());

        if (horizontal.labelHeight > 0.0f)
        {
            const auto text = axisLabelText (value, horizontal.suffix);
            const float w = textWidth (font, text);
            // Labels are centred on their line but kept inside the plot; a label wider than the
            // plot starts at its left edge.
            const float left = juce::jlimit (plot.getX(), juce::jmax (plot.getX(), plot.getRight() - w), x - w / 2.0f);
            g.drawText (text, juce::Rectangle<float> (left, plot.getBottom(), w, horizontal.labelHeight),
                        juce::Justification::centred, false);
        }
    }
}

void BandComponent::paintVerticalGrid (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const auto font = labelFont (vertical.labelHeight);
    g.setColour (gridColour);
    g.setFont (font);

    for (auto value : gridValues (vertical.start, vertical.step, decayRange))
    {
        const float y = yOfPosition (decayRange.toNormal (value));
        // Lines at or above the start run through the label column too; lines below it stop at the
        // plot's edges.
        if (value >= vertical.start)
            g.drawLine (0.0f, y, (float) getWidth(), y);
        else
            g.drawLine (plot.getX(), y, plot.getRight(), y);

        if (vertical.labelHeight > 0.0f)
            g.drawText (axisLabelText (value, vertical.suffix),
                        juce::Rectangle<float> (0.0f, y - vertical.labelHeight / 2.0f, labelColumnWidth(), vertical.labelHeight),
                        juce::Justification::centredRight, false);
    }
}

void BandComponent::paintBandLabel (juce::Graphics& g, int band, float baseline)
{
    const auto text = bandLabelText (bandLabelMode, decayPositions[(size_t) band], bandLabelDecimals);
    if (text.isEmpty())
        return;

    const auto plot = getPlotArea();
    const auto font = labelFont (bandLabelHeight);
    const float w = textWidth (font, text), h = bandLabelHeight;
    const auto span = getBandSpan (band);
    const float level = decayPositions[(size_t) band];
    const float y = yOfPosition (level);
    bool up = y < baseline;
    // Centred on the band's span to begin with.
    float left = (span.getStart() + span.getEnd() - w) / 2.0f;

    if (w > span.getLength())
    {
        // Too wide for its band: it leans towards a neighbour that leaves room.
        const auto isFree = [&] (int neighbour)
        {
            // A neighbour beyond either end counts as free.
            if (! juce::isPositiveAndBelow (neighbour, numBands))
                return true;
            const float other = decayPositions[(size_t) neighbour];
            // For a label above its line, a neighbour is free when its level is at least this
            // band's; for a label below, when it is lower.
            return up ? other >= level : other < level;
        };
        const bool leftFree = isFree (band - 1), rightFree = isFree (band + 1);

        if (leftFree && rightFree)
        {
            // With room on both sides the label moves to the other side of its line, and at either
            // end of the display it aligns with the outer edge.
            up = ! up;
            if (band == 0)
                left = span.getStart();
            else if (band == numBands - 1)
                left = span.getEnd() - w;
        }
        else if (leftFree)
            left = span.getStart();
        else if (rightFree)
            left = span.getEnd() - w;
    }

    // Above the line when it fits below the plot's top and either the line is too close to the
    // plot's bottom for a label below or the label leans up.
    const bool above = y - h >= plot.getY() && (y > plot.getBottom() - h || up);
    g.setColour (lineColour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (left, above ? y - h : y, w, h), juce::Justification::centred, false);
}

void BandComponent::paintCrossoverReadouts (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const auto font = labelFont (bandLabelHeight);
    g.setFont (font);

    for (int c = 0; c < numCrossovers; ++c)
    {
        const float x = xOfPosition (crossoverPositions[(size_t) c]);
        // The dragged crossover's readout is in full colour, the others at half alpha.
        const auto colour = c == draggedCrossover ? lineColour : lineColour.withAlpha (0.5f);
        g.setColour (colour);

        const auto text = axisLabelText (crossovers[(size_t) c], horizontal.suffix);
        const float w = textWidth (font, text);
        const float left = juce::jlimit (plot.getX(), juce::jmax (plot.getX(), plot.getRight() - w), x - w / 2.0f);
        g.drawText (text, juce::Rectangle<float> (left, plot.getBottom(), w, horizontal.labelHeight),
                    juce::Justification::centred, false);

        const float lower = juce::jmax (yOfPosition (decayPositions[(size_t) c]), yOfPosition (decayPositions[(size_t) c + 1]));
        // A tick from hitDistance below the lower of the two neighbouring levels down to the
        // plot's bottom, never starting below it.
        g.drawLine (x, juce::jmin (lower + hitDistance, plot.getBottom()), x, plot.getBottom());
    }
}
