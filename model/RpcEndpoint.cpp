#include "model/RpcEndpoint.h"

#include "platform/ModuleInfo.h"
#include "model/presets/UntrustedXml.h"
#include "platform/WebAccess.h"
#include "model/XmlAttributes.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace kq
{
// Lets the endpoint's owner stop a request from another thread: the stream in
// flight is cancelled, and no later request starts.
class RpcEndpoint::Cancellation
{
public:
    // True when a request had started: then libcurl is open.
    bool cancel()
    {
        const juce::ScopedLock lock (mutex);
        cancelled = true;

        if (stream != nullptr)
            stream->cancel();

        return started;
    }

    // False when cancelled already: the request must not start.
    bool attach (juce::WebInputStream& request)
    {
        const juce::ScopedLock lock (mutex);
        stream = cancelled ? nullptr : &request;
        started = started || ! cancelled;
        return ! cancelled;
    }

    void detach()
    {
        const juce::ScopedLock lock (mutex);
        stream = nullptr;
    }

private:
    juce::CriticalSection mutex;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false, started = false;
};

struct RpcEndpoint::Query
{
    Cancellation cancellation;
    std::atomic<bool> finished { false };
    // Set on the message thread; the worker reads it under the lock while it
    // posts the answer, so that nothing is posted once the endpoint is gone.
    std::mutex answerLock;
    bool endpointGone = false;
};

namespace
{
// Workers whose endpoint went while their request was under way. The request
// is cancelled, so each ends within a second; they are joined by the next
// endpoint that starts a query or, at the latest, when the library unloads,
// so none outlives our code, and no endpoint waits for one on the message
// thread. Made at the first hand-over, never before: JUCE opens libcurl for
// the first request and closes it with the other statics at exit, so the
// list must be made after it to be destroyed (joining its workers) before it.
class FinishingWorkers
{
public:
    static FinishingWorkers& get()
    {
        static FinishingWorkers workers;
        made.store (true);
        return workers;
    }

    // The list once a worker was handed over, else nothing to join.
    static FinishingWorkers* ifMade() { return made.load() ? &get() : nullptr; }

    void add (std::thread worker, std::shared_ptr<const std::atomic<bool>> finished)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        joinFinishedLocked();
        workers.push_back ({ std::move (worker), std::move (finished) });
    }

    void joinFinished()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        joinFinishedLocked();
    }

    ~FinishingWorkers()
    {
        for (auto& worker : workers)
            worker.thread.join();
    }

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<const std::atomic<bool>> finished;
    };

    void joinFinishedLocked()
    {
        const auto finished = std::partition (workers.begin(), workers.end(), [] (const Worker& w) { return ! w.finished->load(); });
        for (auto it = finished; it != workers.end(); ++it)
            it->thread.join();
        workers.erase (finished, workers.end());
    }

    static inline std::atomic<bool> made { false };
    std::mutex mutex;
    std::vector<Worker> workers;
};

constexpr int maxReplyFieldLength = 255;
constexpr int readChunkBytes = 128; // a read waits until it is filled, so small ones keep the deadline

void moduleMarker() {}

// "scheme://authority" in lower case.
juce::String originOf (const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf ("://", true, false);
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    return (scheme + rest.upToFirstOccurrenceOf ("/", false, false)).toLowerCase();
}

// The change log is fetched like the reply: from an https address, or from
// the service's own origin when that is a test service on this machine.
bool isAcceptableChangeLogAddress (const juce::String& address, const juce::URL& service)
{
    if (solavin2::platform::isSafeWebAddress (address))
        return true;

    return solavin2::platform::isLoopbackHttpAddress (address) && originOf (address) == originOf (service.toString (false));
}

// Text in UTF-8 (a byte order mark allowed); empty for anything else.
juce::String textOf (const juce::MemoryBlock& bytes)
{
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (size == 0 || std::memchr (data, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return {};

    return juce::String::fromUTF8 (data, (int) size);
}
} // namespace

RpcEndpoint::RpcEndpoint (const juce::URL& address) : url (address) {}

RpcEndpoint::~RpcEndpoint()
{
    bool requestStarted = false;
    if (running != nullptr)
    {
        {
            const std::lock_guard<std::mutex> lock (running->answerLock);
            running->endpointGone = true;
        }
        requestStarted = running->cancellation.cancel();
    }

    // A worker that has finished, or whose request had not started yet (it
    // finds it cancelled), ends at once.
    if (! worker.joinable())
        return;
    if (requestStarted && ! running->finished.load())
        FinishingWorkers::get().add (std::move (worker), { running, &running->finished });
    else
        worker.join();
}

bool RpcEndpoint::isAcceptableServiceAddress (const juce::URL& address)
{
    const auto text = address.toString (false);
    return solavin2::platform::isSafeWebAddress (text) || solavin2::platform::isLoopbackHttpAddress (text);
}

juce::StringPairArray RpcEndpoint::createRequestFields (const juce::String& version, const juce::String& rt)
{
    // Only the file names of the library and of the host: their folders may
    // name the user.
    const auto library = juce::File (juce::String (solavin2::platform::getModuleFileName (reinterpret_cast<const void*> (&moduleMarker))));
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath);

    juce::StringPairArray fields;
    fields.set ("m", "cnv");
    fields.set ("i", "11");
    fields.set ("v", version);
    fields.set ("w", "1");
    fields.set ("b", sizeof (void*) == 8 ? "1" : "0");
    fields.set ("os", juce::SystemStats::getOperatingSystemName());
    fields.set ("pp", library.getFileName());
    fields.set ("hp", host.getFileName());
    fields.set ("a", "1");
    fields.set ("rt", rt.substring (0, maxReplyFieldLength));
    return fields;
}

bool RpcEndpoint::queryNewVersion (const juce::String& version, const juce::String& rt,
                                   juce::URL& downloadAddress, juce::String& changeLog) const
{
    return query (url, timeoutMs, version, rt, nullptr, downloadAddress, changeLog);
}

bool RpcEndpoint::query (const juce::URL& service, int timeoutMs, const juce::String& version, const juce::String& rt,
                         Cancellation* cancellation, juce::URL& downloadAddress, juce::String& changeLog)
{
    downloadAddress = juce::URL();
    changeLog.clear();

    if (! isAcceptableServiceAddress (service))
        return false;

    auto request = service;
    const auto fields = createRequestFields (version, rt);

    for (int i = 0; i < fields.size(); ++i)
        request = request.withParameter (fields.getAllKeys()[i], fields.getAllValues()[i]);

    juce::MemoryBlock reply;

    if (! fetch (request, true, timeoutMs, maxReplyBytes, cancellation, reply))
        return false;

    const auto root = parseUntrustedXml (reply.getData(), reply.getSize());

    if (root == nullptr || ! hasTagNameIgnoringCase (*root, "r") || ! getBoolAttribute (*root, "c"))
        return false;

    // The address goes to a browser: anything but a plain https page is refused.
    const auto download = getStringAttribute (*root, "u");

    if (! solavin2::platform::isSafeWebAddress (download))
        return false;

    const auto log = getStringAttribute (*root, "log");
    juce::MemoryBlock logBytes;

    if (isAcceptableChangeLogAddress (log, service)
        && fetch (juce::URL (log), false, timeoutMs, maxChangeLogBytes, cancellation, logBytes))
        changeLog = textOf (logBytes);

    downloadAddress = juce::URL (download);
    return true;
}

bool RpcEndpoint::fetch (const juce::URL& address, bool post, int timeoutMs, int maxBytes,
                         Cancellation* cancellation, juce::MemoryBlock& body)
{
    body.reset();

    if (! solavin2::platform::canMakeWebRequests())
        return false;

    juce::WebInputStream stream (address, post);
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

    if (cancellation != nullptr && ! cancellation->attach (stream))
        return false;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2.0 * timeoutMs;
    bool complete = stream.connect (nullptr) && stream.getStatusCode() == 200;

    while (complete)
    {
        char chunk[readChunkBytes];
        const int read = stream.read (chunk, (int) sizeof (chunk));

        if (read <= 0)
            break;

        complete = (int) body.getSize() + read <= maxBytes && juce::Time::getMillisecondCounterHiRes() < deadline;
        body.append (chunk, (size_t) read);
    }

    // A transfer that broke off (a time-out, a reset) is not a reply.
    complete = complete && ! stream.isError();

    if (cancellation != nullptr)
        cancellation->detach();

    if (! complete)
        body.reset();

    return complete;
}

bool RpcEndpoint::startQuery (const juce::String& version, const juce::String& rt,
                              std::function<void (const Answer&)> callback)
{
    if (isQueryRunning())
        return false;

    if (worker.joinable())
        worker.join();
    if (auto* finishing = FinishingWorkers::ifMade())
        finishing->joinFinished();

    auto query = std::make_shared<Query>();
    running = query;

    worker = std::thread ([query, service = url, timeout = timeoutMs, version, rt, callback = std::move (callback)]() mutable
    {
        Answer answer;
        answer.newVersion = RpcEndpoint::query (service, timeout, version, rt, &query->cancellation,
                                                answer.downloadAddress, answer.changeLog);

        {
            const std::lock_guard<std::mutex> lock (query->answerLock);
            if (! query->endpointGone)
                juce::MessageManager::callAsync ([query, answer, callback = std::move (callback)]
                {
                    if (! query->endpointGone && callback != nullptr)
                        callback (answer);
                });
        }

        query->finished = true;
    });

    return true;
}

bool RpcEndpoint::isQueryRunning() const
{
    return running != nullptr && ! running->finished.load();
}
} // namespace kq
