/*
 * Implements the byte ring over a JUCE AbstractFifo. push writes a 6-byte header (native-order
 * int32 sample position and uint16 length) followed by the message bytes, through a write scope
 * that may split at the ring's end. popAll copies every ready byte into a vector and ends the read
 * scope, then cuts the copy into records. Because push writes a record whole or not at all, the
 * copy always holds whole records.
 */
#include "model/MidiEventFifo.h"

#include <cstring>

namespace kq
{
namespace
{
    constexpr int headerBytes = 6; // int32 position, uint16 size
}

MidiEventFifo::MidiEventFifo (int capacityInBytes)
    : fifo (capacityInBytes), storage (new juce::uint8[(size_t) capacityInBytes])
{
}

bool MidiEventFifo::push (int samplePosition, const juce::uint8* data, int numBytes) noexcept
{
    const int total = headerBytes + numBytes;
    // The length must fit the 16-bit size field; checking the whole record against free space
    // means nothing is written in part. A 3-byte note-on needs 9 bytes.
    if (numBytes <= 0 || numBytes > 0xffff || fifo.getFreeSpace() < total)
        return false;

    juce::uint8 header[headerBytes];
    const auto size = (juce::uint16) numBytes;
    std::memcpy (header, &samplePosition, 4);
    std::memcpy (header + 4, &size, 2);

    const auto scope = fifo.write (total);
    // Maps record offset k to the first block, or past it into the second block at the ring's
    // start.
    auto put = [&] (int k, juce::uint8 byte)
    {
        storage[(size_t) (k < scope.blockSize1 ? scope.startIndex1 + k : scope.startIndex2 + k - scope.blockSize1)] = byte;
    };

    for (int k = 0; k < headerBytes; ++k)
        put (k, header[k]);
    for (int k = 0; k < numBytes; ++k)
        put (headerBytes + k, data[k]);

    return true;
}

std::vector<juce::MidiMessage> MidiEventFifo::popAll()
{
    std::vector<juce::uint8> bytes;
    {
        // The braces end the read scope, and with it the ring's claim on these bytes, before any
        // message is built.
        const auto scope = fifo.read (fifo.getNumReady());
        const auto* base = storage.get();
        bytes.insert (bytes.end(), base + scope.startIndex1, base + scope.startIndex1 + scope.blockSize1);
        bytes.insert (bytes.end(), base + scope.startIndex2, base + scope.startIndex2 + scope.blockSize2);
    }

    std::vector<juce::MidiMessage> messages;
    // Stops when fewer than a header's bytes remain; each pass consumes one header and its message
    // bytes.
    for (size_t i = 0; i + headerBytes <= bytes.size();)
    {
        int position = 0;
        juce::uint16 size = 0;
        std::memcpy (&position, bytes.data() + i, 4);
        std::memcpy (&size, bytes.data() + i + 4, 2);
        i += headerBytes;
        messages.emplace_back (bytes.data() + i, (int) size, (double) position);
        i += size;
    }
    return messages;
}
} // namespace kq
