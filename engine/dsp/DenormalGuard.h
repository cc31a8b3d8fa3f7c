#pragma once

#include <xmmintrin.h>

// Flushes denormal results and inputs to zero while the engine processes, and
// restores the caller's setting afterwards. The noise floor keeps most paths
// clear of denormals; this covers feedback filters fed exact silence.
class DenormalGuard
{
public:
    DenormalGuard() noexcept : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | flushToZero | denormalsAreZero);
    }

    ~DenormalGuard() { _mm_setcsr (saved); }

    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

private:
    static constexpr unsigned flushToZero = 0x8000;
    static constexpr unsigned denormalsAreZero = 0x0040;
    unsigned saved;
};
