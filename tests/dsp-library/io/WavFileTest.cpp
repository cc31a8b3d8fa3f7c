/*
 * Tests the WavFile reader and writer. Helpers build RIFF/WAVE files byte by byte in little-endian
 * order and save each under the build tree's test-output/wav folder, in a file named after the
 * running test. Writer tests compare the header with fixed bytes and check that close rewrites the
 * sizes. 16- and 24-bit files make round trips in both directions through libsndfile, as raw bytes
 * and as floats. Tables of hand-made files state which ones openForReading must refuse and, for
 * those it accepts, the frame count, data offset and seek behaviour expected.
 */
#include "dsp-library/io/WavFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<unsigned char>;

    // A fresh path in the build tree for the running test.
    std::string scratchPath (const std::string& suffix = "")
    {
        // current_test_info is null outside a running test, so this must be called from inside
        // one. The suite name, test name and suffix keep each test and case in its own file, and a
        // rerun overwrites it.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder = std::filesystem::path (SOLAVIN2_BINARY_DIR) / "test-output" / "wav";
        std::filesystem::create_directories (folder);
        return (folder / (std::string (info->test_suite_name()) + "." + info->name() + suffix + ".wav")).string();
    }

    void writeFile (const std::string& path, const Bytes& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the test opens the file.
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    }

    Bytes readFile (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return Bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    }

    // Values are stored least significant byte first: put16 of 0x1234 appends 0x34 then 0x12.
    // put32 writes the low 16 bits first.
    void put16 (Bytes& b, std::uint32_t v) { b.push_back ((unsigned char) v); b.push_back ((unsigned char) (v >> 8)); }
    void put32 (Bytes& b, std::uint32_t v) { put16 (b, v & 0xffff); put16 (b, v >> 16); }
    void putId (Bytes& b, const char* id) { b.insert (b.end(), id, id + 4); }
    // Overwrites four bytes in place, little-endian, so a test can corrupt a size field after the
    // file is built.
    void set32 (Bytes& b, size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) b[at + (size_t) i] = (unsigned char) (v >> (8 * i)); }

    // A chunk is a 4-byte id, a 32-bit body size, the body, and one zero pad byte when the size is
    // odd. The size field does not count the pad.
    void putChunk (Bytes& b, const char* id, const Bytes& body)
    {
        putId (b, id);
        put32 (b, (std::uint32_t) body.size());
        b.insert (b.end(), body.begin(), body.end());
        if (body.size() & 1)
            b.push_back (0);
    }

    // Builds the 16-byte format body: tag, channels, rate, bytes per second (rate x block align),
    // block align, bits. The default block align is channels x bits / 8, for example 2 x 16 / 8 =
    // 4. Passing a value lets a test make the fields disagree.
    Bytes formatBody (int tag, int channels, int rate, int bits, int blockAlign = -1)
    {
        if (blockAlign < 0)
            blockAlign = channels * bits / 8;
        Bytes f;
        put16 (f, (std::uint32_t) tag);
        put16 (f, (std::uint32_t) channels);
        put32 (f, (std::uint32_t) rate);
        put32 (f, (std::uint32_t) (rate * blockAlign));
        put16 (f, (std::uint32_t) blockAlign);
        put16 (f, (std::uint32_t) bits);
        return f;
    }

    // A file from its chunks, behind "RIFF", the right size and "WAVE".
    Bytes riff (const std::vector<std::pair<const char*, Bytes>>& chunks)
    {
        // The RIFF size field counts everything after itself, "WAVE" plus every chunk with its
        // pad, so it equals the file length minus 8.
        Bytes body;
        putId (body, "WAVE");
        for (const auto& [id, chunk] : chunks)
            putChunk (body, id, chunk);
        Bytes file;
        putId (file, "RIFF");
        put32 (file, (std::uint32_t) body.size());
        file.insert (file.end(), body.begin(), body.end());
        return file;
    }

    // Sample i is i x 1000 - 7000 in interleaved order, so frame f, channel c holds index f x
    // channels + c. For example, frame 7 of a stereo file holds 7000 and 8000.
    Bytes frames16 (int count, int channels)
    {
        Bytes d;
        for (int i = 0; i < count * channels; ++i)
            put16 (d, (std::uint32_t) (std::int16_t) (i * 1000 - 7000));
        return d;
    }

    // Integer samples across the whole range of the width, extremes included.
    std::vector<std::int32_t> testSamples (int count, int bits, unsigned seed)
    {
        // For 24 bits, high is 8388607 and low is -8388608. The first two samples are forced to
        // these extremes, so count must be at least 1.
        const std::int32_t high = (1 << (bits - 1)) - 1, low = -(1 << (bits - 1));
        std::mt19937 rng (seed);
        std::uniform_int_distribution<std::int32_t> d (low, high);
        std::vector<std::int32_t> v ((size_t) count);
        for (auto& x : v)
            x = d (rng);
        v[0] = high;
        if (count > 1)
            v[1] = low;
        return v;
    }

    // Keeps the lowest bytes of each two's-complement sample, little-endian, which is how 16- and
    // 24-bit PCM stores it.
    Bytes packed (const std::vector<std::int32_t>& samples, int bytes)
    {
        Bytes b;
        for (auto s : samples)
            for (int i = 0; i < bytes; ++i)
                b.push_back ((unsigned char) ((std::uint32_t) s >> (8 * i)));
        return b;
    }

    // Only 2 or 3 is passed; any value other than 2 maps to 24-bit PCM.
    int sndfileFormat (int bytes) { return SF_FORMAT_WAV | (bytes == 2 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24); }
}

// Three stereo 16-bit frames make 12 data bytes, so the file is 44 + 12 = 56 bytes and the RIFF
// size is 56 - 8 = 48. Bytes 44 to 47 are the first frame, 1 and -1, so byte 44 is 1 and byte 47
// is the high byte 0xff of -1.
TEST (WavFile, HeaderMatchesTheGoldenBytes)
{
    const auto path = scratchPath();
    WavFile wav;
    ASSERT_EQ (wav.openForWriting (path.c_str(), 44100, 2, 2, 3), 0);
    const std::int16_t frames[6] = { 1, -1, 2, -2, 3, -3 };
    ASSERT_EQ (wav.write (frames, 3), 0);
    ASSERT_EQ (wav.close(), 0);

    const unsigned char golden[44] = {
        'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
        0x44, 0xac, 0, 0,       // 44100
        0x10, 0xb1, 0x02, 0,    // 176400 bytes per second
        4, 0, 16, 0,
        'd', 'a', 't', 'a', 12, 0, 0, 0
    };
    const auto bytes = readFile (path);
    ASSERT_EQ (bytes.size(), 56u);
    EXPECT_EQ (0, std::memcmp (bytes.data(), golden, 44));
    EXPECT_EQ (bytes[44], 1);
    EXPECT_EQ (bytes[47], 0xff);
}

TEST (WavFile, ClosingPatchesTheSizesFromTheFramesWritten)
{
    const auto path = scratchPath();
    WavFile wav;
    // Five mono 3-byte frames make 15 data bytes. Close must replace the 1000 frames announced
    // when the file was opened with the 5 actually written.
    ASSERT_EQ (wav.openForWriting (path.c_str(), 8000, 1, 3, 1000), 0); // header says 1000 frames
    const unsigned char frames[15] = {};
    ASSERT_EQ (wav.write (frames, 5), 0);
    ASSERT_EQ (wav.close(), 0);

    const auto bytes = readFile (path);
    ASSERT_EQ (bytes.size(), 44u + 15u + 1u); // odd data: one pad byte
    // The RIFF size is 4 for "WAVE", plus 24 for the format chunk, plus 8 for the data header,
    // plus 15 data bytes and 1 pad, which gives 52. The data size stays 15 because the pad is not
    // counted.
    EXPECT_EQ (bytes[4], 36 + 15 + 1);
    EXPECT_EQ (bytes[40], 15);
    EXPECT_EQ (bytes[41], 0);
}

// Twelve combinations of width, channels and rate, each with 1001 frames. That odd count makes
// 24-bit mono data 3003 bytes, so the pad byte is exercised too.
TEST (WavFile, RoundTripsAgainstLibsndfile)
{
    for (int bytes : { 2, 3 })
        for (int channels : { 1, 2 })
            for (int rate : { 8000, 44100, 96000 })
            {
                SCOPED_TRACE (::testing::Message() << bytes * 8 << " bit, " << channels << " ch, " << rate << " Hz");
                const int frames = 1001;
                const int bits = bytes * 8;
                // The seed depends on the combination, so each combination writes different
                // samples.
                const auto samples = testSamples (frames * channels, bits, (unsigned) (rate + channels + bytes));

                // Ours written, libsndfile reading.
                const auto ours = scratchPath ("-ours");
                {
                    WavFile wav;
                    ASSERT_EQ (wav.openForWriting (ours.c_str(), rate, channels, bytes), 0);
                    ASSERT_EQ (wav.write (packed (samples, bytes).data(), frames), 0);
                    ASSERT_EQ (wav.close(), 0);
                }
                {
                    SF_INFO info {};
                    SNDFILE* sf = sf_open (ours.c_str(), SFM_READ, &info);
                    ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);
                    EXPECT_EQ (info.format, sndfileFormat (bytes));
                    EXPECT_EQ (info.channels, channels);
                    EXPECT_EQ (info.samplerate, rate);
                    ASSERT_EQ (info.frames, frames);
                    std::vector<int> got ((size_t) (frames * channels));
                    ASSERT_EQ (sf_readf_int (sf, got.data(), frames), frames);
                    sf_close (sf);
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ (got[i] >> (32 - bits), samples[i]) << i;
                }

                // libsndfile written, ours reading, as bytes and as floats.
                const auto theirs = scratchPath ("-theirs");
                {
                    SF_INFO info {};
                    info.samplerate = rate;
                    info.channels = channels;
                    info.format = sndfileFormat (bytes);
                    SNDFILE* sf = sf_open (theirs.c_str(), SFM_WRITE, &info);
                    ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);
                    std::vector<int> shifted (samples.size());
                    for (size_t i = 0; i < samples.size(); ++i)
                        shifted[i] = (int) ((std::uint32_t) samples[i] << (32 - bits));
                    ASSERT_EQ (sf_writef_int (sf, shifted.data(), frames), frames);
                    sf_close (sf);
                }
                {
                    WavFile wav;
                    ASSERT_EQ (wav.openForReading (theirs.c_str()), 0) << wav.getError();
                    EXPECT_EQ (wav.getSampleRate(), rate);
                    EXPECT_EQ (wav.getNumChannels(), channels);
                    EXPECT_EQ (wav.getBytesPerSample(), bytes);
                    ASSERT_EQ (wav.getNumFrames(), frames);
                    Bytes raw ((size_t) (frames * channels * bytes));
                    // Asking for 10 frames more than the file holds must return just 1001, and raw
                    // has room for exactly those, so the read must stop at the end of the data.
                    ASSERT_EQ (wav.read (raw.data(), frames + 10), frames);
                    EXPECT_EQ (raw, packed (samples, bytes));

                    ASSERT_EQ (wav.seek (0), 0);
                    std::vector<float> floats ((size_t) (frames * channels));
                    ASSERT_EQ (wav.readFloat (floats.data(), frames), frames);
                    // A float sample is the integer divided by 2^(bits - 1); for 24 bits, -8388608
                    // becomes exactly -1.0. The comparison is exact.
                    const float scale = 1.0f / (float) (1 << (bits - 1));
                    for (size_t i = 0; i < floats.size(); ++i)
                        ASSERT_EQ (floats[i], (float) samples[i] * scale) << i;
                }

                // And floats back through our writer give the same integers.
                {
                    WavFile reader, writer;
                    ASSERT_EQ (reader.openForReading (theirs.c_str()), 0);
                    std::vector<float> floats ((size_t) (frames * channels));
                    reader.readFloat (floats.data(), frames);
                    ASSERT_EQ (writer.openForWriting (ours.c_str(), rate, channels, bytes), 0);
                    ASSERT_EQ (writer.writeFloat (floats.data(), frames), 0);
                    ASSERT_EQ (writer.close(), 0);
                    const auto written = readFile (ours);
                    // The data is compared from byte 44, the length of the header this writer
                    // produces.
                    ASSERT_GE (written.size(), 44u + (size_t) (frames * channels * bytes));
                    EXPECT_EQ (Bytes (written.begin() + 44, written.begin() + 44 + frames * channels * bytes),
                               packed (samples, bytes));
                }
            }
}

// Each hand-made file must make openForReading return -1, leave a non-empty error and leave the
// object closed.
TEST (WavFile, RefusesMalformedFiles)
{
    const Bytes fmt = formatBody (1, 2, 44100, 16);
    const Bytes data = frames16 (10, 2);

    // An extensible format chunk: cbSize 22, valid bits 16, channel mask 3, then the sub-format
    // bytes in floatGuid.
    Bytes extensibleFloat = formatBody (0xfffe, 2, 44100, 16);
    put16 (extensibleFloat, 22);
    put16 (extensibleFloat, 16);
    put32 (extensibleFloat, 3);
    const unsigned char floatGuid[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
    extensibleFloat.insert (extensibleFloat.end(), floatGuid, floatGuid + 16);

    Bytes hugeChunk = riff ({ { "LIST", Bytes (4) }, { "fmt ", fmt }, { "data", data } });
    // Byte 16 is the size field of the first chunk, LIST (RIFF 4 + size 4 + WAVE 4 + id 4).
    // 0xfffffff8 plus its 8-byte header is 2^32, which wraps to 0 in 32-bit arithmetic.
    set32 (hugeChunk, 16, 0xfffffff8u); // the old walk sought back 8 bytes and read this header for ever

    Bytes noRiff = riff ({ { "fmt ", fmt }, { "data", data } });
    std::memcpy (noRiff.data(), "RIFX", 4);
    Bytes noWave = riff ({ { "fmt ", fmt }, { "data", data } });
    std::memcpy (noWave.data() + 8, "AVI ", 4);
    Bytes truncated = riff ({ { "fmt ", fmt }, { "data", data } });
    // Thirty bytes cut the file inside the format body, which runs from byte 20 to byte 36.
    truncated.resize (30);

    // The rejected rates 7999 and 96001 sit just outside the 8000 and 96000 that the round-trip
    // test accepts. Width, channel count, tag, block align, chunk presence and chunk lengths are
    // each broken one at a time.
    const struct
    {
        const char* name;
        Bytes file;
    } cases[] = {
        { "no RIFF", noRiff },
        { "no WAVE", noWave },
        { "empty file", {} },
        { "cut inside the format", truncated },
        { "8 bit", riff ({ { "fmt ", formatBody (1, 2, 44100, 8) }, { "data", data } }) },
        { "32 bit", riff ({ { "fmt ", formatBody (1, 2, 44100, 32) }, { "data", data } }) },
        { "3 channels", riff ({ { "fmt ", formatBody (1, 3, 44100, 16) }, { "data", data } }) },
        { "7999 Hz", riff ({ { "fmt ", formatBody (1, 2, 7999, 16) }, { "data", data } }) },
        { "96001 Hz", riff ({ { "fmt ", formatBody (1, 2, 96001, 16) }, { "data", data } }) },
        { "empty data", riff ({ { "fmt ", fmt }, { "data", {} } }) },
        { "data shorter than a frame", riff ({ { "fmt ", fmt }, { "data", Bytes (3) } }) },
        { "no data chunk", riff ({ { "fmt ", fmt }, { "LIST", Bytes (8) } }) },
        { "no format chunk", riff ({ { "data", data } }) },
        { "format chunk too short", riff ({ { "fmt ", Bytes (fmt.begin(), fmt.begin() + 14) }, { "data", data } }) },
        { "float samples", riff ({ { "fmt ", formatBody (3, 2, 44100, 16) }, { "data", data } }) },
        { "extensible float", riff ({ { "fmt ", extensibleFloat }, { "data", data } }) },
        { "block align off", riff ({ { "fmt ", formatBody (1, 2, 44100, 16, 6) }, { "data", data } }) },
        { "chunk of 4 GB - 8 bytes", hugeChunk },
    };

    for (const auto& c : cases)
    {
        const auto path = scratchPath (std::string ("-") + c.name);
        writeFile (path, c.file);
        WavFile wav;
        EXPECT_EQ (wav.openForReading (path.c_str()), -1) << c.name;
        EXPECT_FALSE (wav.getError().empty()) << c.name;
        EXPECT_FALSE (wav.isOpen()) << c.name;
    }

    WavFile wav;
    // A path that does not exist fails the same way.
    EXPECT_EQ (wav.openForReading ((SOLAVIN2_BINARY_DIR + std::string ("/no/such/file.wav")).c_str()), -1);
}

TEST (WavFile, AcceptsWhatRealFilesCarry)
{
    const Bytes fmt = formatBody (1, 2, 44100, 16);
    const Bytes data = frames16 (10, 2);

    Bytes fmt18 = fmt;
    // An 18-byte format body with cbSize 0 moves the data chunk 2 bytes later, to offset 46.
    put16 (fmt18, 0); // cbSize

    Bytes extensiblePcm = formatBody (0xfffe, 2, 44100, 16);
    put16 (extensiblePcm, 22);
    put16 (extensiblePcm, 16);
    put32 (extensiblePcm, 3);
    const unsigned char pcmGuid[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
    extensiblePcm.insert (extensiblePcm.end(), pcmGuid, pcmGuid + 16);

    Bytes claimsMore = riff ({ { "fmt ", fmt }, { "data", data } });
    // Byte 40 is the data chunk's size field. The frame count must follow the 40 bytes the file
    // actually holds, 40 / 4 = 10 frames.
    set32 (claimsMore, 40, 0x7ffffff0u); // the data chunk says 2 GB; the file holds 40 bytes

    Bytes wrongRiffSize = riff ({ { "fmt ", fmt }, { "data", data } });
    // A RIFF size of 12, far below the real length, must not stop the reader from finding the
    // chunks.
    set32 (wrongRiffSize, 4, 12);

    // The expected data offsets are: plain 12 + 24 + 8 = 44. LIST adds 8 + 26 = 34. The 3-byte
    // junk chunk adds 8 + 3 + 1 pad = 12. The extensible body of 40 bytes gives 12 + 48 + 8 = 68.
    // Data first gives 12 + 8 = 20.
    const struct
    {
        const char* name;
        Bytes file;
        std::int64_t dataOffset;
    } cases[] = {
        { "plain", riff ({ { "fmt ", fmt }, { "data", data } }), 44 },
        { "LIST before the format", riff ({ { "LIST", Bytes (26) }, { "fmt ", fmt }, { "data", data } }), 44 + 34 },
        { "odd chunk with its pad byte", riff ({ { "fmt ", fmt }, { "junk", Bytes (3) }, { "data", data } }), 44 + 12 },
        { "18-byte format", riff ({ { "fmt ", fmt18 }, { "data", data } }), 46 },
        { "extensible integer PCM", riff ({ { "fmt ", extensiblePcm }, { "data", data } }), 68 },
        { "data before the format", riff ({ { "data", data }, { "fmt ", fmt } }), 20 },
        { "data longer than the file", claimsMore, 44 },
        { "RIFF size wrong", wrongRiffSize, 44 },
    };

    for (const auto& c : cases)
    {
        const auto path = scratchPath (std::string ("-") + c.name);
        writeFile (path, c.file);
        WavFile wav;
        ASSERT_EQ (wav.openForReading (path.c_str()), 0) << c.name << ": " << wav.getError();
        EXPECT_EQ (wav.getNumFrames(), 10) << c.name;
        EXPECT_EQ (wav.getDataOffset(), c.dataOffset) << c.name;

        // Seeking lands at data start + frame x block align.
        ASSERT_EQ (wav.seek (7), 0);
        std::int16_t frame[2];
        // Frame 7 holds samples 14 and 15 of the interleaved sequence, which proves the seek
        // landed at data start + 7 x 4 bytes.
        ASSERT_EQ (wav.read (frame, 1), 1);
        EXPECT_EQ (frame[0], (std::int16_t) (14 * 1000 - 7000)) << c.name;
        EXPECT_EQ (frame[1], (std::int16_t) (15 * 1000 - 7000)) << c.name;
        // After reading frame 7 the position is frame 8.
        EXPECT_EQ (wav.getFramesDone(), 8);
        EXPECT_EQ (wav.read (frame, 1), 1);
        EXPECT_EQ (wav.read (frame, 5), 1); // only the last frame is left
        // Seeking to frame 10, the end of the data, is allowed; frame 11 is past it.
        EXPECT_EQ (wav.seek (11), -1);
        EXPECT_EQ (wav.seek (10), 0);
    }
}

TEST (WavFile, WriterRefusesWhatItCannotWriteWhole)
{
    const auto path = scratchPath();
    WavFile wav;
    // Widths of 4 and 1 bytes, 3 channels and 7999 Hz are refused. So are 0x7fffffff frames of 6
    // bytes each, about 12.9e9 bytes, which is more than a 32-bit size can hold.
    EXPECT_EQ (wav.openForWriting (path.c_str(), 44100, 2, 4), -1);
    EXPECT_EQ (wav.openForWriting (path.c_str(), 44100, 2, 1), -1);
    EXPECT_EQ (wav.openForWriting (path.c_str(), 44100, 3, 2), -1);
    EXPECT_EQ (wav.openForWriting (path.c_str(), 7999, 1, 2), -1);
    EXPECT_EQ (wav.openForWriting (path.c_str(), 44100, 2, 3, 0x7fffffffu), -1); // 12 GB
    EXPECT_FALSE (wav.getError().empty());

    ASSERT_EQ (wav.openForWriting (path.c_str(), 44100, 2, 3), 0);
    const unsigned char frame[6] = {};
    ASSERT_EQ (wav.write (frame, 1), 0);
    // Beyond RIFF's 32-bit sizes: refused before a byte is written.
    EXPECT_EQ (wav.write (frame, 0x7fffffff), -1);
    // The refused write leaves the frame count at 1, so close still produces a valid file with one
    // frame.
    EXPECT_EQ (wav.getFramesDone(), 1);
    ASSERT_EQ (wav.close(), 0);

    WavFile reader;
    ASSERT_EQ (reader.openForReading (path.c_str()), 0);
    EXPECT_EQ (reader.getNumFrames(), 1);
}
