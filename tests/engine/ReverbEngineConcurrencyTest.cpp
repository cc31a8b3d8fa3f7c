#include "tests/engine/ReverbEngineTestSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

// One thread sets values, selects reverbs, loads states and reads meters
// while another processes: run under ThreadSanitizer, this shows that nothing
// but the mailboxes, the load counters and the meters is shared between the two.
TEST (ReverbEngineConcurrency, SettersAndSelectionsRaceWithProcessing)
{
    ReverbEngine engine (createProbeAlgorithm);
    std::atomic<bool> done { false };
    std::atomic<int> blocksProcessed { 0 };
    bool allFinite = true;

    std::thread audio ([&] {
        std::vector<float> inL (2048), inR (2048), outL (2048), outR (2048);
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        for (size_t i = 0; i < inL.size(); ++i)
        {
            inL[i] = sample (rng);
            inR[i] = sample (rng);
        }

        const int sizes[] = { 32, 512, 10, 100, 64, 1000 };
        const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };
        int round = 0;

        while (! done.load() || blocksProcessed.load() < 2000)
        {
            if (round % 97 == 0)
                engine.prepare (rates[(round / 97) % 4], 2, 2);
            if (round % 31 == 0)
                engine.setTempo (60.0f + (float) (round % 120));

            const int n = sizes[round % 6];
            const float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            engine.process (outs, ins, n);

            for (int i = 0; i < n; ++i)
                allFinite = allFinite && std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]);

            blocksProcessed.fetch_add ((n + 31) / 32);
            ++round;
        }
    });

    std::mt19937 rng (7);
    std::uniform_int_distribution<int> sectionPick (0, 11);
    std::uniform_int_distribution<int> indexPick (-1, 12);
    std::uniform_real_distribution<float> normal (0.0f, 1.0f);
    // Every section, and two ids that name none.
    const int sections[] = { Master, Gate, Eq, Hall, Plate, Room, Inverse, SpacesSmall, SpacesLarge, SourceRev, Eq + 1, Master - 1 };

    while (blocksProcessed.load() == 0)
        std::this_thread::yield();

    for (int op = 0; op < 50000; ++op)
    {
        const int section = sections[sectionPick (rng)];
        const int index = indexPick (rng);

        // Every thousand operations half of them belong to a load.
        if (op % 1000 == 0)
            engine.beginLoad();
        else if (op % 1000 == 500)
            engine.endLoad();

        switch (op % 8)
        {
            case 0:  engine.selectReverbType (indexPick (rng) - 2); break;
            case 1:  engine.selectSection (section); break;
            case 2:  engine.getMeterLevel (op % 5); break;
            case 3:  engine.getLatencySamples (op % 64); break;
            case 4:  engine.setParameterUserValue (section, index, normal (rng) * 100.0f - 50.0f, op % 3 == 0); break;
            default: engine.setParameterNormalValue (section, index, normal (rng), op % 5 == 0); break;
        }
    }

    done.store (true);
    audio.join();

    EXPECT_TRUE (allFinite);
    EXPECT_GE (blocksProcessed.load(), 2000);

    // The latest values still arrive once the storm (and the fade of its
    // last load) is over.
    StereoHost (engine).runConstant (0.0f, 0.0f, 4000);
    engine.setParameterUserValue (Plate, ProbeAlgorithm::gainRow, 3.0f, 0);
    engine.selectReverbType (plateReverb);
    StereoHost (engine).runConstant (0.0f, 0.0f, 1);
    EXPECT_EQ (probeOf (engine, plateReverb).gain, 3.0f);
    EXPECT_EQ (engine.getPendingReverbType(), plateReverb);
}
