/*
 * Turns parameter values into display text, choosing a format by the unit string. Frequencies and
 * times get kilo or milli prefixes, Q units name their endpoint settings, decibels show "-oo" at
 * or below -1000, and source angles show whole degrees left or right. Magnitudes get fewer
 * decimals as they grow, through formatFixed and roundToIntTiesEven.
 */
#include "model/ValueText.h"

#include "model/NumberText.h"

#include <cmath>

namespace kq
{
namespace
{
const char* const minusInfinity = "-oo";

bool endsInDigit (const juce::String& text)
{
    return juce::CharacterFunctions::isDigit (text.getLastCharacter());
}

// Appends " unit", or just the unit after a prefix letter ("1.50 k" + "Hz").
juce::String withUnitText (const juce::String& text, const juce::String& unit)
{
    if (unit.isEmpty())
        return text;

    return (endsInDigit (text) ? text + " " : text) + unit;
}

// The size of a normalised angle in whole degrees, either way.
int wholeDegrees (float angle, float maxAngle)
{
    // The angle is a fraction of maxAngle in radians. An angle of -0.5 with maxAngle π gives 90.
    return juce::roundToInt (std::abs (juce::radiansToDegrees (angle * maxAngle)));
}

bool isMinusInfinity (float userValue)
{
    return userValue <= -1000.0f;
}

// The endpoints are compared exactly. With a null atOne, a normal value of 1 prints as a number.
juce::String formatQ (float normalValue, float userValue, const char* atZero, const char* atOne)
{
    if (normalValue == 0.0f)
        return atZero;

    if (atOne != nullptr && normalValue == 1.0f)
        return atOne;

    return formatFixed (userValue, 2);
}
} // namespace

juce::String formatValueWithPrefix (const juce::String& minusText, float value, bool allowKilo, bool allowMilli)
{
    // Only a negative value gets minusText; zero, including -0, returns "0.0" without a sign.
    const juce::String prefix = value < 0.0f ? minusText : juce::String();
    const float a = std::abs (value);

    if (a == 0.0f)
        return "0.0";

    // 0.0042 gives "4.20 m", 0.05 gives "50.0 m", and 0.25 gives "250 m".
    if (allowMilli && a < 1.0f)
    {
        const float m = a * 1000.0f;

        if (a < 0.01f)
            return prefix + formatFixed (m, 2) + " m";

        if (a < 0.1f)
            return prefix + formatFixed (m, 1) + " m";

        return prefix + juce::String (roundToIntTiesEven (m)) + " m";
    }

    if (allowKilo && a >= 1000.0f)
    {
        const float k = a / 1000.0f;
        // 12500 gives "12.5 k", and 2500 gives "2.50 k".
        return prefix + formatFixed (k, a >= 10000.0f ? 1 : 2) + " k";
    }

    // Without a prefix, 0.5 gives "0.500", 3.14159 gives "3.14", 47.3 gives "47.3", and 250.4
    // gives "250".
    if (a < 1.0f)
        return prefix + formatFixed (a, 3);

    if (a < 10.0f)
        return prefix + formatFixed (a, 2);

    if (a < 100.0f)
        return prefix + formatFixed (a, 1);

    return prefix + juce::String (roundToIntTiesEven (a));
}

juce::String formatValueTwoDigits (const juce::String& minusText, float value)
{
    const juce::String prefix = value < 0.0f ? minusText : juce::String();
    const float a = std::abs (value);

    if (a == 0.0f)
        return "0.0";

    // 0.5 gives "0.50", 3.14 gives "3.1", and 12.6 gives "13".
    if (a < 1.0f)
        return prefix + formatFixed (a, 2);

    if (a < 10.0f)
        return prefix + formatFixed (a, 1);

    return prefix + juce::String (roundToIntTiesEven (a));
}

juce::String formatSourceAngle (float angle, float maxAngle)
{
    const int degrees = wholeDegrees (angle, maxAngle);
    if (degrees == 0)
        return "Center";
    return juce::String (degrees) + (angle < 0.0f ? " Left" : " Right");
}

juce::String formatParameterValue (float normalValue, float userValue, const juce::String& unit, bool withUnit)
{
    if (unit == "Hz" || unit == "s")
    {
        const bool isHertz = unit == "Hz";
        // Hz may use kilo and s may use milli, but only with the unit shown. So 1500 Hz gives
        // "1.50 kHz", while without the unit it gives "1500".
        const auto text = formatValueWithPrefix ("-", userValue, isHertz && withUnit, ! isHertz && withUnit);
        return withUnit ? withUnitText (text, unit) : text;
    }

    if (unit == "Qs")
        return formatQ (normalValue, userValue, "Shelf", nullptr);

    if (unit == "Qxl")
        return formatQ (normalValue, userValue, "L-Shelf", "HPF");

    if (unit == "Qxh")
        return formatQ (normalValue, userValue, "H-Shelf", "LPF");

    if (unit == "dB" || unit == "dB-2digit" || unit == "dB-3digit")
    {
        if (isMinusInfinity (userValue))
            return minusInfinity;

        // "dB" always shows one decimal; the other two variants use the two-digit and prefix
        // formats.
        const auto text = unit == "dB"        ? formatFixed (userValue, 1)
                        : unit == "dB-2digit" ? formatValueTwoDigits ("-", userValue)
                                              : formatValueWithPrefix ("-", userValue, false, false);
        return withUnit ? text + " dB" : text;
    }

    if (unit == "+%")
    {
        if (userValue == 0.0f)
            return "Original";

        return formatSignedWhole (userValue) + " %";
    }

    if (unit == "%LR")
    {
        // The number is printed unsigned, and its side is shown by "L" or "R". A value of exactly
        // 0 with the unit shown gives "0".
        const auto text = formatValueWithPrefix ("-", std::abs (userValue), false, false);

        if (! withUnit)
            return text;

        if (userValue < 0.0f)
            return "L " + text;

        if (userValue > 0.0f)
            return "R " + text;

        return "0";
    }

    if (unit == sourceAngleUnit)
    {
        // From the normal value, exactly as the pad places its point.
        const float angle = 2.0f * normalValue - 1.0f;
        return withUnit ? formatSourceAngle (angle, sourceMaxAngle) : juce::String (wholeDegrees (angle, sourceMaxAngle));
    }

    const auto text = formatValueWithPrefix ("-", userValue, false, false);
    return withUnit ? withUnitText (text, unit) : text;
}
} // namespace kq
