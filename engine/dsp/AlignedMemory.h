#pragma once

#include <cstddef>
#include <cstring>

// Aligned heap memory for sample buffers. The raw pointer is kept by the C
// library (posix_memalign), so nothing is truncated on 64-bit builds.
// Returns null when the heap is exhausted or the alignment is not a power of two.
void* alignedMalloc (int sizeInBytes, int alignment) noexcept;
void alignedFree (void* pointer) noexcept;

// An owned, zeroed, 16-byte-aligned array that cannot be copied by accident.
// Allocates only in its constructor or in allocate(), never while processing.
template <typename T>
class AlignedBuffer
{
public:
    AlignedBuffer() noexcept = default;
    explicit AlignedBuffer (int count) { allocate (count); }
    ~AlignedBuffer() { alignedFree (data_); }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    AlignedBuffer (AlignedBuffer&& other) noexcept : data_ (other.data_), count_ (other.count_)
    {
        other.data_ = nullptr;
        other.count_ = 0;
    }

    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            alignedFree (data_);
            data_ = other.data_;
            count_ = other.count_;
            other.data_ = nullptr;
            other.count_ = 0;
        }
        return *this;
    }

    // Throws std::bad_alloc on failure so that a half-built owner never runs.
    // Zeroed unless the owner clears it itself before use (so that nothing
    // is zeroed twice).
    void allocate (int count, bool zeroed = true);

    void clear() noexcept
    {
        if (data_ != nullptr)
            std::memset (static_cast<void*> (data_), 0, sizeof (T) * (std::size_t) count_);
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    int size() const noexcept { return count_; }
    T& operator[] (int i) noexcept { return data_[i]; }
    const T& operator[] (int i) const noexcept { return data_[i]; }

private:
    T* data_ = nullptr;
    int count_ = 0;
};

void throwBadAlloc();

template <typename T>
void AlignedBuffer<T>::allocate (int count, bool zeroed)
{
    alignedFree (data_);
    data_ = nullptr;
    count_ = 0;

    if (count <= 0)
        return;

    void* p = alignedMalloc ((int) (sizeof (T) * (std::size_t) count), 16);
    if (p == nullptr)
        throwBadAlloc();

    data_ = static_cast<T*> (p);
    count_ = count;
    if (zeroed)
        clear();
}

// Zeroed memory straight from the system, its pages made resident at once
// (so that no page fault waits on the audio thread), which several users
// take in turn: each takes a zeroed prefix of the size it needs, and only
// what an earlier user may have written is zeroed again. The process keeps
// the last arena given back, resident, for the next of its size: hosts make
// and drop instances in bursts (some make one twice to prepare it), and
// faulting fresh pages in costs more than zeroing what was written.
class SharedArena
{
public:
    SharedArena() noexcept = default;
    ~SharedArena();

    SharedArena (const SharedArena&) = delete;
    SharedArena& operator= (const SharedArena&) = delete;

    // Throws std::bad_alloc on failure. Not on the audio thread.
    void allocate (std::size_t floats);

    // Audio thread: the first floats floats, all zero, for the next user.
    float* takeZeroed (std::size_t floats) noexcept;

    std::size_t size() const noexcept { return count; }

private:
    void release() noexcept;

    float* memory = nullptr;
    std::size_t count = 0;
    std::size_t written = 0; // floats from the start that a user may have written
};
