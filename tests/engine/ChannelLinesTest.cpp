#include "engine/ChannelLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

namespace
{
    struct ModulatedLine
    {
        int size, delay, depth;
        float rateHz, start;
    };

    // A channel line at its rate and swing, started at start.
    std::unique_ptr<ChannelAllpass> makeLine (const ModulatedLine& shape)
    {
        auto line = std::make_unique<ChannelAllpass> (shape.size);
        line->setSampleRate (48000.0f);
        line->setDelay (shape.delay);
        line->setModulation (shape.depth, shape.rateHz);
        line->reset (shape.start);
        return line;
    }
}

// The lanes step each line's LFO and offset as the line's own step does,
// bit for bit, block after block: from the offsets the blocks leave (the
// last offset moved on by its step, as the pass leaves it) and from offsets
// anywhere in 32 bits (clamped into the limits): a line whose swing the
// limits cut on either side, the deepest swing in a ring past 16.16's
// reach (its highest limit saturated, target and offset more than 2^31
// apart) and a rate that aliases at the control rate.
TEST (ModulationLanes, StepEveryLaneAsTheLinesOwnStep)
{
    const ModulatedLine shapes[] = {
        { 4096, 1000, 19, 0.335f, 0.0f },
        { 65536, 30000, 32767, 37.0f, 0.3f },
        { 1024, 10, 500, 5.0f, 0.7f },
        { 2048, 2040, 300, 1000.0f, 0.9f },
    };
    constexpr int lanes = 4;
    static_assert (lanes <= ModulationLanes::count);

    std::unique_ptr<ChannelAllpass> lines[lanes], twins[lanes];
    ModulationLanes modulation;
    for (int j = 0; j < lanes; ++j)
    {
        lines[j] = makeLine (shapes[j]);
        twins[j] = makeLine (shapes[j]);
        modulation.take (j, *twins[j]);
    }

    std::mt19937 rng (5);
    std::uniform_int_distribution<std::int32_t> anywhere (INT32_MIN, INT32_MAX);
    ModulationLanes::Ints left {};
    for (int j = 0; j < lanes; ++j)
        left[j] = twins[j]->getCurrentOffset();

    for (int block = 0; block < 2000; ++block)
    {
        ModulationLanes::Ints offsets = left, steps {};
        if (block % 3 == 2)
            for (int j = 0; j < lanes; ++j)
                offsets[j] = anywhere (rng);

        const ModulationLanes::Ints given = offsets;
        modulation.step (offsets, steps);
        for (int j = 0; j < lanes; ++j)
        {
            // The line's own step from the offset given.
            lines[j]->finishBlockAt (given[j], lines[j]->block());
            std::int32_t offset = 0, step = 0;
            lines[j]->stepModulation (offset, step);
            ASSERT_EQ (offsets[j], offset) << "lane " << j << ", block " << block;
            ASSERT_EQ (steps[j], step) << "lane " << j << ", block " << block;
            ASSERT_EQ (modulation.phase (j), lines[j]->getLfo().getPhase()) << "lane " << j << ", block " << block;
            left[j] = (std::int32_t) ((std::int64_t) offset + (std::int64_t) DelayLine::blockSize * step);
        }
    }
}
