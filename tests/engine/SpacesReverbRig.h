#pragma once

// Drives a spaces reverb the way the engine does (32-sample blocks, the noise
// floor on every input block) and measures what comes out.

#include "engine/dsp/BiquadFilter.h"
#include "tests/support/DecayTime.h"
#include "engine/SpacesReverb.h"

#include <cmath>
#include <memory>
#include <vector>

namespace spaces_rig
{
    // The two instances, as SpacesReverb's constructor takes them.
    constexpr int smallSpaces = 0;
    constexpr int largeSpaces = 1;

    struct Stereo
    {
        std::vector<double> left, right;
    };

    class Rig
    {
    public:
        Rig (int large, float sampleRate, int numOutputs = 2)
            : reverb (std::make_unique<SpacesReverb> (large)), rate (sampleRate)
        {
            reverb->prepare (sampleRate, 2, numOutputs);
        }

        void set (const char* name, float userValue)
        {
            reverb->setParameterUserValue (reverb->findParameter (name), userValue, 0);
        }

        void setNormal (const char* name, float normalValue)
        {
            reverb->setParameterNormalValue (reverb->findParameter (name), normalValue, 0);
        }

        // Lets the smoothed levels reach their targets, then empties the lines.
        void settle()
        {
            AudioBlock in[2], out[2];
            for (int i = 0; i < 400; ++i)
                reverb->process (out, in, 0);
            reverb->reset();
        }

        // Runs `length` samples of input (as produced by inputAt) and returns
        // the output; the right output stays empty with one output.
        template <typename Input>
        Stereo run (int length, Input inputAt)
        {
            Stereo result;
            AudioBlock in[2], out[2];
            const auto& floor = noiseFloorBlock();
            for (int start = 0; start < length; start += AudioBlock::size)
            {
                for (int k = 0; k < AudioBlock::size; ++k)
                {
                    float left = 0.0f, right = 0.0f;
                    inputAt (start + k, left, right);
                    in[0][k] = left + floor[k];
                    in[1][k] = right + floor[k];
                }
                out[1].clear();
                reverb->process (out, in, 0);
                for (int k = 0; k < AudioBlock::size; ++k)
                {
                    result.left.push_back (out[0][k]);
                    result.right.push_back (out[1][k]);
                }
            }
            return result;
        }

        Stereo impulseResponse (int length, float leftGain = 1.0f, float rightGain = 1.0f)
        {
            settle();
            return run (length, [=] (int n, float& l, float& r) {
                l = n == 0 ? leftGain : 0.0f;
                r = n == 0 ? rightGain : 0.0f;
            });
        }

        std::unique_ptr<SpacesReverb> reverb;
        float rate;
    };

    // An octave band around `centre`: two second-order high-passes and two
    // low-passes at centre / sqrt 2 and centre * sqrt 2.
    inline std::vector<double> octaveBand (const std::vector<double>& signal, double centre, float rate)
    {
        BiquadFilter stages[4] {};
        for (int i = 0; i < 4; ++i)
        {
            stages[i].setSampleRate (rate);
            if (i < 2)
                stages[i].setHighPass ((float) (centre / 1.41421356), 1.41421356f);
            else
                stages[i].setLowPass ((float) (centre * 1.41421356), 1.41421356f);
        }

        std::vector<double> out (signal.size());
        alignas (16) float block[AudioBlock::size];
        for (size_t start = 0; start + AudioBlock::size <= signal.size(); start += AudioBlock::size)
        {
            for (int k = 0; k < AudioBlock::size; ++k)
                block[k] = (float) signal[start + (size_t) k];
            for (auto& stage : stages)
                stage.processInPlace (block);
            for (int k = 0; k < AudioBlock::size; ++k)
                out[start + (size_t) k] = block[k];
        }
        return out;
    }

    // Reverberation time (T20) of a response.
    inline double reverberationTime (const std::vector<double>& response, double rate)
    {
        return decaytime::decayTime (decaytime::energyOf (response), rate);
    }

    inline double energy (const std::vector<double>& signal, size_t from = 0, size_t to = (size_t) -1)
    {
        double sum = 0.0;
        for (size_t i = from; i < signal.size() && i < to; ++i)
            sum += signal[i] * signal[i];
        return sum;
    }

    inline int firstNonZero (const std::vector<double>& signal, double threshold = 1e-6)
    {
        for (size_t i = 0; i < signal.size(); ++i)
            if (std::abs (signal[i]) > threshold)
                return (int) i;
        return -1;
    }
}
