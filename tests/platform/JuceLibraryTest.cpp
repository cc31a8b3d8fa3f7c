#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

// The shared JUCE library links and runs headless: message manager, XML and
// the software renderer are what the model and the editor build on.
TEST (JuceLibrary, RunsHeadless)
{
    juce::ScopedJuceInitialiser_GUI init;
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    auto xml = juce::parseXML ("<preset version=\"1\"><effect id=\"TA_HALL\"/></preset>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "TA_HALL");

    juce::Image image (juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFFFF3333));
    }
    EXPECT_EQ (image.getPixelAt (4, 4).getARGB(), 0xFFFF3333u);
}
