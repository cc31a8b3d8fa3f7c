#pragma once

#include <juce_core/juce_core.h>

// What the update check needs of the platform to reach the web: whether web
// requests can be made at all, which addresses are safe to fetch or to hand
// to a browser, and a browser started without a shell. JUCE's own browser
// launch runs `sh -c` on the address unescaped, and runs it directly when it
// names an executable file, so it is never used.
namespace solavin2::platform
{
// JUCE makes its web requests through libcurl, which it opens at the first
// request and then uses without checking that it was found: false (make no
// request) when libcurl or a function JUCE calls is missing.
bool canMakeWebRequests();

// An https:// address with a host name (no user part), an optional port and
// only characters that no shell or URL opener treats specially: letters,
// digits and - . _ ~ / ? # % = + , : @ (the last not in the host part), and
// '&' only between the non-empty fields of the query. At most 2048 characters.
bool isSafeWebAddress (const juce::String& address);

// A plain http:// address on this machine (127.x.x.x, [::1] or localhost),
// with characters as above: a service for tests and development.
bool isLoopbackHttpAddress (const juce::String& address);

// Shows a safe web address in the user's browser through the desktop's
// opener (DesktopOpener.h). False, with nothing started, for any other
// address or when it cannot be started.
bool openInWebBrowser (const juce::String& address);
} // namespace solavin2::platform
