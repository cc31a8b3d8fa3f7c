/*
 * Number-to-text and text-to-number helpers built on std::to_chars and integer arithmetic, so no
 * output follows the C locale. Each formatter of doubles prints non-finite values as "nan", "inf"
 * or "-inf".
 */
#include "model/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kq
{
namespace
{
juce::String nonFiniteText (double value)
{
    if (std::isnan (value))
        return "nan";

    return value < 0 ? "-inf" : "inf";
}
} // namespace

juce::String formatXmlNumber (double value)
{
    if (! std::isfinite (value))
        return nonFiniteText (value);

    char buffer[64];
    // General format with 9 significant digits drops trailing zeros, so 0.25 prints as "0.25".
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 9);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String formatInteger (juce::int64 value)
{
    return juce::String (value);
}

juce::String formatFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        return nonFiniteText (value);

    decimals = juce::jlimit (0, 17, decimals);
    // Rounds half away from zero: -2.25 with 1 decimal gives 22.5 + 0.5 = 23, hence "-2.3".
    const double scaled = std::abs (value) * std::pow (10.0, decimals) + 0.5;

    juce::String digits;

    // Kept below the int64 limit (about 9.22e18) so the cast cannot overflow.
    if (scaled < 9.0e18)
    {
        digits = juce::String ((juce::int64) scaled);
    }
    else
    {
        // Too large for an integer: such values never reach the editor, but
        // the text must still be sane.
        char buffer[400];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), std::floor (scaled), std::chars_format::fixed, 0);
        digits = juce::String (buffer, (size_t) (result.ptr - buffer));
    }

    if (decimals > 0)
    {
        // Padding guarantees a digit before the point: 0.5 with 3 decimals gives "500", padded to
        // "0500", then "0.500".
        digits = digits.paddedLeft ('0', decimals + 1);
        digits = digits.dropLastCharacters (decimals) + "." + digits.getLastCharacters (decimals);
    }

    // A negative value that rounds to zero keeps its sign: -0.01 with 1 decimal gives "-0.0".
    return value < 0 ? "-" + digits : digits;
}

int roundToIntTiesEven (double value) noexcept
{
    // Only NaN compares unequal to itself; it maps to 0.
    if (! (value == value))
        return 0;

    const double limit = (double) std::numeric_limits<int>::max();
    // Clamping first keeps the conversion in range; under the default rounding mode 2.5 gives 2
    // and 3.5 gives 4.
    return (int) std::nearbyint (juce::jlimit (-limit, limit, value));
}

juce::String formatSignedWhole (double value)
{
    if (! std::isfinite (value))
        return nonFiniteText (value);

    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 0);
    juce::String text (buffer, (size_t) (result.ptr - buffer));
    // Zero and positive results get "+"; a negative input that rounds to zero keeps to_chars'
    // "-0".
    return text.startsWithChar ('-') ? text : "+" + text;
}

bool parseFiniteFloat (const juce::String& text, float& result)
{
    const double value = text.getDoubleValue();

    // Text such as "1e39" parses to a finite double but exceeds the float range, so it is refused.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return false;

    result = (float) value;
    return true;
}
} // namespace kq
