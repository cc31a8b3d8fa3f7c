/*
 * Tests the fixed-size, 16-byte-aligned sample block: its alignment wherever it is placed, the
 * seeded noise and the floor built from it, the fill kinds, the per-sample arithmetic kernels, the
 * peak meter's decibel read-out, and the aligned allocator and buffer it rests on. The noise tests
 * save and restore the global seed so later tests see the same sequence.
 */
#include "engine/dsp/AlignedMemory.h"
#include "engine/dsp/AudioBlock.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <type_traits>

static_assert (! std::is_copy_constructible_v<AudioBlock>, "a copy would alias samples");
static_assert (! std::is_copy_assignable_v<AudioBlock>, "");

namespace
{
    // Aligned to 16 exactly when the four low address bits are zero.
    bool isAligned16 (const void* p) { return (reinterpret_cast<std::uintptr_t> (p) & 15u) == 0; }

    struct Fixture
    {
        AudioBlock a, b, out;
    };
}

TEST (AudioBlock, BlocksEmbeddedInOwnersOnStackAndHeapAreAligned)
{
    // The one-byte member before the pair means the 16-byte alignment must come from AudioBlock
    // itself, not from the owner's layout.
    struct Owner { char offset; AudioBlock pair[2]; char tail; };
    Owner onStack[3];
    auto* onHeap = new Owner[5];
    for (auto* o : { &onStack[0], &onStack[1], &onStack[2], &onHeap[0], &onHeap[3] })
    {
        EXPECT_TRUE (isAligned16 (o->pair[0].data()));
        EXPECT_TRUE (isAligned16 (o->pair[1].data()));
        // Adjacent blocks sit exactly one block of samples apart, so alignment adds no padding
        // between array elements.
        EXPECT_EQ (o->pair[1].data() - o->pair[0].data(), AudioBlock::size);
    }
    delete[] onHeap;
}

TEST (AudioBlock, NoiseFloorIsTheFirstNoiseFromSeedOneAtMinus200dB)
{
    // The floor is built at load time from the first 32 values of seed 1.
    const float expected[] = { -0.94451969f, -0.29703479f, 0.23460606f, -0.86186445f };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (noiseFloorBlock()[i], expected[i] * 1.0e-10f, 1.0e-16f) << i;

    EXPECT_LT (blockPeak (noiseFloorBlock().data()), 1.0e-10f);
    // Noise lies in [-1, 1) and is scaled by 1e-10, so the peak of 32 samples falls below 1e-10
    // but, for this seed, above half of it.
    EXPECT_GT (blockPeak (noiseFloorBlock().data()), 0.5e-10f);
}

TEST (AudioBlock, NoiseGeneratorFollowsTheLinearCongruence)
{
    const auto saved = getNoiseSeed();
    setNoiseSeed (1);
    EXPECT_NEAR (nextNoiseSample(), -0.94451969f, 1e-7f);
    // One sample advances the seed by exactly one step of the congruence.
    EXPECT_EQ (getNoiseSeed(), 1u * 1103515245u + 12345u);

    AudioBlock noise;
    noise.fill (2);
    for (int i = 0; i < AudioBlock::size; ++i)
    {
        EXPECT_GE (noise[i], -1.0f);
        EXPECT_LT (noise[i], 1.0f);
    }
    setNoiseSeed (saved);
}

TEST (AudioBlock, FillKinds)
{
    AudioBlock block;
    block.fill (1);
    EXPECT_EQ (block[0], 1.0f);
    EXPECT_EQ (block[31], 1.0f);
    block.fill (7);
    // Kind 7 leaves every sample zero.
    EXPECT_EQ (blockPeak (block.data()), 0.0f);
}

TEST (AudioBlock, KernelsComputeSampleBySample)
{
    Fixture f;
    for (int i = 0; i < AudioBlock::size; ++i)
    {
        f.a[i] = float (i) - 10.0f;
        f.b[i] = 0.5f * float (i);
    }

    blockAdd (f.out.data(), f.a.data(), f.b.data());
    // a[31] = 31 - 10 = 21 and b[31] = 15.5.
    EXPECT_FLOAT_EQ (f.out[31], 21.0f + 15.5f);

    blockScale (f.out.data(), f.a.data(), 2.0f);
    EXPECT_FLOAT_EQ (f.out[3], -14.0f);

    f.out.copyFrom (f.a);
    blockMultiplyAdd (f.out.data(), f.out.data(), f.b.data(), 2.0f); // in place: out == a
    // Output and first input may alias: a[4] = -6 plus 2 * b[4] = 4.
    EXPECT_FLOAT_EQ (f.out[4], -6.0f + 4.0f);

    f.out.copyFrom (f.a);
    blockAccumulateScaled (f.out.data(), f.b.data(), -1.0f);
    blockSubtractInPlace (f.out.data(), f.a.data());
    // (a - b) - a leaves -b; b[8] = 4.
    EXPECT_FLOAT_EQ (f.out[8], -4.0f);

    f.out.fill (1);
    blockMultiplyInPlace (f.out.data(), f.b.data());
    blockScaleInPlace (f.out.data(), 4.0f);
    // 1 * b[5] = 2.5, then times 4.
    EXPECT_FLOAT_EQ (f.out[5], 10.0f);

    f.out.setToSumWithScaled (f.a, f.b, 3.0f);
    EXPECT_FLOAT_EQ (f.out[2], -8.0f + 3.0f);

    AudioBlock ones;
    ones.fill (1);
    EXPECT_FLOAT_EQ (blockSumOfSquares (ones.data()), 32.0f);
}

TEST (AudioBlock, PeakIsTheLargestMagnitude)
{
    AudioBlock block;
    block[3] = -0.5f;
    block[17] = 0.25f;
    EXPECT_EQ (blockPeak (block.data()), 0.5f);
}

TEST (PeakMeter, ReadsDecibelsAndResets)
{
    PeakMeter meter;
    meter.update (0.5f);
    meter.update (0.25f);
    // The meter keeps the largest update: 20 * log10 (0.5) is about -6.02 dB; reading clears it,
    // so the next read gives the -10000 floor.
    EXPECT_NEAR (meter.readDecibelsAndReset(), -6.0206f, 1e-4f);
    EXPECT_EQ (meter.readDecibelsAndReset(), -10000.0f);

    meter.update (1.0f);
    EXPECT_EQ (meter.readDecibelsAndReset(), 0.0f);
    meter.update (0.00009f);
    // A peak of 0.00009, about -81 dB, also reads as the -10000 floor.
    EXPECT_EQ (meter.readDecibelsAndReset(), -10000.0f);
}

TEST (AlignedMemory, ReturnsAlignedBlocksAndRefusesBadAlignment)
{
    for (int size : { 1, 17, 4096, 98304 })
    {
        void* p = alignedMalloc (size, 16);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (isAligned16 (p));
        alignedFree (p);
    }
    // An alignment of 12, not a power of two, is refused with nullptr.
    EXPECT_EQ (alignedMalloc (16, 12), nullptr);

    AlignedBuffer<float> buffer (24576);
    EXPECT_TRUE (isAligned16 (buffer.data()));
    EXPECT_EQ (buffer[24575], 0.0f);
    AlignedBuffer<float> moved (std::move (buffer));
    // Moving takes the storage and leaves the source empty.
    EXPECT_EQ (buffer.data(), nullptr);
    EXPECT_EQ (moved.size(), 24576);
}
