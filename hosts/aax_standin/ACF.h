#pragma once

#include "hosts/aax_standin/AAX.h"

#include <atomic>

// The object model of the stand-in: every object the host and the plug-in
// exchange answers which interfaces it has and counts its references; the
// last Release deletes it.

// Interface identifiers are four-character codes of our own.
using acfIID = AAX_CTypeID;

constexpr acfIID IID_IACFUnknown = AAX_FourCC ("Unkn");
constexpr acfIID IID_IACFEffectParameters = AAX_FourCC ("EfPa");
constexpr acfIID IID_IACFEffectGUI = AAX_FourCC ("EGui");
constexpr acfIID IID_IACFController = AAX_FourCC ("Ctrl");
constexpr acfIID IID_IACFTransport = AAX_FourCC ("Trns");
constexpr acfIID IID_IACFAutomationDelegate = AAX_FourCC ("Auto");
constexpr acfIID IID_IACFCollection = AAX_FourCC ("Coll");

class IACFUnknown
{
public:
    static constexpr acfIID interfaceID = IID_IACFUnknown;

    // Success and an added reference when the object has the interface;
    // otherwise AAX_ERROR_NULL_OBJECT and a null result.
    virtual AAX_Result QueryInterface (acfIID iid, void** result) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~IACFUnknown() = default;
};

// Reference counting for an object that implements one interface (and
// IACFUnknown): created with one reference, which its creator hands on.
template <typename Interface>
class CACFUnknown : public Interface
{
public:
    AAX_Result QueryInterface (acfIID iid, void** result) override
    {
        if (result == nullptr)
            return AAX_ERROR_NULL_OBJECT;

        if (iid == IID_IACFUnknown || iid == Interface::interfaceID)
        {
            *result = static_cast<Interface*> (this);
            AddRef();
            return AAX_SUCCESS;
        }

        *result = nullptr;
        return AAX_ERROR_NULL_OBJECT;
    }

    std::uint32_t AddRef() override { return ++references; }

    std::uint32_t Release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    CACFUnknown() = default;
    ~CACFUnknown() override = default;

private:
    std::atomic<std::uint32_t> references { 1 };
};
