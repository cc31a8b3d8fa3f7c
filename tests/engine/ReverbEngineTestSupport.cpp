#include "tests/engine/ReverbEngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Curve = ParameterDescriptor::Curve;

    const ParameterDescriptor probeTable[ProbeAlgorithm::numRows] = {
        { Curve::linear, 0.0f, 100.0f, "Wet", nullptr },
        { Curve::linear, 0.0f, 100.0f, "Dry", nullptr },
        { Curve::linear, 0.0f, 4.0f, "Gain", nullptr },
        { Curve::linear, -1.0f, 1.0f, "Constant", nullptr },
    };
}

// Static, so every probe appends to the same list and a test can read the order in which setTempo
// reached each reverb type; nothing here clears it.
std::vector<int> ProbeAlgorithm::tempoLog;

ProbeAlgorithm::ProbeAlgorithm (int reverbType) : type (reverbType)
{
    setParameterTable (probeTable, numRows);
}

void ProbeAlgorithm::prepare (float rate, int, int) { preparedRate = rate; }

void ProbeAlgorithm::setTempo (float) { tempoLog.push_back (type); }

void ProbeAlgorithm::process (AudioBlock* output, const AudioBlock* input, int)
{
    ++processCalls;
    for (int ch = 0; ch < 2; ++ch)
    {
        // A nonzero Constant overrides the gain path: Constant 0.5 makes every sample of both
        // channels 0.5 whatever the input. Only Constant 0 falls back to scaling.
        if (constant != 0.0f)
            for (int i = 0; i < AudioBlock::size; ++i)
                output[ch][i] = constant;
        else
            blockScale (output[ch].data(), input[ch].data(), gain);
    }
}

void ProbeAlgorithm::applyParameter (int index, float userValue, float)
{
    switch (index)
    {
        case wetRow:      wet = userValue; break;
        case dryRow:      dry = userValue; break;
        case gainRow:     gain = userValue; break;
        case constantRow: constant = userValue; break;
        default:          break;
    }
}

std::unique_ptr<ReverbAlgorithm> createProbeAlgorithm (int reverbType)
{
    auto probe = std::make_unique<ProbeAlgorithm> (reverbType);
    // Only the sourceReverb probe reports hasMatrix.
    probe->hasMatrix = reverbType == sourceReverb;
    return probe;
}

ProbeAlgorithm& probeOf (ReverbEngine& engine, int reverbType)
{
    // Unchecked cast, valid only when the engine built this type's algorithm through
    // createProbeAlgorithm.
    return *static_cast<ProbeAlgorithm*> (engine.getAlgorithm (reverbType));
}

void StereoHost::run (const std::vector<float>& inL, const std::vector<float>& inR,
                      std::vector<float>& outL, std::vector<float>& outR, int offset, int n)
{
    // Room for a sentinel after the block, so a write past n shows.
    std::vector<float> blockL ((size_t) n + 64, untouched), blockR ((size_t) n + 64, untouched);
    const float* ins[2] = { inL.data() + offset, inR.data() + offset };
    float* outs[2] = { blockL.data(), blockR.data() };
    engine.process (outs, ins, n);

    // Every one of the 64 samples past n must still hold the sentinel.
    for (size_t i = (size_t) n; i < blockL.size(); ++i)
    {
        ASSERT_EQ (blockL[i], untouched) << "write past the block end at " << i;
        ASSERT_EQ (blockR[i], untouched) << "write past the block end at " << i;
    }

    // Outputs grow to offset + n so chunks can fill them piecewise: offset 128 with n 32 needs 160
    // samples. Inputs are not resized and must already hold offset + n samples.
    if (outL.size() < (size_t) (offset + n))
    {
        outL.resize ((size_t) (offset + n));
        outR.resize ((size_t) (offset + n));
    }
    std::copy (blockL.begin(), blockL.begin() + n, outL.begin() + offset);
    std::copy (blockR.begin(), blockR.begin() + n, outR.begin() + offset);
}

void StereoHost::runConstant (float l, float r, int numBlocks, float* lastL, float* lastR)
{
    // Fixed 32-sample blocks, all with the same input. After the loop, outL and outR hold the last
    // block, so only its final sample is reported.
    float inL[32], inR[32], outL[32], outR[32];
    std::fill (inL, inL + 32, l);
    std::fill (inR, inR + 32, r);
    const float* ins[2] = { inL, inR };
    float* outs[2] = { outL, outR };

    for (int b = 0; b < numBlocks; ++b)
        engine.process (outs, ins, 32);

    if (lastL != nullptr) *lastL = outL[31];
    if (lastR != nullptr) *lastR = outR[31];
}

void setIdentityDryPath (ReverbEngine& engine)
{
    // wetLevel is set through its normalized value, while the other three use user values.
    engine.setParameterNormalValue (Master, MasterParam::wetLevel, 0.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::dryLevel, 0.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::dryLeftPan, 0.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::dryRightPan, 1.0f, 0);
}

void setWetPathOnly (ReverbEngine& engine)
{
    engine.setParameterUserValue (Master, MasterParam::dryOn, 0.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::wetLevel, 0.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::wetLeftPan, 0.0f, 0);
    engine.setParameterUserValue (Master, MasterParam::wetRightPan, 1.0f, 0);
}
