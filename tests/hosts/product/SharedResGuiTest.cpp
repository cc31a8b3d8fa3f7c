/*
 * Tests the process-wide shared resources with the product's GUI maker installed. It covers the
 * step-arrow drawables, the tooltip switch, what happens with no maker, and how Core instances
 * create and delete the shared instance. The fixture deletes the instance and reinstalls the maker
 * both before and after each test. That way each test builds a fresh instance, and a test that
 * clears the maker does not affect later ones.
 */
#include "model/Core.h"
#include "hosts/product/ProductGuiResources.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

// The shared resources as a product process has them: with the GUI half
// that the product layer installs.

namespace
{
class SharedResGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting first makes the next getInstance build a new instance through the maker
        // installed below.
        SharedRes::deleteInstance();
        ProductGuiResources::install();
    }

    void TearDown() override
    {
        SharedRes::deleteInstance();
        // Restores the maker in case the test cleared it.
        ProductGuiResources::install();
    }
};
} // namespace

TEST_F (SharedResGui, BuildsTheStepButtonArrows)
{
    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared->getGuiResources(), nullptr);

    // Both arrows must have the same 5 by 9 bounds and the same fill.
    for (auto* name : { "/param-dec-arrow", "/param-inc-arrow" })
    {
        auto* arrow = dynamic_cast<juce::DrawablePath*> (shared->getDrawable (name));
        ASSERT_NE (arrow, nullptr) << name;
        EXPECT_EQ (arrow->getPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 5.0f, 9.0f));
        EXPECT_EQ (arrow->getFill().colour, juce::Colour (0xffff3333));
    }

    // The point (4, 4.5) lies inside the 5 by 9 bounds, so the drawable's reported bounds cover
    // its path.
    EXPECT_TRUE (shared->getDrawable ("/param-dec-arrow")->getDrawableBounds().contains (4.0f, 4.5f));
}

TEST_F (SharedResGui, TooltipWindowFollowsTheSwitch)
{
    auto* shared = SharedRes::getInstance();
    // A fresh instance from the fixture starts with tooltips off; setting true twice checks that
    // repeating the switch keeps it on.
    EXPECT_FALSE (shared->areTooltipsEnabled());
    shared->setTooltipsEnabled (true);
    EXPECT_TRUE (shared->areTooltipsEnabled());
    shared->setTooltipsEnabled (true);
    EXPECT_TRUE (shared->areTooltipsEnabled());
    shared->setTooltipsEnabled (false);
    EXPECT_FALSE (shared->areTooltipsEnabled());
    shared->setTooltipsEnabled (true);
}

TEST_F (SharedResGui, WithoutAMakerTheModelHasNoGuiHalf)
{
    // With no maker, the instance built next has no GUI half, so drawables come back null and
    // enabling tooltips has no effect.
    SharedRes::setGuiMaker (nullptr);
    auto* shared = SharedRes::getInstance();
    EXPECT_EQ (shared->getGuiResources(), nullptr);
    EXPECT_EQ (shared->getDrawable ("/param-dec-arrow"), nullptr);
    shared->setTooltipsEnabled (true);
    EXPECT_FALSE (shared->areTooltipsEnabled());
}

TEST (CoreSharedState, FirstInstanceSetsUpAndLastOneTearsDown)
{
    ProductGuiResources::install(); // as every processor does before its Core

    // Static so the capture-less lambda can reach it; reset each run because the static outlives
    // the test.
    static int installs = 0;
    installs = 0;
    Core::setInstallRecorder ([] (const juce::String& maker, const juce::String& product)
                              {
                                  EXPECT_EQ (maker, "Kestrane");
                                  EXPECT_EQ (product, "SOLAVIN 2");
                                  ++installs;
                                  return true;
                              });

    ASSERT_EQ (SharedRes::getInstanceWithoutCreating(), nullptr);

    {
        auto first = std::make_unique<Core>();
        auto* shared = SharedRes::getInstanceWithoutCreating();
        ASSERT_NE (shared, nullptr);
        // Created through a Core, the instance comes up with tooltips on and a preferences file on
        // disk.
        EXPECT_TRUE (shared->areTooltipsEnabled());
        EXPECT_TRUE (shared->getPreferencesManager()->getFile().existsAsFile());
        shared->getPreferencesManager()->setLoadMasterParametersWithPreset (true);

        Core second;
        EXPECT_EQ (SharedRes::getInstanceWithoutCreating(), shared);
        EXPECT_EQ (Core::getNumLiveInstances(), 2);
        first.reset();
        EXPECT_EQ (SharedRes::getInstanceWithoutCreating(), shared) << "one instance still lives";
        // Two Cores, one shared instance, one install.
        EXPECT_EQ (installs, 1);
    }

    EXPECT_EQ (SharedRes::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (Core::getNumLiveInstances(), 0);

    {
        Core again;
        auto* shared = SharedRes::getInstanceWithoutCreating();
        ASSERT_NE (shared, nullptr);
        // The value set during the first lifetime is read back from the preferences file by the
        // new instance.
        EXPECT_TRUE (shared->getPreferencesManager()->getLoadMasterParametersWithPreset()) << "preferences read again";
        EXPECT_EQ (installs, 2);
        // Puts the preference back so later runs start from the same file.
        shared->getPreferencesManager()->setLoadMasterParametersWithPreset (false);
    }

    // With the recorder cleared, creating and destroying a Core leaves the count unchanged.
    Core::setInstallRecorder (nullptr);
    { Core programInstance; }
    EXPECT_EQ (installs, 2) << "programs record nothing";
}
