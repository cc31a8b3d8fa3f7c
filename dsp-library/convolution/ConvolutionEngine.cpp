/*
 * Builds convolution channels from a 44.1 kHz response on the loading thread and plays them on the
 * audio thread, crossfading linearly from one response to the next. A load builds a Pair of
 * channels and publishes it through pending. At the start of a block takeCommands moves it into
 * current, next or queued. Pairs the audio thread lets go of enter the retired ring, and only the
 * loader deletes them.
 */
#include "dsp-library/convolution/ConvolutionEngine.h"
#include "dsp-library/io/FractionalResampler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
    constexpr float referenceRate = 44100.0f;
    constexpr float crossfadeSeconds = 0.2f;
    constexpr int shortestResponse = 32;

    struct Layout { int above; int stages; int multipliers[3]; };
    constexpr Layout layouts[] = {
        { 393216, 4, { 8, 16, 8 } },
        { 196608, 3, { 16, 16, 8 } },
        { 98304, 3, { 8, 16, 8 } },
        { 24576, 3, { 8, 8, 8 } },
        { 12288, 2, { 16, 8, 0 } },
        { 1536, 2, { 8, 8, 0 } },
        { 0, 2, { 4, 2, 0 } },
    };

    int resampledLength (int count, float rate) noexcept
    {
        // The channel runs at half the host rate above HalfRateConvolver::highestFullRate, so the
        // length is counted at the channel's own rate: a channel rate of 48000 turns 44100 samples
        // into 48000.
        const float channelRate = rate > HalfRateConvolver::highestFullRate ? rate / 2.0f : rate;
        return channelRate == referenceRate ? count : (int) ((double) count * channelRate / referenceRate);
    }
}

bool ConvolutionEngineChannel::build (const float* samples, int count, float rate)
{
    core.setRate (rate);
    const int base = core.convolverBlock();
    const float channelRate = core.convolverRate (rate);
    const int length = resampledLength (count, rate);
    if (length < 1)
        return false;

    // layouts runs from the highest threshold down, so the first one the length exceeds is taken:
    // 20000 samples pass 12288 and get two stages with multipliers 16 and 8. Any length of at
    // least 1 passes the last entry, so one layout is always tried.
    for (const auto& layout : layouts)
        if (length > layout.above)
        {
            if (! core.convolver().configure (base, layout.stages, layout.multipliers, length, base))
                return false;
            break;
        }

    if (channelRate == referenceRate)
    {
        core.convolver().loadImpulse (samples);
    }
    else
    {
        // One leading and three trailing zeros; the resampler reads no further.
        std::vector<float> padded ((size_t) count + 4, 0.0f);
        std::memcpy (padded.data() + 1, samples, sizeof (float) * (size_t) count);
        std::vector<float> response ((size_t) length);
        FractionalResampler resampler;
        resampler.reset();
        // A step of 44100 / channelRate (0.91875 at 48 kHz) reads the response slower than it
        // writes, so length outputs span the count stored samples.
        resampler.setStep (referenceRate / channelRate);
        resampler.process (response.data(), length, padded.data(), (int) padded.size());
        core.convolver().loadImpulse (response.data());
    }
    reset();
    return true;
}

void ConvolutionEngineChannel::process (float* out, const float* in) noexcept
{
    core.process (out, in);
}

void ConvolutionEngineChannel::reset() noexcept
{
    core.reset();
}

ConvolutionEngine::~ConvolutionEngine()
{
    delete current;
    delete next;
    delete queued;
    delete pending.exchange (nullptr);
    freeRetired();
}

void ConvolutionEngine::setFormat (float rate, int channels) noexcept
{
    sampleRate = rate;
    channelCount = channels;
    // Each block adds its share of 0.2 s. At 48 kHz a fade spans 9600 samples, which is 9600 /
    // AudioBlock::size blocks. A rate of zero or below gives a step of 1, which ends a fade in one
    // block.
    gainStep = rate > 0.0f ? (float) AudioBlock::size / (rate * crossfadeSeconds) : 1.0f;
}

bool ConvolutionEngine::loadImpulse (const float* const* samples, int count)
{
    // Freeing first leaves the audio thread room in the retired ring.
    freeRetired();
    if (count < shortestResponse)
    {
        // Empty from the next block on: a load not yet taken goes too.
        delete pending.exchange (nullptr, std::memory_order_acq_rel);
        clearRequested.store (true, std::memory_order_release);
        return true;
    }

    const int channels = channelCount >= 2 ? 2 : 1;
    if (samples == nullptr || samples[0] == nullptr || (channels == 2 && samples[1] == nullptr)
        || resampledLength (count, sampleRate) > maxResponseLength)
        return false;

    auto pair = std::make_unique<Pair>();
    try
    {
        for (int c = 0; c < channels; ++c)
        {
            pair->channel[c] = std::make_unique<ConvolutionEngineChannel>();
            // If build fails or throws bad_alloc, the unique_ptr frees the channels built so far,
            // and pending keeps what it held.
            if (! pair->channel[c]->build (samples[c], count, sampleRate))
                return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // Cleared before publishing, so that a short load not yet taken is dropped and the new pair is
    // taken against whatever plays. A pending pair that this replaces is deleted here, on the
    // loader.
    clearRequested.store (false, std::memory_order_release);
    delete pending.exchange (pair.release(), std::memory_order_acq_rel);
    freeRetired();
    return true;
}

int ConvolutionEngine::freeRetiredSlots() const noexcept
{
    // The indices only grow, and their difference is the number of pairs waiting: with 8 slots and
    // 3 waiting, this gives 5.
    return maxRetiredPairs - (retiredWrite.load (std::memory_order_relaxed) - retiredRead.load (std::memory_order_acquire));
}

int ConvolutionEngine::retiredCount() const noexcept
{
    return retiredWrite.load (std::memory_order_acquire) - retiredRead.load (std::memory_order_acquire);
}

bool ConvolutionEngine::retire (Pair* pair) noexcept
{
    if (pair == nullptr)
        return true;
    if (freeRetiredSlots() <= 0)
        return false;
    const int write = retiredWrite.load (std::memory_order_relaxed);
    // The slot is written before the release store of the index, so the loader that acquires the
    // index also sees the pointer.
    retired[write % maxRetiredPairs] = pair;
    retiredWrite.store (write + 1, std::memory_order_release);
    return true;
}

void ConvolutionEngine::freeRetired() noexcept
{
    int read = retiredRead.load (std::memory_order_relaxed);
    const int write = retiredWrite.load (std::memory_order_acquire);
    for (; read != write; ++read)
    {
        delete retired[read % maxRetiredPairs];
        retired[read % maxRetiredPairs] = nullptr;
        retiredRead.store (read + 1, std::memory_order_release);
    }
}

// Commands are taken only when the retired list has room for all that they
// can retire (three pairs), so nothing is ever dropped; the loader frees the
// list at every load, which keeps it far from full.
void ConvolutionEngine::takeCommands() noexcept
{
    constexpr int mostRetiredByOneCommand = 3;
    if (freeRetiredSlots() < mostRetiredByOneCommand)
        return;

    // The relaxed load spares blocks without a request the read-modify-write. The exchange
    // consumes each request once.
    if (clearRequested.load (std::memory_order_relaxed) && clearRequested.exchange (false, std::memory_order_acq_rel))
    {
        retire (current);
        retire (next);
        retire (queued);
        current = next = queued = nullptr;
        playState = -1;
        gain = 0.0f;
    }

    if (pending.load (std::memory_order_relaxed) == nullptr)
        return;
    Pair* incoming = pending.exchange (nullptr, std::memory_order_acq_rel);
    if (incoming == nullptr)
        return;
    // When empty, the pair plays at once. When playing, a crossfade starts from gain 0. When
    // crossfading, the pair waits as queued, and any pair already waiting is retired unheard.
    if (playState == -1)
    {
        current = incoming;
        playState = 0;
    }
    else if (playState == 0)
    {
        next = incoming;
        gain = 0.0f;
        playState = 1;
    }
    else
    {
        retire (queued);
        queued = incoming;
    }
}

// A pair built for fewer channels than the format now asks for gives silence
// on the channel it lacks.
void ConvolutionEngine::processChannel (Pair& pair, int c, const float* in, float* out) noexcept
{
    if (pair.channel[c] != nullptr)
        pair.channel[c]->process (out, in);
    else
        std::memset (out, 0, sizeof (float) * AudioBlock::size);
}

void ConvolutionEngine::process (AudioBlock* outputPair, const AudioBlock* inputPair) noexcept
{
    takeCommands();
    const int channels = channelCount >= 2 ? 2 : 1;

    // Empty passes the input through. With one channel, only the first output block is written.
    if (playState == -1)
    {
        for (int c = 0; c < channels; ++c)
            outputPair[c].copyFrom (inputPair[c]);
        return;
    }

    if (playState == 0)
    {
        for (int c = 0; c < channels; ++c)
            processChannel (*current, c, inputPair[c].data(), outputPair[c].data());
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        // Both pairs run in every crossfade block, so each convolver keeps its history. Gain rises
        // only after the block, so the first crossfade block is entirely the old pair.
        processChannel (*current, c, inputPair[c].data(), outputPair[c].data());
        processChannel (*next, c, inputPair[c].data(), scratch.data());
        for (int i = 0; i < AudioBlock::size; ++i)
            outputPair[c][i] = outputPair[c][i] * (1.0f - gain) + scratch[i] * gain;
    }
    gain = std::min (gain + gainStep, 1.0f);
    // The crossfade ends once the old pair can be handed back; until then the
    // new one simply plays at full gain.
    if (gain >= 1.0f && retire (current))
    {
        gain = 0.0f;
        // A queued pair becomes next and starts a new crossfade at gain 0 at once; with none
        // queued, plain playing resumes.
        current = next;
        next = queued;
        queued = nullptr;
        playState = next != nullptr ? 1 : 0;
    }
}

void ConvolutionEngine::reset() noexcept
{
    // Only history is cleared; the pairs stay loaded and pending is left as it is.
    for (Pair* pair : { current, next, queued })
        if (pair != nullptr)
            for (auto& channel : pair->channel)
                if (channel != nullptr)
                    channel->reset();
}
