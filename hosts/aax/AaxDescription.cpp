/*
 * Answers the host's registration call. GetEffectDescriptions has describeEffect fill one new
 * effect descriptor, adds the effect under effectID only on success, and then sets the maker and
 * package details whatever the outcome. describeEffect reuses one component descriptor, clearing
 * it before each row of components. describeComponent declares the render context's fields and the
 * property map that ties the ids and channel layouts to processAudio.
 */
#include "hosts/aax/AaxDescription.h"

#include "hosts/aax/KestraneAAXWrapper.h"
#include "hosts/aax/KestraneAAXWrapperEditor.h"
#include "model/SharedRes.h"

AAX_Result GetEffectDescriptions (AAX_ICollection* collection)
{
    // Without a collection nothing is set at all.
    if (collection == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    // Starts as an error, so a descriptor the collection cannot supply is reported. The package
    // details below are still set.
    AAX_Result result = AAX_ERROR_NULL_OBJECT;

    if (auto* descriptor = collection->NewDescriptor())
    {
        result = KestraneAAXWrapper::describeEffect (*descriptor);

        // The effect joins the collection only when its description succeeded.
        if (result == AAX_SUCCESS)
            result = collection->AddEffect (solavin2::aaxdescription::effectID, descriptor);
    }

    // These run in every case, and the result returned is the one from above.
    collection->SetManufacturerName (SharedRes::makerName);
    collection->AddPackageName (SharedRes::productName);
    collection->AddPackageName (SharedRes::productName);
    collection->SetPackageVersion (solavin2::aaxdescription::packageVersion);
    return result;
}

AAX_Result KestraneAAXWrapper::describeEffect (AAX_IEffectDescriptor& descriptor)
{
    descriptor.AddName (SharedRes::productName);
    descriptor.AddName (SharedRes::productName);
    descriptor.AddCategory (AAX_ePlugInCategory_Reverb);

    // A single component descriptor serves every row. Clear at the top of the loop gives each of
    // the three AddComponent calls a fresh description.
    auto* component = descriptor.NewComponentDescriptor();
    if (component == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    for (const auto& row : solavin2::aaxdescription::components)
    {
        component->Clear();
        describeComponent (*component, row.inputChannels, row.outputChannels, row.nativeID, row.audioSuiteID);
        descriptor.AddComponent (component);
    }

    // The host creates the parameters object and the editor through these procedures.
    descriptor.AddProcPtr (&KestraneAAXWrapper::createInstance, AAX_ProcPtrID_Create_EffectParameters);
    descriptor.AddProcPtr (&KestraneAAXWrapperEditor::createInstance, AAX_ProcPtrID_Create_EffectGUI);
    return AAX_SUCCESS;
}

void KestraneAAXWrapper::describeComponent (AAX_IComponentDescriptor& descriptor, int inputChannels, int outputChannels,
                                            AAX_CTypeID nativeID, AAX_CTypeID audioSuiteID)
{
    using Context = KestraneRenderContext;

    // The bypass port holds a 4-byte integer, the same size as the packet GenerateCoefficients
    // posts.
    descriptor.AddDataInPort (Context::bypassField, sizeof (std::int32_t), AAX_eDataInPortType_Unbuffered);
    descriptor.AddAudioIn (Context::inputsField);
    descriptor.AddAudioOut (Context::outputsField);
    descriptor.AddAudioBufferLength (Context::bufferLengthField);
    // The processor's pointer: as wide as a pointer of this library.
    descriptor.AddPrivateData (Context::processorField, sizeof (juce::AudioProcessor*), 0);

    auto* properties = descriptor.NewPropertyMap();
    // Without a property map the component keeps its fields but gets no render procedure.
    if (properties == nullptr)
        return;

    // One channel means mono and any other count means stereo: the row {1, 2} is mono in and
    // stereo out.
    const auto stem = [] (int channels) { return channels == 1 ? AAX_eStemFormat_Mono : AAX_eStemFormat_Stereo; };

    properties->AddProperty (AAX_eProperty_ManufacturerID, (AAX_CPropertyValue) solavin2::aaxcodes::manufacturerID);
    properties->AddProperty (AAX_eProperty_ProductID, (AAX_CPropertyValue) solavin2::aaxcodes::productID);
    properties->AddProperty (AAX_eProperty_Id60, 1);
    properties->AddProperty (AAX_eProperty_InputStemFormat, stem (inputChannels));
    properties->AddProperty (AAX_eProperty_OutputStemFormat, stem (outputChannels));
    properties->AddProperty (AAX_eProperty_PlugInID_Native, (AAX_CPropertyValue) nativeID);
    properties->AddProperty (AAX_eProperty_PlugInID_AudioSuite, (AAX_CPropertyValue) audioSuiteID);

    // processAudio is registered as the native render callback, with the properties above.
    descriptor.AddProcessProc_Native (&KestraneAAXWrapper::processAudio, properties, nullptr, nullptr);
}
