/*
 * Wraps the C entry points of the counting replacements in typed C++. Counts and recorded events
 * are copied out of the C side's storage on each call, and describe turns an event's return
 * addresses into readable lines through codesymbols::locate. A test switches counting on for a
 * thread, runs the code under test and reads counts(). When any count is nonzero, it passes
 * events() to describeFirst for the failure message. reset() clears both the counts and the events
 * before the next run.
 */
#include "tests/support/RealtimeProbe.h"

#include "tests/support/CodeSymbols.h"

#include <algorithm>
#include <cstring>
#include <iterator>

extern "C"
{
int realtimeprobe_available (void);
void realtimeprobe_count_on_this_thread (int on);
long realtimeprobe_count (int call);
int realtimeprobe_num_events (void);
int realtimeprobe_event (int index, int* call, void** frames, int capacity);
void realtimeprobe_reset (void);
}

namespace realtimeprobe
{
// Gives each enumerator a plural label, which heads each described event; a value outside the
// enumeration falls through to "?".
const char* nameOf (Call call)
{
    switch (call)
    {
        case Call::allocation: return "allocations";
        case Call::release: return "releases";
        case Call::lock: return "locks";
        case Call::conditionVariable: return "condition-variable calls";
        case Call::sleep: return "sleeps";
    }
    return "?";
}

bool isAvailable() noexcept { return realtimeprobe_available() != 0; }

void countOnThisThread (bool shouldCount) { realtimeprobe_count_on_this_thread (shouldCount ? 1 : 0); }

long Counts::total() const noexcept
{
    long sum = 0;
    for (auto n : calls)
        sum += n;
    return sum;
}

Counts counts() noexcept
{
    Counts result;
    // Reads one counter per kind by index, so Call's enumerators must run from 0 to numCalls - 1
    // in the same order as the C side's counters.
    for (int i = 0; i < numCalls; ++i)
        result.calls[(size_t) i] = realtimeprobe_count (i);
    return result;
}

std::vector<Event> events()
{
    std::vector<Event> result;
    // The event count is re-read on every pass. Each event's frames go into a local buffer of 64
    // and are trimmed to the returned depth, which never exceeds that capacity.
    for (int i = 0; i < realtimeprobe_num_events(); ++i)
    {
        void* frames[64];
        int call = 0;
        const int depth = realtimeprobe_event (i, &call, frames, 64);
        result.push_back ({ (Call) call, std::vector<void*> (frames, frames + depth) });
    }
    return result;
}

void reset() noexcept { realtimeprobe_reset(); }

std::vector<std::string> describe (const Event& event)
{
    // The probe's own frames: the recorder and the replaced function.
    static const char* const own[] = { "note", "malloc", "free", "calloc", "realloc", "memalign", "aligned_alloc",
                                       "posix_memalign", "valloc", "pvalloc" };
    std::vector<std::string> lines;
    // Leading frames belong to the probe itself: note, the replacement, and any pthread,
    // semaphore, sleep or allocator function. They are dropped until the first frame that matches
    // none of them, and every frame after that is kept, so a pthread_ call deeper in the caller's
    // stack still shows.
    bool skipping = true;
    for (auto* frame : event.frames)
    {
        const auto location = codesymbols::locate (frame);
        if (skipping)
        {
            const auto& f = location.function;
            const bool isOwn = f.rfind ("pthread_", 0) == 0 || f.rfind ("sem_", 0) == 0 || f.find ("sleep") != std::string::npos
                               || f == "sched_yield"
                               || std::any_of (std::begin (own), std::end (own), [&] (const char* name) { return f == name; });
            if (isOwn)
                continue;
            skipping = false;
        }
        // Only the object's file name is kept, so "/usr/lib/libfoo.so" becomes "libfoo.so". An
        // object with no slash is shown whole, and an unnamed function appears as "?".
        const auto slash = location.object.find_last_of ('/');
        lines.push_back ((location.function.empty() ? std::string ("?") : location.function) + " ("
                         + (slash == std::string::npos ? location.object : location.object.substr (slash + 1)) + ")");
    }
    return lines;
}

std::string describeFirst (const std::vector<Event>& recorded, size_t howMany)
{
    std::string text;
    for (size_t i = 0; i < recorded.size() && i < howMany; ++i)
    {
        text += std::string (nameOf (recorded[i].call)) + ":\n";
        // Each event shows at most 12 frames, but describe still resolves all of them; events
        // after the first howMany are left out.
        size_t depth = 0;
        for (const auto& line : describe (recorded[i]))
            if (depth++ < 12)
                text += "    " + line + "\n";
    }
    return text;
}
} // namespace realtimeprobe
