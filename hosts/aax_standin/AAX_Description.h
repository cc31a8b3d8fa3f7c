#pragma once

#include "hosts/aax_standin/ACF.h"

// How a plug-in library describes itself to the host: a collection of
// effects, each with names, a category, its components (one per channel
// layout) and the procedures that create its objects. The host owns every
// descriptor it hands out; a New... call may give none.

class AAX_IPropertyMap
{
public:
    virtual AAX_Result AddProperty (AAX_EProperty id, AAX_CPropertyValue value) = 0;

protected:
    virtual ~AAX_IPropertyMap() = default;
};

// The render callback: an array of pointers to the instances' contexts (each
// laid out as the component's fields describe), from begin up to (not
// including) end.
using AAX_CProcessProc = void (*) (void* const instancesBegin[], const void* instancesEnd);

// A create procedure: a new object with one reference for the host.
using AAX_CCreateProc = IACFUnknown* (*) ();

class AAX_IComponentDescriptor
{
public:
    virtual AAX_Result Clear() = 0;
    virtual AAX_Result AddDataInPort (AAX_CFieldIndex field, std::uint32_t byteSize, AAX_EDataInPortType type) = 0;
    virtual AAX_Result AddAudioIn (AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioOut (AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioBufferLength (AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddPrivateData (AAX_CFieldIndex field, std::uint32_t byteSize, std::uint32_t options) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native (AAX_CProcessProc process, AAX_IPropertyMap* properties,
                                              void* instanceInitProc, void* backgroundProc) = 0;

protected:
    virtual ~AAX_IComponentDescriptor() = default;
};

class AAX_IEffectDescriptor
{
public:
    virtual AAX_Result AddName (const char* name) = 0;
    virtual AAX_Result AddCategory (std::uint32_t category) = 0;
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    // The host copies what the descriptor holds now.
    virtual AAX_Result AddComponent (AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddProcPtr (AAX_CCreateProc procedure, AAX_EProcPtrID id) = 0;

protected:
    virtual ~AAX_IEffectDescriptor() = default;
};

// The host's collection, found through the host object that the
// registration entry point gets.
class AAX_ICollection : public IACFUnknown
{
public:
    static constexpr acfIID interfaceID = IID_IACFCollection;

    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect (const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName (const char* name) = 0;
    virtual AAX_Result AddPackageName (const char* name) = 0;
    virtual AAX_Result SetPackageVersion (std::uint32_t version) = 0;
};
