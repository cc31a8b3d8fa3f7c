#include "model/Core.h"
#include "hosts/InstallRecord.h"
#include "hosts/PluginLoadRoutine.h"

#include <cstdlib>
#include <dlfcn.h>

// The plug-in library's entry points: the load routine runs when the host
// loads and unloads the library. Every format's wrapper asks the product
// layer's factory (createPluginFilter) for the processor.

namespace
{
void* thisLibraryHandle()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&thisLibraryHandle), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;

    // Already loaded, so this only finds the handle; the reference it takes is
    // given back at once.
    void* handle = dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose (handle);
    return handle;
}

bool hasDisplay()
{
    for (const auto* variable : { "DISPLAY", "WAYLAND_DISPLAY" })
        if (const auto* value = std::getenv (variable); value != nullptr && *value != 0)
            return true;

    return false;
}

__attribute__ ((constructor)) void libraryLoaded()
{
    // The plug-in library records where it was installed when its shared
    // state is set up; a process without a display (a build step or a
    // headless scan) gets no tooltip window.
    Core::setInstallRecorder ([] (const juce::String& maker, const juce::String& product)
                              { return registerRunPath (maker, product); });
    Core::setTooltipsAtSetUp (hasDisplay());

    pluginLibraryLoadRoutine (thisLibraryHandle(), processAttach, LoadRoutineEnvironment::forThisLibrary());
}

__attribute__ ((destructor)) void libraryUnloaded()
{
    pluginLibraryLoadRoutine (thisLibraryHandle(), processDetach, LoadRoutineEnvironment::forThisLibrary());
}
} // namespace
