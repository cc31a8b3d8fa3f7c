#include "ui/widgets/BandComponent.h"

#include <gtest/gtest.h>

#include <cmath>

// The band display's tables and values, headless; its mouse handling is
// worked in a real window (DisplayPointerTest.cpp).
namespace
{
struct Recorder : BandComponentListener
{
    explicit Recorder (juce::StringArray& l, const char* n) : log (l), name (n) {}
    void bandDecayChanged (BandComponent&, int band, float value) override
    {
        log.add (juce::String (name) + " band " + juce::String (band) + " " + juce::String (value, 3));
    }
    void crossoverChanged (BandComponent&, int crossover, float value) override
    {
        log.add (juce::String (name) + " crossover " + juce::String (crossover) + " " + juce::String (value, 1));
    }
    juce::StringArray& log;
    const char* name;
};

// The display as the editor sets it up.
void setUpAsTheEditor (BandComponent& display)
{
    display.setBounds (0, 0, 324, 172);
    display.setCrossoverRange (20.0f, 20000.0f);
    display.setDecayRange (0.0f, 1.0f);
    display.setAxisLabels (20.0f, true, 10.0f, 12.0f, "Hz");
    display.setAxisLabels (0.5f, false, 1.0f, 0.0f, {});
    display.setBandLabels ("x", 12.0f);
}
} // namespace

TEST (BandComponent, RangesRoundTripAndClampOutsideValues)
{
    const BandComponent::Range frequency { 20.0f, 20000.0f, true }, decay { 0.0f, 1.0f, false };

    const struct
    {
        const BandComponent::Range& range;
        float value, normal;
    } cases[] {
        { frequency, 20.0f, 0.0f },       { frequency, 20000.0f, 1.0f },   { frequency, 632.456f, 0.5f },
        { frequency, 200.0f, 1.0f / 3.0f }, { frequency, 2000.0f, 2.0f / 3.0f }, { decay, 0.0f, 0.0f },
        { decay, 0.25f, 0.25f },           { decay, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (c.range.toNormal (c.value), c.normal, 1e-5f) << c.value;
        EXPECT_NEAR (c.range.fromNormal (c.normal), c.value, c.value * 1e-4f + 1e-6f) << c.normal;
    }

    // Outside the range: the nearest end, never the logarithm of 0.
    EXPECT_EQ (frequency.toNormal (0.0f), 0.0f);
    EXPECT_EQ (frequency.toNormal (-5.0f), 0.0f);
    EXPECT_EQ (frequency.toNormal (1.0e6f), 1.0f);
    EXPECT_EQ (frequency.fromNormal (-0.5f), 20.0f);
    EXPECT_EQ (decay.toNormal (2.0f), 1.0f);
}

// The crossovers start at 0, 0.25 and 0.5: outside a range of 20 to 20000
// Hz. Positions come from the setters, so a display drawn or touched before
// the model's first values has finite coordinates, and a drag gives a value
// in the range.
TEST (BandComponent, PositionsAreFiniteBeforeTheModelsFirstValues)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BandComponent display;
    setUpAsTheEditor (display);

    for (int c = 0; c < BandComponent::numCrossovers; ++c)
    {
        EXPECT_TRUE (std::isfinite (display.getCrossoverPosition (c)));
        EXPECT_EQ (display.getCrossover (c), 20.0f);
        EXPECT_TRUE (std::isfinite (display.xOfPosition (display.getCrossoverPosition (c))));
    }
    for (int b = 0; b < BandComponent::numBands; ++b)
    {
        const auto span = display.getBandSpan (b);
        EXPECT_TRUE (std::isfinite (span.getStart()) && std::isfinite (span.getEnd()));
    }

    // All three crossovers sit on the left edge, between the bands' levels
    // at 0: a press there finds the first band and the first crossover.
    const auto plot = display.getPlotArea();
    const auto hit = display.findHit ({ plot.getX(), plot.getBottom() });
    EXPECT_EQ (hit.band, 0);
    EXPECT_EQ (hit.crossover, 0);

    const auto picture = display.createComponentSnapshot (display.getLocalBounds());
    EXPECT_TRUE (picture.isValid());
}

TEST (BandComponent, PlotAreaGridAndLabelsWithTheEditorsSettings)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BandComponent display;
    setUpAsTheEditor (display);

    // No vertical labels: the left margin is 8; the frequency labels make the bottom 12.
    EXPECT_EQ (display.getPlotArea(), juce::Rectangle<float> (8.0f, 8.0f, 308.0f, 152.0f));

    const auto frequencies = BandComponent::gridValues (20.0f, 10.0f, display.getCrossoverRange());
    EXPECT_EQ (frequencies, juce::Array<float> ({ 20.0f, 200.0f, 2000.0f, 20000.0f }));
    const auto decays = BandComponent::gridValues (0.5f, 1.0f, display.getDecayRange());
    EXPECT_EQ (decays, juce::Array<float> ({ 0.5f }));
    // Up from the start first, then down below it.
    const auto linear = BandComponent::gridValues (0.5f, 0.2f, { 0.0f, 1.0f, false });
    ASSERT_EQ (linear.size(), 5);
    const float expected[] { 0.5f, 0.7f, 0.9f, 0.3f, 0.1f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (linear[i], expected[i], 1e-6f);
    // A step that never leaves the start draws the start alone.
    EXPECT_EQ (BandComponent::gridValues (100.0f, 1.0f, display.getCrossoverRange()).size(), 1);

    const struct
    {
        float value;
        const char* text;
    } axis[] { { 20.0f, "20.0 Hz" }, { 200.0f, "200 Hz" }, { 2000.0f, "2.00 kHz" }, { 20000.0f, "20.0 kHz" }, { 150.6f, "151 Hz" } };
    for (const auto& a : axis)
        EXPECT_EQ (BandComponent::axisLabelText (a.value, "Hz"), a.text);

    const struct
    {
        float normal;
        const char* text;
    } bands[] { { 0.0f, "x0.05" }, { 0.25f, "x0.22" }, { 0.5f, "x1.00" }, { 0.75f, "x1.58" }, { 1.0f, "x2.50" } };
    for (const auto& b : bands)
        EXPECT_EQ (BandComponent::bandLabelText ("x", b.normal, 2), b.text);
    EXPECT_EQ (BandComponent::bandLabelText ({}, 0.5f, 2), "");
}

// Values are clamped; an unchanged value tells nobody; listeners hear a
// change last added first.
TEST (BandComponent, SettersClampAndNotifyTheListenersLastAddedFirst)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BandComponent display;
    setUpAsTheEditor (display);

    juce::StringArray log;
    Recorder first (log, "first"), second (log, "second");
    display.addListener (&first);
    display.addListener (&second);
    display.addListener (nullptr);

    display.setCrossover (1, 1000.0f, false);
    display.setBandDecay (2, 1.7f, true);
    display.setBandDecay (2, 1.0f, true);    // the same value after clamping
    display.setCrossover (1, 5.0f, true);
    display.setCrossover (0, 500.0f, false); // the model's values come back silently
    EXPECT_EQ (log, juce::StringArray ({ "second band 2 1.000", "first band 2 1.000", "second crossover 1 20.0", "first crossover 1 20.0" }));
    EXPECT_EQ (display.getBandDecay (2), 1.0f);
    EXPECT_EQ (display.getBandPosition (2), 1.0f);
    EXPECT_NEAR (display.getCrossoverPosition (0), std::log (25.0f) / std::log (1000.0f), 1e-5f);

    // Out-of-range indices are ignored.
    display.setBandDecay (4, 0.5f, true);
    display.setCrossover (-1, 100.0f, true);
    EXPECT_EQ (log.size(), 4);
}

// A point within 5 pixels of a level line takes the band; one within 5
// pixels of a crossover, between its bands' levels, takes the crossover.
TEST (BandComponent, HitTestFindsLevelsAndCrossovers)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BandComponent display;
    setUpAsTheEditor (display);
    const float levels[] { 0.2f, 0.8f, 0.5f, 0.5f };
    for (int b = 0; b < 4; ++b)
        display.setBandDecay (b, levels[b], false);
    display.setCrossover (0, 100.0f, false);
    display.setCrossover (1, 1000.0f, false);
    display.setCrossover (2, 10000.0f, false);

    const auto x = [&] (int c) { return display.xOfPosition (display.getCrossoverPosition (c)); };
    const auto y = [&] (int b) { return display.yOfPosition (display.getBandPosition (b)); };
    const float middleOfBand1 = (x (0) + x (1)) / 2.0f;

    const struct
    {
        const char* where;
        juce::Point<float> at;
        int band, crossover;
    } cases[] {
        { "on band 1", { middleOfBand1, y (1) }, 1, -1 },
        { "4.9 px above band 1", { middleOfBand1, y (1) - 4.9f }, 1, -1 },
        { "5 px below band 1", { middleOfBand1, y (1) + 5.0f }, -1, -1 },
        { "crossover 0 between its levels", { x (0) + 3.0f, (y (0) + y (1)) / 2.0f }, -1, 0 },
        { "crossover 0 above both levels", { x (0), y (1) - 3.0f }, 1, -1 },
        { "the corner of band 1 and crossover 0", { x (0) + 1.0f, y (1) + 1.0f }, 1, 0 },
        { "crossover 2 between equal levels", { x (2), y (2) }, 2, 2 },
        { "empty plot", { middleOfBand1, y (0) - 20.0f }, -1, -1 },
    };
    for (const auto& c : cases)
    {
        const auto hit = display.findHit (c.at);
        EXPECT_EQ (hit.band, c.band) << c.where;
        EXPECT_EQ (hit.crossover, c.crossover) << c.where;
    }
}
