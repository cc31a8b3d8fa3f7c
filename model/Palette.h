#pragma once

// The product's palette (ARGB): with JUCE's black, white and transparent
// black, the only colours of the product's own drawing code. Plain constants,
// no JUCE, so that the artwork generator draws with the same ones.
namespace kq
{
constexpr unsigned int paletteDarkGrey = 0xff1f1f1f;
constexpr unsigned int paletteGrey = 0xff999999;
constexpr unsigned int paletteRed = 0xffff3333;
} // namespace kq
