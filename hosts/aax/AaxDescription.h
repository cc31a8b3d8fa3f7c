#pragma once

#include "hosts/aax_standin/AAX_Description.h"
#include "hosts/aax/AaxProductCodes.h"

// The product's answer to the host's registration call: one effect with
// three components (mono to mono, mono to stereo, stereo to stereo), the
// render callback and the two create procedures.
namespace solavin2::aaxdescription
{
// The id under which the effect is added to the collection.
constexpr const char* effectID = "com.kestrane.solavin2";

// One row per component: its channels and its ids ('jcaa' + row, 'jyaa' + row).
struct ComponentRow
{
    int inputChannels;
    int outputChannels;
    AAX_CTypeID nativeID;
    AAX_CTypeID audioSuiteID;
};

constexpr ComponentRow components[] = {
    { 1, 1, solavin2::aaxcodes::firstNativeID + 0, solavin2::aaxcodes::firstAudioSuiteID + 0 },
    { 1, 2, solavin2::aaxcodes::firstNativeID + 1, solavin2::aaxcodes::firstAudioSuiteID + 1 },
    { 2, 2, solavin2::aaxcodes::firstNativeID + 2, solavin2::aaxcodes::firstAudioSuiteID + 2 },
};

constexpr std::uint32_t packageVersion = 1;
} // namespace solavin2::aaxdescription

AAX_Result GetEffectDescriptions (AAX_ICollection* collection);
