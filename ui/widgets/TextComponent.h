#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kq
{
// A panel of laid-out text within margins (a member of the widget library
// that the product never creates; its text colour id is set on "/interface").
class TextComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x20002b00,   // transparent black unless set
        textColourId = 0x20002c00          // black unless set
    };

    explicit TextComponent (const juce::String& componentName = {});
    ~TextComponent() override;

    // The text's own colours are replaced by the text colour.
    void setText (const juce::String& text, const juce::Font& font,
                  juce::Justification justification = juce::Justification::topLeft);
    void setMargins (juce::BorderSize<int> newMargins);

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override { relayOut(); }
    void lookAndFeelChanged() override { relayOut(); }

private:
    void relayOut()
    {
        laidOutWidth = -1;
        layOut();
        repaint();
    }
    juce::Colour colourOr (int colourId, juce::Colour fallback) const;
    void layOut();

    juce::AttributedString text;
    juce::TextLayout layout;
    juce::BorderSize<int> margins;
    int laidOutWidth = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextComponent)
};
} // namespace kq
