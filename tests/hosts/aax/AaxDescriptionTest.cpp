/*
 * Checks that GetEffectDescriptions fills a recording Collection with the package fields, one
 * effect, three component layouts and two creation procedures, and how far it gets when the
 * recording host withholds effect descriptors, component descriptors or property maps. It also
 * runs the ACF entry points: registration hands back the host's own collection as the definition,
 * and ACFCanUnloadNow refuses while an Instance lives. Each test builds its own Collection or
 * Host, so no state passes between them.
 */
#include "hosts/aax/AaxDescription.h"
#include "hosts/aax/AcfEntryPoints.h"
#include "hosts/aax/KestraneAAXWrapper.h"
#include "tests/hosts/aax/RecordingHost.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using aaxtest::Collection;
using aaxtest::ComponentRecord;

// The field list every component must declare, as kind, index, size and option. The private-data
// size follows the pointer width of the build, 8 on a 64-bit build and 4 on a 32-bit one, so the
// same expectation holds for both.
std::vector<ComponentRecord::Field> expectedFields()
{
    return {
        { "data in", 0, 4, AAX_eDataInPortType_Unbuffered },
        { "audio in", 1, 0, 0 },
        { "audio out", 2, 0, 0 },
        { "buffer length", 3, 0, 0 },
        { "private data", 4, (std::uint32_t) sizeof (void*), 0 },
    };
}

} // namespace

namespace aaxtest
{
// Lives in aaxtest beside Field so that argument-dependent lookup finds it when EXPECT_EQ compares
// whole vectors of fields; all four members must match.
bool operator== (const ComponentRecord::Field& a, const ComponentRecord::Field& b)
{
    return a.kind == b.kind && a.index == b.index && a.size == b.size && a.option == b.option;
}

// Lets gtest print a mismatching field readably instead of as raw bytes.
std::ostream& operator<< (std::ostream& out, const ComponentRecord::Field& f)
{
    return out << f.kind << " @" << f.index << " size " << f.size << " option " << f.option;
}
} // namespace aaxtest

TEST (AaxDescription, TheCollectionHearsTheProductItsThreeLayoutsAndItsProcedures)
{
    Collection collection;
    ASSERT_EQ (GetEffectDescriptions (&collection), AAX_SUCCESS);

    EXPECT_EQ (collection.manufacturer, "Kestrane");
    EXPECT_EQ (collection.packageNames, (std::vector<std::string> { "SOLAVIN 2", "SOLAVIN 2" }));
    EXPECT_EQ (collection.packageVersion, 1u);

    ASSERT_EQ (collection.effects.size(), 1u);
    EXPECT_EQ (collection.effects[0].first, solavin2::aaxdescription::effectID);
    const auto& effect = *collection.effects[0].second;
    EXPECT_EQ (effect.names, (std::vector<std::string> { "SOLAVIN 2", "SOLAVIN 2" }));
    EXPECT_EQ (effect.categories, (std::vector<std::uint32_t> { 8 }));

    struct Row
    {
        AAX_CPropertyValue inputStem, outputStem;
        const char* native;
        const char* audioSuite;
    };

    // One row per component in declaration order: the input and output stem values, and the
    // four-character native and AudioSuite ids expected for it.
    const Row rows[] = {
        { 1, 1, "jcaa", "jyaa" },
        { 1, 0x10002, "jcab", "jyab" },
        { 0x10002, 0x10002, "jcac", "jyac" },
    };

    ASSERT_EQ (effect.components.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& component = effect.components[i];
        const auto& row = rows[i];

        EXPECT_EQ (component.fields, expectedFields());

        const std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties = {
            { AAX_eProperty_ManufacturerID, (AAX_CPropertyValue) AAX_FourCC ("Kstr") },
            { AAX_eProperty_ProductID, (AAX_CPropertyValue) AAX_FourCC ("SLV2") },
            { AAX_eProperty_Id60, 1 },
            { AAX_eProperty_InputStemFormat, row.inputStem },
            { AAX_eProperty_OutputStemFormat, row.outputStem },
            { AAX_eProperty_PlugInID_Native, (AAX_CPropertyValue) AAX_FourCC ("jcaa") + (AAX_CPropertyValue) i },
            { AAX_eProperty_PlugInID_AudioSuite, (AAX_CPropertyValue) AAX_FourCC ("jyaa") + (AAX_CPropertyValue) i },
        };
        EXPECT_EQ (component.properties, properties);
        // Entries 5 and 6 are the native and AudioSuite ids of the list above; reading them back
        // as text checks the arithmetic against the row's literal codes.
        EXPECT_EQ (AAX_FourCCText ((AAX_CTypeID) component.properties[5].second), row.native);
        EXPECT_EQ (AAX_FourCCText ((AAX_CTypeID) component.properties[6].second), row.audioSuite);
        EXPECT_EQ (component.process, &KestraneAAXWrapper::processAudio);
    }

    ASSERT_EQ (effect.procedures.size(), 2u);
    EXPECT_EQ (effect.procedures[0].first, AAX_ProcPtrID_Create_EffectParameters);
    EXPECT_EQ (effect.procedures[1].first, AAX_ProcPtrID_Create_EffectGUI);

    // The procedures make the objects their ids name.
    for (const auto& [id, create] : effect.procedures)
    {
        // Each creation procedure returns an object that already holds one reference, which the
        // final Release drops.
        auto* object = create();
        ASSERT_NE (object, nullptr);
        void* found = nullptr;
        const auto wanted = id == AAX_ProcPtrID_Create_EffectParameters ? IID_IACFEffectParameters : IID_IACFEffectGUI;
        EXPECT_EQ (object->QueryInterface (wanted, &found), AAX_SUCCESS);
        // A successful QueryInterface adds a reference of its own, so it is released separately
        // from the object's first one.
        if (found != nullptr)
            object->Release();
        object->Release();
    }
    // Once every created object is released, no wrapper remains, so the procedures leave nothing
    // behind.
    EXPECT_EQ (KestraneAAXWrapper::getNumLiveWrappers(), 0);
}

TEST (AaxDescription, WhatTheHostWithholds)
{
    {
        SCOPED_TRACE ("no effect descriptor");
        Collection collection;
        collection.givesDescriptors = false;
        // The package fields are set before the effect descriptor is asked for, so they survive
        // this failure.
        EXPECT_EQ (GetEffectDescriptions (&collection), AAX_ERROR_NULL_OBJECT);
        EXPECT_TRUE (collection.effects.empty());
        EXPECT_EQ (collection.manufacturer, "Kestrane") << "the package is described in every case";
        EXPECT_EQ (collection.packageNames.size(), 2u);
        EXPECT_EQ (collection.packageVersion, 1u);
    }
    {
        SCOPED_TRACE ("no component descriptor");
        Collection collection;
        collection.givesComponentDescriptors = false;
        EXPECT_EQ (GetEffectDescriptions (&collection), AAX_ERROR_NULL_OBJECT);
        EXPECT_TRUE (collection.effects.empty()) << "an effect without components is not added";
        ASSERT_EQ (collection.descriptors.size(), 1u);
        // The descriptor was made and recorded, but the failure came before any procedure was
        // added to it.
        EXPECT_TRUE (collection.descriptors[0]->procedures.empty());
    }
    {
        SCOPED_TRACE ("no property map");
        Collection collection;
        collection.givesPropertyMaps = false;
        // Missing property maps are not an error: components keep their fields but get neither
        // properties nor a process pointer.
        EXPECT_EQ (GetEffectDescriptions (&collection), AAX_SUCCESS);
        ASSERT_EQ (collection.effects.size(), 1u);
        for (const auto& component : collection.effects[0].second->components)
        {
            EXPECT_EQ (component.fields, expectedFields());
            EXPECT_TRUE (component.properties.empty());
            EXPECT_EQ (component.process, nullptr);
        }
    }

    EXPECT_EQ (GetEffectDescriptions (nullptr), AAX_ERROR_NULL_OBJECT);
}

TEST (AaxEntryPoints, RegistrationDescribesIntoTheHostsCollection)
{
    aaxtest::RegistrationHost host;
    IACFUnknown* definition = nullptr;
    ASSERT_EQ (ACFRegisterPlugin (&host, &definition), AAX_SUCCESS);
    // The definition handed back is the host's own collection object, not a copy.
    EXPECT_EQ (definition, static_cast<IACFUnknown*> (&host.collection));
    EXPECT_EQ (host.collection.effects.size(), 1u);
    definition->Release();
    // After one Release the collection holds no references, so registration left exactly one in
    // the definition.
    EXPECT_EQ (host.collection.references, 0);

    aaxtest::Host hostWithoutCollection;
    // On failure the out pointer is cleared rather than left as it was.
    EXPECT_EQ (ACFRegisterPlugin (&hostWithoutCollection, &definition), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ (definition, nullptr);

    std::uint64_t version = 0;
    EXPECT_EQ (ACFGetSDKVersion (&version), AAX_SUCCESS);
    EXPECT_NE (version, 0u);
    EXPECT_EQ (ACFStartup (nullptr), AAX_SUCCESS);
    EXPECT_EQ (ACFShutdown (nullptr), AAX_SUCCESS);

    EXPECT_EQ (ACFCanUnloadNow (nullptr), AAX_SUCCESS);
    {
        aaxtest::Host effectHost;
        aaxtest::Instance instance (effectHost);
        // A live Instance blocks unloading; leaving the scope destroys it and unloading is allowed
        // again.
        EXPECT_NE (ACFCanUnloadNow (nullptr), AAX_SUCCESS) << "not while an instance lives";
    }
    EXPECT_EQ (ACFCanUnloadNow (nullptr), AAX_SUCCESS);
}
