/*
 * Answers two questions about the running process. getModuleFileName maps an address to its file
 * through dladdr and resolves the path with realpath. isLibraryLoaded walks every loaded object
 * with dl_iterate_phdr and compares the last path component, ignoring case.
 */
#include "platform/ModuleInfo.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>

namespace solavin2::platform
{
    std::string getModuleFileName (const void* addressInside)
    {
        Dl_info info {};
        if (dladdr (addressInside, &info) == 0 || info.dli_fname == nullptr)
            return {};

        // dladdr reports the main program by the name it was started with;
        // resolve it so callers always get a full path.
        if (char* resolved = realpath (info.dli_fname, nullptr))
        {
            std::string path (resolved);
            // realpath with a null buffer allocates the result with malloc, so it is freed here
            // after being copied.
            free (resolved);
            return path;
        }
        // When realpath fails, the name dladdr reported is returned unresolved.
        return info.dli_fname;
    }

    namespace
    {
        struct LoadedSearch
        {
            const std::string* wanted;
            bool found;
        };

        int visitLoadedLibrary (dl_phdr_info* info, size_t, void* context)
        {
            auto* search = static_cast<LoadedSearch*> (context);
            // Objects without a name, such as the main program's entry, are skipped.
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == 0)
                return 0;

            const std::string path (info->dlpi_name);
            const auto slash = path.find_last_of ('/');
            // "/usr/lib/libfoo.so.1" becomes "libfoo.so.1", which matches a search for
            // "LIBFOO.SO.1".
            const auto name = slash == std::string::npos ? path : path.substr (slash + 1);
            if (strcasecmp (name.c_str(), search->wanted->c_str()) == 0)
            {
                search->found = true;
                // A non-zero return ends dl_iterate_phdr's walk early.
                return 1;
            }
            return 0;
        }
    }

    bool isLibraryLoaded (const std::string& fileName)
    {
        LoadedSearch search { &fileName, false };
        dl_iterate_phdr (visitLoadedLibrary, &search);
        return search.found;
    }
}
