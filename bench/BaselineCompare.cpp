// Renders today's engine and the baseline revision's side by side with the
// same calls (random settings of every section, host blocks of changing
// length, switches between algorithms) and reports, per algorithm and rate,
// how many output samples differ and by how much. With the baseline kernels
// every figure should be 0; with the AVX2/FMA kernels it measures their
// rounding difference.
//
//     solavin2_baseline_compare [settings per case, default 6]
#include "bench/BaselineEngine.h"

#include "engine/ReverbEngine.h"
#include "engine/dsp/VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    // Printed names, indexed by the type number that both engines' select calls take.
    const char* const typeNames[numReverbTypes] = { "hall", "plate", "room", "inverse",
                                                    "spaces-small", "spaces-large", "source" };

    // Totals for one algorithm at one rate, summed over every setting that compare runs.
    struct Difference
    {
        // Counts only the output channels that the setting uses.
        long samples = 0;
        // Samples whose bit patterns differ, so a sign-only difference in zero counts here even
        // though it adds nothing to largest.
        long differing = 0;
        // Infinite when either side of a differing sample is not finite.
        double largest = 0.0;
        // Largest magnitude of the baseline's output, which main uses as the reference for the dB
        // figure.
        double peak = 0.0;
    };

    // Parameter rows per section: the engine sections' tables, the
    // algorithms' own counts.
    int rowsOf (ReverbEngine& engine, int section)
    {
        if (section == Master) return 9;
        if (section == Gate) return 11;
        if (section == Eq) return 7;
        // Algorithm sections follow Hall in order, so section - Hall is the slot. The count comes
        // from today's engine and is used for both engines. An empty slot gives 0 rows, so that
        // section is left alone.
        auto* algorithm = engine.getAlgorithm (section - Hall);
        return algorithm != nullptr ? algorithm->getNumParameters() : 0;
    }

    // Each setting builds a fresh pair of engines. The seed fixes every random choice, so a run
    // can be repeated exactly.
    Difference compare (int type, float rate, int settings, unsigned seed)
    {
        Difference result;
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int setting = 0; setting < settings; ++setting)
        {
            // Both libraries keep their own noise state, so each one is reseeded before every pair
            // is built.
            setNoiseSeed (1u);
            solavin2BaselineSetNoiseSeed (1u);
            ReverbEngine today;
            void* baseline = solavin2BaselineCreate();

            // Settings 4 and 9 get one output channel, and settings 2, 5 and 8 get one input
            // channel; setting 5, for example, has 2 outputs and 1 input.
            const int channelsOut = setting % 5 == 4 ? 1 : 2;
            const int channelsIn = setting % 3 == 2 ? 1 : 2;
            today.prepare (rate, channelsIn, channelsOut);
            solavin2BaselinePrepare (baseline, rate, channelsIn, channelsOut);
            today.selectReverbType (type);
            solavin2BaselineSelect (baseline, type);

            // Each row is drawn with the given probability. The same value goes to both engines,
            // so they keep identical settings.
            const auto randomise = [&] (int section, float probability)
            {
                for (int index = 0; index < rowsOf (today, section); ++index)
                {
                    if (unit (rng) >= probability)
                        continue;
                    float value = unit (rng);
                    // Levels low enough to silence a path are tried too, but seldom.
                    if (section == Master && index == MasterParam::inLevel)
                        value = 0.5f + 0.5f * value;
                    today.setParameterNormalValue (section, index, value, 0);
                    solavin2BaselineSetNormalValue (baseline, section, index, value);
                }
            };

            // Setting 0 keeps both engines at their defaults.
            if (setting > 0)
            {
                randomise (Hall + type, 0.8f);
                randomise (Master, 0.3f);
                randomise (Eq, 0.6f);
                randomise (Gate, 0.5f);
            }

            // 1.5 s of audio, for example 66150 samples at 44.1 kHz.
            const int total = (int) (1.5f * rate);
            std::vector<float> in[2], outToday[2], outBaseline[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                in[ch].resize ((size_t) total);
                outToday[ch].assign ((size_t) total, 0.0f);
                outBaseline[ch].assign ((size_t) total, 0.0f);
            }
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            for (int i = 0; i < total; ++i)
            {
                // The second of every five 4096-sample stretches is noise, for example sample
                // 5000. Elsewhere the left input has an impulse every 9000 samples and the right
                // input is silent.
                const bool burst = (i / 4096) % 5 == 1;
                in[0][(size_t) i] = burst ? noise (rng) : (i % 9000 == 0 ? 1.0f : 0.0f);
                in[1][(size_t) i] = burst ? noise (rng) : 0.0f;
            }

            // Whole multiples of 32 first; some settings go on in odd blocks.
            std::uniform_int_distribution<int> odd (1, 700);
            for (int pos = 0; pos < total;)
            {
                // Odd settings switch to random lengths of 1 to 700 after the midpoint, which
                // exercises blocks that are not whole multiples of 32.
                int block = setting % 2 == 1 && pos > total / 2 ? odd (rng) : 256;
                block = std::min (block, total - pos);
                // True for just one block: the first one that starts past a third. With 256-sample
                // blocks and a third at 22050, that is the block starting at 22272.
                if (setting > 0 && pos > total / 3 && pos - block <= total / 3)
                {
                    randomise (Hall + type, 0.2f);
                    randomise (Eq, 0.2f);
                }
                // One setting in three switches algorithm at two thirds. For type 0 and setting 1,
                // (0 + 1 + 1) % 7 gives 2, the room.
                if (setting % 3 == 1 && pos > (2 * total) / 3 && pos - block <= (2 * total) / 3)
                {
                    const int other = (type + 1 + setting) % numReverbTypes;
                    today.selectReverbType (other);
                    solavin2BaselineSelect (baseline, other);
                }

                // Both engines read the same input but write separate outputs.
                const float* ins[2] = { in[0].data() + pos, in[1].data() + pos };
                float* outsToday[2] = { outToday[0].data() + pos, outToday[1].data() + pos };
                float* outsBaseline[2] = { outBaseline[0].data() + pos, outBaseline[1].data() + pos };
                today.process (outsToday, ins, block);
                solavin2BaselineProcess (baseline, outsBaseline, ins, block);
                pos += block;
            }
            // Today's engine is destroyed at the end of the loop body.
            solavin2BaselineDestroy (baseline);

            for (int ch = 0; ch < channelsOut; ++ch)
                for (int i = 0; i < total; ++i)
                {
                    const float a = outToday[ch][(size_t) i], b = outBaseline[ch][(size_t) i];
                    ++result.samples;
                    result.peak = std::max (result.peak, (double) std::fabs (b));
                    // Compares bits, not values, so any change in rounding is counted.
                    if (std::memcmp (&a, &b, sizeof a) != 0)
                    {
                        ++result.differing;
                        const double d = std::isfinite (a) && std::isfinite (b) ? std::fabs ((double) a - b) : INFINITY;
                        result.largest = std::max (result.largest, d);
                    }
                }
        }
        return result;
    }
}

// Exits 0 only when every case is bit-identical, so a script can use the result.
int main (int argc, char** argv)
{
    // A value that does not parse gives 0, which is raised to 1.
    const int settings = argc > 1 ? std::max (1, std::atoi (argv[1])) : 6;
    std::printf ("kernels: %s\n\n| algorithm | rate | samples | differing | largest difference | peak | difference re peak (dB) |\n"
                 "|---|---:|---:|---:|---:|---:|---:|\n", kernelLevelName (activeKernelLevel()));

    bool identical = true;
    for (int type = 0; type < numReverbTypes; ++type)
        for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f })
        {
            // The seed is 1000 times the type plus the rate, for example 45100 for the plate at
            // 44100.
            const auto d = compare (type, rate, settings, 1000u * (unsigned) type + (unsigned) rate);
            identical = identical && d.differing == 0;
            std::printf ("| %s | %d | %ld | %ld | %.3g | %.3g | %.1f |\n", typeNames[type], (int) rate, d.samples,
                         d.differing, d.largest, d.peak,
                         d.differing > 0 && d.peak > 0.0 ? 20.0 * std::log10 (d.largest / d.peak) : -INFINITY);
            std::fflush (stdout);
        }
    std::printf ("\n%s\n", identical ? "bit-identical" : "differences found");
    return identical ? 0 : 1;
}
