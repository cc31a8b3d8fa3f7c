#pragma once

#include <functional>
#include <string>

// One plug-in library serves several host formats; the routine that runs when
// the library is loaded decides from the library's own file name and from
// what the host has loaded which format's preparation runs.

enum class LoadFormat
{
    vst,
    aax,
    rtas
};

enum LoadReason
{
    processDetach = 0,
    processAttach = 1,
    threadAttach = 2,
    threadDetach = 3
};

// The text from the last "." decides: ".aaxplugin" in any case is the AAX
// bundle; otherwise a 32-bit library inside a host that has its legacy host
// module loaded takes that format; everything else is VST.
LoadFormat chooseLoadFormat (const std::string& moduleFileName, bool hostModuleLoaded, bool is32BitLibrary);

// The legacy host module whose presence selects the RTAS step.
extern const char* const rtasHostModuleName;

// What the load routine asks of its platform; injectable so that tests can
// drive every branch.
struct LoadRoutineEnvironment
{
    std::function<std::string()> moduleFileName;
    std::function<bool (const std::string&)> isLibraryLoaded;
    std::function<bool (void* module, int reason)> rtasLoadStep;
    std::function<bool (void* module, int reason)> vstLoadStep;
    bool is32BitLibrary = sizeof (void*) == 4;

    static LoadRoutineEnvironment forThisLibrary();
};

// Runs for every reason and passes the reason on to the chosen step.
bool pluginLibraryLoadRoutine (void* moduleHandle, int reason, const LoadRoutineEnvironment& environment);

// The AAX step: on process attach it records the module handle; every reason
// answers true. The AAX bridge hands the handle to JUCE.
bool aaxLoadStep (void* moduleHandle, int reason);
void* getAaxModuleHandle() noexcept;

// The RTAS step: records the module and registers its open and close
// procedures with the legacy host module.
bool rtasLoadStep (void* moduleHandle, int reason);
