#include "ui/widgets/BandComponent.h"
#include "resources/EmbeddedResources.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/SourcePadSetup.h"
#include "ui/widgets/SourcePositionComponent.h"
#include "model/StuffRepository.h"

#include <gtest/gtest.h>

#include <functional>

// The band display and the source pad drawn headless on their pictures and
// in the product's fonts, against references reviewed by eye once
// (tests/ui/snapshots). Fresh pictures stay in build/display-snapshots;
// SOLAVIN2_UPDATE_SNAPSHOTS=1 rewrites the references.
namespace
{
juce::File referenceFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/ui/snapshots"); }
juce::File freshFolder() { return juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("display-snapshots"); }

struct DisplaySnapshotTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    kq::StuffRepository resources;

    DisplaySnapshotTest() { resources.loadArchive (solavin2::getResourceArchiveData(), (size_t) solavin2::getResourceArchiveSize()); }

    static juce::Image picture (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    }

    void expectMatchesReference (const juce::String& name, const juce::Image& fresh)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (fresh.isValid());
        EXPECT_TRUE (testsupport::writePng (fresh, freshFolder().getChildFile (name + ".png")));

        const auto referenceFile = referenceFolder().getChildFile (name + ".png");
        if (juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_SNAPSHOTS", {}) == "1")
        {
            EXPECT_TRUE (testsupport::writePng (fresh, referenceFile));
            return;
        }
        const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);
        ASSERT_TRUE (reference.isValid()) << "no reference: run with SOLAVIN2_UPDATE_SNAPSHOTS=1, review and commit it";
        ASSERT_EQ (fresh.getBounds(), reference.getBounds());
        EXPECT_LE (testsupport::countDifferingPixels (fresh, reference), fresh.getWidth() * fresh.getHeight() / 200)
            << "compare " << freshFolder().getChildFile (name + ".png").getFullPathName() << " with the reference";
    }
};
} // namespace

// The editor's settings: the graph picture at its own size, centred; grid
// lines at 20, 200, 2000 and 20000 Hz with labels and one at 0.5; the
// bands' multipliers above or below their lines.
TEST_F (DisplaySnapshotTest, BandDisplay)
{
    BandComponent display;
    display.setBounds (0, 0, 324, 172);
    display.setBackgroundImage (resources.getImage ("bg-graph"),
                                juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    display.setLabelTypeface (resources.getFont ("Myriad Web Pro Plain"));
    display.setCrossoverRange (20.0f, 20000.0f);
    display.setDecayRange (0.0f, 1.0f);
    display.setAxisLabels (20.0f, true, 10.0f, 12.0f, "Hz");
    display.setAxisLabels (0.5f, false, 1.0f, 0.0f, {});
    display.setBandLabels ("x", 12.0f);

    const float levels[] { 0.75f, 0.5f, 0.32f, 0.15f };
    for (int b = 0; b < 4; ++b)
        display.setBandDecay (b, levels[b], false);
    display.setCrossover (0, 120.0f, false);
    display.setCrossover (1, 900.0f, false);
    display.setCrossover (2, 7000.0f, false);
    expectMatchesReference ("band-display", picture (display));

    // Narrow bands at the ends: the labels lean away from their neighbours.
    display.setCrossover (0, 28.0f, false);
    display.setCrossover (2, 16000.0f, false);
    display.setBandDecay (0, 1.0f, false);
    display.setBandDecay (3, 0.0f, false);
    expectMatchesReference ("band-display-narrow", picture (display));
}

TEST_F (DisplaySnapshotTest, SourcePad)
{
    SourcePositionComponent pad;
    testsupport::setUpSourcePadAsTheEditor (pad, { 0, 0, 216, 172 });
    pad.setBackgroundImage (resources.getImage ("bg-source"),
                            juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    pad.setTypeface (resources.getFont ("Myriad Web Pro Bold"));
    pad.setPointPosition (0, 2, -0.6f, false);
    pad.setPointPosition (1, 5, 1.0f, false);
    expectMatchesReference ("source-pad", picture (pad));

    // One input: one source, "S", straight ahead.
    pad.setPointName (0, "S");
    pad.setSecondPointVisible (false);
    pad.setPointPosition (0, 6, 0.0f, false);
    expectMatchesReference ("source-pad-mono", picture (pad));
}
