/* The counting replacements of the C library's allocation, lock, wait and
   sleep entry points (see RealtimeProbe.h). Written in C: the C++ headers
   declare some of these with throw() or noexcept clauses of their own. Each
   replacement counts the call when its thread counts, records the stack of
   the first few thousand, and forwards to the C library's own function. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdatomic.h>
#include <stddef.h>
#include <time.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  /* Set when a sanitizer runtime is built in. Clang reports this through __has_feature, and GCC
     through the macros below. */
  #define PROBE_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define PROBE_SANITIZED 1
#endif

/* These values are the indices into counts, and realtimeprobe::Call is passed through as an int,
   so the order of the two enumerations must match. */
enum
{
    probeAllocation,
    probeRelease,
    probeLock,
    probeConditionVariable,
    probeSleep,
    probeNumCalls
};

enum
{
    /* maxEvents caps how many stacks are kept, and maxFrames caps the depth of each stack, so a
       reader asking for more frames gets at most 48. */
    maxEvents = 16384,
    maxFrames = 48
};

struct ProbeEvent
{
    int call;
    int depth;
    void* frames[maxFrames];
};

#ifdef PROBE_SANITIZED

/* Sanitized builds get stubs: nothing is counted, counts and events read as zero, and the probe
   reports itself unavailable. */
int realtimeprobe_available (void) { return 0; }
void realtimeprobe_count_on_this_thread (int on) { (void) on; }
long realtimeprobe_count (int call) { (void) call; return 0; }
int realtimeprobe_num_events (void) { return 0; }
int realtimeprobe_event (int index, int* call, void** frames, int capacity)
{
    (void) index; (void) call; (void) frames; (void) capacity;
    return 0;
}
void realtimeprobe_reset (void) {}

#else

/* Shared by every thread: each counter sums the calls of all counting threads, and numEvents hands
   out event slots. */
static atomic_long counts[probeNumCalls];
static atomic_int numEvents;
static struct ProbeEvent events[maxEvents];

/* Initial-exec: reaching these must never allocate. */
static __thread int counting __attribute__ ((tls_model ("initial-exec")));
/* counting is this thread's on-switch. inside is set while note or the warm-up walk runs, so the
   allocations or locks made by backtrace re-enter note and return at once instead of recursing. */
static __thread int inside __attribute__ ((tls_model ("initial-exec")));

/* Always bumps the counter, but only the first maxEvents calls since the last reset get a stack.
   numEvents keeps growing past the cap, so later calls are counted without one. */
static void note (int call)
{
    if (! counting || inside)
        return;

    /* What the stack walk itself calls is not counted. */
    inside = 1;
    atomic_fetch_add_explicit (&counts[call], 1, memory_order_relaxed);

    /* The fetch-add gives each concurrent caller its own slot number; readers clamp numEvents to
       maxEvents. */
    const int slot = atomic_fetch_add_explicit (&numEvents, 1, memory_order_relaxed);
    if (slot < maxEvents)
    {
        events[slot].call = call;
        events[slot].depth = backtrace (events[slot].frames, maxFrames);
    }
    inside = 0;
}

int realtimeprobe_available (void) { return 1; }

void realtimeprobe_count_on_this_thread (int on)
{
    if (on)
    {
        /* The first stack walk loads the unwinder, which allocates. */
        void* warmUp[4];
        /* inside keeps the warm-up walk's own allocations out of the counts, even when this thread
           already counts. counting is set only afterwards. */
        inside = 1;
        backtrace (warmUp, 4);
        inside = 0;
    }
    counting = on;
}

long realtimeprobe_count (int call) { return atomic_load (&counts[call]); }

int realtimeprobe_num_events (void)
{
    const int n = atomic_load (&numEvents);
    return n < maxEvents ? n : maxEvents;
}

int realtimeprobe_event (int index, int* call, void** frames, int capacity)
{
    /* An index outside the clamped count returns depth 0 and leaves call and frames untouched. */
    if (index < 0 || index >= realtimeprobe_num_events())
        return 0;

    *call = events[index].call;
    /* Copies the smaller of depth and capacity: a depth of 30 with a capacity of 64 copies 30
       frames. The C++ side passes 64, which is more than maxFrames, so every recorded frame fits. */
    const int depth = events[index].depth < capacity ? events[index].depth : capacity;
    for (int i = 0; i < depth; ++i)
        frames[i] = events[index].frames[i];
    return depth;
}

/* Zeroes the counters and rewinds numEvents, so the next note writes slot 0 again; old event
   contents are overwritten rather than erased. */
void realtimeprobe_reset (void)
{
    for (int i = 0; i < probeNumCalls; ++i)
        atomic_store (&counts[i], 0);
    atomic_store (&numEvents, 0);
}

/* The replacements must be visible outside the program (they replace the C
   library's functions for every library it loads). */
#define PROBE_EXPORT __attribute__ ((visibility ("default")))

/* ---- Allocation: glibc's own entry points under their internal names. */
extern void* __libc_malloc (size_t);
extern void __libc_free (void*);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void* __libc_memalign (size_t, size_t);
extern void* __libc_valloc (size_t);
extern void* __libc_pvalloc (size_t);

/* The allocation replacements call glibc's internal __libc_ entry points directly, so no symbol
   lookup is needed before the first allocation. */
PROBE_EXPORT void* malloc (size_t size)
{
    note (probeAllocation);
    return __libc_malloc (size);
}

PROBE_EXPORT void free (void* memory)
{
    /* free(NULL) is still forwarded, but it is not counted as a release. */
    if (memory != NULL)
        note (probeRelease);
    __libc_free (memory);
}

PROBE_EXPORT void* calloc (size_t count, size_t size)
{
    note (probeAllocation);
    return __libc_calloc (count, size);
}

PROBE_EXPORT void* realloc (void* memory, size_t size)
{
    note (probeAllocation);
    return __libc_realloc (memory, size);
}

PROBE_EXPORT void* memalign (size_t alignment, size_t size)
{
    note (probeAllocation);
    return __libc_memalign (alignment, size);
}

PROBE_EXPORT void* aligned_alloc (size_t alignment, size_t size)
{
    note (probeAllocation);
    return __libc_memalign (alignment, size);
}

PROBE_EXPORT int posix_memalign (void** result, size_t alignment, size_t size)
{
    /* Invalid alignments are rejected before counting, so they are neither counted nor allocated.
       With 8-byte pointers, 24 fails the power-of-two test and 4 fails the multiple-of-pointer
       test. */
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;

    note (probeAllocation);
    void* memory = __libc_memalign (alignment, size);
    /* On failure, *result is left untouched and ENOMEM is returned. */
    if (memory == NULL)
        return ENOMEM;

    *result = memory;
    return 0;
}

PROBE_EXPORT void* valloc (size_t size)
{
    note (probeAllocation);
    return __libc_valloc (size);
}

PROBE_EXPORT void* pvalloc (size_t size)
{
    note (probeAllocation);
    return __libc_pvalloc (size);
}

/* ---- Everything else: the next definition in the search order. The
   condition variables have an older version beside the current one. */
static void* original (const char* name, const char* version)
{
    /* With a version, dlvsym asks for that version of the next definition. If it is missing, or no
       version is given, dlsym with RTLD_NEXT returns the next definition in the search order after
       this object. */
    void* found = version != NULL ? dlvsym (RTLD_NEXT, name, version) : NULL;
    return found != NULL ? found : dlsym (RTLD_NEXT, name);
}

/* Each expansion defines an exported function whose static atomic pointer is filled on its first
   call. Threads racing on that first call each look up and store the same address. The call is
   counted before forwarding, so a blocking wait counts on entry, even if it never returns. */
#define FORWARD(kind, result, name, version, parameters, arguments)              \
    PROBE_EXPORT result name parameters                                            \
    {                                                                              \
        static _Atomic (result (*) parameters) next;                               \
        result (*function) parameters = atomic_load_explicit (&next, memory_order_acquire); \
        if (function == NULL)                                                      \
        {                                                                          \
            function = (result (*) parameters) original (#name, version);          \
            atomic_store_explicit (&next, function, memory_order_release);         \
        }                                                                          \
        note (kind);                                                               \
        return function arguments;                                                 \
    }

/* The try and timed variants count as locks as well, even when they would not block. */
FORWARD (probeLock, int, pthread_mutex_lock, NULL, (pthread_mutex_t * m), (m))
FORWARD (probeLock, int, pthread_mutex_trylock, NULL, (pthread_mutex_t * m), (m))
FORWARD (probeLock, int, pthread_mutex_timedlock, NULL, (pthread_mutex_t * m, const struct timespec* t), (m, t))
FORWARD (probeLock, int, pthread_rwlock_rdlock, NULL, (pthread_rwlock_t * l), (l))
FORWARD (probeLock, int, pthread_rwlock_wrlock, NULL, (pthread_rwlock_t * l), (l))
FORWARD (probeLock, int, pthread_rwlock_tryrdlock, NULL, (pthread_rwlock_t * l), (l))
FORWARD (probeLock, int, pthread_rwlock_trywrlock, NULL, (pthread_rwlock_t * l), (l))

FORWARD (probeConditionVariable, int, pthread_cond_wait, "GLIBC_2.3.2", (pthread_cond_t * c, pthread_mutex_t * m), (c, m))
FORWARD (probeConditionVariable, int, pthread_cond_timedwait, "GLIBC_2.3.2",
         (pthread_cond_t * c, pthread_mutex_t * m, const struct timespec* t), (c, m, t))
FORWARD (probeConditionVariable, int, pthread_cond_clockwait, NULL,
         (pthread_cond_t * c, pthread_mutex_t * m, clockid_t k, const struct timespec* t), (c, m, k, t))
FORWARD (probeConditionVariable, int, pthread_cond_signal, "GLIBC_2.3.2", (pthread_cond_t * c), (c))
FORWARD (probeConditionVariable, int, pthread_cond_broadcast, "GLIBC_2.3.2", (pthread_cond_t * c), (c))
FORWARD (probeConditionVariable, int, sem_wait, NULL, (sem_t * s), (s))
FORWARD (probeConditionVariable, int, sem_timedwait, NULL, (sem_t * s, const struct timespec* t), (s, t))
FORWARD (probeConditionVariable, int, sem_post, NULL, (sem_t * s), (s))

FORWARD (probeSleep, int, nanosleep, NULL, (const struct timespec* t, struct timespec* r), (t, r))
FORWARD (probeSleep, int, clock_nanosleep, NULL, (clockid_t k, int f, const struct timespec* t, struct timespec* r), (k, f, t, r))
FORWARD (probeSleep, int, usleep, NULL, (useconds_t u), (u))
FORWARD (probeSleep, unsigned int, sleep, NULL, (unsigned int s), (s))
FORWARD (probeSleep, int, sched_yield, NULL, (void), ())

#endif
