#pragma once

// Transfer functions of the three fourth-order passive tone networks, H(s) =
// (num[0] + num[1] s + ... + num[4] s^4) / (den[0] + ... + den[4] s^4), from
// their component values in ohms and farads. Generated from the netlists in
// tools/tonenetworks/generate.py (ToneNetworkCoefficients.cpp); the value
// order of each network is listed there and in ToneNetworkDesign.h.
void networkFourthOrderACoefficients (const double* values13, double* num, double* den) noexcept;
void networkFourthOrderBCoefficients (const double* values13, double* num, double* den) noexcept;
void networkFourthOrderCCoefficients (const double* values11, double* num, double* den) noexcept;
