/*
 * Lets a caller hand host blocks of any length to an owned ReverbAlgorithm by routing them through
 * a HostBlockDriver, whose callback runs the algorithm's block-level process with flag 0. prepare
 * records the channel counts that process later passes to the driver, and reset clears the
 * algorithm and the driver together. The parameter, tempo, meter, activity and dry-matrix calls
 * forward to the algorithm unchanged. PlainBlockingAdapter drives a borrowed algorithm the same
 * way, with the channel counts fixed at two in and two out.
 */
#include "dsp-library/hosting/BlockingAdapter.h"

#include <stdexcept>

BlockingAdapter::BlockingAdapter (std::unique_ptr<ReverbAlgorithm> algorithmToOwn)
    : algorithm (std::move (algorithmToOwn))
{
    // Every other method dereferences algorithm without a check, so this is the only place a null
    // algorithm is refused.
    if (algorithm == nullptr)
        throw std::invalid_argument ("BlockingAdapter needs an algorithm");
}

void BlockingAdapter::prepare (float sampleRate, int newInputs, int newOutputs)
{
    // process passes these counts to the driver; until prepare runs they keep their defaults of 2
    // and 2.
    numInputs = newInputs;
    numOutputs = newOutputs;
    algorithm->prepare (sampleRate, newInputs, newOutputs);
}

void BlockingAdapter::reset()
{
    // Both are reset so that the algorithm's state and the driver's queue start over together.
    algorithm->reset();
    driver.reset();
}

void BlockingAdapter::process (float* const* outputs, const float* const* inputs, int numSamples)
{
    // The callback captures only the algorithm reference, and each call passes flag 0 whatever
    // block the driver hands over.
    ReverbAlgorithm& a = *algorithm;
    driver.process (outputs, inputs, numInputs, numOutputs, numSamples,
                    [&a] (AudioBlock* outputPair, const AudioBlock* inputPair) { a.process (outputPair, inputPair, 0); });
}

const ParameterDescriptor* BlockingAdapter::getParameterInfo (ParameterTableInfo* info)
{
    return algorithm->getParameterInfo (info);
}

float BlockingAdapter::setParameterNormalValue (int index, float normalValue, int convertOnly)
{
    return algorithm->setParameterNormalValue (index, normalValue, convertOnly);
}

float BlockingAdapter::setParameterUserValue (int index, float userValue, int queryOnly)
{
    return algorithm->setParameterUserValue (index, userValue, queryOnly);
}

void BlockingAdapter::setTempo (float bpm) { algorithm->setTempo (bpm); }

// Unlike process, this passes the caller's flag through and bypasses the driver.
void BlockingAdapter::processBlock (AudioBlock* output, const AudioBlock* input, int flag)
{
    algorithm->process (output, input, flag);
}

float BlockingAdapter::getMeterLevel (int index) { return algorithm->getMeterLevel (index); }
void BlockingAdapter::setActive (int flag) { algorithm->setActive (flag); }
const float* BlockingAdapter::getDryMatrix() const noexcept { return algorithm->getDryMatrix(); }

void PlainBlockingAdapter::process (float* const* outputs, const float* const* inputs, int numSamples)
{
    // The counts are always 2 and 2, and the algorithm is neither prepared nor reset here; its
    // owner does that.
    ReverbAlgorithm& a = algorithm;
    driver.process (outputs, inputs, 2, 2, numSamples,
                    [&a] (AudioBlock* outputPair, const AudioBlock* inputPair) { a.process (outputPair, inputPair, 0); });
}
