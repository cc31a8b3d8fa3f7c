/*
 * Runs when the library loads and decides which host format's preparation runs. The decision uses
 * the library's own file name, the library's width, and whether the host has loaded the legacy
 * module. The AAX and RTAS steps keep the module handle in atomics, which later code reads. All
 * platform queries come through LoadRoutineEnvironment, so forThisLibrary supplies the real ones
 * and a test can supply its own.
 */
#include "hosts/PluginLoadRoutine.h"

#include "platform/HostModuleProcs.h"
#include "platform/ModuleInfo.h"

#include <atomic>
#include <strings.h>

const char* const rtasHostModuleName = "DAE.DLL";

namespace
{
    // Stored on process attach and read later through getAaxModuleHandle; being atomic, the read
    // needs no lock.
    std::atomic<void*> aaxModuleHandle { nullptr };
    std::atomic<void*> rtasModuleHandle { nullptr };

    // The legacy host calls these when it opens and closes the plug-in; the
    // format's own wrapper does the work, so there is nothing to do here.
    void rtasPlugInOpen() {}
    void rtasPlugInClose() {}
}

LoadFormat chooseLoadFormat (const std::string& moduleFileName, bool hostModuleLoaded, bool is32BitLibrary)
{
    const auto dot = moduleFileName.find_last_of ('.');
    // The text from the last dot on: "Solavin.AAXPLUGIN" gives ".AAXPLUGIN", which matches. A name
    // with no dot is compared whole, so "aaxplugin" alone does not match.
    const auto extension = dot == std::string::npos ? moduleFileName : moduleFileName.substr (dot);

    if (strcasecmp (extension.c_str(), ".aaxplugin") == 0)
        return LoadFormat::aax;

    // Both conditions are needed: a 64-bit library never takes the RTAS step, even inside a host
    // with that module loaded.
    if (is32BitLibrary && hostModuleLoaded)
        return LoadFormat::rtas;

    return LoadFormat::vst;
}

bool aaxLoadStep (void* moduleHandle, int reason)
{
    // Other reasons leave the handle as it is and still answer true.
    if (reason == processAttach)
        aaxModuleHandle.store (moduleHandle);
    return true;
}

void* getAaxModuleHandle() noexcept
{
    return aaxModuleHandle.load();
}

bool rtasLoadStep (void* moduleHandle, int reason)
{
    if (reason == processAttach)
    {
        rtasModuleHandle.store (moduleHandle);
        // The legacy host module gets the open and close procedures together with this library's
        // handle.
        solavin2::platform::setPlugInOpenAndCloseProcs (rtasHostModuleName, moduleHandle, rtasPlugInOpen, rtasPlugInClose);
    }
    return true;
}

LoadRoutineEnvironment LoadRoutineEnvironment::forThisLibrary()
{
    LoadRoutineEnvironment environment;
    // The address of a function in this library identifies the module to name.
    environment.moduleFileName = [] { return solavin2::platform::getModuleFileName (reinterpret_cast<const void*> (&chooseLoadFormat)); };
    environment.isLibraryLoaded = [] (const std::string& name) { return solavin2::platform::isLibraryLoaded (name); };
    environment.rtasLoadStep = &::rtasLoadStep;
    // JUCE's VST3 and LV2 entry points find their module themselves.
    environment.vstLoadStep = [] (void*, int) { return true; };
    return environment;
}

bool pluginLibraryLoadRoutine (void* moduleHandle, int reason, const LoadRoutineEnvironment& environment)
{
    // When there is no name function, the name is empty, so the choice is never AAX.
    const auto fileName = environment.moduleFileName ? environment.moduleFileName() : std::string();

    // Only a 32-bit library ever asks for the legacy host module.
    const bool hostModuleLoaded = environment.is32BitLibrary && environment.isLibraryLoaded
                                  && environment.isLibraryLoaded (rtasHostModuleName);

    // In a 64-bit library isLibraryLoaded is never called, so hostModuleLoaded stays false.
    switch (chooseLoadFormat (fileName, hostModuleLoaded, environment.is32BitLibrary))
    {
        case LoadFormat::aax:
            return aaxLoadStep (moduleHandle, reason);
        case LoadFormat::rtas:
            // A step that is not set answers true, so the load goes on.
            return environment.rtasLoadStep ? environment.rtasLoadStep (moduleHandle, reason) : true;
        case LoadFormat::vst:
        default:
            return environment.vstLoadStep ? environment.vstLoadStep (moduleHandle, reason) : true;
    }
}
