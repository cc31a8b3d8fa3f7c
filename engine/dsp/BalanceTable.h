#pragma once

// Equal-power balance law sampled at 129 positions: pairs (left, right) with
// left^2 + right^2 = 2, from (sqrt 2, 0) through (1, 1) to (0, sqrt 2).
struct BalanceGains
{
    float left, right;
};

extern const BalanceGains balanceTable[129];

// Linear interpolation in the table for a position 0..1 (0 hard left, 0.5
// centre, 1 hard right). Positions outside 0..1 read the end entries.
void balanceGainsLookup (float position, float* left, float* right) noexcept;

// Linear balance with unity in the middle (not -3 dB): towards either end of
// 0..1 the far side falls to 0 while the near side stays at 1.
// Inline: the engine's mix takes four of these every block.
inline void linearBalanceGains (float position, float& left, float& right) noexcept
{
    if (position >= 0.5f)
    {
        left = 2.0f - 2.0f * position;
        right = 1.0f;
    }
    else
    {
        left = 1.0f;
        right = 2.0f * position;
    }
}
