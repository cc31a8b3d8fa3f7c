/*
 * Puts JUCE's VST3 plug-in behind a guard so hosts can send blocks larger than the wrapper was
 * prepared for. GetPluginFactory wraps JUCE's factory in a GuardedFactory, and that factory wraps
 * each component it makes in a GuardedComponent. The component passes every call to the wrapper
 * except setupProcessing and process. setupProcessing records the largest block in an atomic, and
 * process reads that figure. Until setupProcessing succeeds, the figure is 1024. When a block is
 * larger, processInPieces plays it as several wrapper calls. For each piece it shifts the bus
 * pointers (PieceBuses), rebases the events (PieceEvents) and advances the transport (advanced).
 */
#include "hosts/plugin/Vst3BlockGuard.h"

#include "hosts/product/CountedVst3Object.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

using namespace Steinberg;

namespace
{
// What JUCE's wrapper prepares for until the host calls setupProcessing (its
// ProcessSetup's default), and what it is given for a host's figure below 1.
constexpr int32 wrapperDefaultMaximum = 1024;

// The largest layout a split block carries, far beyond the plug-in's stereo
// buses; a host block with more is no layout the wrapper could play, and is
// answered with silence.
constexpr int32 maxBuses = 16;
// Sizes the fixed pointer arrays in PieceBuses, so a split block needs no allocation on the audio
// thread.
constexpr int32 maxChannels = 64;

bool sameIid (const TUID a, const TUID b) { return FUnknownPrivate::iidEqual (a, b); }

// Adds a reference before handing the interface out, as FUnknown requires. On PieceEvents the
// reference has no effect.
template <typename Interface>
tresult share (Interface* object, void** obj)
{
    object->addRef();
    *obj = object;
    return kResultOk;
}

// The host's events of one piece of a split block, with offsets from the
// piece's start; an event placed outside the block counts where it is clamped.
// Lives on the stack for one call of the wrapper, which keeps no reference.
class PieceEvents final : public Vst::IEventList
{
public:
    // With a 3000-sample block and a piece at 1024 of length 1024, end is 2048 and lastSample is
    // 2999. An event at 5000 clamps to 2999 and falls in the last piece.
    PieceEvents (Vst::IEventList& hostEvents, int32 blockLength, int32 pieceStart, int32 pieceLength)
        : host (hostEvents), lastSample (blockLength - 1), start (pieceStart), end (pieceStart + pieceLength)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, Vst::IEventList::iid))
            return share (this, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    // Counts nothing, because the object lives on the stack of processInPieces and must never
    // delete itself.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Scans every host event on each call, counting those whose clamped place lies in [start,
    // end).
    int32 PLUGIN_API getEventCount() override
    {
        int32 count = 0;
        Vst::Event event {};
        for (int32 i = 0, n = host.getEventCount(); i < n; ++i)
            if (host.getEvent (i, event) == kResultOk && isInPiece (event))
                ++count;
        return count;
    }

    // Keeps two cursors: nextIndex for the piece's numbering and nextHostIndex for the host's.
    // Reading in order is therefore one pass over the host list. Asking for an earlier index
    // restarts both cursors at 0, and an index past the count ends with kResultFalse.
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& event) override
    {
        // The wrapper reads the events in order: carry on from the last one.
        if (index < nextIndex)
            nextIndex = nextHostIndex = 0;

        for (const auto n = host.getEventCount(); nextHostIndex < n; ++nextHostIndex)
        {
            if (host.getEvent (nextHostIndex, event) != kResultOk || ! isInPiece (event))
                continue;

            if (nextIndex++ == index)
            {
                // The return skips the loop's increment, so the next call must start after this
                // host event.
                ++nextHostIndex;
                // An event at 1500 in the piece that starts at 1024 gets offset 476. An event at
                // -3 in the first piece gets 0.
                event.sampleOffset = placeOf (event) - start;
                return kResultOk;
            }
        }

        return kResultFalse;
    }

    // The list is only the host's input, so nothing can be added to it.
    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }

private:
    // Needs lastSample >= 0. That holds because pieces are made only when the block is longer than
    // at least one sample.
    int32 placeOf (const Vst::Event& event) const { return std::clamp (event.sampleOffset, 0, lastSample); }

    bool isInPiece (const Vst::Event& event) const
    {
        const auto place = placeOf (event);
        return place >= start && place < end;
    }

    Vst::IEventList& host;
    const int32 lastSample, start, end;
    int32 nextIndex = 0, nextHostIndex = 0;
};

// The host's buses as seen from a number of samples into them.
class PieceBuses
{
public:
    // False when the layout is larger than a piece can carry.
    bool take (Vst::AudioBusBuffers* buses, int32 count)
    {
        // The pointer and count are stored even when the check fails, but a false answer ends the
        // block before from is ever called.
        host = buses;
        numBuses = count;
        if (buses == nullptr)
            return true;

        int32 channels = 0;
        // The SDK puts the 32- and 64-bit channel pointers in one union, so this null test covers
        // both sample sizes. A bus with no channel pointers adds no channels.
        for (int32 i = 0; i < count && i < maxBuses; ++i)
        {
            if (buses[i].numChannels < 0)
                return false;
            if (buses[i].channelBuffers32 != nullptr)
                channels += buses[i].numChannels;
        }

        return count >= 0 && count <= maxBuses && channels <= maxChannels;
    }

    // Copies each host bus and points its channels offset samples in, using slices of this
    // object's own arrays. For example, buses of 2 and 2 channels use channels32[0..1] and [2..3].
    // The returned array is overwritten by the next call, once per piece.
    Vst::AudioBusBuffers* from (int32 offset, bool doublePrecision)
    {
        if (host == nullptr)
            return nullptr;

        int32 next = 0;
        for (int32 i = 0; i < numBuses; ++i)
        {
            // The copy keeps numChannels and silenceFlags. Only the channel pointer is replaced.
            auto& bus = buses[i] = host[i];
            if (host[i].channelBuffers32 == nullptr)
                continue;

            if (doublePrecision)
                bus.channelBuffers64 = pointInto (host[i].channelBuffers64, host[i].numChannels, offset, channels64 + next);
            else
                bus.channelBuffers32 = pointInto (host[i].channelBuffers32, host[i].numChannels, offset, channels32 + next);

            next += host[i].numChannels;
        }

        return buses;
    }

private:
    template <typename Sample>
    static Sample** pointInto (Sample* const* hostChannels, int32 count, int32 offset, Sample** channels)
    {
        // A null host channel stays null instead of being offset.
        for (int32 c = 0; c < count; ++c)
            channels[c] = hostChannels[c] != nullptr ? hostChannels[c] + offset : nullptr;
        return channels;
    }

    Vst::AudioBusBuffers* host = nullptr;
    int32 numBuses = 0;
    Vst::AudioBusBuffers buses[maxBuses];
    Vst::Sample32* channels32[maxChannels] {};
    Vst::Sample64* channels64[maxChannels] {};
};

// The host's transport as it stands a number of samples into the block.
Vst::ProcessContext advanced (const Vst::ProcessContext& context, int32 offset)
{
    using Flags = Vst::ProcessContext;
    auto moved = context;
    // The project time always moves. The other clocks move only when the host marks them valid, so
    // invalid fields stay as they came.
    moved.projectTimeSamples += offset;
    if ((context.state & Flags::kContTimeValid) != 0)
        moved.continousTimeSamples += offset;

    // A zero or negative rate would divide by zero, so the seconds-based fields are left unmoved.
    if (context.sampleRate > 0.0)
    {
        // At 48000 Hz an offset of 1024 is about 0.021333 s. systemTime gains about 21,333,333 ns,
        // and at 120 bpm projectTimeMusic gains about 0.0427 quarter notes.
        const auto seconds = offset / context.sampleRate;
        if ((context.state & Flags::kSystemTimeValid) != 0)
            moved.systemTime += (int64) (seconds * 1.0e9);
        if ((context.state & Flags::kProjectTimeMusicValid) != 0 && (context.state & Flags::kTempoValid) != 0)
            moved.projectTimeMusic += seconds * context.tempo / 60.0;
    }

    return moved;
}

// Silences the whole block, sizing each channel by the block's sample precision. Buses or channels
// without pointers are skipped.
void clearOutputs (const Vst::ProcessData& data)
{
    const auto sampleBytes = data.symbolicSampleSize == Vst::kSample64 ? sizeof (Vst::Sample64) : sizeof (Vst::Sample32);
    for (int32 i = 0; data.outputs != nullptr && i < data.numOutputs; ++i)
        for (int32 c = 0; data.outputs[i].channelBuffers32 != nullptr && c < data.outputs[i].numChannels; ++c)
            if (auto* channel = data.outputs[i].channelBuffers32[c])
                std::memset (channel, 0, (size_t) data.numSamples * sampleBytes);
}

// JUCE's component with its audio processing behind ours. Every call but
// setupProcessing and process goes straight to the wrapper, and so does every
// interface but these two (connection point, unit info and the rest).
//
// Threads: setupProcessing comes from the host's message thread while the
// component is inactive, process from its audio thread; process neither
// allocates nor locks.
class GuardedComponent final : public CountedVst3Object<Vst::IComponent, Vst::IAudioProcessor>
{
public:
    // Takes over a reference to each.
    GuardedComponent (Vst::IComponent* wrapperComponent, Vst::IAudioProcessor* wrapperProcessor)
        : component (wrapperComponent), processor (wrapperProcessor)
    {
    }

    // Answers IComponent and IAudioProcessor itself, so the host talks to the guard. Any other
    // interface is asked of the wrapper's component, which hands out its own object.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, IPluginBase::iid) || sameIid (iid, Vst::IComponent::iid))
            return share (static_cast<Vst::IComponent*> (this), obj);
        if (sameIid (iid, Vst::IAudioProcessor::iid))
            return share (static_cast<Vst::IAudioProcessor*> (this), obj);
        return component->queryInterface (iid, obj);
    }

    // IComponent
    tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return component->getBusCount (type, dir); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, dir, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return component->getRoutingInfo (in, out); }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return component->activateBus (type, dir, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override { return component->setActive (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return component->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return processor->getBusArrangement (dir, index, arrangement);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        // The wrapper sizes its scratch buffers by this figure.
        auto prepared = setup;
        // The wrapper sizes its scratch buffers by this figure, so a host's 0 or negative figure
        // becomes the wrapper's own default of 1024.
        if (prepared.maxSamplesPerBlock < 1)
            prepared.maxSamplesPerBlock = wrapperDefaultMaximum;

        const auto result = processor->setupProcessing (prepared);
        // A refused setup keeps the previous figure, which still matches what the wrapper last
        // prepared for.
        if (result == kResultTrue)
            largestBlock.store (prepared.maxSamplesPerBlock, std::memory_order_relaxed);
        return result;
    }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // A negative length could not be split or played, so it is refused before anything is
        // read.
        if (data.numSamples < 0)
            return kInvalidArgument;

        const auto largest = largestBlock.load (std::memory_order_relaxed);
        // With largest 1024, a block of 3000 plays as pieces of 1024, 1024 and 952. A block of
        // 1024 or fewer goes straight to the wrapper.
        return data.numSamples <= largest ? processor->process (data) : processInPieces (data, largest);
    }

private:
    // Gives back the two references taken over in the constructor.
    ~GuardedComponent() override
    {
        processor->release();
        component->release();
    }

    // Parameter changes go with the first piece (the wrapper applies each
    // one's last value at the start of a block), output changes and events
    // with the last; input events and the transport with the piece they fall in.
    tresult processInPieces (Vst::ProcessData& data, int32 largest)
    {
        PieceBuses inputs, outputs;
        // Checks the whole layout before any piece is played. A layout too large becomes silence
        // with kResultOk, so the host sees no failure.
        if (! inputs.take (data.inputs, data.numInputs) || ! outputs.take (data.outputs, data.numOutputs))
        {
            clearOutputs (data);
            return kResultOk;
        }

        const bool doublePrecision = data.symbolicSampleSize == Vst::kSample64;
        // Starting from a copy carries symbolicSampleSize, processMode and the bus counts into
        // every piece.
        auto piece = data;
        // Declared outside the loop so the pointer placed in piece stays valid while each wrapper
        // call runs.
        Vst::ProcessContext context {};

        for (int32 start = 0; start < data.numSamples; start += largest)
        {
            piece.numSamples = std::min (largest, data.numSamples - start);
            const bool last = start + piece.numSamples == data.numSamples;
            piece.inputs = inputs.from (start, doublePrecision);
            piece.outputs = outputs.from (start, doublePrecision);
            piece.inputParameterChanges = start == 0 ? data.inputParameterChanges : nullptr;
            piece.outputParameterChanges = last ? data.outputParameterChanges : nullptr;
            piece.outputEvents = last ? data.outputEvents : nullptr;

            // A fresh event view is made for each piece. It is destroyed at the end of the
            // iteration, after the wrapper has returned.
            std::optional<PieceEvents> events;
            if (data.inputEvents != nullptr)
                piece.inputEvents = &events.emplace (*data.inputEvents, data.numSamples, start, piece.numSamples);

            if (data.processContext != nullptr)
            {
                context = advanced (*data.processContext, start);
                piece.processContext = &context;
            }

            // A failing piece ends the block, and later pieces keep whatever their output buffers
            // held.
            if (const auto result = processor->process (piece); result != kResultOk)
                return result;
        }

        return kResultOk;
    }

    Vst::IComponent* const component;
    Vst::IAudioProcessor* const processor;
    // Matches the wrapper's own default, so blocks before setupProcessing are split at the size it
    // prepared for.
    std::atomic<int32> largestBlock { wrapperDefaultMaximum };
};

// JUCE's factory, with each component it makes behind a GuardedComponent.
class GuardedFactory final : public CountedVst3Object<IPluginFactory3>
{
public:
    // Takes over the reference to the factory.
    explicit GuardedFactory (IPluginFactory* wrapperFactory) : factory (wrapperFactory)
    {
        // Each successful query adds a reference, which the destructor gives back. An absent
        // interface leaves the pointer null.
        factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));
        factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3));
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // Claims the newer factory interfaces only when the wrapper's factory has them. Their
        // methods then forward, and otherwise answer kNotImplemented.
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, IPluginFactory::iid)
            || (factory2 != nullptr && sameIid (iid, IPluginFactory2::iid))
            || (factory3 != nullptr && sameIid (iid, IPluginFactory3::iid)))
            return share (this, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return factory->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return factory->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return factory->getClassInfo (index, info); }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return factory2 != nullptr ? factory2->getClassInfo2 (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return factory3 != nullptr ? factory3->getClassInfoUnicode (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return factory3 != nullptr ? factory3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        void* made = nullptr;
        const auto result = factory->createInstance (cid, iid, &made);
        *obj = made;
        if (result != kResultOk || made == nullptr)
            return result;

        // Only the component processes audio; the controller passes as it is.
        auto* instance = static_cast<FUnknown*> (made);
        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        // Each successful query adds a reference that must be released or handed over.
        instance->queryInterface (Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        if (component != nullptr)
            instance->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

        // Without an audio processor, only the extra component reference is dropped, and the host
        // keeps the wrapper's own object.
        if (processor == nullptr)
        {
            if (component != nullptr)
                component->release();
            return result;
        }

        // The guard takes over both queried references, which keep the wrapper's object alive
        // after the creation reference is dropped.
        auto* guarded = new GuardedComponent (component, processor);
        instance->release();
        // The host receives the interface it asked for from the guard, not from the wrapper.
        const auto answer = guarded->queryInterface (iid, obj);
        guarded->release();
        return answer;
    }

private:
    ~GuardedFactory() override
    {
        // The newer interfaces are given back first, and the factory itself last.
        for (FUnknown* held : { static_cast<FUnknown*> (factory3), static_cast<FUnknown*> (factory2) })
            if (held != nullptr)
                held->release();
        factory->release();
    }

    IPluginFactory* const factory;
    IPluginFactory2* factory2 = nullptr;
    IPluginFactory3* factory3 = nullptr;
};
} // namespace

// Each call makes a new guard that takes over the wrapper factory's reference. It gives null when
// JUCE offers no factory.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* factory = solavin2JuceGetPluginFactory();
    return factory != nullptr ? new GuardedFactory (factory) : nullptr;
}
