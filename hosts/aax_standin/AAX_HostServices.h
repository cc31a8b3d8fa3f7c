#pragma once

#include "hosts/aax_standin/ACF.h"

// What the host offers the plug-in's effect-parameters object: the host's
// interfaces (found through the controller object handed to Initialize) and
// the plug-in side's wrappers around them. Every call answers a result code,
// so that a host may refuse any of them.

class AAX_IACFController : public IACFUnknown
{
public:
    static constexpr acfIID interfaceID = IID_IACFController;

    virtual AAX_Result SetSignalLatency (std::int32_t samples) = 0;
    virtual AAX_Result GetSampleRate (AAX_CSampleRate* rate) = 0;
    virtual AAX_Result GetInputStemFormat (AAX_EStemFormat* format) = 0;
    virtual AAX_Result GetOutputStemFormat (AAX_EStemFormat* format) = 0;
    // Delivers the bytes to the given field of the render contexts.
    virtual AAX_Result PostPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size) = 0;
    // A non-zero result when no packet is waiting.
    virtual AAX_Result GetNextMIDIPacket (AAX_CFieldIndex* port, AAX_CMidiPacket* packet) = 0;
};

class AAX_IACFTransport : public IACFUnknown
{
public:
    static constexpr acfIID interfaceID = IID_IACFTransport;

    virtual AAX_Result GetCurrentTempo (double* beatsPerMinute) = 0;
    virtual AAX_Result GetCurrentMeter (std::int32_t* numerator, std::int32_t* denominator) = 0;
    virtual AAX_Result IsTransportPlaying (bool* playing) = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation (std::int64_t* sample) = 0;
    virtual AAX_Result GetTimelineSelectionStartPosition (std::int64_t* sample) = 0;
    // Ticks of 1/960000 quarter note.
    virtual AAX_Result GetCurrentTickPosition (std::int64_t* ticks) = 0;
    // The offset is in frames of the given rate.
    virtual AAX_Result GetTimeCodeInfo (AAX_EFrameRate* rate, std::int32_t* offset) = 0;
};

// The host's automation: the parameters it may automate, and the changes and
// gestures the plug-in's own editor makes, which the host records and plays
// back through UpdateParameterNormalizedValue.
class AAX_IACFAutomationDelegate : public IACFUnknown
{
public:
    static constexpr acfIID interfaceID = IID_IACFAutomationDelegate;

    virtual AAX_Result RegisterParameter (AAX_CParamID id) = 0;
    virtual AAX_Result UnregisterParameter (AAX_CParamID id) = 0;
    virtual AAX_Result RequestValueChange (AAX_CParamID id, double normalizedValue) = 0;
    virtual AAX_Result BeginTouch (AAX_CParamID id) = 0;
    virtual AAX_Result EndTouch (AAX_CParamID id) = 0;
};

// One host interface, asked for once and held for the wrapper's life.
template <typename Interface>
class AAX_VHostInterface
{
public:
    explicit AAX_VHostInterface (IACFUnknown* host)
    {
        void* found = nullptr;
        if (host != nullptr && host->QueryInterface (Interface::interfaceID, &found) == AAX_SUCCESS)
            target = static_cast<Interface*> (found);
    }

    ~AAX_VHostInterface()
    {
        if (target != nullptr)
            target->Release();
    }

    AAX_VHostInterface (const AAX_VHostInterface&) = delete;
    AAX_VHostInterface& operator= (const AAX_VHostInterface&) = delete;

    bool isAvailable() const noexcept { return target != nullptr; }

protected:
    // The host's answer, or AAX_ERROR_NULL_OBJECT when it lacks the interface.
    template <typename Call>
    AAX_Result call (Call&& body) const
    {
        return target != nullptr ? body (*target) : AAX_ERROR_NULL_OBJECT;
    }

private:
    Interface* target = nullptr;
};

class AAX_VController : public AAX_VHostInterface<AAX_IACFController>
{
public:
    using AAX_VHostInterface::AAX_VHostInterface;

    AAX_Result SetSignalLatency (std::int32_t samples) const { return call ([&] (auto& c) { return c.SetSignalLatency (samples); }); }
    AAX_Result GetSampleRate (AAX_CSampleRate* rate) const { return call ([&] (auto& c) { return c.GetSampleRate (rate); }); }
    AAX_Result GetInputStemFormat (AAX_EStemFormat* format) const { return call ([&] (auto& c) { return c.GetInputStemFormat (format); }); }
    AAX_Result GetOutputStemFormat (AAX_EStemFormat* format) const { return call ([&] (auto& c) { return c.GetOutputStemFormat (format); }); }
    AAX_Result PostPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size) const { return call ([&] (auto& c) { return c.PostPacket (field, data, size); }); }
    AAX_Result GetNextMIDIPacket (AAX_CFieldIndex* port, AAX_CMidiPacket* packet) const { return call ([&] (auto& c) { return c.GetNextMIDIPacket (port, packet); }); }
};

class AAX_VTransport : public AAX_VHostInterface<AAX_IACFTransport>
{
public:
    using AAX_VHostInterface::AAX_VHostInterface;

    AAX_Result GetCurrentTempo (double* bpm) const { return call ([&] (auto& t) { return t.GetCurrentTempo (bpm); }); }
    AAX_Result GetCurrentMeter (std::int32_t* numerator, std::int32_t* denominator) const { return call ([&] (auto& t) { return t.GetCurrentMeter (numerator, denominator); }); }
    AAX_Result IsTransportPlaying (bool* playing) const { return call ([&] (auto& t) { return t.IsTransportPlaying (playing); }); }
    AAX_Result GetCurrentNativeSampleLocation (std::int64_t* sample) const { return call ([&] (auto& t) { return t.GetCurrentNativeSampleLocation (sample); }); }
    AAX_Result GetTimelineSelectionStartPosition (std::int64_t* sample) const { return call ([&] (auto& t) { return t.GetTimelineSelectionStartPosition (sample); }); }
    AAX_Result GetCurrentTickPosition (std::int64_t* ticks) const { return call ([&] (auto& t) { return t.GetCurrentTickPosition (ticks); }); }
    AAX_Result GetTimeCodeInfo (AAX_EFrameRate* rate, std::int32_t* offset) const { return call ([&] (auto& t) { return t.GetTimeCodeInfo (rate, offset); }); }
};

class AAX_VAutomationDelegate : public AAX_VHostInterface<AAX_IACFAutomationDelegate>
{
public:
    using AAX_VHostInterface::AAX_VHostInterface;

    AAX_Result RegisterParameter (AAX_CParamID id) const { return call ([&] (auto& a) { return a.RegisterParameter (id); }); }
    AAX_Result UnregisterParameter (AAX_CParamID id) const { return call ([&] (auto& a) { return a.UnregisterParameter (id); }); }
    AAX_Result RequestValueChange (AAX_CParamID id, double value) const { return call ([&] (auto& a) { return a.RequestValueChange (id, value); }); }
    AAX_Result BeginTouch (AAX_CParamID id) const { return call ([&] (auto& a) { return a.BeginTouch (id); }); }
    AAX_Result EndTouch (AAX_CParamID id) const { return call ([&] (auto& a) { return a.EndTouch (id); }); }
};
