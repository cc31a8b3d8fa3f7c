#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Our own stand-in for the third host format's interface: only what the
// bridge calls or answers, written from what the bridge needs to know (names,
// result codes, field offsets and four-character codes). Plain C++, so that
// the state chunk can be built and checked without JUCE.

using AAX_Result = std::int32_t;
using AAX_CParamID = const char*;
using AAX_CTypeID = std::uint32_t;
using AAX_CFieldIndex = std::int32_t;
using AAX_CIndex = std::int32_t;
using AAX_CCount = std::int32_t;
using AAX_CBoolean = std::uint8_t;
using AAX_CSampleRate = float;
using AAX_CPropertyValue = std::int32_t;

// Four-character codes are 32-bit values whose first character is the most
// significant byte.
constexpr AAX_CTypeID AAX_FourCC (const char (&code)[5]) noexcept
{
    return ((AAX_CTypeID) (std::uint8_t) code[0] << 24) | ((AAX_CTypeID) (std::uint8_t) code[1] << 16)
           | ((AAX_CTypeID) (std::uint8_t) code[2] << 8) | (AAX_CTypeID) (std::uint8_t) code[3];
}

// The code as its four characters (for messages and tests).
inline std::string AAX_FourCCText (AAX_CTypeID code)
{
    const char text[] = { (char) (code >> 24), (char) (code >> 16), (char) (code >> 8), (char) code, 0 };
    return text;
}

enum AAX_EResult : AAX_Result
{
    AAX_SUCCESS = 0,
    AAX_ERROR_INVALID_PARAMETER_ID = -20001,
    AAX_ERROR_NULL_OBJECT = -20004,
    AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
    AAX_ERROR_INVALID_CHUNK_ID = -20007,
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_INVALID_PARAMETER_INDEX = -20010,
    AAX_ERROR_INVALID_FIELD_INDEX = -20025
};

enum AAX_EParameterType : std::int32_t
{
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1
};

enum AAX_EParameterOrientation : std::int32_t
{
    AAX_eParameterOrientation_Default = 0
};

enum AAX_EUpdateSource : std::int32_t
{
    AAX_eUpdateSource_Unspecified = 0
};

enum AAX_EStemFormat : std::int32_t
{
    AAX_eStemFormat_None = 0,
    AAX_eStemFormat_Mono = 1,
    AAX_eStemFormat_Stereo = 0x10002
};

enum AAX_EPlugInCategory : std::uint32_t
{
    AAX_ePlugInCategory_Reverb = 8
};

enum AAX_EProperty : std::int32_t
{
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_PlugInID_AudioSuite = 14,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    // Set to 1 in every component the product describes; its meaning is the host's.
    AAX_eProperty_Id60 = 60
};

enum AAX_EDataInPortType : std::int32_t
{
    AAX_eDataInPortType_Unbuffered = 1
};

// The host's time-code rates.
enum AAX_EFrameRate : std::int32_t
{
    AAX_eFrameRate_Undeclared = 0,
    AAX_eFrameRate_24Frame = 1,
    AAX_eFrameRate_25Frame = 2,
    AAX_eFrameRate_2997NonDrop = 3,
    AAX_eFrameRate_2997DropFrame = 4,
    AAX_eFrameRate_30NonDrop = 5,
    AAX_eFrameRate_30DropFrame = 6,
    AAX_eFrameRate_23976 = 7
};

enum AAX_EViewContainer_Type : std::int32_t
{
    AAX_eViewContainer_Type_NULL = 0,
    AAX_eViewContainer_Type_NativeWindowHandle = 3
};

enum AAX_EProcPtrID : std::int32_t
{
    AAX_ProcPtrID_Create_EffectParameters = 0,
    AAX_ProcPtrID_Create_EffectGUI = 1
};

using AAX_CNotificationType = AAX_CTypeID;

struct AAX_Point
{
    float vert = 0.0f;
    float horz = 0.0f;
};

// A string handed out for the plug-in to fill: it keeps at most its maximum
// length in bytes, cut at a character boundary of UTF-8 text.
class AAX_CString
{
public:
    explicit AAX_CString (std::uint32_t maximumLength = 255) : maximum (maximumLength) {}

    void Set (const char* text)
    {
        value.assign (text != nullptr ? text : "");
        if (value.size() > maximum)
        {
            auto end = (std::size_t) maximum;
            while (end > 0 && (((std::uint8_t) value[end]) & 0xC0) == 0x80)
                --end;
            value.resize (end);
        }
    }

    const char* Get() const noexcept { return value.c_str(); }
    std::uint32_t Length() const noexcept { return (std::uint32_t) value.size(); }
    std::uint32_t MaxLength() const noexcept { return maximum; }

private:
    std::uint32_t maximum;
    std::string value;
};

using AAX_IString = AAX_CString;

// A state chunk as hosts store it in sessions: all integers 32-bit
// little-endian, the data from byte 56 on. A chunk always travels with the
// number of bytes its buffer holds (the host's allocation when the plug-in
// writes it, what the session gave when the plug-in reads it).
struct AAX_SPlugInChunk
{
    std::int32_t fSize;
    std::int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    char fName[32];
    char fData[1];
};

constexpr std::size_t AAX_ChunkDataOffset = 56;
static_assert (offsetof (AAX_SPlugInChunk, fData) == AAX_ChunkDataOffset, "chunk data starts at byte 56");

struct AAX_CMidiPacket
{
    std::uint32_t mTimestamp = 0;
    std::uint32_t mLength = 0;
    std::uint8_t mData[4] = {};
    AAX_CBoolean mIsImmediate = 0;
};

struct AAX_SHybridRenderInfo; // opaque: the bridge renders no hybrid path
class AAX_IParameter;          // opaque: the bridge has no parameter objects

// Compile-time width of this build; the chunk's size rule and the install
// record's value name differ between 32- and 64-bit libraries.
constexpr bool AAX_is32Bit = sizeof (void*) == 4;

// The version that the entry point ACFGetSDKVersion reports for this stand-in.
constexpr std::uint64_t AAX_StandInVersion = 0x0001000000000000ull;
