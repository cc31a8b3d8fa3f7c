/*
 * The C entry points the host calls on this library. ACFRegisterPlugin asks the host object for
 * its collection interface, describes the product into it, and then either hands the collection
 * back or releases it. CanUnloadNow depends on the live wrapper count. The other entry points
 * either succeed without doing anything or report that they are not implemented.
 */
#include "hosts/aax/AcfEntryPoints.h"

#include "hosts/aax/AaxDescription.h"
#include "hosts/aax/KestraneAAXWrapper.h"

extern "C"
{
AAX_Result ACFRegisterPlugin (IACFUnknown* host, IACFUnknown** pluginDefinition)
{
    // The output is cleared first, so every failure leaves it null.
    if (pluginDefinition != nullptr)
        *pluginDefinition = nullptr;

    void* found = nullptr;
    if (host == nullptr || host->QueryInterface (AAX_ICollection::interfaceID, &found) != AAX_SUCCESS)
        return AAX_ERROR_NULL_OBJECT;

    auto* collection = static_cast<AAX_ICollection*> (found);
    const auto result = GetEffectDescriptions (collection);

    // The collection goes to the caller on success; in every other case, a failed description
    // included, it is released here.
    if (result == AAX_SUCCESS && pluginDefinition != nullptr)
        *pluginDefinition = collection;
    else
        collection->Release();

    return result;
}

AAX_Result ACFRegisterComponent (IACFUnknown*, std::uint32_t, IACFUnknown** componentDefinition)
{
    if (componentDefinition != nullptr)
        *componentDefinition = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result ACFGetClassFactory (IACFUnknown*, acfIID, acfIID, void** factory)
{
    if (factory != nullptr)
        *factory = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result ACFCanUnloadNow (IACFUnknown*)
{
    // The count rises in each wrapper's constructor and falls in its destructor.
    return KestraneAAXWrapper::getNumLiveWrappers() == 0 ? AAX_SUCCESS : 1;
}

AAX_Result ACFStartup (IACFUnknown*)
{
    return AAX_SUCCESS;
}

AAX_Result ACFShutdown (IACFUnknown*)
{
    return AAX_SUCCESS;
}

AAX_Result ACFGetSDKVersion (std::uint64_t* version)
{
    if (version == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    *version = AAX_StandInVersion;
    return AAX_SUCCESS;
}
}
