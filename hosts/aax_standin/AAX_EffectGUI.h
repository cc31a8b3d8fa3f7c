#pragma once

#include "hosts/aax_standin/AAX_IEffectParameters.h"

// The plug-in's GUI object and the host's view container it draws into.

// The host's window for the plug-in's view.
class AAX_IViewContainer
{
public:
    virtual std::int32_t GetType() = 0;
    // The native handle (for a native window handle container, the window).
    virtual void* GetPtr() = 0;
    // The plug-in's view has changed its size (vertical, horizontal).
    virtual AAX_Result SetViewSize (AAX_Point& size) = 0;

protected:
    virtual ~AAX_IViewContainer() = default;
};

class AAX_IACFEffectGUI : public IACFUnknown
{
public:
    static constexpr acfIID interfaceID = IID_IACFEffectGUI;

    // The host hands over the effect-parameters object the GUI belongs to.
    virtual AAX_Result Initialize (IACFUnknown* effectParameters) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result NotificationReceived (AAX_CNotificationType type, const void* data, std::uint32_t size) = 0;
    // A container to show the view in, or null when the host closes its window.
    virtual AAX_Result SetViewContainer (AAX_IViewContainer* container) = 0;
    virtual AAX_Result GetViewSize (AAX_Point* size) const = 0;
    virtual AAX_Result ParameterUpdated (AAX_CParamID id) = 0;
    virtual AAX_Result TimerWakeup() = 0;
};

using AAX_IEffectGUI = AAX_IACFEffectGUI;

// The base of a plug-in's GUI object. Initialize creates the view contents,
// a container given by the host gets them shown, and a null container (or
// Uninitialize) takes them off it again. Threads: the host's main thread.
class AAX_CEffectGUI : public CACFUnknown<AAX_IACFEffectGUI>
{
public:
    AAX_Result Initialize (IACFUnknown* effectParameters) override;
    AAX_Result Uninitialize() override;
    AAX_Result NotificationReceived (AAX_CNotificationType, const void*, std::uint32_t) override { return AAX_SUCCESS; }
    AAX_Result SetViewContainer (AAX_IViewContainer* container) override;
    AAX_Result ParameterUpdated (AAX_CParamID) override { return AAX_SUCCESS; }

protected:
    AAX_CEffectGUI() = default;
    ~AAX_CEffectGUI() override;

    virtual void CreateViewContents() = 0;
    virtual void CreateViewContainer() = 0;
    virtual void DeleteViewContainer() = 0;

    AAX_IACFEffectParameters* GetEffectParameters() const noexcept { return effectParameters; }
    AAX_IViewContainer* GetViewContainer() const noexcept { return viewContainer; }

private:
    void releaseEffectParameters();

    AAX_IACFEffectParameters* effectParameters = nullptr;
    AAX_IViewContainer* viewContainer = nullptr;
};
