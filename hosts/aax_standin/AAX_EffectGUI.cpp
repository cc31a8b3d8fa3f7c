/*
 * Implements the GUI base's lifecycle. Initialize trades any effect-parameters reference it holds
 * for a newly queried one and then builds the view contents. SetViewContainer tears down the old
 * container before it shows the new one. Uninitialize or destruction drops both.
 */
#include "hosts/aax_standin/AAX_EffectGUI.h"

#include <utility>

AAX_CEffectGUI::~AAX_CEffectGUI()
{
    releaseEffectParameters();
}

AAX_Result AAX_CEffectGUI::Initialize (IACFUnknown* effectParametersObject)
{
    // A second Initialize releases the first reference before querying, so no reference is leaked.
    releaseEffectParameters();

    void* found = nullptr;
    if (effectParametersObject == nullptr
        || effectParametersObject->QueryInterface (AAX_IACFEffectParameters::interfaceID, &found) != AAX_SUCCESS)
        return AAX_ERROR_NULL_OBJECT;

    effectParameters = static_cast<AAX_IACFEffectParameters*> (found);
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
    SetViewContainer (nullptr);
    releaseEffectParameters();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer (AAX_IViewContainer* container)
{
    if (viewContainer != nullptr)
    {
        DeleteViewContainer();
        viewContainer = nullptr;
    }

    viewContainer = container;

    if (viewContainer != nullptr)
        CreateViewContainer();

    return AAX_SUCCESS;
}

void AAX_CEffectGUI::releaseEffectParameters()
{
    if (effectParameters != nullptr)
        std::exchange (effectParameters, nullptr)->Release();
}
