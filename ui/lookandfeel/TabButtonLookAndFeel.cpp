/*
 * Paints two kinds of tab button. The first is a filled tab shape in the colour JUCE hands to
 * drawButtonBackground, with an optional copied font for its text; the second is a filled lamp
 * inside two rings whose colours come from the button's own colour ids.
 */
#include "ui/lookandfeel/TabButtonLookAndFeel.h"

#include "ui/widgets/PartlyRoundedRectangle.h"

TabButtonLookAndFeel::TabButtonLookAndFeel() = default;
TabButtonLookAndFeel::~TabButtonLookAndFeel() = default;

void TabButtonLookAndFeel::setFont (const juce::Font* newFont)
{
    // The font is copied, so the caller's font need not outlive this object.
    font = newFont != nullptr ? std::optional<juce::Font> (*newFont) : std::nullopt;
}

void TabButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour, bool, bool)
{
    const juce::Graphics::ScopedSaveState state (g);
    juce::Path tab;
    // The tab fills the whole button with corner radius 1, and the four flags pick which corners
    // are rounded; highlight and pressed states are ignored.
    addPartlyRoundedRectangle (tab, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 1.0f,
                               true, true, false, false);
    g.setColour (backgroundColour);
    g.fillPath (tab);
}

juce::Font TabButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // With no font set, JUCE's choice for this button height is used.
    return font.has_value() ? *font : juce::LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
}

//==============================================================================
TabEnableButtonLookAndFeel::TabEnableButtonLookAndFeel() = default;
TabEnableButtonLookAndFeel::~TabEnableButtonLookAndFeel() = default;

void TabEnableButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                       const juce::Colour& backgroundColour, bool, bool)
{
    const juce::Graphics::ScopedSaveState state (g);
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Inset 1.5 keeps the 1-pixel inner ring whole inside the outer ring at inset 0.5: a 20-pixel
    // button gives a lamp from 1.5 to 18.5 and an outer ring from 0.5 to 19.5.
    const juce::Rectangle<float> lamp (1.5f, 1.5f, w - 3.0f, h - 3.0f);

    g.setColour (backgroundColour);
    g.fillEllipse (lamp);
    g.setColour (button.findColour (juce::TextButton::buttonOnColourId));
    g.drawEllipse (lamp, 1.0f);
    g.setColour (button.findColour (juce::TextButton::buttonColourId));
    g.drawEllipse ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 1.0f);
}
