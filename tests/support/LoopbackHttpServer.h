/*
 * Serves HTTP on a background thread for tests. The constructor binds a loopback listener and
 * starts the thread only if that worked. run accepts one connection at a time, reads the request,
 * records it, asks the handler, then writes the answer and closes the connection by dropping it.
 * The recorded requests are shared with the test thread under requestsLock, while held connections
 * belong to the server thread alone.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// A small HTTP server of the test's own, on 127.0.0.1 only (an ephemeral
// port), that answers each request with what the test's handler says and
// keeps every request it received. Every wait is bounded: a request must
// arrive within two seconds of its connection, and the server stops (closing
// what it holds) when it is destroyed.
namespace testsupport
{
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method, path, body;
    };

    struct Response
    {
        int status = 200;
        juce::String body;
        bool neverAnswer = false; // keep the connection open and say nothing
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LoopbackHttpServer (Handler handlerToUse)
        : juce::Thread ("loopback http"), handler (std::move (handlerToUse))
    {
        // Port 0 lets the system choose a free port, read back through getPort; if binding fails
        // the thread never starts, so isListening reports false.
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        // run and readRequest wait in 50 ms steps and check threadShouldExit between them, so the
        // thread ends well inside this limit and closes the held connections on its way out.
        stopThread (4000);
    }

    bool isListening() const { return isThreadRunning(); }
    int getPort() const { return listener.getBoundPort(); }

    juce::String address (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (getPort()) + path;
    }

    std::vector<Request> getRequests() const
    {
        const juce::ScopedLock lock (requestsLock);
        // Returns a copy, so the test can read it while the server thread keeps appending.
        return requests;
    }

    // The form fields of a POST body, in order, decoded.
    static juce::StringPairArray formFields (const juce::String& body, juce::StringArray* namesInOrder = nullptr)
    {
        juce::StringPairArray fields;

        // Each pair splits at its first =, so a value may contain =; a pair with no = gives a name
        // with an empty value. A + becomes a space before percent-decoding, so %2B stays a plus. A
        // repeated name keeps its last value in fields but is listed each time in namesInOrder.
        for (const auto& pair : juce::StringArray::fromTokens (body, "&", {}))
        {
            const auto name = juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false).replace ("+", " "));
            fields.set (name, juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false).replace ("+", " ")));

            if (namesInOrder != nullptr)
                namesInOrder->add (name);
        }

        return fields;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // The short wait brings the loop back to threadShouldExit instead of blocking in
            // accept.
            if (listener.waitUntilReady (true, 50) <= 0)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
                continue;

            Request request;

            // A request that is malformed, cut off or slower than two seconds is dropped
            // unrecorded, and its connection closes as it leaves scope.
            if (! readRequest (*connection, request))
                continue;

            {
                const juce::ScopedLock lock (requestsLock);
                requests.push_back (request);
            }

            // The handler runs on the server thread, not the test's.
            const auto response = handler (request);

            if (response.neverAnswer)
            {
                // Kept open until the server stops, so the client waits on its own timeout.
                held.push_back (std::move (connection));
                continue;
            }

            const auto body = response.body.toStdString();
            // Every status other than 200 gets the reason phrase Error; Content-Length counts
            // UTF-8 bytes.
            const juce::String head = "HTTP/1.1 " + juce::String (response.status) + (response.status == 200 ? " OK" : " Error")
                                    + "\r\nContent-Type: text/plain\r\nContent-Length: " + juce::String ((int) body.size())
                                    + "\r\nConnection: close\r\n\r\n";
            connection->write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
            connection->write (body.data(), (int) body.size());
        }

        held.clear();
    }

    bool readRequest (juce::StreamingSocket& connection, Request& request)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        std::string received;
        size_t headerEnd = std::string::npos;
        size_t contentLength = 0;

        while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
        {
            // The head is parsed once, on the first pass that finds the blank line; later passes
            // only wait for the body.
            if (headerEnd == std::string::npos)
            {
                headerEnd = received.find ("\r\n\r\n");

                if (headerEnd != std::string::npos)
                {
                    const juce::String head (received.substr (0, headerEnd));
                    for (const auto& line : juce::StringArray::fromLines (head))
                        if (line.startsWithIgnoreCase ("content-length:"))
                            contentLength = (size_t) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

                    const auto requestLine = juce::StringArray::fromTokens (head.upToFirstOccurrenceOf ("\r\n", false, false), " ", {});
                    // A short request line leaves method or path empty, since StringArray returns
                    // an empty string out of range.
                    request.method = requestLine[0];
                    request.path = requestLine[1];
                }
            }

            // A head ending at offset 100 with Content-Length 5 needs 109 bytes: 100 of head, 4 of
            // blank line, 5 of body.
            if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + contentLength)
            {
                request.body = juce::String (received.substr (headerEnd + 4, contentLength));
                return true;
            }

            if (connection.waitUntilReady (true, 50) <= 0)
                continue;

            char buffer[1024];
            const int read = connection.read (buffer, (int) sizeof (buffer), false);

            // Zero means the client closed, negative an error; either ends the request.
            if (read <= 0)
                return false;

            received.append (buffer, (size_t) read);
        }

        return false;
    }

    Handler handler;
    juce::StreamingSocket listener;
    std::vector<std::unique_ptr<juce::StreamingSocket>> held;
    juce::CriticalSection requestsLock;
    std::vector<Request> requests;
};
} // namespace testsupport
