#include "platform/DesktopOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace solavin2::platform
{
namespace
{
// Starts the opener in the background and ends at once; the target is the
// script's "$1", so no character of it is ever read as shell syntax. 127:
// there is no opener.
constexpr const char* launcher = "command -v xdg-open >/dev/null || exit 127; xdg-open \"$1\" &";
constexpr int noOpener = 127;
} // namespace

bool startDesktopOpener (const juce::String& target)
{
    if (target.isEmpty())
        return false;

    // posix_spawn rather than fork: a host's other threads may hold locks
    // that a forked child would wait for before it could exec.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;

    bool prepared = posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
                 && posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
                 && posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
   #if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    prepared = prepared && posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0;
   #endif

    std::string shell ("/bin/sh"), name ("sh"), option ("-c"), script (launcher), argument (target.toStdString());
    char* arguments[] = { name.data(), option.data(), script.data(), name.data(), argument.data(), nullptr };
    pid_t child = 0;
    const bool spawned = prepared && posix_spawn (&child, shell.c_str(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! spawned)
        return false;

    // The shell ends as soon as the opener runs; a host that reaps its
    // children itself may have taken it already (ECHILD): it did start.
    int status = 0;
    pid_t waited = -1;
    do
        waited = waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR);

    if (waited != child)
        return errno == ECHILD;
    return ! (WIFEXITED (status) && WEXITSTATUS (status) == noOpener);
}

bool openWithDesktop (const juce::File& fileOrFolder)
{
    return fileOrFolder.exists() && startDesktopOpener (fileOrFolder.getFullPathName());
}
} // namespace solavin2::platform
