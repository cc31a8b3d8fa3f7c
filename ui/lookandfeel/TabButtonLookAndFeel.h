#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The algorithm tabs: a flat tab with rounded top corners in the button's
// colour (its on colour while selected).
class TabButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    TabButtonLookAndFeel();
    ~TabButtonLookAndFeel() override;

    // Null goes back to JUCE's font.
    void setFont (const juce::Font* font);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

private:
    std::optional<juce::Font> font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabButtonLookAndFeel)
};

// The on/off buttons of the tabs: a round lamp in the button's colour, ringed
// in its on colour inside its off colour.
class TabEnableButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    TabEnableButtonLookAndFeel();
    ~TabEnableButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabEnableButtonLookAndFeel)
};
