#pragma once

#include <juce_core/juce_core.h>

// Display text of parameter values and of the band display's numbers.
namespace kq
{
// Value and unit to display text; the unit text selects the rule ("Hz", "s",
// "Qs", "Qxl", "Qxh", "dB", "dB-2digit", "dB-3digit", "+%", "%LR", others).
juce::String formatParameterValue (float normalValue, float userValue, const juce::String& unit, bool withUnit);

// Number with an optional " k" or " m" prefix and 0 to 3 decimals by magnitude;
// minusText is put in front of negative values.
juce::String formatValueWithPrefix (const juce::String& minusText, float value, bool allowKilo, bool allowMilli);

// Like formatValueWithPrefix without prefixes and with one decimal fewer.
juce::String formatValueTwoDigits (const juce::String& minusText, float value);
} // namespace kq
