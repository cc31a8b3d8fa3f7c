#pragma once

#include "hosts/aax_standin/AAX_Description.h"
#include "hosts/aax_standin/AAX_HostServices.h"
#include "hosts/aax_standin/AAX_IEffectParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// What the host hands the render callback for each instance, one field per
// component field of the description.
struct KestraneRenderContext
{
    const std::int32_t* bypass;              // 0: the packet GenerateCoefficients posts
    float* const* inputs;                    // 1
    float* const* outputs;                   // 2
    const std::int32_t* bufferLength;        // 3
    juce::AudioProcessor* const* processor;  // 4: private data that ResetFieldData fills

    enum Field : AAX_CFieldIndex
    {
        bypassField = 0,
        inputsField = 1,
        outputsField = 2,
        bufferLengthField = 3,
        processorField = 4
    };
};

// The effect-parameters object of the third host format: it owns one
// processor made by the product's factory, answers the host's parameter
// questions (the processor's host parameters, ids "0".."N-1", and its own
// "Master Bypass", id "N"), keeps the state chunk, runs the processor from the
// render callback and is its play head. Its description and the GUI object
// are in AaxDescription.cpp and KestraneAAXWrapperEditor.
//
// Threads: the render callback and the play head run on the host's audio
// thread; everything else on the host's main thread, which is JUCE's message
// thread. Values reach the processor through its own lock-free hand-offs;
// the wrapper takes no lock. Edits and gestures that the processor reports
// (its editor, MIDI control changes, a loaded preset) go to the host's
// automation, so the host records them and shows the current values.
class KestraneAAXWrapper : public AAX_IEffectParameters,
                           public juce::AudioPlayHead,
                           public juce::AudioProcessorListener
{
public:
    static constexpr std::uint32_t maxChannels = 8;

    // Create procedure 0 of the description: a new wrapper with one
    // reference for the host.
    static IACFUnknown* createInstance();

    // The description (AaxDescription.cpp).
    static AAX_Result describeEffect (AAX_IEffectDescriptor& descriptor);
    static void describeComponent (AAX_IComponentDescriptor& descriptor, int inputChannels, int outputChannels,
                                   AAX_CTypeID nativeID, AAX_CTypeID audioSuiteID);

    // The render callback: for each instance's context in order.
    static void processAudio (void* const instancesBegin[], const void* instancesEnd);

    // Wrappers alive in the process.
    static int getNumLiveWrappers() noexcept { return liveWrappers.load(); }

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }

    //==============================================================================
    AAX_Result Initialize (IACFUnknown* hostController) override;
    AAX_Result Uninitialize() override;
    AAX_Result NotificationReceived (AAX_CNotificationType, const void*, std::uint32_t) override { return AAX_SUCCESS; }

    AAX_Result GetNumberOfParameters (std::int32_t* count) const override;
    AAX_Result GetMasterBypassParameter (AAX_IString* id) const override;
    AAX_Result GetParameterIsAutomatable (AAX_CParamID id, AAX_CBoolean* automatable) const override;
    AAX_Result GetParameterNumberOfSteps (AAX_CParamID id, std::int32_t* steps) const override;
    AAX_Result GetParameterName (AAX_CParamID id, AAX_IString* name) const override;
    AAX_Result GetParameterNameOfLength (AAX_CParamID id, AAX_IString* name, std::int32_t length) const override;
    AAX_Result GetParameterDefaultNormalizedValue (AAX_CParamID id, double* value) const override;
    AAX_Result SetParameterDefaultNormalizedValue (AAX_CParamID, double) override { return AAX_SUCCESS; }
    AAX_Result GetParameterType (AAX_CParamID id, AAX_EParameterType* type) const override;
    AAX_Result GetParameterOrientation (AAX_CParamID id, AAX_EParameterOrientation* orientation) const override;
    AAX_Result GetParameter (AAX_CParamID id, AAX_IParameter** parameter) override;
    AAX_Result GetParameterIndex (AAX_CParamID id, std::int32_t* index) const override;
    AAX_Result GetParameterIDFromIndex (std::int32_t index, AAX_IString* id) const override;
    AAX_Result GetParameterValueInfo (AAX_CParamID id, std::int32_t selector, std::int32_t* value) const override;
    AAX_Result GetParameterValueFromString (AAX_CParamID id, double* value, const AAX_IString& text) const override;
    AAX_Result GetParameterStringFromValue (AAX_CParamID id, double value, AAX_IString* text, std::int32_t maximumLength) const override;
    AAX_Result GetParameterValueString (AAX_CParamID id, AAX_IString* text, std::int32_t maximumLength) const override;
    AAX_Result GetParameterNormalizedValue (AAX_CParamID id, double* value) const override;
    AAX_Result SetParameterNormalizedValue (AAX_CParamID id, double value) override;
    AAX_Result SetParameterNormalizedRelative (AAX_CParamID id, double delta) override;
    AAX_Result TouchParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result ReleaseParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result UpdateParameterTouch (AAX_CParamID, AAX_CBoolean) override { return AAX_SUCCESS; }
    AAX_Result UpdateParameterNormalizedValue (AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    AAX_Result UpdateParameterNormalizedRelative (AAX_CParamID id, double delta) override;

    AAX_Result GenerateCoefficients() override;
    AAX_Result ResetFieldData (AAX_CFieldIndex field, void* destination, std::uint32_t size) const override;

    AAX_Result GetNumberOfChunks (std::int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex (std::int32_t index, AAX_CTypeID* chunkID) const override;
    AAX_Result GetChunkSize (AAX_CTypeID chunkID, std::uint32_t* size) override;
    AAX_Result GetChunk (AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk, std::uint32_t capacity) override;
    AAX_Result SetChunk (AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk, std::uint32_t length) override;
    AAX_Result CompareActiveChunk (const AAX_SPlugInChunk* chunk, std::uint32_t length, AAX_CBoolean* isEqual) const override;
    AAX_Result GetNumberOfChanges (std::int32_t* changes) const override;

    AAX_Result TimerWakeup() override { return AAX_SUCCESS; }
    AAX_Result GetCurveData (AAX_CTypeID, const float*, std::uint32_t, float*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetCustomData (AAX_CTypeID type, std::uint32_t size, void* data, std::uint32_t* written) const override;
    AAX_Result SetCustomData (AAX_CTypeID, std::uint32_t, const void*) override { return AAX_SUCCESS; }
    AAX_Result DoMIDITransfers() override;
    AAX_Result RenderAudio_Hybrid (AAX_SHybridRenderInfo*) override { return AAX_SUCCESS; }
    AAX_Result UpdateMIDINodes (AAX_CFieldIndex, AAX_CMidiPacket&) override { return AAX_SUCCESS; }
    AAX_Result UpdateControlMIDINodes (AAX_CTypeID, AAX_CMidiPacket&) override { return AAX_SUCCESS; }

    //==============================================================================
    // The play head: the host's tempo, meter, transport and time code.
    juce::Optional<PositionInfo> getPosition() const override;

    // The frame rate and its frames per second for a host time-code rate.
    static std::pair<FrameRate, double> frameRateOf (AAX_EFrameRate rate) noexcept;

protected:
    KestraneAAXWrapper();
    ~KestraneAAXWrapper() override;

private:
    // A decimal id and whether it names a parameter: 0..N-1 the processor's,
    // N the bypass.
    struct ParameterID
    {
        int index;
        bool isValid() const noexcept { return index >= 0; }
    };

    ParameterID findParameter (AAX_CParamID id) const noexcept;
    bool isBypass (ParameterID parameter) const noexcept { return parameter.index == bypassIndex; }
    AAX_Result readNormalizedValue (ParameterID parameter, double& value) const;
    void fillStateCache();
    void tellHostTheLatency() const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    static void renderInstance (const KestraneRenderContext& context);

    static std::atomic<int> liveWrappers;

    // JUCE's GUI system lives while any wrapper does.
    const juce::ScopedJuceInitialiser_GUI juceGui;
    const std::unique_ptr<juce::AudioProcessor> processor;
    const int bypassIndex;

    std::atomic<bool> bypassed { false };
    std::unique_ptr<AAX_VController> controller;
    std::unique_ptr<AAX_VTransport> transport;
    std::unique_ptr<AAX_VAutomationDelegate> automation;
    AAX_CSampleRate sampleRate = 0.0f;
    std::atomic<int> changeCount { 0 };
    juce::MemoryBlock stateCache;

    // The last tempo the host gave; a missing one keeps it.
    mutable std::atomic<double> lastValidTempo { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (KestraneAAXWrapper)
};
