#include "tests/engine/ReverbEngineTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Renders a sine pair through an engine running one algorithm (Time 0.6 s),
    // with `burst` put in place of every input sample for 50 ms after 0.3 s
    // when not 0; returns the output.
    std::vector<float> render (int reverbType, float burst, float seconds)
    {
        const float rate = 44100.0f;
        ReverbEngine engine;
        engine.selectReverbType (reverbType);
        engine.setParameterUserValue (Master, MasterParam::dryLeftPan, 0.0f, 0);
        engine.setParameterUserValue (Master, MasterParam::dryRightPan, 1.0f, 0);
        auto* algorithm = engine.getAlgorithm (reverbType);
        engine.setParameterUserValue (Hall + reverbType, algorithm->findParameter ("Time"), 0.6f, 0);

        const int block = 256, blocks = (int) (seconds * rate) / block;
        const int burstStart = (int) (0.3f * rate), burstEnd = burstStart + (int) (0.05f * rate);
        std::vector<float> inL ((size_t) block), inR ((size_t) block), outL, outR, result;
        StereoHost host (engine);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const int n = b * block + i;
                const bool hostile = burst != 0.0f && n >= burstStart && n < burstEnd;
                inL[(size_t) i] = hostile ? burst : 0.25f * std::sin (0.0313f * (float) n);
                inR[(size_t) i] = hostile ? -burst : 0.25f * std::sin (0.047f * (float) n);
            }
            host.run (inL, inR, outL, outR, 0, block);
            result.insert (result.end(), outL.begin(), outL.end());
            result.insert (result.end(), outR.begin(), outR.end());
        }
        return result;
    }
}

// Input that is not a number, infinite or absurdly loud never poisons an
// instance: the output stays finite, and once the reverb's own decay has
// passed the instance sounds exactly as one that never heard it.
TEST (ReverbEngineHostileInput, NonFiniteAndHugeInputNeverPoisonsAnyAlgorithm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float seconds = 3.5f;

    for (int type = 0; type < numReverbTypes; ++type)
    {
        const auto clean = render (type, 0.0f, seconds);
        for (float burst : { nan, -inf, 1.0e30f })
        {
            const auto out = render (type, burst, seconds);
            ASSERT_EQ (out.size(), clean.size());

            bool finite = true;
            float lateDifference = 0.0f;
            for (size_t i = 0; i < out.size(); ++i)
            {
                finite = finite && std::isfinite (out[i]);
                if (i >= out.size() * 7 / 8)
                    lateDifference = std::max (lateDifference, std::abs (out[i] - clean[i]));
            }
            EXPECT_TRUE (finite) << "type " << type << ", input " << burst;
            EXPECT_LT (lateDifference, 1.0e-3f) << "type " << type << ", input " << burst;
        }
    }
}

namespace
{
    // An algorithm whose state goes bad on request: it puts out `value` until reset.
    class PoisonedAlgorithm : public ReverbAlgorithm
    {
    public:
        void reset() override { value = 0.0f; ++resets; }
        void process (AudioBlock* output, const AudioBlock* input, int) override
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < AudioBlock::size; ++i)
                    output[ch][i] = value != 0.0f ? value : 0.5f * input[ch][i];
        }

        float value = 0.0f;
        int resets = 0;
    };
}

// A network whose state stopped being a number, or ran away far beyond what
// the input could build, is cleared within the block it shows in.
TEST (ReverbEngineHostileInput, AlgorithmWithPoisonedStateIsClearedWithinABlock)
{
    ReverbEngine engine ([] (int) -> std::unique_ptr<ReverbAlgorithm> { return std::make_unique<PoisonedAlgorithm>(); });
    setWetPathOnly (engine);
    engine.selectSection (Hall);
    StereoHost host (engine);
    host.runConstant (0.5f, 0.5f, 500);
    auto& hall = *static_cast<PoisonedAlgorithm*> (engine.getAlgorithm (hallReverb));

    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e12f })
    {
        const int resets = hall.resets;
        hall.value = poison;
        float left = 0.0f, right = 0.0f;
        host.runConstant (0.5f, 0.5f, 1, &left, &right);
        EXPECT_TRUE (std::isfinite (left) && std::isfinite (right)) << poison;
        EXPECT_EQ (hall.resets, resets + 1) << poison;

        // Cleared, it sounds as before.
        host.runConstant (0.5f, 0.5f, 100, &left, &right);
        EXPECT_NEAR (left, 0.25f, 1e-3f) << poison;
    }

    // A loud but sound output is left alone.
    const int resets = hall.resets;
    hall.value = 1000.0f;
    host.runConstant (0.5f, 0.5f, 10);
    EXPECT_EQ (hall.resets, resets);
}
