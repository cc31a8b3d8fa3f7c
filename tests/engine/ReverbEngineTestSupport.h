#pragma once

#include "engine/ReverbEngine.h"
#include "tests/support/TestSignals.h"

#include <memory>
#include <vector>

// Stand-in algorithms for engine tests: they pass the input through with a
// gain (or put out a constant), record what the engine does to them and,
// in the source slot, offer a dry matrix.
class ProbeAlgorithm : public ReverbAlgorithm
{
public:
    enum Row { wetRow, dryRow, gainRow, constantRow, numRows };

    explicit ProbeAlgorithm (int reverbType);

    void reset() override { ++resets; }
    void prepare (float rate, int inputs, int outputs) override;
    void setTempo (float bpm) override;
    void process (AudioBlock* output, const AudioBlock* input, int flag) override;
    const float* getDryMatrix() const noexcept override { return hasMatrix ? matrix : nullptr; }

    int type;
    int resets = 0;
    int processCalls = 0;
    float preparedRate = 0.0f;
    float wet = -1.0f, dry = -1.0f;
    float gain = 1.0f;
    float constant = 0.0f; // used in place of the input when not 0
    bool hasMatrix = false;
    float matrix[4] = { 1.0f, 0.0f, 0.0f, 1.0f };

    // Types in the order setTempo reached them, across all probes.
    static std::vector<int> tempoLog;

protected:
    void applyParameter (int index, float userValue, float normalValue) override;
};

// Builds a ProbeAlgorithm for every type; the source slot has a dry matrix.
std::unique_ptr<ReverbAlgorithm> createProbeAlgorithm (int reverbType);

ProbeAlgorithm& probeOf (ReverbEngine& engine, int reverbType);

// A stereo host around one engine, with buffers that show any write past n.
struct StereoHost
{
    static constexpr float untouched = 12345.0f;

    explicit StereoHost (ReverbEngine& e) : engine (e) {}

    // Processes n samples of in into out (both resized as needed); samples
    // past n in the output buffers must stay untouched.
    void run (const std::vector<float>& inL, const std::vector<float>& inR,
              std::vector<float>& outL, std::vector<float>& outR, int offset, int n);

    // Runs blocks of 32 samples of the constant pair (l, r); returns the last
    // block's output samples 31 of each channel.
    void runConstant (float l, float r, int numBlocks, float* lastL = nullptr, float* lastR = nullptr);

    ReverbEngine& engine;
};

// Dry path as a plain copy: wet off, dry 0 dB, dry pans hard left and right.
void setIdentityDryPath (ReverbEngine& engine);

// Wet path alone, unpanned: dry off, wet 0 dB, wet pans hard left and right.
void setWetPathOnly (ReverbEngine& engine);

// The level of the noise the engine tests feed: loud, below full scale.
constexpr float testNoiseLevel = 0.9f;
