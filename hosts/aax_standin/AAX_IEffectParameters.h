/*
 * Declares, as a pure interface, everything the host may ask of a plug-in's effect-parameters
 * object; AAX_IEffectParameters adds CACFUnknown's reference counting, so a concrete object starts
 * with one reference. Callers reach it through QueryInterface with interfaceID, as
 * AAX_CEffectGUI::Initialize does. Parameters are named by C-string ids, text comes back through
 * AAX_IString objects, and state travels as AAX_SPlugInChunk blocks, each passed with the byte
 * count of its buffer.
 */
#pragma once

#include "hosts/aax_standin/ACF.h"

// The plug-in's effect-parameters object: the host asks it about parameters
// and state and has it prepare the data its render callback gets. The 45
// operations follow the three of IACFUnknown in this order; every one answers
// a result code.
class AAX_IACFEffectParameters : public IACFUnknown
{
public:
    // The four-character code "EfPa". CACFUnknown's QueryInterface answers only this id and
    // IID_IACFUnknown; any other id yields AAX_ERROR_NULL_OBJECT and a null result.
    static constexpr acfIID interfaceID = IID_IACFEffectParameters;

    // Lifetime and notifications.
    virtual AAX_Result Initialize (IACFUnknown* hostController) = 0;                                    // 1
    virtual AAX_Result Uninitialize() = 0;                                                             // 2
    virtual AAX_Result NotificationReceived (AAX_CNotificationType type, const void* data, std::uint32_t size) = 0; // 3

    // Parameters.
    virtual AAX_Result GetNumberOfParameters (std::int32_t* count) const = 0;                           // 4
    // AAX_IString is AAX_CString, whose Set keeps at most MaxLength bytes (255 by default) and
    // steps back to the start of a UTF-8 character, so a 300-byte text is kept as at most 255
    // bytes.
    virtual AAX_Result GetMasterBypassParameter (AAX_IString* id) const = 0;                            // 5
    // AAX_CBoolean is one unsigned byte, so the answer is a number, zero or not, rather than a
    // bool.
    virtual AAX_Result GetParameterIsAutomatable (AAX_CParamID id, AAX_CBoolean* automatable) const = 0; // 6
    virtual AAX_Result GetParameterNumberOfSteps (AAX_CParamID id, std::int32_t* steps) const = 0;      // 7
    virtual AAX_Result GetParameterName (AAX_CParamID id, AAX_IString* name) const = 0;                 // 8
    // This length is a separate number from the string's MaxLength, which still caps what Set
    // keeps.
    virtual AAX_Result GetParameterNameOfLength (AAX_CParamID id, AAX_IString* name, std::int32_t length) const = 0; // 9
    virtual AAX_Result GetParameterDefaultNormalizedValue (AAX_CParamID id, double* value) const = 0;   // 10
    virtual AAX_Result SetParameterDefaultNormalizedValue (AAX_CParamID id, double value) = 0;          // 11
    virtual AAX_Result GetParameterType (AAX_CParamID id, AAX_EParameterType* type) const = 0;          // 12
    virtual AAX_Result GetParameterOrientation (AAX_CParamID id, AAX_EParameterOrientation* orientation) const = 0; // 13
    virtual AAX_Result GetParameter (AAX_CParamID id, AAX_IParameter** parameter) = 0;                  // 14
    virtual AAX_Result GetParameterIndex (AAX_CParamID id, std::int32_t* index) const = 0;              // 15
    virtual AAX_Result GetParameterIDFromIndex (std::int32_t index, AAX_IString* id) const = 0;         // 16
    virtual AAX_Result GetParameterValueInfo (AAX_CParamID id, std::int32_t selector, std::int32_t* value) const = 0; // 17
    virtual AAX_Result GetParameterValueFromString (AAX_CParamID id, double* value, const AAX_IString& text) const = 0; // 18
    virtual AAX_Result GetParameterStringFromValue (AAX_CParamID id, double value, AAX_IString* text, std::int32_t maximumLength) const = 0; // 19
    virtual AAX_Result GetParameterValueString (AAX_CParamID id, AAX_IString* text, std::int32_t maximumLength) const = 0; // 20
    virtual AAX_Result GetParameterNormalizedValue (AAX_CParamID id, double* value) const = 0;          // 21
    virtual AAX_Result SetParameterNormalizedValue (AAX_CParamID id, double value) = 0;                 // 22
    virtual AAX_Result SetParameterNormalizedRelative (AAX_CParamID id, double delta) = 0;              // 23
    virtual AAX_Result TouchParameter (AAX_CParamID id) = 0;                                           // 24
    virtual AAX_Result ReleaseParameter (AAX_CParamID id) = 0;                                         // 25
    virtual AAX_Result UpdateParameterTouch (AAX_CParamID id, AAX_CBoolean touched) = 0;               // 26
    // AAX_EUpdateSource declares only AAX_eUpdateSource_Unspecified (0), so no caller can be told
    // apart by its source here.
    virtual AAX_Result UpdateParameterNormalizedValue (AAX_CParamID id, double value, AAX_EUpdateSource source) = 0; // 27
    virtual AAX_Result UpdateParameterNormalizedRelative (AAX_CParamID id, double delta) = 0;           // 28

    // Render data.
    virtual AAX_Result GenerateCoefficients() = 0;                                                     // 29
    virtual AAX_Result ResetFieldData (AAX_CFieldIndex field, void* destination, std::uint32_t size) const = 0; // 30

    // State chunks. A chunk travels with the number of bytes its buffer holds.
    virtual AAX_Result GetNumberOfChunks (std::int32_t* count) const = 0;                               // 31
    virtual AAX_Result GetChunkIDFromIndex (std::int32_t index, AAX_CTypeID* chunkID) const = 0;        // 32
    virtual AAX_Result GetChunkSize (AAX_CTypeID chunkID, std::uint32_t* size) = 0;               // 33
    // The data begins at AAX_ChunkDataOffset (56), so a buffer of capacity C has room for C - 56
    // data bytes; a capacity of 1080 leaves 1024.
    virtual AAX_Result GetChunk (AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk, std::uint32_t capacity) = 0; // 34
    // The length is the byte count the session gave, and only the bytes from 56 up to it are data;
    // a length of 56 or less holds none past the header.
    virtual AAX_Result SetChunk (AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk, std::uint32_t length) = 0; // 35
    virtual AAX_Result CompareActiveChunk (const AAX_SPlugInChunk* chunk, std::uint32_t length, AAX_CBoolean* isEqual) const = 0; // 36
    virtual AAX_Result GetNumberOfChanges (std::int32_t* changes) const = 0;                            // 37

    // Various.
    virtual AAX_Result TimerWakeup() = 0;                                                              // 38
    virtual AAX_Result GetCurveData (AAX_CTypeID curveType, const float* values, std::uint32_t count, float* results) const = 0; // 39
    virtual AAX_Result GetCustomData (AAX_CTypeID type, std::uint32_t size, void* data, std::uint32_t* written) const = 0; // 40
    virtual AAX_Result SetCustomData (AAX_CTypeID type, std::uint32_t size, const void* data) = 0;     // 41
    virtual AAX_Result DoMIDITransfers() = 0;                                                          // 42
    virtual AAX_Result RenderAudio_Hybrid (AAX_SHybridRenderInfo* info) = 0;                           // 43
    virtual AAX_Result UpdateMIDINodes (AAX_CFieldIndex field, AAX_CMidiPacket& packet) = 0;           // 44
    virtual AAX_Result UpdateControlMIDINodes (AAX_CTypeID nodeID, AAX_CMidiPacket& packet) = 0;       // 45
};

// The later revision adds nothing the bridge uses; one interface id serves both.
using AAX_IACFEffectParameters_V2 = AAX_IACFEffectParameters;

// The base of a plug-in's effect-parameters object: the interface with its
// reference counting.
class AAX_IEffectParameters : public CACFUnknown<AAX_IACFEffectParameters_V2>
{
};
