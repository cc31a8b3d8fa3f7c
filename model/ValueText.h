#pragma once

#include <juce_core/juce_core.h>

// Display text of parameter values and of the band display's numbers.
namespace kq
{
// Value and unit to display text; the unit text selects the rule ("Hz", "s",
// "Qs", "Qxl", "Qxh", "dB", "dB-2digit", "dB-3digit", "+%", "%LR",
// "angle-LR", others).
juce::String formatParameterValue (float normalValue, float userValue, const juce::String& unit, bool withUnit);

// The unit of the source reverb's angles: the normal range spans the
// source pad's full angle, left to right, and the text reads as the pad's
// caption does ("30 Left", "Center", "12 Right").
inline const char* const sourceAngleUnit = "angle-LR";
constexpr float sourceMaxAngle = juce::MathConstants<float>::pi / 6.0f; // 30 degrees either way
constexpr float sourceAngleFullScale = 100.0f;                          // the user value at the full angle

// "Center", or the whole degrees and " Left" or " Right", of an angle
// normalised to -1..1 over maxAngle (radians).
juce::String formatSourceAngle (float angle, float maxAngle);

// Number with an optional " k" or " m" prefix and 0 to 3 decimals by magnitude;
// minusText is put in front of negative values.
juce::String formatValueWithPrefix (const juce::String& minusText, float value, bool allowKilo, bool allowMilli);

// Like formatValueWithPrefix without prefixes and with one decimal fewer.
juce::String formatValueTwoDigits (const juce::String& minusText, float value);
} // namespace kq
