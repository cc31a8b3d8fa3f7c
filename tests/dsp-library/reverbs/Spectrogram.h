/*
 * Turns a float signal into short-time power spectra, then reads them back as third-octave band
 * energies, their energy-weighted centre in time, and a false-colour picture. analyse fills a
 * Spectrogram, which bandEnergy, centroidTime and writePicture only read. writePicture hands its
 * pixels to writePng, which wraps them in stored deflate blocks with an Adler-32 trailer and PNG
 * chunks whose CRC-32 comes from the detail helpers.
 */
#pragma once

// Short-time spectra of a response, read as a listener would look at them:
// band energies over time, and a picture (PNG, written without compression)
// for review by eye.

#include "dsp-library/fft/RealFftPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace spectrogram
{
    struct Spectrogram
    {
        double sampleRate = 0;
        int window = 0;
        int hop = 0;
        // Each frame has window / 2 bins from DC upward; the Nyquist bin is not kept.
        std::vector<std::vector<float>> frames; // [frame][bin] magnitude squared

        // Frame i is centred on sample i * hop: hop 512 at 48000 Hz puts frame 3 at 0.032 s.
        double frameTime (int frame) const { return (double) frame * hop / sampleRate; }
        // E.g. 48000 / 1024 = 46.875 Hz per bin.
        double binWidth() const { return sampleRate / window; }
    };

    // Hann-windowed frames centred on every hop-th sample.
    inline Spectrogram analyse (const std::vector<float>& x, double sampleRate, int window, int hop)
    {
        Spectrogram s;
        s.sampleRate = sampleRate;
        s.window = window;
        s.hop = hop;

        RealFftPlan plan;
        plan.build (window);
        std::vector<float> w ((size_t) window);
        for (int i = 0; i < window; ++i)
            w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979 * i / window));

        AlignedBuffer<float> buffer (window);
        // One frame per hop from sample 0, so early frames reach before the signal, where samples
        // count as zero.
        for (size_t centre = 0; centre < x.size(); centre += (size_t) hop)
        {
            for (int i = 0; i < window; ++i)
            {
                const long at = (long) centre - window / 2 + i;
                buffer[i] = at >= 0 && at < (long) x.size() ? x[(size_t) at] * w[(size_t) i] : 0.0f;
            }
            plan.forward (buffer.data());
            std::vector<float> power ((size_t) window / 2);
            // buffer[0] is read as the DC value and bin k as buffer[2k] real and buffer[2k + 1]
            // imaginary; buffer[1] is not read.
            power[0] = buffer[0] * buffer[0];
            for (int k = 1; k < window / 2; ++k)
                power[(size_t) k] = buffer[2 * k] * buffer[2 * k] + buffer[2 * k + 1] * buffer[2 * k + 1];
            s.frames.push_back (std::move (power));
        }
        return s;
    }

    // Energy of the bins within a third of an octave around centre, per frame.
    inline std::vector<double> bandEnergy (const Spectrogram& s, double centre)
    {
        // Edges a sixth of an octave either side of the centre make the band a third of an octave
        // wide: centre 1000 Hz with 46.875 Hz bins gives bins 19 to 24 inclusive.
        const int low = (int) std::floor (centre / std::pow (2.0, 1.0 / 6.0) / s.binWidth());
        const int high = (int) std::ceil (centre * std::pow (2.0, 1.0 / 6.0) / s.binWidth());
        std::vector<double> e;
        for (const auto& frame : s.frames)
        {
            double sum = 0;
            // The DC bin is never counted.
            for (int k = std::max (low, 1); k <= high && k < (int) frame.size(); ++k)
                sum += frame[(size_t) k];
            e.push_back (sum);
        }
        return e;
    }

    // Energy-weighted mean time of a band between two times (seconds).
    inline double centroidTime (const Spectrogram& s, double centre, double from, double to)
    {
        const auto e = bandEnergy (s, centre);
        double weighted = 0, total = 0;
        for (size_t i = 0; i < e.size(); ++i)
        {
            const double t = s.frameTime ((int) i);
            if (t >= from && t < to)
            {
                weighted += e[i] * t;
                total += e[i];
            }
        }
        // -1 when the range holds no frame or no energy.
        return total > 0 ? weighted / total : -1.0;
    }

    namespace detail
    {
        // Bitwise reflected CRC-32: 0u - (c & 1) is all ones only when the low bit is set, so the
        // polynomial is XORed in only then. The caller inverts the result.
        inline std::uint32_t crc (const std::uint8_t* p, size_t n, std::uint32_t c = 0xffffffffu)
        {
            for (size_t i = 0; i < n; ++i)
            {
                c ^= p[i];
                for (int k = 0; k < 8; ++k)
                    c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            }
            return c;
        }

        inline void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
        {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back ((std::uint8_t) (v >> shift));
        }

        // The CRC covers the four-letter type and payload but not the length.
        inline void chunk (std::vector<std::uint8_t>& out, const char* kind, const std::vector<std::uint8_t>& payload)
        {
            put32 (out, (std::uint32_t) payload.size());
            std::vector<std::uint8_t> body (kind, kind + 4);
            body.insert (body.end(), payload.begin(), payload.end());
            out.insert (out.end(), body.begin(), body.end());
            put32 (out, crc (body.data(), body.size()) ^ 0xffffffffu);
        }
    }

    // An RGB picture as a PNG with stored (uncompressed) deflate blocks.
    inline bool writePng (const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb)
    {
        std::vector<std::uint8_t> raw;
        for (int y = 0; y < height; ++y)
        {
            // Filter type 0 on each row stores the bytes as they are; rgb must hold width * height
            // * 3 bytes.
            raw.push_back (0);
            raw.insert (raw.end(), rgb.begin() + (long) y * width * 3, rgb.begin() + (long) (y + 1) * width * 3);
        }

        // zlib header for deflate with a 32 KiB window; 0x7801 is a multiple of 31, as the header
        // check requires.
        std::vector<std::uint8_t> z { 0x78, 0x01 };
        // Stored blocks hold at most 65535 bytes; at == 0 makes empty data still emit one final
        // empty block, after which the break ends the loop.
        for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
        {
            const size_t n = std::min<size_t> (65535, raw.size() - at);
            z.push_back (at + n >= raw.size() ? 1 : 0);
            z.push_back ((std::uint8_t) (n & 0xff));
            z.push_back ((std::uint8_t) (n >> 8));
            z.push_back ((std::uint8_t) (~n & 0xff));
            z.push_back ((std::uint8_t) ((~n >> 8) & 0xff));
            z.insert (z.end(), raw.begin() + (long) at, raw.begin() + (long) (at + n));
            if (n == 0)
                break;
        }
        // Adler-32 of the uncompressed bytes, written big-endian after the blocks.
        std::uint32_t a = 1, b = 0;
        for (std::uint8_t v : raw)
        {
            a = (a + v) % 65521;
            b = (b + a) % 65521;
        }
        detail::put32 (z, (b << 16) | a);

        std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        std::vector<std::uint8_t> header;
        detail::put32 (header, (std::uint32_t) width);
        detail::put32 (header, (std::uint32_t) height);
        // Bit depth 8, colour type 2 (RGB), deflate compression, standard filtering, no interlace.
        header.insert (header.end(), { 8, 2, 0, 0, 0 });
        detail::chunk (png, "IHDR", header);
        detail::chunk (png, "IDAT", z);
        detail::chunk (png, "IEND", {});

        FILE* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite (png.data(), 1, png.size(), f) == png.size();
        return std::fclose (f) == 0 && ok;
    }

    // Time runs to the right, frequency up to topHz upwards; the colour goes
    // from black through red and yellow to white over rangeDb below the peak.
    inline bool writePicture (const Spectrogram& s, const std::string& path, double topHz, double rangeDb = 70.0)
    {
        const int width = (int) s.frames.size();
        const int bins = std::min ((int) (topHz / s.binWidth()), s.window / 2);
        // Each bin fills scale rows so short spectra get taller: 100 bins give scale 3 and 300
        // rows, while more than 360 bins give scale 1.
        const int scale = std::max (1, 360 / std::max (bins, 1));
        const int height = bins * scale;

        // Starts above zero so an all-zero spectrogram still divides safely; every bin counts,
        // including those above topHz.
        float peak = 1e-30f;
        for (const auto& frame : s.frames)
            for (float v : frame)
                peak = std::max (peak, v);

        std::vector<std::uint8_t> rgb ((size_t) width * height * 3);
        for (int x = 0; x < width; ++x)
        {
            for (int y = 0; y < height; ++y)
            {
                // Row 0 shows the highest bin, so frequency rises upwards.
                const int bin = bins - 1 - y / scale;
                const double db = 10.0 * std::log10 (s.frames[(size_t) x][(size_t) bin] / peak + 1e-30);
                const double level = std::clamp (1.0 + db / rangeDb, 0.0, 1.0);
                std::uint8_t* p = rgb.data() + ((size_t) y * width + x) * 3;
                // Red, green and blue rise in turn over each third of level: level 0.5 gives 255,
                // 127, 0.
                p[0] = (std::uint8_t) (255 * std::clamp (3.0 * level, 0.0, 1.0));
                p[1] = (std::uint8_t) (255 * std::clamp (3.0 * level - 1.0, 0.0, 1.0));
                p[2] = (std::uint8_t) (255 * std::clamp (3.0 * level - 2.0, 0.0, 1.0));
            }
        }
        return writePng (path, width, height, rgb);
    }
}
