#pragma once

#include <juce_core/juce_core.h>

namespace kq
{
// Action messages, component names and preference keys are texts whose parts
// are joined by ";". Parts never contain ";" themselves.
juce::String joinTokens (const juce::StringArray& parts);

// Cuts at every ";"; the empty text gives no parts.
juce::StringArray splitTokens (const juce::String& text);
} // namespace kq
