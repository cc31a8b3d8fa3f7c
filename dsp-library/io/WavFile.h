#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A PCM WAV file writer and reader: 16- or 24-bit integer samples, one or two
// channels, 8000..96000 Hz (the writer writes exactly what the reader reads).
// Fields are little-endian whatever the machine.
//
// The reader treats every file as untrusted: it requires "RIFF" and "WAVE",
// walks the chunks within the file's real size (chunk sizes unsigned, odd
// chunks followed by their pad byte), takes the format from a "fmt " chunk of
// at least 16 bytes with format tag 1 (or the extensible tag for integer
// PCM), refuses a block align that does not match the format, and counts
// only the data that is really in the file. Anything else is refused with a
// message, never a hang or an allocation of the file's say-so.
//
// Threads: one object per thread; file access never belongs on the audio thread.
class WavFile
{
public:
    static constexpr int headerSize = 44;

    WavFile() noexcept = default;
    ~WavFile();

    WavFile (const WavFile&) = delete;
    WavFile& operator= (const WavFile&) = delete;

    // Writer -------------------------------------------------------------------

    // Creates the file and writes a header for frameCount frames (patched on
    // close to the frames really written). Returns 0, or -1 with getError().
    int openForWriting (const char* path, int sampleRate, int numChannels, int bytesPerSample,
                        std::uint32_t frameCount = 0);

    // Appends interleaved frames: raw little-endian sample bytes, or floats
    // -1..1 (clipped, rounded). Returns 0, or -1 when the file would no longer
    // fit RIFF's 32-bit sizes or the disk refuses; nothing is then counted.
    int write (const void* frameBytes, int numFrames);
    int writeFloat (const float* interleaved, int numFrames);

    // Reader -------------------------------------------------------------------

    // Returns 0, or -1 with getError() (the file is then closed).
    int openForReading (const char* path);

    // The same over an open stream, which the WavFile then owns and closes.
    int openForReading (std::FILE* stream);

    // Up to numFrames interleaved frames from the present frame; returns the
    // frames read (fewer at the end of the data).
    int read (void* frameBytes, int numFrames);
    int readFloat (float* interleaved, int numFrames);

    // Moves to a frame 0..getNumFrames(); returns 0, or -1 when out of range.
    int seek (std::int64_t frame);

    // Both --------------------------------------------------------------------

    // Writing: patches the RIFF and data sizes (and pads an odd data chunk).
    // Returns 0, or -1 when the file could not be completed.
    int close();

    bool isOpen() const noexcept { return file != nullptr; }
    int getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getBytesPerSample() const noexcept { return bytesPerSample; }
    int getBlockAlign() const noexcept { return numChannels * bytesPerSample; }
    std::int64_t getNumFrames() const noexcept { return numFrames; }
    std::int64_t getFramesDone() const noexcept { return framesDone; }
    std::int64_t getDataOffset() const noexcept { return dataOffset; }
    const std::string& getError() const noexcept { return error; }

private:
    int fail (const char* message);
    int parse (std::int64_t fileSize);

    std::FILE* file = nullptr;
    bool writing = false;
    int sampleRate = 0;
    int numChannels = 0;
    int bytesPerSample = 0;
    std::int64_t numFrames = 0;  // reading: frames in the file; writing: frames in the header
    std::int64_t framesDone = 0; // frames read or written
    std::int64_t dataOffset = 0;
    std::string error;
};
