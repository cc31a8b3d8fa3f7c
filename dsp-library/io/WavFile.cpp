/*
 * Reads and writes 16- or 24-bit, mono or stereo integer PCM WAV files through a stdio stream, in
 * the mode chosen by the last open. Writing emits a header sized for the announced frame count and
 * appends frames; close then rewrites the RIFF and data sizes from the frames actually written and
 * adds a pad byte after odd-length data. Reading walks the chunks to find fmt and data, checks the
 * format, and leaves the stream at the first sample; read, readFloat and seek keep framesDone
 * within numFrames. A failed open goes through fail, which closes the stream, zeroes the state and
 * returns -1.
 */
#include "dsp-library/io/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
    // The RIFF size field is 32 bits; fitsRiff holds data + 36 + the pad byte to this limit.
    constexpr std::uint64_t riffLimit = 0xffffffffu;
    constexpr int minimumRate = 8000;
    constexpr int maximumRate = 96000;
    constexpr std::uint16_t formatPcm = 1;
    constexpr std::uint16_t formatExtensible = 0xfffe;
    // The tail of the integer-PCM subformat GUID, after its first two bytes (1, 0).
    constexpr unsigned char pcmGuidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    // Frames per conversion pass; the stack buffers hold conversionFrames × 2 channels × 3 bytes,
    // the widest frame, which is 12288 bytes.
    constexpr int conversionFrames = 2048;

    // Little-endian, the byte order WAV fields use.
    void put16 (unsigned char* p, std::uint32_t v) noexcept
    {
        p[0] = (unsigned char) v;
        p[1] = (unsigned char) (v >> 8);
    }

    void put32 (unsigned char* p, std::uint32_t v) noexcept
    {
        put16 (p, v);
        put16 (p + 2, v >> 16);
    }

    std::uint32_t get16 (const unsigned char* p) noexcept { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8); }
    std::uint32_t get32 (const unsigned char* p) noexcept { return get16 (p) | (get16 (p + 2) << 16); }

    bool readExactly (std::FILE* f, void* into, std::size_t bytes) noexcept
    {
        return std::fread (into, 1, bytes, f) == bytes;
    }

    bool seekTo (std::FILE* f, std::int64_t offset) noexcept
    {
        // fseeko takes off_t, which allows offsets past 2 GB where off_t is 64 bits.
        return fseeko (f, (off_t) offset, SEEK_SET) == 0;
    }

    bool writeAt (std::FILE* f, std::int64_t offset, std::uint32_t value) noexcept
    {
        unsigned char bytes[4];
        put32 (bytes, value);
        return seekTo (f, offset) && std::fwrite (bytes, 1, 4, f) == 4;
    }

    bool fitsRiff (std::uint64_t dataBytes) noexcept
    {
        // RIFF size = 4 for "WAVE" + 24 for the fmt chunk + 8 for the data header + data + pad; 3
        // data bytes give 3 + 36 + 1 = 40.
        return dataBytes + 36 + (dataBytes & 1) <= riffLimit;
    }

    // Samples -1..1 to integers of the given width, rounded and held in range.
    std::int32_t toInteger (float x, int bytes) noexcept
    {
        // Scales by 2^15 or 2^23. The clamp to full - 1 turns 1.0 into 32767 rather than 32768,
        // -1.0 stays -32768, and a non-finite sample becomes 0.
        const double full = bytes == 2 ? 32768.0 : 8388608.0;
        const double v = std::isfinite (x) ? std::nearbyint ((double) x * full) : 0.0;
        return (std::int32_t) std::clamp (v, -full, full - 1.0);
    }

    template <int bytes>
    float toFloat (const unsigned char* p) noexcept
    {
        if constexpr (bytes == 2)
            return (float) (std::int16_t) get16 (p) * (1.0f / 32768.0f);
        // The three bytes fill the top of a 32-bit word, and the shift right by 8 sign-extends: ff
        // ff ff gives -1, and 00 00 80 gives -8388608, which is -1.0.
        const std::int32_t v = (std::int32_t) (((std::uint32_t) p[0] << 8) | ((std::uint32_t) p[1] << 16)
                                               | ((std::uint32_t) p[2] << 24)) >> 8;
        return (float) v * (1.0f / 8388608.0f);
    }
}

WavFile::~WavFile()
{
    close();
}

// Leaves the object in the same state as having no file, apart from the message, so each open can
// end with return fail (...).
int WavFile::fail (const char* message)
{
    if (file != nullptr)
        std::fclose (file);
    file = nullptr;
    writing = false;
    sampleRate = numChannels = bytesPerSample = 0;
    numFrames = framesDone = dataOffset = 0;
    error = message;
    return -1;
}

//==============================================================================
int WavFile::openForWriting (const char* path, int rate, int channels, int bytes, std::uint32_t frameCount)
{
    // Finishes any file still open, rewriting its header first if it was being written.
    close();
    error.clear();

    if (rate < minimumRate || rate > maximumRate)
        return fail ("sample rate outside 8000..96000 Hz");
    if (channels < 1 || channels > 2)
        return fail ("only one or two channels");
    if (bytes != 2 && bytes != 3)
        return fail ("only 16- or 24-bit samples");
    // Checked before the file is created, so a request that is too large leaves nothing on disk;
    // stereo 24-bit frames take 6 bytes each.
    if (! fitsRiff ((std::uint64_t) frameCount * (std::uint64_t) (channels * bytes)))
        return fail ("too many frames for a WAV file");
    if (path == nullptr || (file = std::fopen (path, "wb")) == nullptr)
        return fail ("cannot create the file");

    writing = true;
    sampleRate = rate;
    numChannels = channels;
    bytesPerSample = bytes;
    numFrames = frameCount;
    framesDone = 0;
    // Samples start right after the header.
    dataOffset = headerSize;

    const std::uint32_t blockAlign = (std::uint32_t) (channels * bytes);
    // Cannot overflow 32 bits, because fitsRiff passed above.
    const std::uint32_t dataBytes = frameCount * blockAlign;

    unsigned char h[headerSize];
    std::memcpy (h, "RIFF", 4);
    // Sizes for the announced frame count; close overwrites both with the count actually written.
    put32 (h + 4, dataBytes + 36);
    std::memcpy (h + 8, "WAVE", 4);
    std::memcpy (h + 12, "fmt ", 4);
    // A 16-byte fmt body: the plain PCM layout, with no extension.
    put32 (h + 16, 16);
    put16 (h + 20, formatPcm);
    put16 (h + 22, (std::uint32_t) channels);
    put32 (h + 24, (std::uint32_t) rate);
    put32 (h + 28, (std::uint32_t) rate * blockAlign);
    put16 (h + 32, blockAlign);
    put16 (h + 34, (std::uint32_t) bytes * 8);
    std::memcpy (h + 36, "data", 4);
    put32 (h + 40, dataBytes);

    if (std::fwrite (h, 1, headerSize, file) != (std::size_t) headerSize)
        return fail ("cannot write the header");
    return 0;
}

int WavFile::write (const void* frameBytes, int count)
{
    if (file == nullptr || ! writing || count < 0 || (count > 0 && frameBytes == nullptr))
        return -1;

    const auto blockAlign = (std::uint64_t) getBlockAlign();
    // The running total is checked before anything is written, so the file never grows past what
    // the 32-bit sizes can hold.
    if (! fitsRiff (((std::uint64_t) framesDone + (std::uint64_t) count) * blockAlign))
    {
        error = "the file would exceed the 4 GB a WAV file can hold";
        return -1;
    }

    const std::size_t bytes = (std::size_t) count * blockAlign;
    const std::size_t written = std::fwrite (frameBytes, 1, bytes, file);
    // Only whole frames are counted, even after a short write, so close writes a header that
    // matches complete frames.
    framesDone += (std::int64_t) (written / blockAlign);
    if (written != bytes)
    {
        error = "the disk refused the samples";
        return -1;
    }
    return 0;
}

int WavFile::writeFloat (const float* interleaved, int count)
{
    if (file == nullptr || ! writing || count < 0 || (count > 0 && interleaved == nullptr))
        return -1;

    unsigned char bytes[conversionFrames * 2 * 3];
    const int samplesPerFrame = numChannels;

    for (int done = 0; done < count;)
    {
        const int frames = std::min (conversionFrames, count - done);
        unsigned char* p = bytes;
        for (int i = 0; i < frames * samplesPerFrame; ++i)
        {
            // toInteger has already clamped the value; its low bytes are stored little-endian, two
            // or three per sample.
            const std::uint32_t v = (std::uint32_t) toInteger (interleaved[done * samplesPerFrame + i], bytesPerSample);
            p[0] = (unsigned char) v;
            p[1] = (unsigned char) (v >> 8);
            if (bytesPerSample == 3)
                p[2] = (unsigned char) (v >> 16);
            p += bytesPerSample;
        }
        // write does the size check and the frame count. A failure stops the loop after earlier
        // passes have already reached the file.
        if (write (bytes, frames) != 0)
            return -1;
        done += frames;
    }
    return 0;
}

//==============================================================================
int WavFile::openForReading (const char* path)
{
    close();
    error.clear();

    // A failed fopen reports through fail with the same message the stream overload uses.
    std::FILE* stream = path != nullptr ? std::fopen (path, "rb") : nullptr;
    if (stream == nullptr)
        return fail ("cannot open the file");
    return openForReading (stream);
}

int WavFile::openForReading (std::FILE* stream)
{
    // When the stream is already the current file it is kept rather than closed under the caller.
    if (stream != file)
        close();
    error.clear();
    file = stream;
    writing = false;

    if (file == nullptr)
        return fail ("cannot open the file");
    // The size found by seeking to the end bounds the chunk walk; the RIFF size field is never
    // trusted.
    if (fseeko (file, 0, SEEK_END) != 0)
        return fail ("cannot read the file");
    const std::int64_t fileSize = (std::int64_t) ftello (file);
    if (fileSize < 0 || ! seekTo (file, 0))
        return fail ("cannot read the file");

    return parse (fileSize);
}

int WavFile::parse (std::int64_t fileSize)
{
    unsigned char riff[12];
    // The 12 bytes are the RIFF tag, a size this parser ignores, and the WAVE form.
    if (fileSize < 12 || ! readExactly (file, riff, 12))
        return fail ("not a WAV file: too short");
    if (std::memcmp (riff, "RIFF", 4) != 0)
        return fail ("not a WAV file: no RIFF header");
    if (std::memcmp (riff + 8, "WAVE", 4) != 0)
        return fail ("not a WAV file: no WAVE form");

    bool haveFormat = false, haveData = false;
    std::uint32_t formatTag = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
    std::int64_t dataStart = 0, dataBytes = 0;

    // Every step moves on by at least the 8-byte chunk header, and nothing
    // beyond the file's end is followed, so the walk always ends.
    std::int64_t position = 12;
    // Only a full 8-byte chunk header is read.
    while (position + 8 <= fileSize)
    {
        unsigned char header[8];
        if (! seekTo (file, position) || ! readExactly (file, header, 8))
            return fail ("cannot read the file");

        const std::uint32_t size = get32 (header + 4);
        const std::int64_t body = position + 8;

        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            if (size < 16)
                return fail ("format chunk too short");
            // At most 40 bytes are read, enough for the extensible layout; any longer chunk's
            // remainder is skipped by the position step.
            if (body + (std::int64_t) std::min<std::uint32_t> (size, 40) > fileSize)
                return fail ("format chunk cut short");

            // Zero-filled, so a 16-byte chunk leaves the extension fields at 0.
            unsigned char f[40] = {};
            if (! readExactly (file, f, std::min<std::uint32_t> (size, 40)))
                return fail ("cannot read the file");

            formatTag = get16 (f);
            channels = get16 (f + 2);
            rate = get32 (f + 4);
            blockAlign = get16 (f + 12);
            bits = get16 (f + 14);

            if (formatTag == formatExtensible)
            {
                // Extensible files must have a 40-byte chunk whose subformat starts with the
                // 16-bit value 1 and continues with pcmGuidTail.
                const bool integerPcm = size >= 40 && get16 (f + 24) == formatPcm
                                        && std::memcmp (f + 26, pcmGuidTail, sizeof pcmGuidTail) == 0;
                const std::uint32_t validBits = get16 (f + 18);
                if (! integerPcm)
                    return fail ("not integer PCM");
                // A valid-bits value of 0 is taken as filling the container.
                if (validBits != 0 && validBits != bits)
                    return fail ("samples narrower than their containers are not read");
            }
            else if (formatTag != formatPcm)
            {
                return fail ("not integer PCM");
            }
            haveFormat = true;
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            // What the file really holds, whatever the chunk claims.
            dataStart = body;
            // A truncated file keeps only the bytes that are present.
            dataBytes = std::min ((std::int64_t) size, fileSize - body);
            haveData = true;
            // The walk stops once both chunks are found; when data comes before fmt it continues,
            // and a later data chunk replaces the earlier one.
            if (haveFormat)
                break;
        }

        // Odd chunk sizes are followed by one pad byte: position 12 with size 17 moves to 12 + 8 +
        // 17 + 1 = 38.
        position = body + (std::int64_t) size + (std::int64_t) (size & 1);
    }

    if (! haveFormat)
        return fail ("no format chunk");
    if (! haveData)
        return fail ("no data chunk");
    if (bits != 16 && bits != 24)
        return fail ("only 16- or 24-bit samples");
    if (channels < 1 || channels > 2)
        return fail ("only one or two channels");
    if (rate < (std::uint32_t) minimumRate || rate > (std::uint32_t) maximumRate)
        return fail ("sample rate outside 8000..96000 Hz");
    // Stereo 24-bit needs 6 and mono 16-bit needs 2.
    if (blockAlign != channels * (bits / 8))
        return fail ("block align does not match the format");

    // A trailing partial frame is dropped: 13 data bytes at 4 per frame give 3 frames.
    const std::int64_t frames = dataBytes / (std::int64_t) blockAlign;
    if (frames <= 0)
        return fail ("no audio data");
    if (! seekTo (file, dataStart))
        return fail ("cannot read the file");

    sampleRate = (int) rate;
    numChannels = (int) channels;
    bytesPerSample = (int) bits / 8;
    numFrames = frames;
    framesDone = 0;
    dataOffset = dataStart;
    return 0;
}

int WavFile::read (void* frameBytes, int count)
{
    if (file == nullptr || writing || count <= 0 || frameBytes == nullptr)
        return 0;

    // Clipped to the frames left, so a read never runs into whatever chunk follows the data.
    const auto frames = (std::size_t) std::min ((std::int64_t) count, numFrames - framesDone);
    const auto blockAlign = (std::size_t) getBlockAlign();
    const std::size_t bytes = std::fread (frameBytes, 1, frames * blockAlign, file);
    const std::size_t got = bytes / blockAlign;
    framesDone += (std::int64_t) got;
    // A partly read frame would shift every later one: go back to the frame boundary.
    if (bytes != got * blockAlign)
        seekTo (file, dataOffset + framesDone * (std::int64_t) blockAlign);
    return (int) got;
}

int WavFile::readFloat (float* interleaved, int count)
{
    if (file == nullptr || writing || count <= 0 || interleaved == nullptr)
        return 0;

    unsigned char bytes[conversionFrames * 2 * 3];
    int done = 0;
    while (done < count)
    {
        // read does the clipping and the partial-frame recovery; a 0 ends the loop, so fewer than
        // count frames may come back at the end of the data.
        const int got = read (bytes, std::min (conversionFrames, count - done));
        if (got == 0)
            break;

        float* const out = interleaved + (std::ptrdiff_t) done * numChannels;
        const int samples = got * numChannels;
        if (bytesPerSample == 2)
            for (int i = 0; i < samples; ++i)
                out[i] = toFloat<2> (bytes + 2 * i);
        else
            for (int i = 0; i < samples; ++i)
                out[i] = toFloat<3> (bytes + 3 * i);
        done += got;
    }
    return done;
}

int WavFile::seek (std::int64_t frame)
{
    // frame == numFrames is allowed; it parks at the end, and the next read returns 0.
    if (file == nullptr || writing || frame < 0 || frame > numFrames)
        return -1;
    if (! seekTo (file, dataOffset + frame * getBlockAlign()))
        return -1;
    framesDone = frame;
    return 0;
}

//==============================================================================
int WavFile::close()
{
    if (file == nullptr)
        return 0;

    int result = 0;
    if (writing)
    {
        // Taken from framesDone, not from the announced count, so the header describes what is on
        // disk.
        const auto dataBytes = (std::uint64_t) framesDone * (std::uint64_t) getBlockAlign();
        const std::uint64_t pad = dataBytes & 1;
        // Mono 24-bit with one frame is 3 bytes: one pad byte goes after it, and the RIFF size
        // becomes 3 + 36 + 1 = 40.
        const bool padded = pad == 0 || (seekTo (file, dataOffset + (std::int64_t) dataBytes) && std::fputc (0, file) != EOF);
        if (! padded || ! writeAt (file, 4, (std::uint32_t) (dataBytes + 36 + pad))
            || ! writeAt (file, 40, (std::uint32_t) dataBytes))
        {
            error = "cannot complete the header";
            result = -1;
        }
    }

    // A failed fclose counts only while writing, where buffered samples may be lost; closing a
    // read stream still returns 0.
    if (std::fclose (file) != 0 && writing)
    {
        error = "cannot complete the file";
        result = -1;
    }

    // The stream is dropped even after a failure; the format fields keep their last values.
    file = nullptr;
    writing = false;
    return result;
}
