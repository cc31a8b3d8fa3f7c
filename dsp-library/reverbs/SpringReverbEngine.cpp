/*
 * Wraps a wet-only SpringReverb into a finished effect. applyParameter forwards the spring's rows
 * and stores level, balance and EQ targets. process lets the spring fill the wet pair, runs the EQ
 * on it when that is on, mixes wet and dry by level and balance into the output, and meters the
 * output peaks. With the spring's Mix pinned at full, the dry signal comes only from this engine's
 * own dry path.
 */
#include "dsp-library/reverbs/SpringReverbEngine.h"

#include "engine/dsp/BalanceTable.h"
#include "engine/dsp/Levels.h"
#include "engine/dsp/MasterGateEqRows.h"

#include <algorithm>

using Curve = ParameterDescriptor::Curve;

// Row order follows the Parameter enum, which applyParameter switches on; rows 1 to 6 come from
// the master table.
const ParameterDescriptor SpringReverbEngine::parameters[numParameters] = {
    { Curve::linear, 0.0f, 10.0f, "Drive", nullptr },
    masterParameterTable[MasterParam::dryLevel],
    masterParameterTable[MasterParam::wetLevel],
    masterParameterTable[MasterParam::dryLeftPan],
    masterParameterTable[MasterParam::dryRightPan],
    masterParameterTable[MasterParam::wetLeftPan],
    masterParameterTable[MasterParam::wetRightPan],
    { Curve::roundedLinear, 0.0f, 2.0f, "Model", nullptr },
    { Curve::linear, 2.0f, 6.0f, "Time", nullptr },
    { Curve::linear, -100.0f, 100.0f, "Boingy", nullptr },
    { Curve::linear, -100.0f, 100.0f, "Bright", nullptr },
    { Curve::linear, -100.0f, 100.0f, "Tension", nullptr },
    // The EQ rows of a spring: narrower than the EQ section's.
    { Curve::roundedLinear, 0.0f, 1.0f, "EQon", nullptr },
    { Curve::linear, -15.0f, 15.0f, "P1 Gain", nullptr },
    { Curve::exponential, 100.0f, 5000.0f, "P1 Freq", nullptr },
    { Curve::exponential, 0.2f, 10.0f, "P1 Q", nullptr },
    { Curve::linear, -15.0f, 15.0f, "P2 Gain", nullptr },
    { Curve::exponential, 200.0f, 15000.0f, "P2 Freq", nullptr },
    { Curve::exponential, 0.2f, 10.0f, "P2 Q", nullptr },
};

// applyParameter maps each EQ row to the EQ section by its offset from eqOn, so the two spans must
// be the same length.
static_assert (SpringReverbEngine::band2Q - SpringReverbEngine::eqOn == EqParam::band2Q - EqParam::on,
               "the spring's EQ rows follow the EQ section's order");

namespace
{
    void balanceGains (SmoothedLevel& balance, float& left, float& right) noexcept
    {
        linearBalanceGains (balance.next(), left, right);
    }
}

SpringReverbEngine::SpringReverbEngine()
    : spring (std::make_unique<SpringReverb> (1))
{
    setParameterTable (parameters, numParameters);
    // The engine has no Mix row, so this full-wet setting holds for the object's life.
    spring->setParameterNormalValue (SpringReverb::mix, 1.0f, 0);
    prepare (44100.0f, 2, 2);
}

SpringReverbEngine::~SpringReverbEngine() = default;

void SpringReverbEngine::reset()
{
    spring->reset();
    wetEq.reset();
    for (auto& meter : outputMeters)
        meter.reset();
}

void SpringReverbEngine::prepare (float rate, int inputs, int outputs)
{
    // At least one input, so input[0] is always read; zero outputs is allowed, and process then
    // runs the spring but writes nothing.
    numInputs = std::clamp (inputs, 1, 2);
    numOutputs = std::clamp (outputs, 0, 2);
    sampleRate = rate;
    spring->prepare (rate, numInputs, numOutputs);
    wetEq.setSampleRate (rate);
}

const ParameterDescriptor* SpringReverbEngine::getParameterInfo (ParameterTableInfo* info)
{
    const ParameterDescriptor* table = ReverbAlgorithm::getParameterInfo (info);
    if (info != nullptr)
        info->flag = 0;
    return table;
}

void SpringReverbEngine::setActive (int flag)
{
    storeActiveFlag (flag);
}

void SpringReverbEngine::applyParameter (int index, float user, float normal)
{
    switch (index)
    {
        case drive:   spring->setParameterNormalValue (SpringReverb::drive, normal, 0); break;
        case time:    spring->setParameterNormalValue (SpringReverb::time, normal, 0); break;
        case boingy:  spring->setParameterNormalValue (SpringReverb::boingy, normal, 0); break;
        case bright:  spring->setParameterNormalValue (SpringReverb::bright, normal, 0); break;
        case tension: spring->setParameterNormalValue (SpringReverb::tension, normal, 0); break;
        case model:   spring->setParameterUserValue (SpringReverb::model, user, 0); break;

        // Normal 0, the bottom of the row, mutes exactly instead of taking whatever gain the row's
        // lowest dB value gives.
        case dryLevel: dryGain.target = normal == 0.0f ? 0.0f : decibelsToGain (user); break;
        case wetLevel: wetGain.target = normal == 0.0f ? 0.0f : decibelsToGain (user); break;
        // Pans are stored as user values; balanceGains turns them into left and right gains each
        // block.
        case dryLeftPan:  dryLeftBalance.target = user; break;
        case dryRightPan: dryRightBalance.target = user; break;
        case wetLeftPan:  wetLeftBalance.target = user; break;
        case wetRightPan: wetRightBalance.target = user; break;

        // The EQ rows in the EQ section's order.
        case eqOn:
        case band1Gain:
        case band1Frequency:
        case band1Q:
        case band2Gain:
        case band2Frequency:
        case band2Q:
            // The offset carries over: band1Q, three rows past eqOn, sets the EQ value three past
            // EqParam::on.
            wetEq.setValue (EqParam::on + (index - eqOn), user);
            break;
        default: break;
    }
}

void SpringReverbEngine::mixStereo (AudioBlock* output, const float* inLeft, const float* inRight,
                                    float wetLevelNow, float dryLevelNow) noexcept
{
    float* outLeft = output[0].data();
    float* outRight = output[1].data();
    float l, r;

    balanceGains (wetLeftBalance, l, r);
    // blockScale overwrites, so the output needs no clearing; the three terms below accumulate
    // onto it.
    blockScale (outLeft, wet[0].data(), wetLevelNow * l);
    blockScale (outRight, wet[0].data(), wetLevelNow * r);

    balanceGains (wetRightBalance, l, r);
    blockAccumulateScaled (outLeft, wet[1].data(), wetLevelNow * l);
    blockAccumulateScaled (outRight, wet[1].data(), wetLevelNow * r);

    balanceGains (dryLeftBalance, l, r);
    blockAccumulateScaled (outLeft, inLeft, dryLevelNow * l);
    blockAccumulateScaled (outRight, inLeft, dryLevelNow * r);

    balanceGains (dryRightBalance, l, r);
    blockAccumulateScaled (outLeft, inRight, dryLevelNow * l);
    blockAccumulateScaled (outRight, inRight, dryLevelNow * r);
}

void SpringReverbEngine::process (AudioBlock* output, const AudioBlock* input, int)
{
    // The spring runs every block, even inactive or with no outputs; with one output it fills only
    // wet[0], and only mixStereo reads wet[1].
    spring->process (wet, input, 0);

    // Off, both bands are unity: nothing to filter.
    if (wetEq.isOn())
        wetEq.process (wet, numOutputs);

    // Both gains are read once per block before any branch, whether the result is heard or not.
    const float wetLevelNow = wetGain.next();
    const float dryLevelNow = dryGain.next();
    const float* inLeft = input[0].data();
    // With one input the right pointer is the left input, so both dry balances spread the same
    // signal.
    const float* inRight = input[numInputs > 1 ? 1 : 0].data();

    if (numOutputs == 0)
        return;

    if (isActive() == 0)
    {
        output[0].copySamplesFrom (inLeft);
        if (numOutputs > 1)
            output[1].copySamplesFrom (inRight);
    }
    else if (numOutputs == 1)
    {
        blockScale (output[0].data(), wet[0].data(), wetLevelNow);
        blockAccumulateScaled (output[0].data(), inLeft, dryLevelNow);
    }
    else
    {
        mixStereo (output, inLeft, inRight, wetLevelNow, dryLevelNow);
    }

    // Peaks come from the final output, so the meter follows the passthrough too while inactive.
    outputMeters[0].update (blockPeak (output[0].data()));
    if (numOutputs > 1)
        outputMeters[1].update (blockPeak (output[1].data()));
}

float SpringReverbEngine::getMeterLevel (int index)
{
    const bool stereo = numOutputs > 1;
    if (index == 0)
    {
        const float left = spring->getMeterLevel (0);
        // In mono only the left meter is read, and so only the left one is cleared.
        return stereo ? std::max (left, spring->getMeterLevel (1)) : left;
    }
    if (index == 1)
    {
        const float left = outputMeters[0].readDecibelsAndReset();
        return stereo ? std::max (left, outputMeters[1].readDecibelsAndReset()) : left;
    }
    return 0.0f;
}
