/*
 * Implements the source-position pad. It holds two points, each stored as a distance step and a
 * normalised angle, drawn on concentric arcs around a centre derived from the pad's size. Picking,
 * dragging and painting all turn steps and angles into pixels through getGeometry, which is
 * recomputed from the current size and settings on each use. A press records the point under it.
 * Drag events turn the mouse back into a step and an angle through stepAt and angleAt, and
 * setPointPosition stores them, repaints and tells the listeners. Each configuration setter
 * repaints so that a changed setting shows at once.
 */
#include "ui/widgets/SourcePositionComponent.h"

#include "model/Palette.h"
#include "ui/widgets/PlacedImage.h"
#include "model/ValueText.h"

#include <cmath>

namespace
{
// The palette red as a colour, used for the listener dot, the arcs, the point discs and the
// captions.
const juce::Colour red (kq::paletteRed);

// The point names are this much taller than the point radius.
constexpr float nameHeightPerRadius = 1.8f;
} // namespace

SourcePositionComponent::SourcePositionComponent (const juce::String& componentName) : juce::Component (componentName) {}

SourcePositionComponent::~SourcePositionComponent() = default;

void SourcePositionComponent::setBackgroundImage (const juce::Image* image, juce::RectanglePlacement placement)
{
    background = image;
    backgroundPlacement = placement;
    repaint();
}

void SourcePositionComponent::setMargins (float top, float bottom, float side)
{
    topMargin = top;
    bottomMargin = bottom;
    sideMargin = side;
    repaint();
}

void SourcePositionComponent::setMinDistance (float distance)
{
    minDistance = distance;
    repaint();
}

void SourcePositionComponent::setMaxDistance (float distance)
{
    maxDistance = distance;
    repaint();
}

void SourcePositionComponent::setPointRadius (float radius)
{
    pointRadius = radius;
    repaint();
}

void SourcePositionComponent::setPointName (int point, const juce::String& name)
{
    // Out-of-range indexes are ignored, and an unchanged name skips the repaint.
    if (! juce::isPositiveAndBelow (point, numPoints) || points[(size_t) point].name == name)
        return;
    points[(size_t) point].name = name;
    repaint();
}

void SourcePositionComponent::setSecondPointVisible (bool visible)
{
    // Only point 1 can be hidden. Hiding it during its drag drops the drag, so later drag events
    // cannot move a point that is not shown.
    if (points[1].shown == visible)
        return;
    points[1].shown = visible;
    if (! visible && draggedPoint == 1)
        draggedPoint = -1;
    repaint();
}

void SourcePositionComponent::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = newTypeface;
    repaint();
}

void SourcePositionComponent::addListener (SourcePositionComponentListener* listener)
{
    // Null is refused and duplicates are kept out, so each listener hears a change once.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void SourcePositionComponent::removeListener (SourcePositionComponentListener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

//==============================================================================
void SourcePositionComponent::setPointPosition (int point, int distanceStep, float angle, bool notify)
{
    // Out-of-range points are ignored without any notice.
    if (! juce::isPositiveAndBelow (point, numPoints))
        return;

    auto& p = points[(size_t) point];
    // This is exact equality on the float angle, so any change, however small, repaints and, when
    // asked, notifies.
    if (p.step == distanceStep && p.angle == angle)
        return;

    p.step = distanceStep;
    p.angle = angle;
    repaint();

    // Only calls with notify set tell listeners, from the last added down. Counting down means a
    // listener that removes itself during its call does not make the loop skip the others.
    if (notify)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->sourcePositionChanged (*this, point, distanceStep, angle);
}

void SourcePositionComponent::setPointDistance (int point, int distanceStep)
{
    // Keeps the current angle and passes notify as false, so listeners hear nothing of the change.
    if (juce::isPositiveAndBelow (point, numPoints))
        setPointPosition (point, distanceStep, points[(size_t) point].angle, false);
}

void SourcePositionComponent::setPointAngle (int point, float angle)
{
    if (juce::isPositiveAndBelow (point, numPoints))
        setPointPosition (point, points[(size_t) point].step, angle, false);
}

int SourcePositionComponent::getPointDistance (int point) const
{
    // Out-of-range points read as step 0, as an empty name and as not shown.
    return juce::isPositiveAndBelow (point, numPoints) ? points[(size_t) point].step : 0;
}

float SourcePositionComponent::getPointAngle (int point) const
{
    return juce::isPositiveAndBelow (point, numPoints) ? points[(size_t) point].angle : 0.0f;
}

juce::String SourcePositionComponent::getPointName (int point) const
{
    return juce::isPositiveAndBelow (point, numPoints) ? points[(size_t) point].name : juce::String();
}

bool SourcePositionComponent::isPointShown (int point) const
{
    return juce::isPositiveAndBelow (point, numPoints) && points[(size_t) point].shown;
}

int SourcePositionComponent::getPointAt (float x, float y) const
{
    // Later points are drawn over earlier ones: the one on top is the one seen.
    for (int i = numPoints; --i >= 0;)
        if (points[(size_t) i].shown && getPointPosition (i).getDistanceFrom ({ x, y }) <= pointRadius)
            return i;
    return -1;
}

//==============================================================================
SourcePositionComponent::Geometry SourcePositionComponent::computeGeometry (float width, float height, float top,
                                                                            float side, float radius, float maxAngle)
{
    juce::ignoreUnused (height);
    Geometry geometry;
    // The scale puts the centre of a point at distance 1 and the full angle on the side margin.
    // For example, width 300, side 10 and 30 degrees (sine 0.5) give pixelsPerUnit = (150 - 10) /
    // 0.5 = 280. Only the width sets the scale.
    geometry.pixelsPerUnit = (width / 2.0f - side) / std::sin (maxAngle);
    geometry.centreX = width / 2.0f;
    // The centre lies one unit plus the top margin and one point radius below the top. A point at
    // distance 1 straight ahead then has its top edge on the top margin. For example, 280 + 8 + 5
    // puts centreY at 293.
    geometry.centreY = geometry.pixelsPerUnit + top + radius;
    return geometry;
}

SourcePositionComponent::Geometry SourcePositionComponent::getGeometry() const
{
    return computeGeometry ((float) getWidth(), (float) getHeight(), topMargin, sideMargin, pointRadius, maxAngle);
}

float SourcePositionComponent::getStepDistance (int step) const
{
    // Steps are spread evenly from minDistance to maxDistance. With 7 steps from 0 to 1, step 3 is
    // 3 / 6 = 0.5.
    return minDistance + (maxDistance - minDistance) * (float) step / (float) (numSteps - 1);
}

juce::Point<float> SourcePositionComponent::getPointPosition (int point) const
{
    const auto geometry = getGeometry();
    const auto& p = points[(size_t) point];
    const float r = geometry.pixelsPerUnit * getStepDistance (p.step);
    // The normalised angle is scaled to radians. The sine gives the sideways offset and the cosine
    // the upward one, so angle 0 points straight up from the centre.
    const float a = p.angle * maxAngle;
    return { geometry.centreX + r * std::sin (a), geometry.centreY - r * std::cos (a) };
}

float SourcePositionComponent::angleAt (const Geometry& geometry, juce::Point<float> mouse, float maxAngle)
{
    // After negation, atan2 of the offset from the mouse to the centre is the angle from straight
    // up, positive to the right. Dividing by maxAngle normalises it, and the clamp holds a drag
    // past the outer edge at -1 or +1.
    return juce::jlimit (-1.0f, 1.0f, -std::atan2 (geometry.centreX - mouse.x, geometry.centreY - mouse.y) / maxAngle);
}

int SourcePositionComponent::stepAt (const Geometry& geometry, juce::Point<float> mouse, float minDistance,
                                     float maxDistance, int steps)
{
    // A scale of zero or below (a pad narrower than twice the side margin) or an empty distance
    // range gives step 0. This also keeps the divisions below finite.
    if (geometry.pixelsPerUnit <= 0.0f || maxDistance == minDistance)
        return 0;
    const float distance = std::hypot (mouse.x - geometry.centreX, mouse.y - geometry.centreY) / geometry.pixelsPerUnit;
    // The mouse's distance in units is mapped onto the steps and rounded to the nearest arc. With
    // 0 to 1 and 7 steps, a distance of 0.55 gives 3.3, which is step 3. The result is clamped to
    // between 0 and steps - 1.
    return juce::jlimit (0, steps - 1, juce::roundToInt ((distance - minDistance) * (float) (steps - 1) / (maxDistance - minDistance)));
}

juce::String SourcePositionComponent::captionText (const juce::String& name, float angle, float maxAngle)
{
    // The same words as the angle parameters' value text.
    return name + ": " + kq::formatSourceAngle (angle, maxAngle);
}

//==============================================================================
void SourcePositionComponent::updateCursor (juce::Point<float> mouse)
{
    // A crosshair shows exactly where a press would pick up a point.
    setMouseCursor (getPointAt (mouse.x, mouse.y) >= 0 ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
}

void SourcePositionComponent::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e.position);
}

void SourcePositionComponent::mouseDown (const juce::MouseEvent& e)
{
    // Picked where the press was: a quick hand's first motion may lie well
    // outside the point.
    draggedPoint = getPointAt (e.position.x, e.position.y);
}

void SourcePositionComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A drag that starts beside a point picks it up when it passes over it.
    if (draggedPoint < 0)
    {
        // The event that finds a point only picks it up. Movement starts with the next drag event.
        draggedPoint = getPointAt (e.position.x, e.position.y);
        return;
    }

    const auto geometry = getGeometry();
    // Both values come from the mouse position, so the point snaps to the nearest arc rather than
    // following the mouse exactly. Passing notify as true tells listeners of the user's change.
    setPointPosition (draggedPoint, stepAt (geometry, e.position, minDistance, maxDistance, numSteps),
                      angleAt (geometry, e.position, maxAngle), true);
}

void SourcePositionComponent::mouseUp (const juce::MouseEvent& e)
{
    // The release point may no longer lie over a point, so the cursor is reset there.
    draggedPoint = -1;
    updateCursor (e.position);
}

//==============================================================================
juce::Font SourcePositionComponent::font (float height) const
{
    // A set typeface is used at the given height. Otherwise JUCE's default font is used, in bold.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height, juce::Font::bold);
}

void SourcePositionComponent::paint (juce::Graphics& g)
{
    // The background is painted first so that everything else is drawn over it.
    if (background != nullptr)
        drawPlacedImage (g, *background, getLocalBounds(), backgroundPlacement);

    const float w = (float) getWidth(), h = (float) getHeight();
    const auto geometry = getGeometry();

    g.setColour (red);
    // The listener dot is centred across the width with its bottom on the bottom margin. It is
    // placed from the component's height, not from the geometry's centre, which usually lies
    // lower.
    g.fillEllipse (w / 2.0f - listenerRadius, h - bottomMargin - 2.0f * listenerRadius, 2.0f * listenerRadius, 2.0f * listenerRadius);

    juce::Path arcs;
    for (int step = 0; step < numSteps; ++step)
    {
        const float r = geometry.pixelsPerUnit * getStepDistance (step);
        // There is one arc per step from -maxAngle to +maxAngle. Each is added as its own sub-path
        // and all are stroked in one pass.
        arcs.addCentredArc (geometry.centreX, geometry.centreY, r, r, 0.0f, -maxAngle, maxAngle, true);
    }
    g.strokePath (arcs, juce::PathStrokeType (1.0f));

    g.setFont (font (pointRadius * nameHeightPerRadius));
    for (int i = 0; i < numPoints; ++i)
    {
        const auto& p = points[(size_t) i];
        if (! p.shown)
            continue;

        const auto at = getPointPosition (i);
        g.setColour (red);
        g.fillEllipse (at.x - pointRadius, at.y - pointRadius, 2.0f * pointRadius, 2.0f * pointRadius);

        // The name box is 1.5 radii square and starts 0.75 radii up and left of the point's
        // centre. With radius 5 it is 7 pixels wide and starts 3.75 pixels up and left, before
        // truncation.
        const int side = (int) (pointRadius * 1.5f);
        g.setColour (juce::Colours::black);
        g.drawText (p.name, (int) (at.x - pointRadius * 0.75f + 0.7f), (int) (at.y - pointRadius * 0.75f + 0.7f), side, side,
                    juce::Justification::centred, false);
    }

    g.setColour (red);
    g.setFont (font (captionFontHeight));
    // Both captions share one box just above the bottom margin. Point 0's caption is placed at the
    // left and point 1's at the right.
    const auto captionBox = juce::Rectangle<float> (sideMargin, h - bottomMargin - captionHeight, w - 2.0f * sideMargin, captionHeight);
    for (int i = 0; i < numPoints; ++i)
        if (points[(size_t) i].shown)
            g.drawText (captionText (points[(size_t) i].name, points[(size_t) i].angle, maxAngle), captionBox,
                        i == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
}
