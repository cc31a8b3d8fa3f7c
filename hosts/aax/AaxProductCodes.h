#pragma once

#include "hosts/aax_standin/AAX.h"

// The product's four-character codes for the third host format: one place
// for the description and the state chunk.
namespace solavin2::aaxcodes
{
constexpr AAX_CTypeID manufacturerID = AAX_FourCC ("Kstr");
constexpr AAX_CTypeID productID = AAX_FourCC ("SLV2");
constexpr AAX_CTypeID plugInID = AAX_FourCC ("SLV2");
constexpr AAX_CTypeID chunkID = AAX_FourCC ("kstr");
// The components' ids count up from these.
constexpr AAX_CTypeID firstNativeID = AAX_FourCC ("jcaa");
constexpr AAX_CTypeID firstAudioSuiteID = AAX_FourCC ("jyaa");
} // namespace solavin2::aaxcodes
