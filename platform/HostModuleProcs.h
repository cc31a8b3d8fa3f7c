#pragma once

#include <string>
#include <vector>

// Stand-in for the legacy host module through which a plug-in library
// registers the procedures the host calls to open and close it. Here nothing
// calls them back; the registration is recorded so that the load routine's
// choice can be seen and tested.
namespace solavin2::platform
{
    using PlugInProc = void (*)();

    struct OpenAndCloseRegistration
    {
        std::string hostModule;
        void* pluginModule;
        PlugInProc open;
        PlugInProc close;
    };

    // False when the host module offers no registration (it is not loaded).
    bool setPlugInOpenAndCloseProcs (const std::string& hostModule, void* pluginModule,
                                     PlugInProc open, PlugInProc close);

    std::vector<OpenAndCloseRegistration> getOpenAndCloseRegistrations();
    void clearOpenAndCloseRegistrations();
}
