/*
 * Checks which addresses the web helpers accept and how `openInWebBrowser` hands one on.
 * `isSafeWebAddress` is checked against lists of addresses it must accept and refuse, plus one
 * address that is too long. `isLoopbackHttpAddress` is checked the same way for plain http.
 * `canMakeWebRequests` must hold on the test machine. The browser test changes the process's PATH
 * and puts it back only when the test ends.
 */
#include "platform/WebAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Which addresses may be fetched or handed to a browser, and the browser
// started as one argument to the opener with no shell between: an opener of
// the test's own records what it was given.
namespace
{
TEST (WebAccess, OnlyPlainHttpsAddressesAreSafe)
{
    // Accepted are https with a host, an optional port, path, percent escapes, a query whose
    // fields are joined by single '&', and a fragment; scheme and host may be upper case.
    for (const auto* address : { "https://example.com", "https://example.com/", "https://download.example.com:8443/solavin/2.2.0",
                                 "https://example.com/dl?v=2.2.0#linux", "https://example.com/a%20b/~user/x_y-z.tar.gz",
                                 "HTTPS://EXAMPLE.COM/x", "https://example.com/dl?v=2.2.0&os=linux&arch=x86_64",
                                 "https://example.com/dl?v=2.2.0&os=linux#notes", "https://example.com/dl?flag&v=1" })
        EXPECT_TRUE (solavin2::platform::isSafeWebAddress (address)) << address;

    // Refused are: empty or host-less addresses; other schemes or bare paths; shell and quoting
    // characters; spaces and line breaks; a user part; a host that starts with '-'; a port that is
    // 0, above 65535 or empty; a bracketed host; non-ASCII in the host.
    for (const auto* address : { "", "https://", "http://example.com/", "file:///bin/sh", "/usr/bin/xterm", "example.com",
                                 "javascript:alert(1)", "https://example.com/$(reboot)", "https://example.com/`id`",
                                 "https://example.com/a;b", "https://example.com/a&b", "https://example.com/a|b",
                                 "https://example.com/a b", "https://example.com/a\"b", "https://example.com/a'b",
                                 "https://example.com/a\\b", "https://example.com/a<b>", "https://example.com/a\nb",
                                 "https://example.com/*", "https://user@example.com/", "https://-x.example.com/",
                                 "https://example.com:0/", "https://example.com:99999/", "https://example.com:/",
                                 "https://[::1]/", "https://ex\xc3\xa4mple.com/",
                                 // '&' in a query only, between fields.
                                 "https://example.com/a&b?v=1", "https://example.com/dl?v=1#a&b", "https://example.com/dl?&v=1",
                                 "https://example.com/dl?v=1&", "https://example.com/dl?v=1&&os=linux", "https://example.com/dl?v=1&#x",
                                 "https://example.com/dl?v=1&$(reboot)", "https://example.com/dl?v=1&os=linux;id",
                                 "https://example.com&x/dl?v=1" })
        EXPECT_FALSE (solavin2::platform::isSafeWebAddress (juce::String::fromUTF8 (address))) << address;

    EXPECT_FALSE (solavin2::platform::isSafeWebAddress ("https://example.com/" + juce::String::repeatedString ("x", 2048)));
}

TEST (WebAccess, PlainHttpOnlyOnThisMachine)
{
    // Any 127.x.y.z address and localhost count as this machine, with or without a port.
    for (const auto* address : { "http://127.0.0.1:8080/kq_rpc.php", "http://127.1.2.3/", "http://localhost/x" })
        EXPECT_TRUE (solavin2::platform::isLoopbackHttpAddress (address)) << address;

    for (const auto* address : { "http://example.com/", "https://127.0.0.1/", "http://127.0.0.1.example.com/",
                                 "http://128.0.0.1/", "http://localhost.example.com/", "http://user@127.0.0.1/" })
        EXPECT_FALSE (solavin2::platform::isLoopbackHttpAddress (address)) << address;
}

TEST (WebAccess, WebRequestsCanBeMadeHere)
{
    EXPECT_TRUE (solavin2::platform::canMakeWebRequests()); // libcurl is installed by scripts/setup.sh
}

TEST (WebAccess, TheBrowserGetsTheAddressAsOneArgumentAndNothingElseStarts)
{
    // An opener of our own, first on the search path, that writes down its arguments.
    const auto folder = juce::File::createTempFile ("opener");
    folder.createDirectory();
    const auto record = folder.getChildFile ("record.txt");
    const auto opener = folder.getChildFile ("xdg-open");
    // The script writes each argument on its own line to a ".part" file and then renames it. So
    // once record.txt exists, it is complete, and its line count is the argument count.
    opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName() + ".part\"\n"
                            "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                            false, false, "\n"); // JUCE would end the lines with CR LF, and "/bin/sh\r" is no interpreter
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);

    // Clears the record, asks for the address to be opened, and if a start was reported waits up
    // to 3 seconds for the script's record. It returns whether a start was reported.
    const auto opened = [&] (const juce::String& address)
    {
        record.deleteFile();
        const bool started = solavin2::platform::openInWebBrowser (address);
        const auto end = juce::Time::getMillisecondCounter() + 3000;
        while (started && ! record.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        return started;
    };

    EXPECT_TRUE (opened ("https://example.com/dl?v=2.2.0#linux"));
    // A single line holding the whole address shows that the '?' and '#' parts reached the opener
    // as one argument.
    EXPECT_EQ (record.loadFileAsString(), "https://example.com/dl?v=2.2.0#linux\n");
    // The '&' between query fields is passed through inside the one argument, not split off.
    EXPECT_TRUE (opened ("https://example.com/dl?v=2.2.0&os=linux"));
    EXPECT_EQ (record.loadFileAsString(), "https://example.com/dl?v=2.2.0&os=linux\n");

    // Each of these must be refused before anything starts, so no record appears: shell text,
    // another scheme, a path, an option-like word and plain http.
    for (const auto* hostile : { "https://example.com/$(touch x)", "file:///bin/sh", "/bin/sh", "--help", "http://example.com/" })
    {
        EXPECT_FALSE (opened (hostile)) << hostile;
        EXPECT_FALSE (record.existsAsFile()) << hostile;
    }

    setenv ("PATH", savedPath.toRawUTF8(), 1);
    folder.deleteRecursively();
}
} // namespace
