/*
 * Checks the text that parameter values are shown as, through a table of cases and through direct
 * calls. Each ValueTextCase row feeds kq::formatParameterValue a unit, a normal value, a user
 * value and the withUnit flag, and compares the whole string. The tests after the table pin down
 * the helpers below it: the choice of prefix and decimals by magnitude, two-digit text,
 * fixed-point and integer rounding, nine-digit XML numbers, and the refusal to read non-finite or
 * out-of-range text.
 */
#include "model/NumberText.h"
#include "model/ValueText.h"

#include <gtest/gtest.h>

namespace
{
// One expected output of formatParameterValue. Most units show only the user value. The Q units
// turn the normal value's ends into words: Qs at normal 0 gives "Shelf" whatever the user value.
// angle-LR derives degrees from the normal value: 0.85 gives (0.85 - 0.5) * 60 = 21, so "21
// Right".
struct ValueTextCase
{
    const char* unit;
    float normal;
    float user;
    // False drops the unit together with any scaling prefix and side word. So 1500 Hz gives
    // "1500", 0.25 s gives "0.250" rather than "250", and %LR -30 gives "30.0".
    bool withUnit;
    const char* expected;
};

// One row per rule of the formatter, with the boundaries that matter.
const ValueTextCase valueTextCases[] = {
    { "Hz", 0.5f, 440.0f, true, "440 Hz" },
    { "Hz", 0.5f, 1500.0f, true, "1.50 kHz" },
    { "Hz", 0.5f, 1000.0f, true, "1.00 kHz" },
    { "Hz", 0.5f, 999.6f, true, "1000 Hz" },
    { "Hz", 0.5f, 0.0f, true, "0.0 Hz" },
    { "Hz", 0.5f, 12000.0f, true, "12.0 kHz" },
    { "Hz", 0.5f, 1500.0f, false, "1500" },
    { "Hz", 0.5f, 55.55f, true, "55.5 Hz" },
    { "s", 0.5f, 0.01f, true, "10.0 ms" },
    { "s", 0.5f, 0.0004f, true, "0.40 ms" },
    { "s", 0.5f, 0.25f, true, "250 ms" },
    { "s", 0.5f, 2.0f, true, "2.00 s" },
    { "s", 0.5f, 0.25f, false, "0.250" },
    { "s", 0.5f, -0.5f, true, "-500 ms" },
    { "Qs", 0.0f, 0.7f, true, "Shelf" },
    { "Qs", 0.5f, 0.7f, true, "0.70" },
    { "Qs", 1.0f, 3.0f, true, "3.00" },
    { "Qxl", 0.0f, 0.7f, true, "L-Shelf" },
    { "Qxl", 1.0f, 0.7f, true, "HPF" },
    { "Qxl", 0.5f, 1.234f, true, "1.23" },
    { "Qxh", 0.0f, 0.7f, true, "H-Shelf" },
    { "Qxh", 1.0f, 0.7f, false, "LPF" },
    { "Qxh", 0.25f, 12.5f, true, "12.50" },
    { "dB", 0.0f, -1000.0f, true, "-oo" },
    { "dB", 0.0f, -1200.0f, false, "-oo" },
    { "dB", 0.0f, -999.9f, true, "-999.9 dB" },
    { "dB", 0.5f, -3.5f, true, "-3.5 dB" },
    { "dB", 0.5f, 6.0f, false, "6.0" },
    { "dB-2digit", 0.0f, -1000.0f, true, "-oo" },
    { "dB-2digit", 0.5f, -0.5f, true, "-0.50 dB" },
    { "dB-2digit", 0.5f, 3.25f, true, "3.3 dB" },
    { "dB-2digit", 0.5f, 12.0f, false, "12" },
    { "dB-3digit", 0.0f, -1000.0f, false, "-oo" },
    { "dB-3digit", 0.5f, -6.0f, true, "-6.00 dB" },
    { "dB-3digit", 0.5f, 0.5f, true, "0.500 dB" },
    { "+%", 0.5f, 0.0f, true, "Original" },
    { "+%", 0.5f, 12.0f, true, "+12 %" },
    { "+%", 0.5f, -7.0f, false, "-7 %" },
    { "%LR", 0.5f, -30.0f, true, "L 30.0" },
    { "%LR", 0.5f, 30.0f, true, "R 30.0" },
    { "%LR", 0.5f, 0.0f, true, "0" },
    { "%LR", 0.5f, -30.0f, false, "30.0" },
    { "angle-LR", 0.0f, -100.0f, true, "30 Left" }, // the source pad's words, from the normal value
    { "angle-LR", 0.5f, 0.0f, true, "Center" },
    { "angle-LR", 0.85f, 70.0f, true, "21 Right" },
    { "angle-LR", 0.508f, 1.6f, true, "Center" }, // below half a degree
    { "angle-LR", 1.0f, 100.0f, false, "30" },
    { "%", 0.5f, 50.0f, true, "50.0 %" },
    { "%", 0.5f, 100.0f, true, "100 %" },
    { "x", 0.5f, 1.0f, true, "1.00 x" },
    { "x", 0.5f, 1.0f, false, "1.00" },
    { "", 0.5f, 0.25f, true, "0.250" },
    { "", 0.5f, -2.5f, true, "-2.50" },
};

// A loop over the table reports every failing row rather than stopping at the first, and the
// streamed text names the row, since the expectation line alone cannot.
TEST (ValueText, EveryUnitFormatsItsValue)
{
    for (const auto& c : valueTextCases)
        EXPECT_EQ (kq::formatParameterValue (c.normal, c.user, c.unit, c.withUnit), juce::String (c.expected))
            << "unit \"" << c.unit << "\" user " << c.user << " normal " << c.normal << " withUnit " << c.withUnit;
}

// The first argument replaces the minus sign. The third argument lets large values take "k" (20000
// gives "20.0 k" only when it is true). The fourth lets small values take "m" (0.5 gives "500 m"
// or "0.500"). In each case three significant digits are kept.
TEST (ValueText, PrefixesAndDecimalsFollowTheMagnitude)
{
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 0.0f, true, true), "0.0");
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 0.005f, false, true), "5.00 m");
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 0.05f, false, true), "50.0 m");
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 0.5f, false, true), "500 m");
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 0.5f, false, false), "0.500");
    // The prefix text stands in for the sign, so -5 comes out as "minus 5.00".
    EXPECT_EQ (kq::formatValueWithPrefix ("minus ", -5.0f, false, false), "minus 5.00");
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 50.0f, false, false), "50.0");
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 20000.0f, true, false), "20.0 k");
    EXPECT_EQ (kq::formatValueWithPrefix ("-", 20000.0f, false, false), "20000");

    // Two-digit form: two decimals below 1, one decimal below 10, none from 100 up.
    EXPECT_EQ (kq::formatValueTwoDigits ("-", 0.0f), "0.0");
    EXPECT_EQ (kq::formatValueTwoDigits ("-", -0.25f), "-0.25");
    EXPECT_EQ (kq::formatValueTwoDigits ("-", 9.95f), "9.9"); // 9.95f lies just below 9.95
    // 99.5 rounds up to 100 and so loses its decimal.
    EXPECT_EQ (kq::formatValueTwoDigits ("-", 99.5f), "100");
}

// formatFixed adds half of the last kept place to the magnitude and cuts off the rest. Halves
// therefore go away from zero: 2.5 gives "3" and -3.25 gives "-3.3".
TEST (NumberText, FixedPointTruncatesAfterAddingOneHalf)
{
    EXPECT_EQ (kq::formatFixed (1.005, 2), "1.00"); // 1.005 is stored below 1.005
    EXPECT_EQ (kq::formatFixed (2.5, 0), "3");
    EXPECT_EQ (kq::formatFixed (-3.25, 1), "-3.3");
    EXPECT_EQ (kq::formatFixed (0.004, 2), "0.00");
    EXPECT_EQ (kq::formatFixed (12.0, 3), "12.000");
}

// Unlike formatFixed, exact halves go to the even neighbour, so 2.5 gives 2 here but "3" there.
TEST (NumberText, RoundingToIntegersBreaksTiesToEven)
{
    EXPECT_EQ (kq::roundToIntTiesEven (0.5), 0);
    EXPECT_EQ (kq::roundToIntTiesEven (1.5), 2);
    EXPECT_EQ (kq::roundToIntTiesEven (2.5), 2);
    EXPECT_EQ (kq::roundToIntTiesEven (-2.5), -2);
    // Same value as the table's 999.6 Hz row, which reads "1000 Hz" rather than "1.00 kHz".
    EXPECT_EQ (kq::roundToIntTiesEven (999.6), 1000);
}

// printf "%.9g": nine significant digits always read back to the same float, so the float's exact
// binary value shows, as with 0.01f and 0.1f.
TEST (NumberText, XmlNumbersArePrintfNineSignificantDigits)
{
    EXPECT_EQ (kq::formatXmlNumber (0.01f), "0.00999999978");
    EXPECT_EQ (kq::formatXmlNumber (2.0f), "2");
    EXPECT_EQ (kq::formatXmlNumber (-3.5f), "-3.5");
    EXPECT_EQ (kq::formatXmlNumber (0.1f), "0.100000001");
    EXPECT_EQ (kq::formatXmlNumber (12000.0f), "12000");
    EXPECT_EQ (kq::formatXmlNumber (1.0e-5f), "9.99999975e-06");
    // 123456789 has no exact float; the nearest float is 123456792.
    EXPECT_EQ (kq::formatXmlNumber (123456789.0f), "123456792");
    // %g switches to exponent form once the decimal exponent reaches the precision of 9, which
    // 123456792 (exponent 8) does not.
    EXPECT_EQ (kq::formatXmlNumber (1.0e12f), "9.99999996e+11");
    EXPECT_EQ (kq::formatXmlNumber (3.0e12f), "3.00000005e+12");
}

// On refusal, parseFiniteFloat returns false and leaves the output untouched. 1e40 and -1e300 are
// refused because they lie beyond float's range of about 3.4e38.
TEST (NumberText, ReadingRefusesNonFiniteAndOutOfRangeNumbers)
{
    float value = 7.0f;
    // The XML text of 0.01f reads back to exactly 0.01f, closing the round trip.
    EXPECT_TRUE (kq::parseFiniteFloat ("0.00999999978", value));
    EXPECT_EQ (value, 0.01f);

    for (auto* bad : { "nan", "NaN", "inf", "-inf", "1e40", "-1e300" })
    {
        // The value is reset before every bad input, so each check proves that this input left it
        // untouched.
        value = 7.0f;
        EXPECT_FALSE (kq::parseFiniteFloat (bad, value)) << bad;
        EXPECT_EQ (value, 7.0f);
    }
}
} // namespace
