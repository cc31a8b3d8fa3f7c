#pragma once

#include "hosts/aax_standin/ACF.h"

// The library's entry points for the third host format, thin: the host asks
// for the description through ACFRegisterPlugin and creates objects through
// the create procedures the description names. Not exported from the VST3
// and LV2 plug-in.
extern "C"
{
// Describes the product into the host's collection (asked for through the
// host object) and hands the collection back as the plug-in's definition.
AAX_Result ACFRegisterPlugin (IACFUnknown* host, IACFUnknown** pluginDefinition);
// Components and class factories are not used: the description names the
// create procedures.
AAX_Result ACFRegisterComponent (IACFUnknown* host, std::uint32_t index, IACFUnknown** componentDefinition);
AAX_Result ACFGetClassFactory (IACFUnknown* host, acfIID classID, acfIID interfaceID, void** factory);
// Success when no effect-parameters object of this library is alive; 1 otherwise.
AAX_Result ACFCanUnloadNow (IACFUnknown* host);
AAX_Result ACFStartup (IACFUnknown* host);
AAX_Result ACFShutdown (IACFUnknown* host);
AAX_Result ACFGetSDKVersion (std::uint64_t* version);
}
