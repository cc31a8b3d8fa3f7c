#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <thread>

namespace kq
{
// The address of the maker's update service and the question asked of it;
// one per process, owned by the shared resources.
//
// The service is asked over HTTPS; plain HTTP only on this machine (tests
// and development). Only file names, never paths, leave the machine. Every
// request gives up after a short time, follows no redirection, and reads a
// bounded reply; whatever goes wrong, the answer is "no newer version".
//
// Threads. queryNewVersion blocks and may run on any thread. startQuery runs
// it on a thread of the endpoint's own and hands the answer to the message
// thread. The endpoint is made, changed and deleted on the message thread; its
// destructor cancels a request in flight without waiting for it: the thread
// ends on its own soon after, posts nothing, and is joined by the next query
// or when the library unloads, so none outlives the code it runs.
class RpcEndpoint
{
public:
    explicit RpcEndpoint (const juce::URL& address);
    ~RpcEndpoint();

    juce::URL url;

    // Two switches of the makers' endpoint record; nothing in this product sets them.
    bool flagA = false;
    bool flagB = false;

    // How long a request waits to connect, then for the reply to start;
    // the whole reply must have arrived twice this long after the start.
    int timeoutMs = 5000;

    static constexpr int maxReplyBytes = 64 * 1024;
    static constexpr int maxChangeLogBytes = 256 * 1024;

    // Posts the request to the address and reads the reply. True only when
    // the service says that a newer version exists and names a download
    // address that may be handed to a browser (https, no characters that a
    // shell treats specially); the change log is fetched when the reply names
    // an https address for it (or one on the service's own origin), and is
    // empty otherwise or when it cannot be read. The first 255 characters of
    // rt are sent.
    bool queryNewVersion (const juce::String& version, const juce::String& rt,
                          juce::URL& downloadAddress, juce::String& changeLog) const;

    struct Answer
    {
        bool newVersion = false;
        juce::URL downloadAddress;
        juce::String changeLog;
    };

    // Runs queryNewVersion on the endpoint's thread and calls back on the
    // message thread with the answer, unless the endpoint is gone by then.
    // One at a time: false, with nothing started, while one runs.
    bool startQuery (const juce::String& version, const juce::String& rt, std::function<void (const Answer&)> callback);
    bool isQueryRunning() const;

    // An address the check may ask: https, or plain http on this machine.
    static bool isAcceptableServiceAddress (const juce::URL& address);

    // The form fields of the request, in the order the service reads them.
    static juce::StringPairArray createRequestFields (const juce::String& version, const juce::String& rt);

private:
    class Cancellation;
    struct Query;

    static bool query (const juce::URL& service, int timeoutMs, const juce::String& version, const juce::String& rt,
                       Cancellation* cancellation, juce::URL& downloadAddress, juce::String& changeLog);

    // The body of a complete reply of status 200 and at most maxBytes.
    static bool fetch (const juce::URL& address, bool post, int timeoutMs, int maxBytes,
                       Cancellation* cancellation, juce::MemoryBlock& body);

    std::shared_ptr<Query> running;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (RpcEndpoint)
};
} // namespace kq
