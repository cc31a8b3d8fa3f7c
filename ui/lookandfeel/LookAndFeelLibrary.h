#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <optional>

// Members of the look-and-feel library that the product never creates (its
// shared resources keep their look-and-feels in their own repository); kept
// small and working for other products of the library.
namespace kq
{
// A text button without a background: only its text.
class MinimalTextButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    MinimalTextButtonLookAndFeel();
    ~MinimalTextButtonLookAndFeel() override;

    // Null goes back to JUCE's font.
    void setFont (const juce::Font* font);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

private:
    std::optional<juce::Font> font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimalTextButtonLookAndFeel)
};

// Draws buttons, labels and rotary sliders with another look-and-feel and
// frames those whose property "write_enable" is true in red.
class HighlightLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static const juce::Identifier writeEnableProperty;

    // Owns the wrapped look-and-feel when told to; otherwise it must outlive this one.
    HighlightLookAndFeel (juce::LookAndFeel* wrapped, bool ownsWrapped);
    ~HighlightLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    static void highlight (juce::Graphics&, const juce::Component&, juce::Rectangle<int> area);

    juce::LookAndFeel* wrapped;
    std::unique_ptr<juce::LookAndFeel> ownedWrapped;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HighlightLookAndFeel)
};

// Look-and-feels by name, owned. Whoever sets one on a component must take
// it off (or delete the component) before the library goes.
class LookAndFeelLibrary
{
public:
    LookAndFeelLibrary();
    ~LookAndFeelLibrary();

    // Replaces (and deletes) an earlier one of the same name.
    void add (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel);
    juce::LookAndFeel* get (const juce::String& name) const;
    void clear();

private:
    std::map<juce::String, std::unique_ptr<juce::LookAndFeel>> lookAndFeels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelLibrary)
};
} // namespace kq
