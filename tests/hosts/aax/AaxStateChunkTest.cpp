// The state chunk's bytes and bounds, without JUCE: this program also runs in
// the engine-only sanitizer build, where any read or write beyond a buffer
// fails it. Every buffer here is a heap block of exactly its size.
#include "hosts/aax/AaxStateChunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace
{
using Kind = solavin2::aaxchunk::Contents::Kind;

// A heap block of exactly n bytes, filled with a marker value so that untouched bytes can be told
// from written ones. Its end is the allocation's end, so the sanitizer reports any access one byte
// past it.
struct Block
{
    explicit Block (std::size_t n, std::uint8_t fill = 0xAB) : size (n), bytes (std::make_unique<std::uint8_t[]> (n))
    {
        std::fill (bytes.get(), bytes.get() + n, fill);
    }

    std::size_t size;
    std::unique_ptr<std::uint8_t[]> bytes;
};

// Assembles four bytes, lowest first. A 300-byte state in a 64-bit chunk gives size 360 = 0x168,
// stored as 68 01 00 00 and read back as 360.
std::uint32_t readLittleEndian (const std::uint8_t* bytes)
{
    return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
}

// The inverse of readLittleEndian, used to forge size fields.
void writeLittleEndian (std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (std::uint8_t) (value >> (8 * i));
}

// Values 1, 2, … that wrap after 255, so the state begins with nonzero bytes that cannot be
// confused with the zeroed tail.
std::vector<std::uint8_t> someState (std::size_t length)
{
    std::vector<std::uint8_t> state (length);
    std::iota (state.begin(), state.end(), (std::uint8_t) 1);
    return state;
}

// Touches every byte a read hands back, so that a range beyond the chunk
// shows under the sanitizer.
unsigned sumOf (const solavin2::aaxchunk::Contents& contents)
{
    // The sum itself is ignored; what matters is that every byte in [state, state + stateLength)
    // is read.
    return std::accumulate (contents.state, contents.state + contents.stateLength, 0u);
}
} // namespace

TEST (AaxStateChunk, HeaderFieldsSitAtTheirOffsetsAndTheSizeFollowsTheLibrarysRule)
{
    const auto state = someState (300);

    struct Case
    {
        bool is32Bit;
        // The state starts at offset 56 in both layouts, so the overhead is 56 header bytes plus a
        // zeroed tail of 4 bytes (64-bit) or 2 bytes (32-bit). For 300 bytes: 360 or 358 in all.
        std::uint32_t overhead;
    };

    for (const auto& c : { Case { false, 60 }, Case { true, 58 } })
    {
        SCOPED_TRACE (c.is32Bit ? "32-bit library" : "64-bit library");
        const auto size = solavin2::aaxchunk::chunkSize (state.size(), c.is32Bit);
        ASSERT_EQ (size, state.size() + c.overhead);

        Block chunk (size);
        ASSERT_TRUE (solavin2::aaxchunk::write (state.data(), state.size(), chunk.bytes.get(), chunk.size, c.is32Bit));

        const auto* b = chunk.bytes.get();
        EXPECT_EQ (readLittleEndian (b + 0), size);
        EXPECT_EQ (readLittleEndian (b + 4), 1u);
        EXPECT_EQ (AAX_FourCCText (readLittleEndian (b + 8)), "Kstr");
        EXPECT_EQ (AAX_FourCCText (readLittleEndian (b + 12)), "SLV2");
        EXPECT_EQ (AAX_FourCCText (readLittleEndian (b + 16)), "SLV2");
        EXPECT_EQ (AAX_FourCCText (readLittleEndian (b + 20)), "kstr");
        // The name is the host's: left as the buffer held it.
        EXPECT_TRUE (std::all_of (b + 24, b + 56, [] (auto byte) { return byte == 0xAB; }));
        EXPECT_TRUE (std::equal (state.begin(), state.end(), b + 56));
        // Every byte the size counts is written: the tail beyond the state is zeros.
        EXPECT_TRUE (std::all_of (b + 56 + state.size(), b + size, [] (auto byte) { return byte == 0; }));
    }

    // sizeOverhead applied to this build's flag must match the pointer width the build really has.
    EXPECT_EQ (solavin2::aaxchunk::sizeOverhead (AAX_is32Bit), sizeof (void*) == 8 ? 60u : 58u);
    EXPECT_EQ (AAX_FourCC ("Kstr"), 0x4B737472u);
}

TEST (AaxStateChunk, ABufferTooSmallForTheChunkGetsNothing)
{
    const auto state = someState (100);
    const auto size = solavin2::aaxchunk::chunkSize (state.size());

    // Too short for the header (1, 55), exactly the header (56), and one byte short of the chunk.
    // Each must be refused with the block untouched.
    for (std::size_t capacity : { std::size_t (1), std::size_t (55), std::size_t (56), std::size_t (size - 1) })
    {
        SCOPED_TRACE (capacity);
        Block chunk (capacity);
        EXPECT_FALSE (solavin2::aaxchunk::write (state.data(), state.size(), chunk.bytes.get(), chunk.size));
        EXPECT_TRUE (std::all_of (chunk.bytes.get(), chunk.bytes.get() + capacity, [] (auto byte) { return byte == 0xAB; }));
    }

    Block larger (size + 16);
    ASSERT_TRUE (solavin2::aaxchunk::write (state.data(), state.size(), larger.bytes.get(), larger.size));
    // A roomier buffer is accepted, but only the first `size` bytes may change.
    EXPECT_TRUE (std::all_of (larger.bytes.get() + size, larger.bytes.get() + larger.size, [] (auto byte) { return byte == 0xAB; }))
        << "nothing is written beyond the chunk's size";

    EXPECT_FALSE (solavin2::aaxchunk::write (state.data(), state.size(), nullptr, 1000));
    // chunkSize returns 0 when the state plus overhead cannot be stated in the size field; callers
    // treat 0 as failure.
    EXPECT_EQ (solavin2::aaxchunk::chunkSize (std::size_t (0x7FFFFFFF)), 0u) << "no size field can hold it";
}

TEST (AaxStateChunk, ReadingStaysWithinTheBytesHandedOver)
{
    const auto state = someState (200);
    const auto size = solavin2::aaxchunk::chunkSize (state.size());

    Block good (size);
    ASSERT_TRUE (solavin2::aaxchunk::write (state.data(), state.size(), good.bytes.get(), good.size));

    struct Case
    {
        const char* what;
        // Overrides the written size field when non-negative; -1 leaves the field as write
        // produced it.
        std::int64_t sizeField; // < 0: as written
        std::size_t length;     // bytes handed over
        Kind expected;
        std::size_t stateLength;
    };

    // read is given false (64-bit layout), so S is 60: the state length is the size field minus
    // 60. A field of 61 gives one byte, 60 or less gives an empty result, and 0x80000000 counts as
    // negative. A field above the bytes handed over, or too few bytes for the header or the stated
    // size, is unusable.
    const Case cases[] = {
        { "whole chunk", -1, size, Kind::state, state.size() },
        { "more bytes than the size field", -1, size + 40, Kind::state, state.size() },
        { "truncated: the data cut short", -1, size - 5, Kind::unusable, 0 },
        { "truncated: header only", -1, 56, Kind::unusable, 0 },
        { "header cut short", -1, 55, Kind::unusable, 0 },
        { "nothing", -1, 0, Kind::unusable, 0 },
        { "oversized size field", 0x7FFFFFFF, size, Kind::unusable, 0 },
        { "size field of S holds nothing", 60, size, Kind::empty, 0 },
        { "size field below S", 12, size, Kind::empty, 0 },
        { "negative size field", 0x80000000, size, Kind::empty, 0 },
        { "size field one beyond S", 61, size, Kind::state, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Block chunk (c.length);
        // Copies as much of the good chunk as fits; longer blocks keep their 0xAB tail beyond it.
        std::copy (good.bytes.get(), good.bytes.get() + std::min (c.length, good.size), chunk.bytes.get());
        // The size field is only forged when its four bytes exist.
        if (c.sizeField >= 0 && c.length >= 4)
            writeLittleEndian (chunk.bytes.get(), (std::uint32_t) c.sizeField);

        // Zero length goes with a null pointer, so read must not touch the pointer when there is
        // nothing to read.
        const auto contents = solavin2::aaxchunk::read (c.length > 0 ? chunk.bytes.get() : nullptr, c.length, false);
        EXPECT_EQ (contents.kind, c.expected);
        EXPECT_EQ (contents.stateLength, c.stateLength);
        sumOf (contents);

        // Contents are compared byte for byte only when the whole state is expected back.
        if (c.expected == Kind::state && c.stateLength == state.size())
        {
            EXPECT_TRUE (std::equal (state.begin(), state.end(), contents.state));
        }
    }
}

// The two libraries read each other's chunks: the 32-bit one's reaches the
// 64-bit reader two bytes short, the 64-bit one's reaches the 32-bit reader
// two bytes long (its zeroed tail), never beyond either chunk.
TEST (AaxStateChunk, ChunksOfTheOtherLibraryReadWithinTheirBytes)
{
    const auto state = someState (150);

    for (const bool writerIs32Bit : { true, false })
    {
        SCOPED_TRACE (writerIs32Bit ? "written by the 32-bit library" : "written by the 64-bit library");
        // Each chunk is written by one layout and read with the other.
        Block chunk (solavin2::aaxchunk::chunkSize (state.size(), writerIs32Bit));
        ASSERT_TRUE (solavin2::aaxchunk::write (state.data(), state.size(), chunk.bytes.get(), chunk.size, writerIs32Bit));

        const auto contents = solavin2::aaxchunk::read (chunk.bytes.get(), chunk.size, ! writerIs32Bit);
        ASSERT_EQ (contents.kind, Kind::state);
        // A 32-bit writer gives 150 + 58 = 208 bytes, and the 64-bit reader subtracts 60, leaving
        // 148. A 64-bit writer gives 210, and the 32-bit reader subtracts 58, leaving 152: the
        // last two are the zeroed tail.
        EXPECT_EQ (contents.stateLength, writerIs32Bit ? state.size() - 2 : state.size() + 2);
        // Only the part both lengths share is compared with the original state.
        EXPECT_TRUE (std::equal (contents.state, contents.state + std::min (contents.stateLength, state.size()), state.begin()));
        sumOf (contents);
    }
}
