/*
 * Lays out an attributed string to the width inside the margins and caches the result. Setting the
 * text, margins, colours or look-and-feel resets laidOutWidth through relayOut, which forces a new
 * layout.
 */
#include "ui/widgets/TextComponent.h"

namespace kq
{
TextComponent::TextComponent (const juce::String& componentName)
    : juce::Component (componentName)
{
}

TextComponent::~TextComponent() = default;

juce::Colour TextComponent::colourOr (int colourId, juce::Colour fallback) const
{
    // Returns the fallback unless the colour is set on this component or its look-and-feel.
    return isColourSpecified (colourId) || getLookAndFeel().isColourSpecified (colourId) ? findColour (colourId) : fallback;
}

void TextComponent::setText (const juce::String& newText, const juce::Font& font, juce::Justification justification)
{
    text = juce::AttributedString();
    text.setJustification (justification);
    text.append (newText, font);
    relayOut();
}

void TextComponent::setMargins (juce::BorderSize<int> newMargins)
{
    margins = newMargins;
    relayOut();
}

void TextComponent::layOut()
{
    const int width = margins.subtractedFrom (getLocalBounds()).getWidth();
    // A resize that leaves the inner width unchanged keeps the cached layout.
    if (width == laidOutWidth)
        return;

    laidOutWidth = width;
    // The colour is applied to the whole string at layout time, so a colour change takes effect
    // only through relayOut.
    text.setColour (colourOr (textColourId, juce::Colours::black));
    // Margins wider than the bounds give a negative width, so a width of 10 with margins of 8 and
    // 8 yields -6 and is clamped to 0.
    layout.createLayout (text, (float) juce::jmax (0, width));
}

void TextComponent::resized()
{
    layOut();
}

void TextComponent::paint (juce::Graphics& g)
{
    g.fillAll (colourOr (backgroundColourId, juce::Colours::transparentBlack));
    layout.draw (g, margins.subtractedFrom (getLocalBounds()).toFloat());
}
} // namespace kq
