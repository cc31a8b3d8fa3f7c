#include "tests/ui/harness/HarnessWindowFixture.h"

#include <gtest/gtest.h>

// A value field opened by a double-click, as a person sees it on the screen:
// the text to edit stands where the value text stood, centred as it was.
namespace
{
using testsupport::EditorHarnessDriver;

// The horizontal middle of the pixels that pass the test, on the screen; -1
// when none do.
template <typename Test>
float middleOf (const juce::Image& screen, juce::Rectangle<int> where, Test&& isText)
{
    int first = -1, last = -1;
    for (int x = 0; x < screen.getWidth(); ++x)
        for (int y = 0; y < screen.getHeight(); ++y)
            if (isText (screen.getPixelAt (x, y)))
            {
                first = first < 0 ? x : first;
                last = x;
            }
    return first < 0 ? -1.0f : (float) where.getX() + (float) (first + last) / 2.0f;
}

bool isRedText (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110; }
// In a field: its red text, and the red of the selection behind the number.
bool isLit (juce::Colour c) { return c.getRed() > 100; }

class ValueFieldWindow : public HarnessWindowFixture<>
{
};
} // namespace

// A smart fader's field, a knob's field and a level's field.
TEST_F (ValueFieldWindow, OpensCentredOverItsValue)
{
    const struct
    {
        const char* doubleClicked;
        const char* valueText;
        const char* field;
    } cases[] {
        { "coreEditor/smartDisplaySlider;1", "coreEditor/smartDisplay;1", "coreEditor/smartEditor;1" },
        { "coreEditor/pp;3;general/paramDisplay;time", "coreEditor/pp;3;general/paramDisplay;time", "coreEditor/pp;3;general/paramEditor;time" },
        { "coreEditor/inLevelDisplay", "coreEditor/inLevelDisplay", "coreEditor/inLevelEditor" },
    };

    for (const auto& c : cases)
    {
        harness->parkPointer();
        const auto valueArea = harness->screenBounds (c.valueText);
        const float valueMiddle = middleOf (harness->input.grab (valueArea), valueArea, isRedText);
        ASSERT_GT (valueMiddle, 0.0f) << c.valueText << " shows no text";

        harness->doubleClickAt (harness->screenBounds (c.doubleClicked));
        const auto fieldName = juce::String (c.field).fromLastOccurrenceOf ("/", false, false);
        ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return harness->command ("focus")["name"].toString() == fieldName; }))
            << c.field << " did not open";

        // Inside the field's outline.
        const auto fieldArea = harness->screenBounds (c.field).reduced (2);
        float fieldMiddle = -1.0f;
        EditorHarnessDriver::waitUntil ([&]
                                        {
                                            fieldMiddle = middleOf (harness->input.grab (fieldArea), fieldArea, isLit);
                                            return fieldMiddle > 0.0f;
                                        });
        EXPECT_NEAR (fieldMiddle, valueMiddle, 3.0f) << c.field << " is not centred over " << c.valueText;
        testsupport::writePng (harness->input.grab (fieldArea.expanded (12)),
                               juce::File (SOLAVIN2_BINARY_DIR).getChildFile ("value-field-screens").getChildFile (fieldName + ".png"));

        harness->pressKeyOver (fieldArea, "Escape");
        ASSERT_TRUE (EditorHarnessDriver::waitUntil ([&] { return ! harness->isShowing (c.field); })) << c.field << " stays open";
    }
}
