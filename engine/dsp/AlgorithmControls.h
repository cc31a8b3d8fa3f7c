#pragma once

#include <cmath>

class AudioBlock;
class BiquadFilter;

// Small control-rate pieces that the reverb algorithms share: level
// smoothing, the fade around a network rebuild, free or tempo-synced
// predelay, the spin/wander sweep, the input band-pass and the wet/dry mix.

// A level that moves 0.08 of the way to its target once per block and snaps to
// exactly 0, so that a silenced path stops contributing rather than lingering
// as denormal dust.
struct SmoothedLevel
{
    float target = 1.0f;
    float current = 1.0f;

    // Inline: the engine steps several of these every block.
    float next() noexcept
    {
        current += (target - current) * 0.08f;
        if (std::fabs (current) < 1.0e-6f)
            current = 0.0f;
        return current;
    }
};

// A gain that glides to its target along a smooth curve (two of those
// one-pole steps in series, so it sets off and arrives without a corner),
// settling on the target exactly in about 0.2 s at 44.1 kHz. Ramped within
// each block it moves a running signal's gain without a click.
struct GlidingGain
{
    float target = 1.0f;
    float middle = 1.0f;
    float current = 1.0f;

    void jumpTo (float value) noexcept { target = middle = current = value; }
    bool isSettled() const noexcept { return current == target && middle == target; }
    float next() noexcept;
};

// Fades an algorithm out, lets it rebuild and clear its network at silence,
// and fades it back in. The level scales the algorithm's input and wet output.
// Silence is the floor level (0 unless a network wants a little signal kept).
class RebuildFade
{
public:
    explicit RebuildFade (float floorLevel = 0.0f) noexcept : floor (floorLevel) {}

    // Fade time in seconds each way, at the running rate.
    void setFadeTime (float seconds, float sampleRate) noexcept;

    // Starts (or restarts from the present level) the fade out.
    void start() noexcept { state = fadingOut; }

    // Moves one block on and returns the level for it. In the block in which
    // the level reaches 0 (once per fade), calls rebuild(): the network is
    // rebuilt and cleared while silent.
    template <typename Rebuild>
    float advance (Rebuild&& rebuild)
    {
        if (reachesSilence())
            rebuild();
        return level;
    }

    // The same step as a ramp: the block's gain moves from `from` (its first
    // sample) to `to` (reached as the next block starts), so a fade never
    // steps once per block. `silent` is set in the one block whose ramp ends
    // at the floor: its owner rebuilds after processing it, so the network
    // is cleared while nothing of it is heard.
    struct Ramp
    {
        float from, to;
        bool silent;
    };

    Ramp advanceRamp() noexcept
    {
        const float from = level;
        const bool silent = reachesSilence();
        return { from, level, silent };
    }

    // Ends any fade at once: level 1, idle.
    void finish() noexcept
    {
        state = idle;
        level = 1.0f;
    }

    float getLevel() const noexcept { return level; }
    bool isIdle() const noexcept { return state == idle; }

    // 0 idle, 1 fading out, 2 fading in.
    int getState() const noexcept { return state; }

private:
    enum State { idle = 0, fadingOut = 1, fadingIn = 2 };

    bool reachesSilence() noexcept;

    float floor;
    int state = idle;
    float level = 1.0f;
    float step = 0.0f;
};

// Predelay time: free in seconds, or a note value at the host tempo.
class PredelayTime
{
public:
    void setSeconds (float seconds) noexcept { freeSeconds = seconds; }
    void setSync (int flag) noexcept { sync = flag; }

    // Index 0..8 selects 1/32 .. 1/2 note (dotted values between); any other
    // index keeps the present note value.
    void setNoteIndex (int index) noexcept;

    // Returns true when the tempo changed. A tempo of 0 or below (or not a
    // number) is ignored: hosts report it while stopped, and it must never
    // reach the division in the synced length.
    bool setTempo (float bpm) noexcept;

    float getTempo() const noexcept { return tempo; }
    float getNoteBeats() const noexcept { return noteBeats; }

    // The free time, or the note value at the tempo.
    double getSeconds() const noexcept;

    // Length in samples: halved while above 65535 so a slow synced note still
    // fits the line, and at least one block so the line reads what was written.
    int lengthInSamples (float sampleRate) const noexcept;

private:
    float freeSeconds = 0.0f;
    int sync = 0;
    float noteBeats = 1.0f;
    float tempo = 120.0f;
};

// The slow sweep of the modulated taps from Spin and Wander (both 0..1):
// rate 0.1..2 Hz, depth in samples, deeper at slower rates, at most 64.
struct Sweep
{
    static constexpr int deepest = 64;

    float rate;
    int depth;
};

Sweep sweepFromSpinAndWander (float spin, float wander) noexcept;

// A high-pass at low in series with a low-pass at high (Hz), at the filter's
// sample rate; only the upper corner is prewarped.
void designBandPass (BiquadFilter& filter, float low, float high) noexcept;

// The diffuse section shared by the spaces and source-position reverbs:
// its input tone (a low cut at loCut Hz whose stop band sits at loDump dB, in
// series with a low-pass at hiCut Hz), the Hi Soften corner from its normal
// value, and the gains of each side's three input allpasses from Rev Diffuse.
void designReverbTone (BiquadFilter& tone, float loCut, float loDumpDb, float hiCut) noexcept;
float hiSoftenFrequency (float normal) noexcept;
float inputDiffusionGain (float normal) noexcept;

// Left -e, e, -e; right -e, -e, -e (e the gain above). Any line with
// setGain: the source hands its allpasses' blocks to a fused pass.
template <typename Line>
void setInputDiffusion (Line* left, Line* right, float normal) noexcept
{
    const float e = inputDiffusionGain (normal);
    left[0].setGain (-e);
    left[1].setGain (e);
    left[2].setGain (-e);
    for (int i = 0; i < 3; ++i)
        right[i].setGain (-e);
}

// The channels of one block; with one input, both sides read it.
struct StereoChannels
{
    const float* inLeft;
    const float* inRight;
    float* left;
    float* right;
};

StereoChannels stereoChannels (AudioBlock* output, const AudioBlock* input, int numInputs) noexcept;

// out = the input's mono sum (a stereo input halved) times gain.
void monoSum (float* out, const AudioBlock* input, int numInputs, float gain) noexcept;

// out = out * wetGain + dryIn * dryGain over one block.
void mixWetAndDry (float* out, const float* dryIn, float wetGain, float dryGain) noexcept;

// The rate at which the spaces and source reverbs' fixed sample counts are
// given (tap delays, the 1600 samples of a decay pass); they are converted to
// the running rate so that every rate sounds the same.
constexpr float referenceSampleRate = 44100.0f;

// Their shortest predelay: 32 samples at the reference rate, the same time at
// higher rates, and never less than the one block the line needs.
int shortestPredelaySamples (float sampleRate) noexcept;
