/*
 * Keeps a process-wide list of open and close registrations behind one mutex. A registration is
 * added only when the named host module is loaded. Readers receive a copy of the list, and
 * clearing empties it.
 */
#include "platform/HostModuleProcs.h"

#include "platform/ModuleInfo.h"

#include <mutex>

namespace solavin2::platform
{
    namespace
    {
        std::mutex registrationLock;
        std::vector<OpenAndCloseRegistration>& registrations()
        {
            // A function-local static, so the list is built on first use.
            static std::vector<OpenAndCloseRegistration> list;
            return list;
        }
    }

    bool setPlugInOpenAndCloseProcs (const std::string& hostModule, void* pluginModule,
                                     PlugInProc open, PlugInProc close)
    {
        if (! isLibraryLoaded (hostModule))
            return false;

        const std::lock_guard<std::mutex> scoped (registrationLock);
        registrations().push_back ({ hostModule, pluginModule, open, close });
        return true;
    }

    std::vector<OpenAndCloseRegistration> getOpenAndCloseRegistrations()
    {
        const std::lock_guard<std::mutex> scoped (registrationLock);
        // The copy is made while the lock is held, so the caller can use it without the lock.
        return registrations();
    }

    void clearOpenAndCloseRegistrations()
    {
        const std::lock_guard<std::mutex> scoped (registrationLock);
        registrations().clear();
    }
}
