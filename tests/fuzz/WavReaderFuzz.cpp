// Feeds arbitrary bytes to the WAV reader as a file: it must either refuse
// them with a message or read every frame it reports, never crash, hang or
// believe in more audio than the bytes hold.
#include "dsp-library/io/WavFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    std::FILE* stream = fmemopen (const_cast<std::uint8_t*> (data), size, "rb");
    if (stream == nullptr)
        return 0;

    WavFile wav;
    if (wav.openForReading (stream) != 0)
    {
        if (wav.getError().empty() || wav.isOpen())
            std::abort();
        return 0;
    }

    const std::int64_t frames = wav.getNumFrames();
    if (frames <= 0 || frames * wav.getBlockAlign() > (std::int64_t) size)
        std::abort();

    std::vector<float> buffer (256 * 2);
    std::int64_t total = 0;
    while (const int got = wav.readFloat (buffer.data(), 256))
        total += got;
    if (total != frames)
        std::abort();

    if (wav.seek (frames / 2) != 0 || wav.seek (frames + 1) != -1)
        std::abort();
    return 0;
}
