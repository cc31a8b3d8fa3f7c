// The engine alone in a host's loop, timed in cycles per 512-sample block,
// to find where the host-like extra lies: each block back to back (hot);
// after what a host does between two blocks (a wake through a pipe and a
// pass over 8 MB of other memory); after that with a twin engine's block of
// the same algorithm (code, static data and stack warm again, this engine's
// data not, the host's buffers warm too); with this engine's and its
// algorithm's objects fetched; with the host's input and output buffers
// fetched; with the stack below fetched; after the pass or the wake alone;
// after the wake and a twin's block. Cycles, not thread CPU time: no system call inside the
// timed stretch. Turns of 64 blocks of each loop run in random order.
//
//     taskset -c 5 build/release/bench/solavin2_host_loop_probe [rounds]
//
// Prints, per algorithm, the median cycles per block in each loop and each
// loop's cost relative to the hot one.

#include "engine/EffectSections.h"
#include "engine/HallReverb.h"
#include "engine/InverseReverb.h"
#include "engine/PlateReverb.h"
#include "engine/RoomReverb.h"
#include "engine/ReverbEngine.h"

#include <x86intrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr float sampleRate = 48000.0f;
    constexpr std::size_t otherPluginsBytes = 8u << 20;
    constexpr std::size_t cacheLineBytes = 64;
    constexpr int blocksPerTurn = 64;

    enum Loop
    {
        hot,
        hostLike,
        codeWarmed,
        objectsFetched,
        buffersFetched,
        stackFetched,
        passOnly,
        wakeOnly,
        wakeThenTwin,
        numLoops
    };

    const char* const loopNames[numLoops] = { "hot", "host-like", "code warmed", "objects fetched",
                                              "buffers fetched", "stack fetched", "pass only", "wake only",
                                              "wake, twin" };

    struct Algorithm
    {
        int type;
        const char* name;
    };

    const Algorithm algorithms[] = { { hallReverb, "hall" }, { plateReverb, "plate" }, { roomReverb, "room" },
                                     { inverseReverb, "inverse" } };

    class Probe
    {
    public:
        explicit Probe (int reverbType) : type (reverbType)
        {
            switch (type)
            {
                case hallReverb: algorithmBytes = sizeof (HallReverb); break;
                case plateReverb: algorithmBytes = sizeof (PlateReverb); break;
                case roomReverb: algorithmBytes = sizeof (RoomReverb); break;
                default: algorithmBytes = sizeof (InverseReverb); break;
            }
            std::mt19937 rng (7);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            for (auto* channel : { &inL, &inR })
            {
                channel->resize (blockSize);
                for (auto& x : *channel)
                    x = noise (rng);
            }
            outL.resize (blockSize);
            outR.resize (blockSize);

            for (auto* engine : { &engine, &twin })
            {
                *engine = std::make_unique<ReverbEngine>();
                (*engine)->prepare (sampleRate, 2, 2);
                (*engine)->setParameterUserValue (Master, MasterParam::dryLevel, -6.0f, 0);
                (*engine)->setParameterUserValue (Master, MasterParam::wetLevel, -6.0f, 0);
                (*engine)->selectReverbType (type);
                for (int i = 0; i < 1000; ++i)
                    process (**engine, 32);
            }

            otherMemory.assign (otherPluginsBytes / sizeof (std::uint64_t), 0);
            if (pipe2 (pipeEnds, O_NONBLOCK) != 0)
                pipeEnds[0] = pipeEnds[1] = -1;
        }

        ~Probe()
        {
            for (int end : pipeEnds)
                if (end >= 0)
                    close (end);
        }

        void turn (Loop loop, std::vector<std::uint64_t>& cycles)
        {
            for (int b = 0; b < blocksPerTurn; ++b)
            {
                if (loop != hot)
                    hostPeriod (loop != passOnly, loop != wakeOnly && loop != wakeThenTwin);
                if (loop == stackFetched)
                    fetchStack();
                if (loop == codeWarmed || loop == wakeThenTwin)
                    process (*twin, blockSize);
                if (loop == buffersFetched)
                    for (auto* channel : { &inL, &inR, &outL, &outR })
                        touch (channel->data(), sizeof (float) * channel->size());
                if (loop == objectsFetched)
                {
                    touch (engine.get(), sizeof (ReverbEngine));
                    touch (engine->getAlgorithm (type), algorithmBytes);
                }

                const auto start = __rdtsc();
                process (*engine, blockSize);
                cycles.push_back (__rdtsc() - start);
            }
        }

    private:
        void process (ReverbEngine& e, int count)
        {
            const float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            e.process (outs, ins, count);
        }

        // Where the engine's frames will lie: just below the caller's.
        __attribute__ ((noinline)) static void fetchStack()
        {
            char below[16384];
            touch (below, sizeof (below));
            asm volatile ("" : : "r" (below) : "memory");
        }

        static void touch (const void* object, std::size_t bytes)
        {
            const auto* p = static_cast<const char*> (object);
            for (std::size_t i = 0; i < bytes; i += cacheLineBytes)
                asm volatile ("prefetcht0 %0" : : "m" (p[i]));
        }

        void hostPeriod (bool wake, bool pass)
        {
            constexpr std::size_t stride = cacheLineBytes / sizeof (std::uint64_t);
            for (std::size_t i = 0; pass && i < otherMemory.size(); i += stride)
                ++otherMemory[i];
            asm volatile ("" : : "r" (otherMemory.data()) : "memory");

            char byte = 1;
            if (wake && write (pipeEnds[1], &byte, 1) == 1 && read (pipeEnds[0], &byte, 1) != 1)
                std::abort();
        }

        int type;
        std::size_t algorithmBytes = 0;
        std::unique_ptr<ReverbEngine> engine, twin;
        std::vector<float> inL, inR, outL, outR;
        std::vector<std::uint64_t> otherMemory;
        int pipeEnds[2] = { -1, -1 };
    };

    double median (std::vector<std::uint64_t> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : (double) v[v.size() / 2];
    }
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;

    std::printf ("Median cycles per 512-sample block, and the cost over hot\n\n| algorithm |");
    for (const char* name : loopNames)
        std::printf (" %s |", name);
    std::printf ("\n|---|");
    for (int l = 0; l < numLoops; ++l)
        std::printf ("---:|");
    std::printf ("\n");

    for (const auto& algorithm : algorithms)
    {
        Probe probe (algorithm.type);
        std::vector<std::uint64_t> cycles[numLoops];
        std::mt19937 rng (11);
        Loop order[numLoops];
        for (int l = 0; l < numLoops; ++l)
            order[l] = (Loop) l;
        for (int r = 0; r < rounds; ++r)
        {
            std::shuffle (std::begin (order), std::end (order), rng);
            for (const Loop loop : order)
                probe.turn (loop, cycles[loop]);
        }

        const double hotCycles = median (cycles[hot]);
        std::printf ("| %s |", algorithm.name);
        for (int l = 0; l < numLoops; ++l)
        {
            const double m = median (cycles[l]);
            std::printf (l == hot ? " %.0f |" : " %.0f (%.2fx) |", m, m / hotCycles);
        }
        std::printf ("\n");
    }
    return 0;
}
