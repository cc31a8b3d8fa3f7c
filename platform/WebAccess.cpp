#include "WebAccess.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace platform
{
namespace
{
constexpr int maxAddressLength = 2048;

bool isAddressCharacter (juce::juce_wchar c)
{
    return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c)) || juce::String ("-._~/?#%=+,:@").containsChar (c);
}

bool isHostName (const juce::String& host)
{
    if (host.isEmpty() || host.startsWithChar ('-') || host.startsWithChar ('.'))
        return false;

    for (auto c : host)
        if (! ((c < 128 && juce::CharacterFunctions::isLetterOrDigit (c)) || c == '-' || c == '.'))
            return false;

    return true;
}

bool isPort (const juce::String& port)
{
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly ("0123456789")
        && port.getIntValue() > 0 && port.getIntValue() <= 65535;
}

// Only characters of the safe set, and '&' only between the fields of the
// query ("?a=1&b=2", none of them empty), where a download page needs it.
bool hasSafeCharacters (const juce::String& address)
{
    const auto fragment = address.indexOfChar ('#');
    const auto query = address.substring (0, fragment < 0 ? address.length() : fragment).indexOfChar ('?');

    for (int i = 0; i < address.length(); ++i)
    {
        const auto c = address[i];
        const bool inQuery = query >= 0 && i > query && (fragment < 0 || i < fragment);

        if (c == '&' ? ! inQuery || i == query + 1 || i + 1 == (fragment < 0 ? address.length() : fragment) || address[i + 1] == '&'
                     : ! isAddressCharacter (c))
            return false;
    }

    return true;
}

// The host of "<scheme>://host[:port][/...]", or empty when the address is
// not of that form or holds a character outside the safe set.
juce::String hostOf (const juce::String& address, const char* scheme)
{
    const auto prefix = juce::String (scheme) + "://";

    if (address.length() > maxAddressLength || ! address.startsWithIgnoreCase (prefix) || ! hasSafeCharacters (address))
        return {};

    const auto rest = address.substring (prefix.length());
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);

    // A user part ("name@host") would let the address show one host and name another.
    if (authority.containsChar ('@'))
        return {};

    const auto host = authority.upToFirstOccurrenceOf (":", false, false);

    if (! isHostName (host) || (authority.containsChar (':') && ! isPort (authority.fromFirstOccurrenceOf (":", false, false))))
        return {};

    return host;
}
} // namespace

bool canMakeWebRequests()
{
    static const bool available = []
    {
        // The names JUCE tries, in its order; it keeps the first that opens.
        for (auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
        {
            juce::DynamicLibrary library;

            if (! library.open (name))
                continue;

            for (auto* function : { "curl_easy_init", "curl_easy_setopt", "curl_easy_cleanup", "curl_easy_getinfo",
                                    "curl_multi_add_handle", "curl_multi_cleanup", "curl_multi_fdset",
                                    "curl_multi_info_read", "curl_multi_init", "curl_multi_perform",
                                    "curl_multi_remove_handle", "curl_multi_timeout", "curl_slist_append",
                                    "curl_slist_free_all", "curl_version_info" })
                if (library.getFunction (function) == nullptr)
                    return false;

            return true;
        }

        return false;
    }();

    return available;
}

bool isSafeWebAddress (const juce::String& address)
{
    return hostOf (address, "https").isNotEmpty();
}

bool isLoopbackHttpAddress (const juce::String& address)
{
    const auto host = hostOf (address, "http");
    return host.equalsIgnoreCase ("localhost")
        || (host.startsWith ("127.") && host.containsOnly ("0123456789.") && host.matchesWildcard ("*.*.*.*", false));
}

bool openInWebBrowser (const juce::String& address)
{
    if (! isSafeWebAddress (address))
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

    std::string opener ("xdg-open"), target (address.toStdString());
    char* arguments[] = { opener.data(), target.data(), nullptr };
    pid_t child = 0;

    // The opener hands the address to the desktop and ends; it is not waited
    // for, so it stays a finished child until the host reaps its children or
    // ends. The check offers a download once per process, so at most one does.
    const bool started = prepared && posix_spawnp (&child, opener.c_str(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return started;
}
} // namespace platform
