/*
 * Runs the update check against a loopback HTTP service that each test starts with its own
 * handler. The tests cover which form fields the POST request carries, which replies make an offer
 * with an acceptable download address, when a change log is fetched, and which service addresses
 * may be asked at all. ScriptedDialogs drives the dialog flow of checkForUpdates, and its scripted
 * answers decide the next check time handed to the callback. Requests run off the message thread,
 * so the tests wait with pumpUntil and then call deliverPendingMessages to let anything the worker
 * posted arrive before they check the results.
 */
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessagePump.h"
#include "model/RpcEndpoint.h"
#include "tests/model/TestSupport.h"
#include "model/UpdateCheck.h"
#include "platform/WebAccess.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// The update check against a service of the test's own on 127.0.0.1: what
// is sent, which replies make an offer, what the answers do to the next check
// time, and that a silent, broken or hostile service changes nothing while
// the message thread runs on.
namespace
{
using testsupport::LoopbackHttpServer;
using testsupport::pumpUntil;

using Response = LoopbackHttpServer::Response;

// Every request gets the same status and body, which the lambda captures by copy so they outlive
// the caller's arguments.
LoopbackHttpServer::Handler replyWith (int status, const juce::String& body)
{
    return [=] (const LoopbackHttpServer::Request&) { return Response { status, body }; };
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    // The third argument overwrites any existing value. Without this, a configured proxy could
    // receive the loopback requests.
    void SetUp() override
    {
        // Whatever the machine's proxy settings, the loopback service is asked directly.
        setenv ("no_proxy", "127.0.0.1,localhost", 1);
    }

    kq::RpcEndpoint endpointFor (const LoopbackHttpServer& server)
    {
        return kq::RpcEndpoint (juce::URL (server.address ("/kq_rpc.php")));
    }

    // Every query claims version "2.1.8" and leaves the second argument empty. The first test
    // shows that argument being sent as field "rt".
    static bool query (kq::RpcEndpoint& endpoint, juce::URL& download, juce::String& log)
    {
        return endpoint.queryNewVersion ("2.1.8", {}, download, log);
    }
};

TEST_F (UpdateCheckTest, TheRequestPostsItsFieldsInOrderWithFileNamesOnly)
{
    LoopbackHttpServer server (replyWith (200, R"(<r c="0"/>)"));
    ASSERT_TRUE (server.isListening());
    kq::RpcEndpoint endpoint (juce::URL (server.address ("/kq_rpc.php")));

    juce::URL download;
    juce::String log;
    // The reply has c="0", so no offer comes back. The 300 characters test how long "rt" may grow.
    EXPECT_FALSE (endpoint.queryNewVersion ("2.1.8", juce::String::repeatedString ("A", 300), download, log));

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/kq_rpc.php");

    juce::StringArray names;
    const auto fields = LoopbackHttpServer::formFields (requests[0].body, &names);
    // The fields arrive in exactly this order.
    EXPECT_EQ (names, juce::StringArray ({ "m", "i", "v", "w", "b", "os", "pp", "hp", "a", "rt" }));
    EXPECT_EQ (fields["m"], "cnv");
    EXPECT_EQ (fields["i"], "11");
    EXPECT_EQ (fields["v"], "2.1.8");
    EXPECT_EQ (fields["w"], "1");
    // "b" follows the pointer size, so it is "1" on a 64-bit build.
    EXPECT_EQ (fields["b"], sizeof (void*) == 8 ? "1" : "0");
    EXPECT_EQ (fields["os"], "Linux");
    EXPECT_EQ (fields["a"], "1");
    // The value is cut to its first 255 characters.
    EXPECT_EQ (fields["rt"], juce::String::repeatedString ("A", 255));

    // The test program holds our code and is the process: names, no folders.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    EXPECT_EQ (fields["pp"], self);
    EXPECT_EQ (fields["hp"], self);
    // Neither a slash nor its encoded form appears anywhere in the body, so no folder reaches the
    // service.
    EXPECT_FALSE (requests[0].body.contains ("%2F") || requests[0].body.contains ("/"));
}

TEST_F (UpdateCheckTest, OnlyAWellFormedOfferWithASafeDownloadAddressIsAnOffer)
{
    const juce::String offer = R"~(<r c="1" u="https://example.com/download?v=2.2.0"/>)~";

    struct Case
    {
        const char* what;
        int status;
        juce::String body;
        bool offers;
    };

    // An offer needs status 200, a root element r (in any case), and a c the service takes as yes
    // ("1", " yes"). It also needs no document type, a body shorter than maxReplyBytes, and an
    // https u that isSafeWebAddress accepts. The "too long" case pads the offer by maxReplyBytes
    // characters. A query of two fields joined by an escaped ampersand passes, but a semicolon,
    // shell substitution, quote, user part or line break in u does not.
    const Case cases[] = {
        { "an offer", 200, offer, true },
        { "an offer in other words", 200, R"~(<R C=" yes" U="https://example.com/download"/>)~", true },
        { "an offer with a query of two fields", 200, R"~(<r c="1" u="https://example.com/download?v=2.2.0&amp;os=linux"/>)~", true },
        { "a command after a query's field", 200, R"~(<r c="1" u="https://example.com/download?v=2.2.0&amp;calc;id"/>)~", false },
        { "no newer version", 200, R"~(<r c="0" u="https://example.com/download"/>)~", false },
        { "no c", 200, R"~(<r u="https://example.com/download"/>)~", false },
        { "another root", 200, R"~(<reply c="1" u="https://example.com/download"/>)~", false },
        { "not XML", 200, R"~({"c": 1, "u": "https://example.com/download"})~", false },
        { "cut short", 200, R"~(<r c="1" u="https://example.com/downl)~", false },
        { "empty", 200, "", false },
        { "an error page", 500, offer, false },
        { "a document type", 200, R"~(<!DOCTYPE r [<!ENTITY u "https://example.com/">]><r c="1" u="&u;"/>)~", false },
        { "too long", 200, offer.replace ("/>", " pad=\"" + juce::String::repeatedString ("x", kq::RpcEndpoint::maxReplyBytes) + "\"/>"), false },
        { "no download address", 200, R"~(<r c="1"/>)~", false },
        { "plain http", 200, R"~(<r c="1" u="http://example.com/download"/>)~", false },
        { "a local file", 200, R"~(<r c="1" u="file:///bin/sh"/>)~", false },
        { "a path", 200, R"~(<r c="1" u="/usr/bin/xterm"/>)~", false },
        { "a command", 200, R"~(<r c="1" u="https://example.com/$(touch /tmp/owned)"/>)~", false },
        { "backquotes", 200, R"~(<r c="1" u="https://example.com/`id`"/>)~", false },
        { "a second command", 200, R"~(<r c="1" u="https://example.com/a;rm -rf ~"/>)~", false },
        { "a quote", 200, R"~(<r c="1" u="https://example.com/&quot;&amp;calc"/>)~", false },
        { "a user part", 200, R"~(<r c="1" u="https://example.com@evil.example/"/>)~", false },
        { "a script", 200, R"~(<r c="1" u="javascript:alert(1)"/>)~", false },
        { "a line break", 200, "<r c=\"1\" u=\"https://example.com/&#10;x\"/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoopbackHttpServer server (replyWith (c.status, c.body));
        auto endpoint = endpointFor (server);

        // Starting from leftover values shows that a refused reply empties the download address
        // instead of leaving it as it was.
        juce::URL download ("https://left.over/");
        juce::String log ("left over");
        EXPECT_EQ (query (endpoint, download, log), c.offers);
        // Each case makes exactly one request, whatever the reply.
        EXPECT_EQ (server.getRequests().size(), 1u);

        if (c.offers)
        {
            // What the browser is given passes the same check.
            EXPECT_TRUE (solavin2::platform::isSafeWebAddress (download.toString (true))) << download.toString (true);
        }
        else
        {
            EXPECT_TRUE (download.isEmpty());
        }

        // None of these replies names a change log, so the log stays empty, even when there is an
        // offer.
        EXPECT_TRUE (log.isEmpty());
    }
}

TEST_F (UpdateCheckTest, TheChangeLogIsFetchedOnlyFromASafeAddress)
{
    // A second service whose address the first one names in one case. Its request list must stay
    // empty.
    LoopbackHttpServer other (replyWith (200, "not this one"));

    struct Case
    {
        const char* what;
        juce::String logAddress; // "<self>" stands for the service's own origin
        juce::String expectedLog;
    };

    // Only an address with the service's own scheme, host and port is fetched. Another port on
    // this machine and a local file are refused. A log that cannot be fetched leaves the log empty
    // but keeps the offer.
    const Case cases[] = {
        { "the service's own origin", "<self>/changes.txt", "2.2.0: quieter tails\n" },
        { "another port of this machine", other.address ("/changes.txt"), "" },
        { "a local file", "file:///etc/passwd", "" },
        { "an https address that does not answer", "https://127.0.0.1:1/changes.txt", "" },
        { "none", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String self;
        // The handler reads self by reference: self is filled in only once the server has its
        // address, and that happens before any request is made.
        LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request& request)
        {
            if (request.path == "/changes.txt")
                return Response { 200, "2.2.0: quieter tails\n" };

            const auto log = c.logAddress.replace ("<self>", self);
            return Response { 200, R"~(<r c="1" u="https://example.com/download" log=")~" + log + "\"/>" };
        });
        self = server.address ({});
        auto endpoint = endpointFor (server);

        juce::URL download;
        juce::String log;
        EXPECT_TRUE (query (endpoint, download, log));
        // A refused change log never withdraws the offer itself.
        EXPECT_EQ (download.toString (true), "https://example.com/download");
        EXPECT_EQ (log, c.expectedLog);
    }

    EXPECT_TRUE (other.getRequests().empty());
}

TEST_F (UpdateCheckTest, TheServiceMustBeHttpsOrOnThisMachine)
{
    // An https service may be on any host, but plain http only on this machine.
    for (const auto* address : { "https://updates.example.com/kq_rpc.php", "http://127.0.0.1:8080/kq_rpc.php", "http://localhost/kq_rpc.php" })
        EXPECT_TRUE (kq::RpcEndpoint::isAcceptableServiceAddress (juce::URL (address))) << address;

    // A host name that merely begins with the loopback digits is another host, and ftp and file
    // are refused whatever the host.
    for (const auto* address : { "http://updates.example.com/kq_rpc.php", "ftp://127.0.0.1/kq_rpc.php", "file:///tmp/kq_rpc.php",
                                 "http://127.0.0.1.example.com/kq_rpc.php" })
    {
        EXPECT_FALSE (kq::RpcEndpoint::isAcceptableServiceAddress (juce::URL (address))) << address;

        // The extra parentheses keep the line a variable definition rather than a function
        // declaration.
        kq::RpcEndpoint endpoint ((juce::URL (address)));
        juce::URL download;
        juce::String log;
        // An endpoint with a refused address does not query at all and reports no offer.
        EXPECT_FALSE (query (endpoint, download, log));
    }
}

TEST_F (UpdateCheckTest, AnHttpsServiceWhoseCertificateIsNotTrustedIsToldNothing)
{
    // A TLS peer on this machine with a certificate of its own making: valid
    // for 127.0.0.1, but signed by no authority the system trusts.
    const auto folder = juce::File::createTempFile ("tls");
    // createTempFile gives a unique name that does not exist yet, which then becomes the folder.
    ASSERT_TRUE (folder.createDirectory());
    const auto key = folder.getChildFile ("key.pem"), certificate = folder.getChildFile ("certificate.pem");

    juce::ChildProcess makeCertificate;
    // The key pair is EC P-256, the certificate is self-signed, valid for two days, and names the
    // IP in both its subject and its alternative name.
    juce::StringArray command ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2" });
    command.addArray ({ "-keyout", key.getFullPathName(), "-out", certificate.getFullPathName() });
    ASSERT_TRUE (makeCertificate.start (command));
    // Waits at most 10 s; the next assertion catches a certificate that never appeared.
    makeCertificate.waitForProcessToFinish (10'000);
    ASSERT_TRUE (certificate.existsAsFile());

    // Debian's python3: a version manager's shim on the search path may take seconds to start.
    juce::ChildProcess peer;
    const auto script = juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/support/tls_peer.py");
    // Started by absolute path so that the interpreter begins at once.
    ASSERT_TRUE (peer.start ({ "/usr/bin/python3", script.getFullPathName(), certificate.getFullPathName(), key.getFullPathName() }));

    // The first line is the port.
    juce::String portLine;
    // The port line is read one byte at a time up to its newline. If the peer ends first, the line
    // stays short and the port check fails.
    for (char c = 0; peer.readProcessOutput (&c, 1) == 1 && c != '\n';)
        portLine += c;
    const int port = portLine.getIntValue();
    ASSERT_GT (port, 0) << portLine;

    kq::RpcEndpoint endpoint (juce::URL ("https://127.0.0.1:" + juce::String (port) + "/kq_rpc.php"));
    // Kept short so that a client that waited on the peer would still finish quickly.
    endpoint.timeoutMs = 2000;
    juce::URL download;
    juce::String log;
    EXPECT_FALSE (query (endpoint, download, log));

    const auto output = peer.readAllProcessOutput();
    folder.deleteRecursively();

    // The client reached the peer and broke the handshake off (OpenSSL's
    // peer hears "unknown CA"): the request never went out.
    EXPECT_TRUE (output.contains ("handshake failed")) << output;
    EXPECT_FALSE (output.contains ("received")) << output;
}

// Dialogs that answer as the test says and record what they were asked.
struct ScriptedDialogs
{
    // Consumed in order. When they run out, the dialog reports noAnswer.
    std::vector<int> answers;   // one per offer shown
    int offersShown = 0;
    juce::StringArray changeLogsShown;
    std::vector<juce::URL> pagesOpened;
    std::vector<bool> changeLogOffered;

    kq::UpdateDialogs make()
    {
        kq::UpdateDialogs dialogs;
        dialogs.askAboutNewVersion = [this] (juce::Component*, bool offerChangeLog)
        {
            changeLogOffered.push_back (offerChangeLog);
            // Only answers taken from the script raise offersShown, so it counts the offers
            // answered here.
            return offersShown < (int) answers.size() ? answers[(size_t) offersShown++] : (int) kq::noAnswer;
        };
        dialogs.showChangeLog = [this] (juce::Component*, const juce::String& text) { changeLogsShown.add (text); };
        // Records the address and reports that the page opened.
        dialogs.openDownloadPage = [this] (const juce::URL& address) { pagesOpened.push_back (address); return true; };
        return dialogs;
    }
};

TEST_F (UpdateCheckTest, EachAnswerSetsTheNextCheckTime)
{
    LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request& request)
    {
        if (request.path == "/log")
            return Response { 200, "changes" };
        // The reply's log points at this same service, so the change log is always fetchable here.
        // The handler can refer to server because requests arrive only after construction.
        return Response { 200, R"~(<r c="t" u="https://example.com/dl" log=")~" + server.address ("/log") + "\"/>" };
    });

    constexpr juce::int64 stored = 1000; // long past: the check is due
    // A marker no callback value can take: it means "expect the stored time back".
    constexpr juce::int64 unset = -2;

    struct Case
    {
        const char* what;
        std::vector<int> answers;
        juce::int64 expectedDelay; // after the start of the check; unset: the stored time, -1: never
        int changeLogsShown;
        bool pageOpened;
    };

    // Yes and a closed dialog both hand back the stored time. Not now moves it remindLaterDelayMs
    // ahead, and Ignore gives -1, which is never due. Viewing the log shows it and then asks
    // again.
    const Case cases[] = {
        { "Yes", { kq::downloadNewVersion }, unset, 0, true },
        { "Not now", { kq::remindLater }, kq::remindLaterDelayMs, 0, false },
        { "Ignore for this version", { kq::ignoreThisVersion }, -1, 0, false },
        { "the change log, then Not now", { kq::viewChangeLog, kq::remindLater }, kq::remindLaterDelayMs, 1, false },
        { "the change log twice, then Yes", { kq::viewChangeLog, kq::viewChangeLog, kq::downloadNewVersion }, unset, 2, true },
        { "closed without an answer", { kq::noAnswer }, unset, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto endpoint = endpointFor (server);
        ScriptedDialogs dialogs;
        dialogs.answers = c.answers;

        juce::int64 next = 0;
        bool answered = false;
        // Reading the clock before the check and after its answer brackets the moment the delay
        // was added.
        const auto before = juce::Time::currentTimeMillis();
        ASSERT_TRUE (kq::checkForUpdates (endpoint, nullptr, "2.1.8", stored, dialogs.make(),
                                          [&] (juce::int64 value) { next = value; answered = true; }));
        ASSERT_TRUE (pumpUntil ([&] { return answered; }));
        const auto after = juce::Time::currentTimeMillis();

        if (c.expectedDelay == unset)
            EXPECT_EQ (next, stored);
        else if (c.expectedDelay < 0)
            EXPECT_EQ (next, -1);
        else
        {
            EXPECT_GE (next, before + c.expectedDelay);
            EXPECT_LE (next, after + c.expectedDelay);
        }

        EXPECT_EQ (dialogs.offersShown, (int) c.answers.size());
        juce::StringArray expectedLogs;
        for (int i = 0; i < c.changeLogsShown; ++i)
            expectedLogs.add ("changes");
        EXPECT_EQ (dialogs.changeLogsShown, expectedLogs);
        // Every ask offers the log, because its address shares the service's origin.
        EXPECT_EQ (dialogs.changeLogOffered, std::vector<bool> (c.answers.size(), true));
        ASSERT_EQ (dialogs.pagesOpened.size(), c.pageOpened ? 1u : 0u);
        if (c.pageOpened)
        {
            EXPECT_EQ (dialogs.pagesOpened[0].toString (true), "https://example.com/dl");
        }
    }
}

TEST_F (UpdateCheckTest, WithoutAnOfferNothingIsShownAndNothingChanges)
{
    // Atomic because the handler runs on the server's thread while the test changes it.
    std::atomic<int> offering { 0 };
    LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request&)
    {
        return offering ? Response { 200, R"~(<r c="1" u="https://example.com/dl"/>)~" } : Response { 200, R"~(<r c="0"/>)~" };
    });
    const auto now = juce::Time::currentTimeMillis();

    ScriptedDialogs dialogs;
    dialogs.answers = { kq::ignoreThisVersion };
    bool answered = false;
    const auto check = [&] (kq::RpcEndpoint& endpoint, juce::int64 next)
    {
        return kq::checkForUpdates (endpoint, nullptr, "2.1.8", next, dialogs.make(), [&] (juce::int64) { answered = true; });
    };

    // Not due: in the future, or never. No request is made.
    {
        auto endpoint = endpointFor (server);
        offering = 1;
        // A check not yet due returns false at once, whether its time is in the future or -1.
        EXPECT_FALSE (check (endpoint, now + 60'000));
        EXPECT_FALSE (check (endpoint, -1));
        EXPECT_TRUE (server.getRequests().empty());
    }

    // Due, but no newer version.
    {
        auto endpoint = endpointFor (server);
        offering = 0;
        // Once due, the check starts, waits for the query to end and then delivers what it posted,
        // but a reply of c="0" shows no dialog.
        ASSERT_TRUE (check (endpoint, now));
        ASSERT_TRUE (pumpUntil ([&] { return ! endpoint.isQueryRunning(); }));
        testsupport::deliverPendingMessages();
        EXPECT_EQ (server.getRequests().size(), 1u);
    }

    // An offer whose editor closed while the service was asked.
    {
        auto endpoint = endpointFor (server);
        offering = 1;
        auto editor = std::make_unique<juce::Component>();
        // The editor is destroyed before the reply arrives, so the offer is dropped without a
        // dialog.
        ASSERT_TRUE (kq::checkForUpdates (endpoint, editor.get(), "2.1.8", now, dialogs.make(), [&] (juce::int64) { answered = true; }));
        editor.reset();
        ASSERT_TRUE (pumpUntil ([&] { return ! endpoint.isQueryRunning(); }));
        testsupport::deliverPendingMessages();
        EXPECT_EQ (server.getRequests().size(), 2u);
    }

    // Across all three blocks no offer was shown and the callback never ran.
    EXPECT_EQ (dialogs.offersShown, 0);
    EXPECT_FALSE (answered);
}

TEST_F (UpdateCheckTest, ASilentServiceIsGivenUpWhileTheMessageThreadRunsOn)
{
    // The service accepts the request but never replies.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { Response r; r.neverAnswer = true; return r; });
    auto endpoint = endpointFor (server);
    endpoint.timeoutMs = 2000;

    ScriptedDialogs dialogs;
    bool answered = false;

    // The message thread's pulse: a timer every 10 ms, and the longest gap
    // between its calls. A check that waited on the message thread would stop
    // it for the whole time-out; a loaded machine delays it by far less.
    struct Pulse : juce::Timer
    {
        // Holds the time of the previous tick and the widest gap seen between two ticks.
        double last = juce::Time::getMillisecondCounterHiRes(), longestGap = 0;
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            longestGap = juce::jmax (longestGap, now - last);
            last = now;
        }
    } pulse;
    pulse.startTimer (10);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (kq::checkForUpdates (endpoint, nullptr, "2.1.8", 0, dialogs.make(), [&] (juce::int64) { answered = true; }));
    // checkForUpdates only starts the query and returns within 100 ms.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 100.0); // nothing waits for the service

    // The longer limit of 10 s leaves room for the time-out to pass.
    ASSERT_TRUE (pumpUntil ([&] { return ! endpoint.isQueryRunning(); }, 10'000));
    const auto gaveUpAfter = juce::Time::getMillisecondCounterHiRes() - started;
    testsupport::deliverPendingMessages();
    pulse.stopTimer();

    EXPECT_EQ (server.getRequests().size(), 1u);
    // With the 2000 ms time-out, giving up must take less than 5000 ms.
    EXPECT_LT (gaveUpAfter, 2.0 * endpoint.timeoutMs + 1000.0);
    // No tick waited 1000 ms or more, so the message thread kept running during the wait.
    EXPECT_LT (pulse.longestGap, endpoint.timeoutMs / 2.0);
    EXPECT_EQ (dialogs.offersShown, 0);
    EXPECT_FALSE (answered);
}

TEST_F (UpdateCheckTest, AnEndpointThatGoesCancelsItsRequest)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { Response r; r.neverAnswer = true; return r; });
    bool called = false;

    auto endpoint = std::make_unique<kq::RpcEndpoint> (juce::URL (server.address ("/kq_rpc.php")));
    endpoint->timeoutMs = 20'000;
    // The callback must never run, because the endpoint is destroyed while its query is still
    // waiting.
    ASSERT_TRUE (endpoint->startQuery ("2.1.8", {}, [&] (const kq::RpcEndpoint::Answer&) { called = true; }));
    // While a query is running, another one is refused.
    EXPECT_FALSE (endpoint->startQuery ("2.1.8", {}, nullptr)); // one at a time
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequests().size() == 1; }));

    // The request waits in a poll of up to a second (after the first few
    // short ones); the message thread must not wait for it to notice the
    // cancellation.
    juce::Thread::sleep (300);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    endpoint.reset();
    // Destroying the endpoint returns within 200 ms, without waiting for the worker's poll to end.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 200.0);

    // The worker ends on its own and posts nothing; the next endpoint's query
    // runs as usual.
    LoopbackHttpServer answering (replyWith (200, R"(<r c="0"/>)"));
    kq::RpcEndpoint next (juce::URL (answering.address ("/kq_rpc.php")));
    bool answered = false;
    // Succeeds only when the reply is answered and offers no newer version.
    ASSERT_TRUE (next.startQuery ("2.1.8", {}, [&] (const kq::RpcEndpoint::Answer& answer) { answered = ! answer.newVersion; }));
    EXPECT_TRUE (pumpUntil ([&] { return answered; }));
    testsupport::deliverPendingMessages();
    // Delivering pending messages first ensures that anything the cancelled worker posted would
    // have run by now.
    EXPECT_FALSE (called);
}

TEST (UpdateCheck, IsDueOnlyAtItsTimeAndClaimedOncePerProcess)
{
    // A check is due when its time is not negative and not after now; 0 is due, and -1 never is.
    EXPECT_TRUE (kq::isUpdateCheckDue (1000, 1000));
    EXPECT_TRUE (kq::isUpdateCheckDue (0, 1000));
    EXPECT_FALSE (kq::isUpdateCheckDue (1001, 1000));
    EXPECT_FALSE (kq::isUpdateCheckDue (-1, 1000));

    // Only the first claim in the process succeeds. Since the claim holds for the whole process,
    // any later claim anywhere in this test program would be refused.
    EXPECT_TRUE (kq::claimUpdateCheck());
    EXPECT_FALSE (kq::claimUpdateCheck());
    EXPECT_FALSE (kq::claimUpdateCheck());
}
} // namespace
