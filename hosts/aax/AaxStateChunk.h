#pragma once

#include "hosts/aax_standin/AAX.h"
#include "hosts/aax/AaxProductCodes.h"

#include <cstddef>
#include <cstdint>

// The product's one state chunk as hosts keep it in sessions: the AAX chunk
// header (size, version 1, 'Kstr', 'SLV2', 'SLV2', 'kstr', a name left
// unwritten) and the processor's state from byte 56 on. The size field is the
// state's length plus S, 58 in a 32-bit library and 60 in a 64-bit one; the
// chunk's buffer is that size, so the bytes between the state's end and the
// buffer's end are written as zeros. Plain C++, no JUCE: every read and
// write is bounded by the buffer the host handed over.
namespace solavin2::aaxchunk
{
using solavin2::aaxcodes::chunkID;
constexpr std::int32_t version = 1;

// S: what the size field adds to the state's length.
constexpr std::uint32_t sizeOverhead (bool is32BitLibrary) noexcept { return is32BitLibrary ? 58u : 60u; }

// The chunk's size for a state of this length (its size field, and the bytes
// its buffer needs); 0 when the size field cannot hold it.
std::uint32_t chunkSize (std::size_t stateLength, bool is32BitLibrary = AAX_is32Bit) noexcept;

// Writes the whole chunk into the host's buffer of `capacity` bytes. When
// the buffer is smaller than chunkSize nothing is written and the result is
// false.
bool write (const void* state, std::size_t stateLength, void* destination, std::size_t capacity,
            bool is32BitLibrary = AAX_is32Bit) noexcept;

struct Contents
{
    enum class Kind
    {
        unusable, // no chunk, a header cut short, or a size field beyond the bytes handed over
        empty,    // a size field of S or less: nothing to load
        state
    };

    Kind kind = Kind::unusable;
    const std::uint8_t* state = nullptr;
    std::size_t stateLength = 0;
};

// The state inside a chunk of `length` bytes; never looks beyond them.
Contents read (const void* chunk, std::size_t length, bool is32BitLibrary = AAX_is32Bit) noexcept;
} // namespace solavin2::aaxchunk
