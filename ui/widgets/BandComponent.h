#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class BandComponent;

// Told of every value the user sets on a band display, on the message thread.
class BandComponentListener
{
public:
    virtual ~BandComponentListener() = default;
    virtual void bandDecayChanged (BandComponent& display, int band, float value) = 0;
    virtual void crossoverChanged (BandComponent& display, int crossover, float value) = 0;
};

// The spaces reverbs' band-decay graph: four bands side by side over a
// frequency axis, each a level line at its decay multiplier, divided by three
// crossovers. The user drags a level up and down, a crossover sideways (never
// past its neighbours), or turns the wheel over a band; the display clamps the
// value, redraws and tells its listeners (last added first). The editor sets
// the model's values back without notification.
//
// Normalised positions are recomputed whenever a range or a value is set, so
// painting and the mouse never see the logarithm of a value outside the range.
//
// Message thread only. Listeners and the background image are not owned.
class BandComponent : public juce::Component
{
public:
    static constexpr int numBands = 4;
    static constexpr int numCrossovers = numBands - 1;
    static constexpr float plotMargin = 8.0f;     // top, right, and the least left and bottom
    static constexpr float hitDistance = 5.0f;    // pixels from a line that still take it
    static constexpr float dotDiameter = 4.0f;

    // A value range, linear or logarithmic, and its normalised view 0..1.
    struct Range
    {
        float minimum = 0.0f, maximum = 1.0f;
        bool logarithmic = false;

        float clamp (float value) const noexcept;

        // The value clamped into the range, then its position 0..1. A
        // logarithmic range whose minimum is not above 0 is taken as linear.
        float toNormal (float value) const noexcept;
        float fromNormal (float normal) const noexcept;
    };

    // What lies under a point: a band level, a crossover, both or neither (-1).
    struct Hit
    {
        int band = -1, crossover = -1;
    };

    explicit BandComponent (const juce::String& componentName = {});
    ~BandComponent() override;

    // Configuration ---------------------------------------------------------
    void setBackgroundImage (const juce::Image* image, juce::RectanglePlacement placement);

    // A logarithmic crossover range (Hz); the crossovers are clamped into it.
    void setCrossoverRange (float minimum, float maximum);

    // A linear decay range; the decays are clamped into it.
    void setDecayRange (float minimum, float maximum);

    // Switches an axis's grid and labels on: lines from the start value by
    // the step (a factor on a logarithmic axis), labels of that height (0:
    // lines only) with the suffix.
    void setAxisLabels (float start, bool horizontalAxis, float step, float labelHeight, const juce::String& suffix);

    // "x": each band shows its multiplier ("x1.00") at that text height.
    void setBandLabels (const juce::String& mode, float height);

    // The typeface of every text; null: JUCE's default sans-serif.
    void setLabelTypeface (juce::Typeface::Ptr typeface);

    void addListener (BandComponentListener* listener);
    void removeListener (BandComponentListener* listener);

    // Values ----------------------------------------------------------------
    // Clamped into the range; a value equal to the current one changes
    // nothing and tells nobody.
    void setBandDecay (int band, float value, bool notify);
    void setCrossover (int crossover, float value, bool notify);

    float getBandDecay (int band) const { return decays[(size_t) band]; }
    float getCrossover (int crossover) const { return crossovers[(size_t) crossover]; }
    float getBandPosition (int band) const { return decayPositions[(size_t) band]; }
    float getCrossoverPosition (int crossover) const { return crossoverPositions[(size_t) crossover]; }
    const Range& getCrossoverRange() const noexcept { return crossoverRange; }
    const Range& getDecayRange() const noexcept { return decayRange; }

    // Geometry --------------------------------------------------------------
    juce::Rectangle<float> getPlotArea() const;
    float xOfPosition (float normal) const;
    float yOfPosition (float normal) const;

    // The band's span between its crossovers (the plot's edges at the ends).
    juce::Range<float> getBandSpan (int band) const;
    Hit findHit (juce::Point<float> position) const;

    // Tables ----------------------------------------------------------------
    // The multiplier a band label shows for a normalised level: 0.05 at the
    // bottom, 1 in the middle, 2.5 at the top, exponential in between.
    static float bandMultiplier (float normal) noexcept;

    // "x" and the multiplier with the decimals, in mode "x"; else empty.
    static juce::String bandLabelText (const juce::String& mode, float normal, int decimals);

    // The grid values of an axis over its range: from the start up to the
    // maximum, then below the start down to the minimum, by the step (a
    // factor on a logarithmic range).
    static juce::Array<float> gridValues (float start, float step, const Range& range);

    // An axis or crossover label: the value with kilo and milli prefixes, a
    // space after a final digit, the suffix ("20.0 Hz", "2.00 kHz").
    static juce::String axisLabelText (float value, const juce::String& suffix);

    // Component -------------------------------------------------------------
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    struct Axis
    {
        bool shown = false;
        float start = 0.0f, step = 1.0f, labelHeight = 0.0f;
        juce::String suffix;
    };

    juce::Font labelFont (float height) const;
    float labelColumnWidth() const noexcept { return verticalLabelWidth; }

    void paintHorizontalGrid (juce::Graphics&);
    void paintVerticalGrid (juce::Graphics&);
    void paintBandLabel (juce::Graphics&, int band, float baseline);
    void paintCrossoverReadouts (juce::Graphics&);
    void recomputePositions();
    void updateLabelColumn();

    std::array<float, numBands> decays {}, decayPositions {};
    std::array<float, numCrossovers> crossovers { 0.0f, 0.25f, 0.5f }, crossoverPositions {};
    Range crossoverRange, decayRange;
    Axis horizontal, vertical;
    float verticalLabelWidth = 0.0f;
    float bandLabelHeight = 0.0f;
    int bandLabelDecimals = 0;
    juce::String bandLabelMode;
    juce::Typeface::Ptr typeface;
    juce::Array<BandComponentListener*> listeners;

    int draggedBand = -1, draggedCrossover = -1;
    juce::Range<float> bandDragLimits { 0.0f, 1.0f }, crossoverDragLimits { 0.0f, 1.0f };

    const juce::Image* background = nullptr;
    juce::RectanglePlacement backgroundPlacement { juce::RectanglePlacement::centred };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandComponent)
};

