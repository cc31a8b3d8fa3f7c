#pragma once

#include <atomic>

// Hands responses from a loading thread to the audio thread through three
// sets of response data: the loading thread writes one, one waits to be
// taken, the audio thread reads one. Publishing and taking are one atomic
// exchange each (acquire-release), so the audio thread never waits, the loader
// never waits, and the audio thread always takes the newest complete response.
//
// Thread contract: one loading thread at a time calls loaderSet and publish;
// only the audio thread calls take and audioSet; reset while neither runs.
class ResponseSetExchange
{
public:
    static constexpr int setCount = 3;

    // Loading thread: the set to write, then publish it.
    int loaderSet() const noexcept { return writing; }
    void publish() noexcept
    {
        writing = ready.exchange (writing | fresh, std::memory_order_acq_rel) & indexMask;
    }

    // Audio thread: true when a newer set was published; audioSet is then it.
    bool take() noexcept
    {
        if ((ready.load (std::memory_order_relaxed) & fresh) == 0)
            return false;
        reading = ready.exchange (reading, std::memory_order_acq_rel) & indexMask;
        return true;
    }
    int audioSet() const noexcept { return reading; }

    // While the audio thread is not running: the newest response, taken or not.
    int newestSet() const noexcept
    {
        const int r = ready.load (std::memory_order_acquire);
        return (r & fresh) != 0 ? (r & indexMask) : reading;
    }

    void reset() noexcept
    {
        reading = 0;
        ready.store (1, std::memory_order_relaxed);
        writing = 2;
    }

private:
    static constexpr int fresh = 4;
    static constexpr int indexMask = 3;

    int reading = 0;
    std::atomic<int> ready { 1 };
    int writing = 2;
};
