/*
 * Drives a Core through a fake host processor and checks the action messages it broadcasts, how it
 * follows changes of host rate, channels and tempo, and the latency it reports. It also runs
 * audio, host and message threads against one Core at once. Edits on the message thread send their
 * message at once, while changes the audio thread notices in process wait for
 * deliverAudioThreadMessages or for the running message loop. Each message is a short code, for
 * parameter edits followed by slot and name after semicolons. A separate test hammers
 * kq::InstanceCounter from four threads to check that shared set-up and tear-down never overlap.
 */
#include "tests/model/CoreFixture.h"
#include "engine/HallReverb.h"
#include "model/SharedRes.h"
#include "model/Tokens.h"

#include <functional>
#include <thread>

namespace
{
// A host as far as Core can see one: channel counts, rate, latency and a play head.
class HostProcessor : public juce::AudioProcessor
{
public:
    // Reports only a tempo, and none when bpm is zero or below, which is how the tests model a
    // host that gives no tempo.
    struct PlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;

            if (bpm > 0.0)
                info.setBpm (bpm);

            return info;
        }

        double bpm = 120.0;
    };

    // The play head is a member, so it lives as long as the processor that points to it.
    HostProcessor() { setPlayHead (&playHead); }

    // Sets channel counts and rate with a fixed 512-sample block size; tests call it again mid-run
    // to act as a host changing layout or rate.
    void configure (int ins, int outs, double rate) { setPlayConfigDetails (ins, outs, rate, 512); }

    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    PlayHead playHead;
};

using CoreMessages = CoreFixture;

// Sends one silent block through Core; the buffer is cleared because AudioBuffer's constructor
// leaves its samples undefined.
void processBlock (Core& core, HostProcessor& host, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    core.process (&host, buffer);
}
} // namespace

TEST_F (CoreMessages, CodesAndArguments)
{
    HostProcessor host;

    // Each case runs one edit and lists the messages it must produce, in order. The cases share
    // one Core, so later ones see the state earlier ones left, for example redo after the undo.
    struct Case
    {
        std::function<void()> edit;
        juce::StringArray expected;
    };

    // pu;3;time means a user value of time in slot 3; state changes send a bare code. The undo
    // case gives pu twice, once for the edit and once for undo restoring it, then ur. The audio
    // case gives cw for the move to 48 kHz and cb for the tempo falling from 120 to 90.
    const Case cases[] = {
        { [&] { core->setParameterUserValue ("time", hall, 3.0f); }, { "pu;3;time" } },
        { [&] { core->setParameterNormalValue ("dry_level", master, 0.5f); }, { "pn;0;dry_level" } },
        { [&] { core->setParameterBoolValue ("dry_power", master, false); }, { "pb;0;dry_power" } },
        { [&] { core->setParameterSynced ("predelay", hall, true); }, { "ps;3;predelay" } },
        { [&] { core->setReverbSlot (room); }, { "cr" } },
        { [&] { core->setCurrentTab (2); }, { "ct" } },
        { [&] { core->setDirty (false); }, { "cd" } },
        { [&] { core->setStateName ("Hall A"); }, { "cn" } },
        { [&] { core->setStateId ("12"); }, { "ci" } },
        { [&] { core->setState (Core::storedPresetMode, *core->getState (Core::storedPresetMode)); }, { "cs" } },
        { [&] { core->undoableSetParameterUserValue ("size", hall, 70.0f); core->undo(); }, { "pu;3;size", "pu;3;size", "ur" } },
        { [&] { core->redo(); }, { "pu;3;size", "ur" } },
        { [&] { host.configure (2, 2, 48000.0); processBlock (*core, host, 64); host.playHead.bpm = 90.0; processBlock (*core, host, 64); core->deliverAudioThreadMessages(); }, { "cw", "cb" } },
        { [&] { core->sendActionMessage ("er"); }, { "er" } },
    };

    for (auto& c : cases)
    {
        c.edit();
        // take hands over the messages gathered so far, so each case is compared only with what
        // its own edit produced.
        EXPECT_EQ (listener.take(), c.expected) << c.expected.joinIntoString (",");
    }

    // splitTokens cuts a message at its semicolons into code, slot and name.
    EXPECT_EQ (kq::splitTokens ("pn;0;dry_level"), juce::StringArray ({ "pn", "0", "dry_level" }));
}

TEST_F (CoreMessages, EditsMarkTheStateModifiedWithoutAMessageOfTheirOwn)
{
    // Setters return whether anything changed: a value equal to the current one, the empty name,
    // tab 0 and the current slot are all no-ops that send nothing.
    EXPECT_FALSE (core->setParameterUserValue ("size", hall, 50.0f)) << "already 50";
    EXPECT_FALSE (core->setStateName (""));
    EXPECT_FALSE (core->setCurrentTab (0));
    EXPECT_FALSE (core->setReverbSlot (hall));
    EXPECT_FALSE (core->isDirty());
    EXPECT_EQ (listener.take(), juce::StringArray());

    // A real change marks the state dirty and sends only its own code, cr, with no separate cd.
    EXPECT_TRUE (core->setReverbSlot (room));
    EXPECT_TRUE (core->isDirty());
    EXPECT_EQ (listener.take(), juce::StringArray ({ "cr" }));

    // setDirty (false) sends cd; the tab and name changes then send ct and cn but leave the state
    // clean.
    core->setDirty (false);
    core->setCurrentTab (1);
    core->setStateName ("x");
    EXPECT_FALSE (core->isDirty()) << "tabs and names are no modification";
    EXPECT_EQ (listener.take(), juce::StringArray ({ "cd", "ct", "cn" }));
}

TEST_F (CoreMessages, HostConfigurationRateAndTempo)
{
    HostProcessor host;
    host.configure (2, 2, 44100.0);
    host.playHead.bpm = 120.0;

    // 44100 Hz, two channels and 120 bpm match the starting configuration, so nothing is queued.
    processBlock (*core, host, 64);
    core->deliverAudioThreadMessages();
    EXPECT_EQ (listener.take(), juce::StringArray()) << "the defaults: nothing changed";

    // 400 kHz is clamped to 384 kHz for the engine, giving a rate factor of 8, while getSampleRate
    // still reports the host's 400000.
    host.configure (2, 2, 400000.0);
    processBlock (*core, host, 64);
    // A second block at the same rate adds no message: cw follows a change, not each block.
    processBlock (*core, host, 64);
    core->deliverAudioThreadMessages();
    EXPECT_EQ (listener.take(), juce::StringArray ({ "cw" }));
    EXPECT_EQ (core->getSampleRate(), 400000.0f);
    EXPECT_EQ (core->getPreset().getEngine().getRateFactor(), 8) << "run at the clamped 384 kHz";

    // The input count dropping to one gives cw, and the tempo goes straight from 120 to 133 with a
    // single cb.
    host.configure (1, 2, 400000.0);
    host.playHead.bpm = 0.0; // the host gives no tempo: keep the last one
    processBlock (*core, host, 64);
    host.playHead.bpm = 133.0;
    processBlock (*core, host, 64);
    core->deliverAudioThreadMessages();
    EXPECT_EQ (listener.take(), juce::StringArray ({ "cw", "cb" }));
    EXPECT_EQ (core->getNumInputs(), 1);
    EXPECT_EQ (core->getTempo(), 133.0f);

    // The lowest host rates run the reverb at their own rate, not a faster one.
    host.configure (2, 2, 8000.0);
    processBlock (*core, host, 64);
    // The algorithm at hallReverb must be a HallReverb; dynamic_cast gives null for anything else.
    const auto* hall = dynamic_cast<const HallReverb*> (core->getPreset().getEngine().getAlgorithm (hallReverb));
    ASSERT_NE (hall, nullptr);
    EXPECT_EQ (hall->getSampleRate(), 8000.0f);
    EXPECT_EQ (core->getPreset().getEngine().getRateFactor(), 1);
}

TEST_F (CoreMessages, AudioThreadMessagesArriveByThemselves)
{
    HostProcessor host;
    host.configure (2, 2, 96000.0);
    processBlock (*core, host, 64);

    // Nothing calls deliverAudioThreadMessages here: the message loop runs in poll-interval
    // slices, at most 500 of them, until the cw from the move to 96 kHz arrives.
    for (int i = 0; i < 500 && listener.messages.isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (CoreAudioMessages::pollIntervalMs);

    EXPECT_EQ (listener.messages, juce::StringArray ({ "cw" }));
}

TEST_F (CoreMessages, LatencyFollowsTheFirstUnalignedBlock)
{
    HostProcessor host;
    host.configure (2, 2, 44100.0);

    // Preparing with 512 tells the host no latency, and blocks of 64, 512 and 32 keep it there.
    core->prepareToPlay (host, 512);
    EXPECT_EQ (host.getLatencySamples(), 0);

    for (int size : { 64, 512, 32 })
    {
        processBlock (*core, host, size);
        core->reportLatency (host);
        EXPECT_EQ (host.getLatencySamples(), 0) << size;
    }

    // The audio thread only notes the latency; the host's processor learns it
    // on the message thread (telling it calls the wrapper's listeners, which lock).
    processBlock (*core, host, 33);
    // Right after the 33-sample block the host still reads 0, since only reportLatency passes the
    // noted value on.
    EXPECT_EQ (host.getLatencySamples(), 0);

    // Once an unaligned block has been seen, the latency stays at 32 even for later aligned sizes.
    for (int size : { 33, 64, 512 })
    {
        processBlock (*core, host, size);
        core->reportLatency (host);
        EXPECT_EQ (host.getLatencySamples(), 32) << size;
    }
}

// The latency told at prepare is the one that holds: blocks that are not
// multiples of 32, or a host that may send shorter ones, get the FIFO's 32
// samples at once, and whole blocks after it do not take them back. A size
// the host does not know yet (0) promises nothing.
TEST_F (CoreMessages, LatencyToldAtPrepareHolds)
{
    struct Case { int expectedBlockSize; bool lengthsMayVary; int latency; };
    // For example, 48 is not a multiple of 32 and gets 32 at prepare, while 1024 would get none
    // were it not marked as varying.
    for (const Case c : { Case { 512, false, 0 }, Case { 1000, false, 32 }, Case { 48, false, 32 }, Case { 100, false, 32 },
                          Case { 1024, true, 32 }, Case { 0, false, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.expectedBlockSize << (c.lengthsMayVary ? " varying" : ""));
        // A fresh Core for each case, so no earlier case's latency carries over.
        auto fresh = std::make_unique<Core>();
        HostProcessor host;
        host.configure (2, 2, 44100.0);
        fresh->prepareToPlay (host, c.expectedBlockSize, c.lengthsMayVary);
        EXPECT_EQ (host.getLatencySamples(), c.latency);

        // 992, 512 and 32 are all multiples of 32, and none of them may change what prepare told
        // the host.
        for (int size : { 992, 512, 32 })
        {
            processBlock (*fresh, host, size);
            fresh->reportLatency (host);
            EXPECT_EQ (host.getLatencySamples(), c.latency) << size;
        }
    }
}

TEST_F (CoreMessages, WideLayoutsStayInsideThePointerArrays)
{
    HostProcessor host;
    // Twelve channels in and out, wider than the stereo used elsewhere.
    host.configure (12, 12, 44100.0);
    processBlock (*core, host, 64, 12);
    EXPECT_EQ (core->getNumInputs(), 12);

    // Without a processor the last layout is used against a narrower buffer.
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    core->process (nullptr, mono);
    EXPECT_TRUE (std::isfinite (mono.getSample (0, 63)));
}

namespace
{
// Counts set-ups and checks that no two overlap and none is used torn down.
struct Counted : public kq::InstanceCounter<Counted>
{
    // setUps counts shared set-ups, alive is true between initialiseSharedState and
    // releaseSharedState, and faults counts every broken rule.
    static inline std::atomic<int> setUps { 0 };
    static inline std::atomic<bool> alive { false };
    static inline std::atomic<int> faults { 0 };

    static void initialiseSharedState()
    {
        // exchange returns the old value, so finding alive already true means two set-ups
        // overlapped.
        if (alive.exchange (true))
            ++faults;
        ++setUps;
    }

    static void releaseSharedState()
    {
        // Finding alive already false means two tear-downs overlapped, or one came without a
        // set-up.
        if (! alive.exchange (false))
            ++faults;
    }

    Counted()
    {
        // The base InstanceCounter constructor runs first, so the shared state must already be up
        // when this body runs.
        if (! alive.load())
            ++faults;
    }
};
} // namespace

TEST (InstanceCounterConcurrency, SetUpAndTearDownNeverOverlap)
{
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([]
                              {
                                  // Each iteration builds and destroys one instance, so the live
                                  // count keeps crossing zero and set-up and tear-down race across
                                  // threads.
                                  for (int i = 0; i < 2000; ++i)
                                      Counted counted;
                              });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (Counted::faults.load(), 0);
    // After the threads join, no instance is left, the shared state is down, and at least one
    // set-up took place.
    EXPECT_EQ (Counted::getNumLiveInstances(), 0);
    EXPECT_FALSE (Counted::alive.load());
    EXPECT_GE (Counted::setUps.load(), 1);
}

TEST (CoreConcurrency, AudioHostAndMessageThreadsTogether)
{
    Core core;
    RecordingListener listener;
    core.addActionListener (&listener);
    HostProcessor host;
    host.configure (2, 2, 44100.0);
    std::atomic<bool> running { true };
    // The audio thread switches between 48 and 44.1 kHz 200 times, two blocks each. Meanwhile a
    // reader thread queries text and state, and the main thread edits and drains messages until
    // audio finishes.
    constexpr int rateChanges = 200;

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 96);
                           buffer.clear();

                           for (int i = 0; i < rateChanges; ++i)
                           {
                               host.configure (2, 2, i % 2 == 0 ? 48000.0 : 44100.0);
                               core.process (&host, buffer);
                               core.process (&host, buffer);
                           }

                           running = false;
                       });

    std::thread hostReader ([&]
                            {
                                while (running)
                                {
                                    juce::ignoreUnused (core.getPreset().getParameterText ("time", 3, true),
                                                        core.getPreset().getParameterNormalValue ("size", 3),
                                                        core.getStateName(), core.isDirty(), core.getReverbSlot(),
                                                        core.getSampleRate());
                                }
                            });

    // Edits slot 3's time, the name and the reverb slot (3 to 9), and drains audio messages on
    // each pass.
    for (int i = 0; running; ++i)
    {
        core.setParameterUserValue ("time", 3, 1.0f + (float) (i % 10));
        core.setStateName (juce::String (i));
        core.setReverbSlot (3 + i % 7);
        core.deliverAudioThreadMessages();
    }

    audio.join();
    hostReader.join();
    // Final drain: first the audio messages still queued after the last block, then whatever the
    // message loop holds.
    core.deliverAudioThreadMessages();
    testsupport::deliverPendingMessages();

    // Every rate change is announced; a ring that fills up between two polls
    // merges the surplus into one, so never more, and at least one.
    int configurationMessages = 0;

    for (auto& message : listener.messages)
        configurationMessages += message == "cw" ? 1 : 0;

    EXPECT_GE (configurationMessages, 1);
    EXPECT_LE (configurationMessages, rateChanges);
    // The last rate set is 44100, since the final iteration i = 199 is odd.
    EXPECT_EQ (core.getSampleRate(), 44100.0f);
    core.removeActionListener (&listener);
}
