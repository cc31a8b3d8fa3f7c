/*
 * Holds three small look-and-feel helpers that work independently. One hides text-button
 * backgrounds and can fix their font. A wrapper delegates the drawing of buttons, labels and
 * rotary sliders to another look-and-feel, then outlines flagged components in red. The last is a
 * store, keyed by name, that owns its look-and-feels.
 */
#include "ui/lookandfeel/LookAndFeelLibrary.h"

namespace kq
{
MinimalTextButtonLookAndFeel::MinimalTextButtonLookAndFeel() = default;
MinimalTextButtonLookAndFeel::~MinimalTextButtonLookAndFeel() = default;

void MinimalTextButtonLookAndFeel::setFont (const juce::Font* newFont)
{
    // The font is copied, so the caller's Font does not need to outlive this call.
    font = newFont != nullptr ? std::optional<juce::Font> (*newFont) : std::nullopt;
}

juce::Font MinimalTextButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return font.has_value() ? *font : juce::LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
}

//==============================================================================
const juce::Identifier HighlightLookAndFeel::writeEnableProperty ("write_enable");

HighlightLookAndFeel::HighlightLookAndFeel (juce::LookAndFeel* wrappedLookAndFeel, bool ownsWrapped)
    : wrapped (wrappedLookAndFeel)
{
    jassert (wrapped != nullptr);
    // When owning, the unique_ptr deletes the wrapped look-and-feel together with this one; either
    // way, wrapped stays the pointer used for drawing.
    if (ownsWrapped)
        ownedWrapped.reset (wrappedLookAndFeel);
}

HighlightLookAndFeel::~HighlightLookAndFeel() = default;

void HighlightLookAndFeel::highlight (juce::Graphics& g, const juce::Component& component, juce::Rectangle<int> area)
{
    // A missing property reads as a void var, which converts to false, so components without the
    // flag get no outline.
    if (component.getProperties()[writeEnableProperty])
    {
        g.setColour (juce::Colour (255, 0, 0));
        g.drawRect (area, 1);
    }
}

void HighlightLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                                 bool highlighted, bool down)
{
    wrapped->drawButtonBackground (g, button, colour, highlighted, down);
    // The wrapped look-and-feel draws first, so the red frame lies on top of what it drew.
    highlight (g, button, button.getLocalBounds());
}

void HighlightLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    wrapped->drawLabel (g, label);
    highlight (g, label, label.getLocalBounds());
}

void HighlightLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                             float startAngle, float endAngle, juce::Slider& slider)
{
    wrapped->drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
    // Outlines the rectangle passed in for the slider, not the slider's local bounds.
    highlight (g, slider, { x, y, width, height });
}

//==============================================================================
LookAndFeelLibrary::LookAndFeelLibrary() = default;

LookAndFeelLibrary::~LookAndFeelLibrary()
{
    clear();
}

void LookAndFeelLibrary::add (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel)
{
    // Assigning to the map slot destroys any earlier look-and-feel stored under the same name,
    // which leaves any pointer get returned for it dangling.
    lookAndFeels[name] = std::move (lookAndFeel);
}

juce::LookAndFeel* LookAndFeelLibrary::get (const juce::String& name) const
{
    const auto found = lookAndFeels.find (name);
    // Returns a non-owning pointer, or null for an unknown name.
    return found != lookAndFeels.end() ? found->second.get() : nullptr;
}

void LookAndFeelLibrary::clear()
{
    lookAndFeels.clear();
}
} // namespace kq
