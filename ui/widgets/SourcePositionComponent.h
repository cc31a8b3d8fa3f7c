#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class SourcePositionComponent;

// Told of every position the user gives a source point, on the message thread.
class SourcePositionComponentListener
{
public:
    virtual ~SourcePositionComponentListener() = default;
    virtual void sourcePositionChanged (SourcePositionComponent& pad, int point, int distanceStep, float angle) = 0;
};

// The source-position reverb's pad: seen from above, the listener at the
// bottom and up to two sources in front of it, each on one of a fixed number
// of distance arcs and at most 30 degrees left or right of straight ahead.
// A dragged point snaps to the nearest arc and follows the angle; the pad
// tells its listeners (last added first). Angles are normalised: -1 is the
// full angle to the left, +1 to the right.
//
// Points are found from the pad's current size and settings, never from a
// picture drawn earlier, so a pad that has not been painted yet still picks.
//
// Message thread only. Listeners and the background image are not owned.
class SourcePositionComponent : public juce::Component
{
public:
    static constexpr int numPoints = 2;
    static constexpr float defaultMaxAngle = juce::MathConstants<float>::pi / 6.0f;   // 30 degrees
    static constexpr float captionFontHeight = 12.5f;
    static constexpr float captionHeight = 13.0f;

    // Where the pad puts things for a size and its settings.
    struct Geometry
    {
        float centreX = 0.0f, centreY = 0.0f;   // the listener's true centre, usually below the pad
        float pixelsPerUnit = 0.0f;
    };

    explicit SourcePositionComponent (const juce::String& componentName = {});
    ~SourcePositionComponent() override;

    // Configuration ---------------------------------------------------------
    void setBackgroundImage (const juce::Image* image, juce::RectanglePlacement placement);
    void setMargins (float top, float bottom, float side);
    void setMinDistance (float distance);
    void setMaxDistance (float distance);
    void setPointRadius (float radius);   // also the pick-up radius
    void setPointName (int point, const juce::String& name);
    void setSecondPointVisible (bool visible);

    // The typeface of the point names and captions; null: JUCE's default.
    void setTypeface (juce::Typeface::Ptr typeface);

    void addListener (SourcePositionComponentListener* listener);
    void removeListener (SourcePositionComponentListener* listener);

    // Values ----------------------------------------------------------------
    // Nothing happens when both equal the point's current values.
    void setPointPosition (int point, int distanceStep, float angle, bool notify);
    void setPointDistance (int point, int distanceStep);
    void setPointAngle (int point, float angle);

    int getPointDistance (int point) const;
    float getPointAngle (int point) const;
    juce::String getPointName (int point) const;
    bool isPointShown (int point) const;

    // The shown point within the point radius of (x, y) that is drawn on top
    // (the last), or -1.
    int getPointAt (float x, float y) const;

    // Geometry and tables -----------------------------------------------------
    int getNumDistanceSteps() const noexcept { return numSteps; }
    Geometry getGeometry() const;
    float getStepDistance (int step) const;
    juce::Point<float> getPointPosition (int point) const;

    // The pad's geometry for a size, margins and point radius.
    static Geometry computeGeometry (float width, float height, float topMargin, float sideMargin, float pointRadius,
                                     float maxAngle);

    // The normalised angle and the distance step under a mouse position.
    static float angleAt (const Geometry&, juce::Point<float> mouse, float maxAngle);
    static int stepAt (const Geometry&, juce::Point<float> mouse, float minDistance, float maxDistance, int steps);

    // "L: Center", "R: 30 Right", "S: 12 Left".
    static juce::String captionText (const juce::String& name, float angle, float maxAngle);

    // Component -------------------------------------------------------------
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    struct SourcePoint
    {
        juce::String name;
        int step = 0;
        float angle = 0.0f;
        bool shown = true;
    };

    juce::Font font (float height) const;
    void updateCursor (juce::Point<float> mouse);

    int numSteps = 7;
    float minDistance = 0.0f, maxDistance = 1.0f;
    float maxAngle = defaultMaxAngle;
    float listenerRadius = 5.0f, pointRadius = 5.0f;
    float topMargin = 0.0f, bottomMargin = 0.0f, sideMargin = 0.0f;
    std::array<SourcePoint, numPoints> points;
    int draggedPoint = -1;
    juce::Array<SourcePositionComponentListener*> listeners;
    juce::Typeface::Ptr typeface;

    const juce::Image* background = nullptr;
    juce::RectanglePlacement backgroundPlacement { juce::RectanglePlacement::centred };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcePositionComponent)
};
