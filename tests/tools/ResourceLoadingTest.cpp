/*
 * Loads the embedded archive into a StuffRepository and checks each picture and font name from
 * lookedUpPictures and lookedUpFaces. Each picture must resolve with its listed size, also under a
 * /images/ prefix, and each font must measure real text. The /catalog XML must be present.
 */
#include <gtest/gtest.h>

#include "resources/EmbeddedResources.h"
#include "tests/tools/LookedUpResources.h"
#include "model/StuffRepository.h"

namespace
{
struct ResourceLoadingTest : ::testing::Test
{
    // Declared before repository, so JUCE's GUI side is up while the repository is built and
    // destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    kq::StuffRepository repository;

    void SetUp() override
    {
        repository.loadArchive (solavin2::getResourceArchiveData(), (size_t) solavin2::getResourceArchiveSize());
    }
};
} // namespace

TEST_F (ResourceLoadingTest, EveryNameTheProductLooksUpResolvesFromTheEmbeddedArchive)
{
    for (const auto& picture : lookedUpPictures())
    {
        SCOPED_TRACE (picture.name);
        const auto* image = repository.getImage (picture.name);
        ASSERT_NE (image, nullptr);
        EXPECT_EQ (image->getWidth(), picture.width);
        EXPECT_EQ (image->getHeight(), picture.height);
        // The prefixed name must return the very same image pointer, not a second copy.
        EXPECT_EQ (repository.getImage ("/images/" + juce::String (picture.name)), image);
    }

    for (const char* face : lookedUpFaces())
    {
        SCOPED_TRACE (face);
        auto typeface = repository.getFont (face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_GT (juce::Font (typeface).withHeight (14.0f).getStringWidthFloat ("SOLAVIN 2"), 20.0f);
    }

    EXPECT_NE (repository.getXml ("/catalog"), nullptr);
}
