#include "hosts/aax/AaxStateChunk.h"

#include <cstring>
#include <limits>

namespace solavin2::aaxchunk
{
namespace
{
// Chunk integers are little-endian whatever the machine.
void putInt (std::uint8_t* destination, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        destination[i] = (std::uint8_t) (value >> (8 * i));
}

std::int32_t getInt (const std::uint8_t* source) noexcept
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= (std::uint32_t) source[i] << (8 * i);
    return (std::int32_t) value;
}
} // namespace

std::uint32_t chunkSize (std::size_t stateLength, bool is32BitLibrary) noexcept
{
    const auto overhead = sizeOverhead (is32BitLibrary);
    const auto largest = (std::size_t) std::numeric_limits<std::int32_t>::max();

    // The data must fit between byte 56 and the chunk's end, and the size
    // field is a signed 32-bit number.
    if (stateLength > largest - overhead)
        return 0;

    return (std::uint32_t) (stateLength + overhead);
}

bool write (const void* state, std::size_t stateLength, void* destination, std::size_t capacity, bool is32BitLibrary) noexcept
{
    const auto size = chunkSize (stateLength, is32BitLibrary);

    if (destination == nullptr || size == 0 || capacity < size || (state == nullptr && stateLength > 0))
        return false;

    auto* bytes = static_cast<std::uint8_t*> (destination);
    putInt (bytes + offsetof (AAX_SPlugInChunk, fSize), size);
    putInt (bytes + offsetof (AAX_SPlugInChunk, fVersion), (std::uint32_t) version);
    putInt (bytes + offsetof (AAX_SPlugInChunk, fManufacturerID), solavin2::aaxcodes::manufacturerID);
    putInt (bytes + offsetof (AAX_SPlugInChunk, fProductID), solavin2::aaxcodes::productID);
    putInt (bytes + offsetof (AAX_SPlugInChunk, fPlugInID), solavin2::aaxcodes::plugInID);
    putInt (bytes + offsetof (AAX_SPlugInChunk, fChunkID), chunkID);
    // The name is the host's to write.

    if (stateLength > 0)
        std::memcpy (bytes + AAX_ChunkDataOffset, state, stateLength);

    // The size field counts a few bytes beyond the data: sessions keep them,
    // so they are zeros rather than whatever the host's buffer held.
    std::memset (bytes + AAX_ChunkDataOffset + stateLength, 0, size - AAX_ChunkDataOffset - stateLength);
    return true;
}

Contents read (const void* chunk, std::size_t length, bool is32BitLibrary) noexcept
{
    if (chunk == nullptr || length < AAX_ChunkDataOffset)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (chunk);
    const auto size = (std::int64_t) getInt (bytes + offsetof (AAX_SPlugInChunk, fSize));
    const auto overhead = (std::int64_t) sizeOverhead (is32BitLibrary);

    if (size <= overhead)
        return { Contents::Kind::empty, nullptr, 0 };

    const auto stateLength = (std::uint64_t) (size - overhead);

    // Session data is outside our control: the size field must not promise
    // more than the bytes the host handed over.
    if (stateLength > (std::uint64_t) (length - AAX_ChunkDataOffset))
        return {};

    return { Contents::Kind::state, bytes + AAX_ChunkDataOffset, (std::size_t) stateLength };
}
} // namespace solavin2::aaxchunk
