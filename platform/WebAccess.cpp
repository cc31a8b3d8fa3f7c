#include "platform/WebAccess.h"

#include "platform/DesktopOpener.h"

namespace solavin2::platform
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
    return isSafeWebAddress (address) && startDesktopOpener (address);
}
} // namespace solavin2::platform
