// The engine alone in a host's loop, timed in cycles per 512-sample block:
// what each block costs back to back (hot), after what a host does between
// two blocks (a wake through a pipe and a pass over 8 MB of other memory),
// and after that pass with the code warmed again by a twin engine's block
// (so that what stays is the first engine's data coming back). Cycles, not
// thread CPU time: no system call inside the timed stretch.
//
//     taskset -c 5 build/release/bench/solavin2_host_loop_probe [rounds]
//
// Prints, per algorithm, the median cycles per block of each loop and the
// host-like cost relative to the hot one.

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

extern "C" const char __executable_start, etext, end;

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
        hostLikeCodeWarm,
        hostLikeObjectsWarm,
        hostLikeTextWarm,
        passOnly,
        wakeOnly,
        wakeThenTwin,
        numLoops
    };

    const char* const loopNames[numLoops] = { "hot", "host-like", "host-like, code warmed", "host-like, objects warmed", "text warmed", "pass only", "wake only", "wake, twin" };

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
                if (loop == hostLikeTextWarm)
                    warmStack();
                if (loop == hostLikeCodeWarm || loop == wakeThenTwin)
                    process (*twin, blockSize);
                if (loop == hostLikeObjectsWarm)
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

        __attribute__ ((noinline)) static void warmStack()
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

    std::printf ("| algorithm | hot | host-like | code warmed | objects warmed | host-like vs hot | code warmed vs hot | objects warmed vs hot |\n"
                 "|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const auto& algorithm : algorithms)
    {
        Probe probe (algorithm.type);
        std::vector<std::uint64_t> cycles[numLoops];
        std::mt19937 rng (11);
        Loop order[numLoops] = { hot, hostLike, hostLikeCodeWarm, hostLikeObjectsWarm, hostLikeTextWarm, passOnly, wakeOnly, wakeThenTwin };
        for (int r = 0; r < rounds; ++r)
        {
            std::shuffle (std::begin (order), std::end (order), rng);
            for (const Loop loop : order)
                probe.turn (loop, cycles[loop]);
        }

        double m[numLoops];
        for (int l = 0; l < numLoops; ++l)
            m[l] = median (cycles[l]);
        std::printf ("| %s | %.0f | %.0f | %.0f | %.0f | %.2fx | %.2fx | %.2fx |\n", algorithm.name, m[hot], m[hostLike],
                     m[hostLikeCodeWarm], m[hostLikeObjectsWarm], m[hostLike] / m[hot], m[hostLikeCodeWarm] / m[hot],
                     m[hostLikeObjectsWarm] / m[hot]);
        std::printf ("|   stack warmed %.2fx, pass only %.2fx, wake only %.2fx, wake then twin %.2fx |\n",
                     m[hostLikeTextWarm] / m[hot], m[passOnly] / m[hot], m[wakeOnly] / m[hot], m[wakeThenTwin] / m[hot]);
    }
    (void) loopNames;
    return 0;
}
