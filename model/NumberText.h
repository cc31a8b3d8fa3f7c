#pragma once

#include <juce_core/juce_core.h>

// Number text that never depends on the process locale: hosts may run with a
// comma decimal separator, and what we write into preset XML and show in the
// editor must not change with it.
namespace kq
{
// The shortest form of printf's "%.9g" (0.01f widened to double gives
// "0.00999999978"); integral values print without a point ("2").
juce::String formatXmlNumber (double value);

// Decimal text of an integer.
juce::String formatInteger (juce::int64 value);

// Exactly `decimals` digits after the point: the magnitude times 10^decimals
// plus 0.5, truncated, with "-" in front of a negative number.
juce::String formatFixed (double value, int decimals);

// Rounds to the nearest integer, ties to even (as the editor always has).
int roundToIntTiesEven (double value) noexcept;

// printf's "%+.0f".
juce::String formatSignedWhole (double value);

// Reads a number written by formatXmlNumber (or any decimal form). Returns
// false for text that is not a finite single-precision number: nan, inf and
// values beyond the float range are refused rather than passed on.
bool parseFiniteFloat (const juce::String& text, float& result);
} // namespace kq
