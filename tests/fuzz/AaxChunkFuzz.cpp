// Feeds arbitrary bytes to the bridge's state chunk reader as the chunk a
// session hands back, under both libraries' size rules: it must never look
// beyond the bytes, must hand back exactly what the size field promises, and
// a state it finds must write and read again to the same bytes.
#include "hosts/aax/AaxStateChunk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void check (const std::uint8_t* data, std::size_t size, bool is32BitLibrary)
{
    const auto contents = solavin2::aaxchunk::read (data, size, is32BitLibrary);

    if (contents.kind != solavin2::aaxchunk::Contents::Kind::state)
    {
        if (contents.state != nullptr || contents.stateLength != 0)
            std::abort();
        return;
    }

    std::int32_t sizeField = 0;
    std::memcpy (&sizeField, data, sizeof (sizeField)); // the fuzzing machine is little-endian

    if (contents.state != data + AAX_ChunkDataOffset
        || (std::int64_t) contents.stateLength != (std::int64_t) sizeField - solavin2::aaxchunk::sizeOverhead (is32BitLibrary)
        || contents.stateLength > size - AAX_ChunkDataOffset)
        std::abort();

    const auto chunkSize = solavin2::aaxchunk::chunkSize (contents.stateLength, is32BitLibrary);
    std::vector<std::uint8_t> rewritten (chunkSize);
    if (chunkSize == 0 || ! solavin2::aaxchunk::write (contents.state, contents.stateLength, rewritten.data(), rewritten.size(), is32BitLibrary))
        std::abort();

    const auto again = solavin2::aaxchunk::read (rewritten.data(), rewritten.size(), is32BitLibrary);
    if (again.kind != solavin2::aaxchunk::Contents::Kind::state || again.stateLength != contents.stateLength
        || std::memcmp (again.state, contents.state, contents.stateLength) != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    check (data, size, false);
    check (data, size, true);
    return 0;
}
