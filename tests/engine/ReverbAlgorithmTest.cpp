// What every reverb algorithm of the effect does alike, measured on each of
// them: reset leaves nothing to hear, any setting at any rate it runs at
// stays bounded and dies away, a rebuild fades out to silence and back
// without a click or an allocation, and the predelay moves the onset by its
// time, free or synced. What sets one algorithm apart lives in its own file.

#include "engine/AlgorithmSlots.h"
#include "tests/support/ClickMeasure.h"
#include "tests/support/RealtimeProbe.h"
#include "tests/engine/ReverbMeasure.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace reverbmeasure;

namespace
{
    using Configure = std::function<void (ReverbAlgorithm&)>;

    void setNormal (ReverbAlgorithm& algorithm, const char* name, float normalValue)
    {
        const int index = algorithm.findParameter (name);
        ASSERT_GE (index, 0) << name;
        algorithm.setParameterNormalValue (index, normalValue, 0);
    }

    // What sets the algorithms apart in the behaviour they share.
    struct Traits
    {
        ReverbType type;
        const char* name;

        // What the algorithm itself keeps sounding in silence: the noise
        // floor it feeds to paths that would otherwise decay into denormal
        // numbers (0: nothing at all).
        float ownNoiseFloor;

        // The parameter whose new value rebuilds the network through a fade,
        // the values the tests move it between, the fade's time each way,
        // the level left at the bottom of the fade (of the level before it;
        // 0 is exact silence), how long after the bottom the reverb is heard
        // again, whether the present value rebuilds too, and what leaves the
        // rebuilt network the only sound (its early sound off).
        const char* rebuildParameter;
        std::vector<float> rebuildValues;
        float fadeSeconds;
        float fadeBottom;
        int recoverySamples;
        bool sameValueRebuilds;
        Configure rebuiltNetworkOnly;

        // The loudest a rebuild may sound above a few kHz, with low sines in
        // (dBFS). The hall and the spaces reverbs ramp their fade gain sample
        // by sample; the plate, room and inverse reverbs step it once per
        // block, a faint zipper; the source reverb fades its output only, so
        // its rebuilt loops hear the input start at once and that onset comes
        // round again after the fade. Each is held here at what it measures.
        double clickCeilingDb;

        // What keeps the onset in place but for the predelay (no swept taps),
        // how far it may still move, and the longest predelay the line holds.
        Configure steadyOnset;
        int onsetTolerance;
        int longestPredelay;

        // Shortens the tail as far as the setting allows (given the user
        // values it set) and returns the seconds after which it must lie
        // below -100 dBFS.
        std::function<float (ReverbAlgorithm&, const std::vector<float>& userValues, float rate)> shortenTail;
    };

    const Configure nothing = [] (ReverbAlgorithm&) {};
    const Configure earlySoundOff = [] (ReverbAlgorithm& a) { setNormal (a, "Early Level", 0.0f); };

    // The band decays multiply Time; twice the longest band's RT60 brings
    // it 120 dB down.
    float shortenSpacesTail (ReverbAlgorithm& a, const std::vector<float>& user, float)
    {
        const float time = 1.5f;
        set (a, "Time", time);
        float longest = 0.0f;
        for (const char* band : { "Lo Decay", "Lo Mid Decay", "Hi Mid Decay", "Hi Decay" })
            longest = std::max (longest, user[(size_t) a.findParameter (band)]);
        return 1.5f + 2.0f * time * longest;
    }

    // The small and the large spaces reverbs alike.
    Traits spacesTraits (ReverbType type, const char* name)
    {
        return { .type = type, .name = name,
                 .ownNoiseFloor = 0.0f,
                 .rebuildParameter = "Reverb Algorithm", .rebuildValues = { 0.0f, 1.0f, 2.0f, 3.0f }, .fadeSeconds = 0.1f,
                 .fadeBottom = 0.0f, .recoverySamples = 4410 + 4000, .sameValueRebuilds = false,
                 .rebuiltNetworkOnly = earlySoundOff, .clickCeilingDb = -60.0,
                 .steadyOnset = nothing, .onsetTolerance = 0, .longestPredelay = 65535,
                 .shortenTail = shortenSpacesTail };
    }

    const Traits traitsTable[] = {
        { .type = hallReverb, .name = "Hall",
          .ownNoiseFloor = 1.0e-7f,
          // The hall fades to just above silence.
          .rebuildParameter = "Size", .rebuildValues = { 50.0f, 90.0f, 30.0f }, .fadeSeconds = 0.1f, .fadeBottom = 0.01f,
          .recoverySamples = 4410 + 2000, .sameValueRebuilds = false, .rebuiltNetworkOnly = nothing,
          .clickCeilingDb = -60.0,
          .steadyOnset = nothing, .onsetTolerance = 0, .longestPredelay = 65535,
          .shortenTail = [] (ReverbAlgorithm& a, const std::vector<float>&, float) {
              for (const char* name : { "Time", "FB Left", "FB Right" })
                  setNormal (a, name, 0.0f);
              return 3.0f;
          } },
        { .type = plateReverb, .name = "Plate",
          .ownNoiseFloor = 0.0f,
          .rebuildParameter = "Size", .rebuildValues = { 60.0f, 20.0f, 90.0f }, .fadeSeconds = 0.05f, .fadeBottom = 0.0f,
          .recoverySamples = 2205 + 2000, .sameValueRebuilds = false, .rebuiltNetworkOnly = nothing,
          .clickCeilingDb = -42.0,
          .steadyOnset = nothing, .onsetTolerance = 0, .longestPredelay = 65535,
          .shortenTail = [] (ReverbAlgorithm& a, const std::vector<float>&, float) {
              set (a, "Time", 0.5f);
              set (a, "Low", 1.0f);
              set (a, "High", 1.0f);
              set (a, "Regen", 0.0f);
              return 3.4f;
          } },
        { .type = roomReverb, .name = "Room",
          .ownNoiseFloor = 0.0f,
          .rebuildParameter = "Size", .rebuildValues = { 60.0f, 10.0f, 100.0f }, .fadeSeconds = 0.1f, .fadeBottom = 0.0f,
          .recoverySamples = 4410 + 2000, .sameValueRebuilds = false, .rebuiltNetworkOnly = nothing,
          .clickCeilingDb = -45.0,
          .steadyOnset = [] (ReverbAlgorithm& a) { set (a, "Wander", 0.0f); }, .onsetTolerance = 0, .longestPredelay = 65535,
          .shortenTail = [] (ReverbAlgorithm& a, const std::vector<float>&, float) {
              set (a, "Time", 0.2f);
              return 2.4f;
          } },
        { .type = inverseReverb, .name = "Inverse",
          .ownNoiseFloor = 0.0f,
          // The longer pattern takes a while to sound again.
          .rebuildParameter = "Time", .rebuildValues = { 0.3f, 1.0f, 0.1f }, .fadeSeconds = 0.1f, .fadeBottom = 0.0f,
          .recoverySamples = 4410 + 20000, .sameValueRebuilds = false, .rebuiltNetworkOnly = nothing,
          .clickCeilingDb = -48.0,
          // The shallowest sweep still moves the onset by a sample or two.
          .steadyOnset = [] (ReverbAlgorithm& a) { set (a, "Wander", 0.0f); set (a, "Spin", 100.0f); },
          .onsetTolerance = 2, .longestPredelay = 16383,
          // Without feedback the pattern (about 1 s at the longest Time,
          // after up to 1.5 s of predelay at low rates) ends on its own.
          .shortenTail = [] (ReverbAlgorithm&, const std::vector<float>&, float) { return 3.4f; } },
        spacesTraits (spacesSmallReverb, "SpacesSmall"),
        spacesTraits (spacesLargeReverb, "SpacesLarge"),
        { .type = sourceReverb, .name = "Source",
          // A silenced source feeds the noise floor to its unit.
          .ownNoiseFloor = 1.0e-8f,
          // Every Rev Size value, even the present one, restarts the fade.
          .rebuildParameter = "Rev Size", .rebuildValues = { 50.0f, 80.0f, 10.0f }, .fadeSeconds = 0.1f, .fadeBottom = 0.0f,
          .recoverySamples = 4410 + 4000, .sameValueRebuilds = true, .rebuiltNetworkOnly = earlySoundOff,
          .clickCeilingDb = -30.0,
          .steadyOnset = nothing, .onsetTolerance = 0, .longestPredelay = 32767,
          // The slowest channel loop sets how long the tail lasts: its loss
          // per pass is set for 1600 samples at 44.1 kHz. Twice its RT60
          // brings it 120 dB down.
          .shortenTail = [] (ReverbAlgorithm& a, const std::vector<float>& user, float rate) {
              const float revSize = user[(size_t) a.findParameter ("Rev Size")];
              const float time = user[(size_t) a.findParameter ("Time")];
              const float stretch = 1.3f * revSize / 100.0f + 0.3f;
              const float slowestLoop = std::min (stretch * 2977.0f * rate / 44100.0f, 8190.0f) + 32.0f;
              const float rt60 = time * slowestLoop / rate * 44100.0f / 1600.0f;
              return 1.4f + 2.0f * rt60;
          } },
    };

    // The rates the engine runs an algorithm at: host rates from 88.2 kHz
    // reach it halved, quartered or eighthed.
    const float algorithmRates[] = { 11025.0f, 22050.0f, 24000.0f, 32000.0f, 44100.0f, 48000.0f, 64000.0f, 88000.0f };

    std::string nameOf (const ::testing::TestParamInfo<int>& info)
    {
        for (const auto& traits : traitsTable)
            if (traits.type == info.param)
                return traits.name;
        return "Type" + std::to_string ((int) info.param);
    }

    // Where every parameter goes before the engine fixes Wet and Dry.
    enum class Extent { minimum, maximum, random };

    const char* nameOf (Extent extent)
    {
        return extent == Extent::minimum ? "every parameter at its minimum"
             : extent == Extent::maximum ? "every parameter at its maximum"
                                         : "every parameter at a random value";
    }

    // Parameterised by reverb type: every type the factory knows.
    class ReverbAlgorithms : public ::testing::TestWithParam<int>
    {
    protected:
        const Traits& traits() const
        {
            for (const auto& t : traitsTable)
                if (t.type == GetParam())
                    return t;
            throw std::logic_error ("an algorithm without traits");
        }

        // An algorithm as the engine holds it: prepared for the rate, Wet and
        // Dry where it has them at 100 and 0, the smoothed levels settled.
        std::unique_ptr<ReverbAlgorithm> make (float rate, const Configure& setup = nothing) const
        {
            auto algorithm = createReverbAlgorithm (GetParam());
            if (algorithm == nullptr)
                throw std::logic_error ("a reverb type without an algorithm");
            algorithm->prepare (rate, 2, 2);
            setup (*algorithm);
            fixWetAndDry (*algorithm);
            return algorithm;
        }

        static void fixWetAndDry (ReverbAlgorithm& algorithm)
        {
            if (const int wet = algorithm.findParameter ("Wet"); wet >= 0)
                algorithm.setParameterUserValue (wet, 100.0f, 0);
            if (const int dry = algorithm.findParameter ("Dry"); dry >= 0)
                algorithm.setParameterUserValue (dry, 0.0f, 0);
            settle (algorithm);
        }

        // Every parameter at an extent; returns the user values set.
        static std::vector<float> setEveryParameter (ReverbAlgorithm& algorithm, Extent extent, std::mt19937& random)
        {
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            std::vector<float> user ((size_t) algorithm.getNumParameters());
            for (int i = 0; i < algorithm.getNumParameters(); ++i)
            {
                const float normal = extent == Extent::minimum ? 0.0f : extent == Extent::maximum ? 1.0f : unit (random);
                user[(size_t) i] = algorithm.setParameterNormalValue (i, normal, 0);
            }
            fixWetAndDry (algorithm);
            return user;
        }

        // Renders input as the engine hands it over, with its noise floor.
        static StereoSignal renderFed (ReverbAlgorithm& algorithm, int numSamples,
                                       const std::function<void (int, float&, float&)>& input)
        {
            return render (algorithm, numSamples, withNoiseFloor (input));
        }

        static StereoSignal renderFedSilence (ReverbAlgorithm& algorithm, int numSamples)
        {
            return renderFed (algorithm, numSamples, [] (int, float& l, float& r) { l = r = 0.0f; });
        }

        static float peakOf (const StereoSignal& s, size_t from = 0, size_t to = (size_t) -1)
        {
            if (! allFinite (s.left) || ! allFinite (s.right))
                return INFINITY;
            return std::max (peak (s.left, from, to), peak (s.right, from, to));
        }
    };
}

TEST_P (ReverbAlgorithms, ResetLeavesOnlyItsOwnNoiseFloor)
{
    std::mt19937 random (3);
    for (float rate : algorithmRates)
        for (Extent extent : { Extent::minimum, Extent::maximum, Extent::random })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << nameOf (extent));
            auto algorithm = make (rate);
            setEveryParameter (*algorithm, extent, random);
            renderFed (*algorithm, (int) (0.5f * rate), burstsAndClicks (rate, random));

            algorithm->reset();
            const auto silence = render (*algorithm, (int) (2.0f * rate), [] (int, float& l, float& r) { l = r = 0.0f; });
            EXPECT_LE (peakOf (silence), traits().ownNoiseFloor);
        }
}

// With every parameter at its ends or at random points and the host's tempo
// stopped, slow or fast, under full-scale noise and clicks (with a rebuild
// halfway, as automation gives it): the output stays finite and below
// +24 dBFS, the tail left alone falls, and once shortened as far as the
// setting allows it dies below -100 dBFS.
TEST_P (ReverbAlgorithms, StaysFiniteBoundedAndDiesAwayAtEveryRate)
{
    struct Setting
    {
        Extent extent;
        float tempo; // what the host reports; 0 while stopped
    };
    const Setting settings[] = {
        { .extent = Extent::minimum, .tempo = 1.0f },
        { .extent = Extent::maximum, .tempo = 0.0f },
        { .extent = Extent::random, .tempo = 140.0f },
        { .extent = Extent::random, .tempo = 0.0f },
        { .extent = Extent::random, .tempo = 77.0f },
    };

    const auto& t = traits();
    std::mt19937 random (11);
    for (float rate : algorithmRates)
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << nameOf (setting.extent) << ", " << setting.tempo << " BPM");
            auto algorithm = make (rate);
            auto user = setEveryParameter (*algorithm, setting.extent, random);
            algorithm->setTempo (setting.tempo);

            const int rebuildAt = (int) rate / AudioBlock::size * AudioBlock::size;
            const float rebuiltTo = t.rebuildValues[(size_t) (&setting - settings) % t.rebuildValues.size()];
            const auto loudInput = burstsAndClicks (rate, random);
            const auto loud = renderFed (*algorithm, (int) (2.0f * rate), [&] (int n, float& l, float& r) {
                if (n == rebuildAt)
                    set (*algorithm, t.rebuildParameter, rebuiltTo);
                loudInput (n, l, r);
            });
            user[(size_t) algorithm->findParameter (t.rebuildParameter)] = rebuiltTo;
            EXPECT_LT (peakOf (loud), 15.85f);

            // Half-second windows of the tail left alone: the last is quieter
            // than the loudest, or already below -100 dBFS.
            const auto alone = renderFedSilence (*algorithm, (int) (8.0f * rate));
            const auto window = (size_t) (rate / 2);
            const double inaudible = 2.0 * (double) window * 1.0e-10;
            double loudest = 0.0, last = 0.0;
            for (size_t from = 0; from + window <= alone.left.size(); from += window)
            {
                last = energy (alone.left, from, from + window) + energy (alone.right, from, from + window);
                loudest = std::max (loudest, last);
            }
            EXPECT_TRUE (last <= 0.95 * loudest || last < inaudible) << last << " after the loudest " << loudest;

            set (*algorithm, "Predelay Sync", 0.0f);
            const float seconds = t.shortenTail (*algorithm, user, rate);
            const auto tail = renderFedSilence (*algorithm, (int) (seconds * rate));
            EXPECT_LT (peakOf (tail, tail.left.size() - window), 1.0e-5f);
        }
}

// Noise in both inputs: a new value fades the reverb out to silence at the
// fade's bottom, where the network is rebuilt empty, and back in. The
// present value again leaves it running, unless the algorithm rebuilds on
// every value.
TEST_P (ReverbAlgorithms, RebuildFadesOutToSilenceAndBack)
{
    const auto& t = traits();
    const float rate = 44100.0f;
    const int change = (int) rate / AudioBlock::size * AudioBlock::size; // a second of steady reverb before
    // The fade reaches its floor at the end of a block; from there the network is empty.
    const int fadeBlocks = (int) std::ceil (t.fadeSeconds * rate / AudioBlock::size);
    const auto bottom = (size_t) (change + fadeBlocks * AudioBlock::size);
    const int length = (int) bottom + t.recoverySamples + 4410;

    const auto renderWithChange = [&] (float newValue) {
        auto algorithm = make (rate, [&] (ReverbAlgorithm& a) {
            set (a, t.rebuildParameter, t.rebuildValues[0]);
            t.rebuiltNetworkOnly (a);
        });
        const auto noise = testsignals::noise (length, 5);
        return renderFed (*algorithm, length, [&] (int n, float& l, float& r) {
            if (n == change)
                set (*algorithm, t.rebuildParameter, newValue);
            l = r = noise[(size_t) n];
        });
    };

    const auto changed = renderWithChange (t.rebuildValues[1]);
    const float before = peakOf (changed, (size_t) change - (size_t) rate / 2, (size_t) change);
    const float silence = std::max (t.fadeBottom * before, t.ownNoiseFloor);
    ASSERT_GT (before, 0.01f);
    EXPECT_LE (peakOf (changed, bottom, bottom + 64), silence);
    EXPECT_GT (peakOf (changed, bottom + (size_t) t.recoverySamples), 0.1f * before);
    EXPECT_LT (peakOf (changed, (size_t) change), 1.2f * before) << "nothing in the transition is louder than the reverb before it";

    const auto same = renderWithChange (t.rebuildValues[0]);
    if (t.sameValueRebuilds)
        EXPECT_LE (peakOf (same, bottom, bottom + 64), silence);
    else
        EXPECT_GT (peakOf (same, bottom - 64, bottom + 96), 0.01f);
}

// Low sines, and the network rebuilt every half second as automation moves
// the parameter: the fades leave nothing above a few kHz that the sines do
// not explain, and the rebuilds neither allocate nor lock.
TEST_P (ReverbAlgorithms, RebuildNeverClicksNorAllocates)
{
    const auto& t = traits();
    const float rate = 44100.0f;
    auto algorithm = make (rate, t.rebuiltNetworkOnly);
    clickmeasure::HighFrequencyPeak hf[2] { clickmeasure::HighFrequencyPeak (rate), clickmeasure::HighFrequencyPeak (rate) };

    const int settleBlocks = (int) (1.0f * rate) / AudioBlock::size;
    const int everyBlocks = (int) (0.5f * rate) / AudioBlock::size;
    const int blocks = (int) (4.0f * rate) / AudioBlock::size;
    AudioBlock in[2], out[2];
    float level = 0.0f;
    size_t changes = 0;

    // The first counted call prepares the probe's stack walker.
    realtimeprobe::countOnThisThread (true);
    realtimeprobe::countOnThisThread (false);
    realtimeprobe::reset();

    for (int b = 0; b < blocks; ++b)
    {
        const bool measured = b >= settleBlocks;
        if (measured && (b - settleBlocks) % everyBlocks == 0)
            set (*algorithm, t.rebuildParameter, t.rebuildValues[++changes % t.rebuildValues.size()]);

        for (int k = 0; k < AudioBlock::size; ++k)
        {
            const int n = b * AudioBlock::size + k;
            in[0][k] = clickmeasure::softSine (n, rate, 220.0) + noiseFloorBlock()[k];
            in[1][k] = clickmeasure::softSine (n, rate, 330.0) + noiseFloorBlock()[k];
        }

        realtimeprobe::countOnThisThread (measured);
        algorithm->process (out, in, 0);
        realtimeprobe::countOnThisThread (false);

        for (int k = 0; k < AudioBlock::size; ++k)
        {
            hf[0].push (out[0][k], measured);
            hf[1].push (out[1][k], measured);
        }
        if (measured)
            level = std::max ({ level, blockPeak (out[0].data()), blockPeak (out[1].data()) });
    }

    EXPECT_GE (changes, 6u);
    EXPECT_GT (level, 0.05f) << "the sines are well heard";
    EXPECT_LT (std::max (hf[0].peakDecibels(), hf[1].peakDecibels()), t.clickCeilingDb);
    if (realtimeprobe::isAvailable())
    {
        EXPECT_EQ (realtimeprobe::counts().total(), 0) << realtimeprobe::describeFirst (realtimeprobe::events());
    }
}

// An impulse: the predelay moves the onset by its time, free or as a note at
// the host's tempo (120 BPM until a host reports one; a stopped transport's
// 0, a negative or no number keeps the last). A predelay of 0 still delays by
// the one block the line needs.
TEST_P (ReverbAlgorithms, PredelayShiftsTheOnsetFreeAndSynced)
{
    enum Note { thirtySecond, dottedThirtySecond, sixteenth, dottedSixteenth, eighth, dottedEighth, quarter, dottedQuarter, half };
    struct PredelayCase
    {
        const char* what;
        float seconds;              // free, when no note is given
        std::optional<Note> note;
        std::optional<float> tempo; // none: no host tempo yet
        int samples;                // at 44.1 kHz
    };
    const PredelayCase cases[] = {
        { .what = "50 ms", .seconds = 0.05f, .note = {}, .tempo = {}, .samples = 2205 },
        { .what = "100 ms", .seconds = 0.1f, .note = {}, .tempo = {}, .samples = 4410 },
        { .what = "a quarter, no host tempo", .seconds = 0.0f, .note = quarter, .tempo = {}, .samples = 22050 },
        { .what = "a quarter at 90 BPM", .seconds = 0.0f, .note = quarter, .tempo = 90.0f, .samples = 29400 },
        { .what = "an eighth at 100 BPM", .seconds = 0.0f, .note = eighth, .tempo = 100.0f, .samples = 13230 },
        { .what = "a sixteenth at 120 BPM", .seconds = 0.0f, .note = sixteenth, .tempo = 120.0f, .samples = 5512 },
        { .what = "a dotted thirty-second at 150 BPM", .seconds = 0.0f, .note = dottedThirtySecond, .tempo = 150.0f, .samples = 3307 },
    };

    const auto& t = traits();
    const float rate = 44100.0f;
    const int shortest = AudioBlock::size;
    const auto onsetWith = [&] (const Configure& predelay) {
        auto algorithm = make (rate, [&] (ReverbAlgorithm& a) {
            t.steadyOnset (a);
            predelay (a);
        });
        algorithm->reset();
        const auto response = renderFed (*algorithm, (int) (1.0f * rate), [] (int n, float& l, float& r) { l = r = n == 0 ? 1.0f : 0.0f; });
        const int left = onset (response.left, 1.0e-5f), right = onset (response.right, 1.0e-5f);
        return left < 0 ? right : right < 0 ? left : std::min (left, right);
    };

    const int none = onsetWith ([] (ReverbAlgorithm& a) { set (a, "Predelay", 0.0f); });
    ASSERT_GT (none, shortest);

    for (const auto& c : cases)
    {
        const int shift = onsetWith ([&] (ReverbAlgorithm& a) {
            if (! c.note)
            {
                set (a, "Predelay", c.seconds);
                return;
            }
            set (a, "Predelay Sync", 1.0f);
            set (a, "Predelay BPM", (float) *c.note);
            if (c.tempo)
                a.setTempo (*c.tempo);
            for (float stopped : { 0.0f, -30.0f, std::nanf ("") })
                a.setTempo (stopped);
        }) - none;
        EXPECT_NEAR (shift, std::min (c.samples, t.longestPredelay) - shortest, t.onsetTolerance) << c.what;
    }

    // The longest free predelay the row offers, cut where the line ends.
    const auto table = createReverbAlgorithm (GetParam());
    const float longestFree = table->getParameterTable()[table->findParameter ("Predelay")].max;
    const int shift = onsetWith ([&] (ReverbAlgorithm& a) { set (a, "Predelay", longestFree); }) - none;
    EXPECT_NEAR (shift, std::min ((int) (longestFree * rate), t.longestPredelay) - shortest, t.onsetTolerance) << longestFree << " s";
}

INSTANTIATE_TEST_SUITE_P (Each, ReverbAlgorithms, ::testing::Range (0, (int) numReverbTypes),
                          [] (const auto& info) { return nameOf (info); });
