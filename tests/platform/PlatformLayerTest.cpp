/*
 * Tests the Linux side of the platform layer. It checks that module lookup works by address and by
 * loaded library name, and that host open and close procs are recorded only for a loaded module.
 * It also checks that UserRegistry persists values in an XML store, matching key paths without
 * regard to case and setting damaged stores aside, and that the user data root follows
 * SOLAVIN2_USER_DATA. Tests that change that variable or the working folder put them back
 * afterwards.
 */
#include "platform/DataFolders.h"
#include "platform/HostModuleProcs.h"
#include "tests/support/HostileFiles.h"
#include "platform/ModuleInfo.h"
#include "platform/UserRegistry.h"

#include <gtest/gtest.h>

namespace
{
    // Gives an address inside the test executable, and a function pointer to store in
    // registrations.
    void marker() {}
}

TEST (ModuleInfo, FindsOwnFileAndLoadedLibraries)
{
    // The module holding marker's address is the test executable itself.
    const auto self = juce::File (juce::String (solavin2::platform::getModuleFileName (reinterpret_cast<const void*> (&marker))));
    EXPECT_EQ (self, juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    // libc.so.6 is loaded into every process linked against glibc, so it is a name that is sure to
    // match.
    EXPECT_TRUE (solavin2::platform::isLibraryLoaded ("libc.so.6"));
    EXPECT_TRUE (solavin2::platform::isLibraryLoaded ("LIBC.SO.6")); // case ignored
    EXPECT_FALSE (solavin2::platform::isLibraryLoaded ("DAE.DLL"));
    // A prefix of a loaded name does not count as that name.
    EXPECT_FALSE (solavin2::platform::isLibraryLoaded ("libc.so"));
}

TEST (HostModuleProcs, RegistersOnlyWithALoadedHostModule)
{
    // Registrations are global to the process, so they are cleared first for the count below to
    // see only this test's entry, and cleared again at the end.
    solavin2::platform::clearOpenAndCloseRegistrations();
    // Refused, and nothing is recorded: the size check after the next call finds exactly one
    // entry.
    EXPECT_FALSE (solavin2::platform::setPlugInOpenAndCloseProcs ("DAE.DLL", nullptr, nullptr, nullptr));
    int module = 0;
    EXPECT_TRUE (solavin2::platform::setPlugInOpenAndCloseProcs ("libc.so.6", &module, &marker, &marker));
    ASSERT_EQ (solavin2::platform::getOpenAndCloseRegistrations().size(), 1u);
    EXPECT_EQ (solavin2::platform::getOpenAndCloseRegistrations()[0].pluginModule, &module);
    EXPECT_EQ (solavin2::platform::getOpenAndCloseRegistrations()[0].open, &marker);
    solavin2::platform::clearOpenAndCloseRegistrations();
}

class UserRegistryTest : public ::testing::Test
{
protected:
    ~UserRegistryTest() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("registry");
    // The comma operator creates the folder before the store file is named, and the registry below
    // is built after this because members are initialised in declaration order.
    juce::File storeFile = (folder.createDirectory(), folder.getChildFile ("registry.xml"));
    solavin2::platform::UserRegistry registry { storeFile };
};

TEST_F (UserRegistryTest, ValuesPersistUnderCaseInsensitiveKeys)
{
    EXPECT_TRUE (registry.setValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64", "/a"));
    EXPECT_TRUE (registry.setValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\SOLAVIN 2\\VSTRunPath64", "/b"));
    // The path differs from the first only in case, so "/c" replaces "/a" rather than adding a
    // value.
    EXPECT_TRUE (registry.setValue ("HKEY_CURRENT_USER\\software\\kestrane\\vstrunpath64", "/c")); // same value

    solavin2::platform::UserRegistry reopened (storeFile);
    EXPECT_EQ (reopened.getValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64"), "/c");
    EXPECT_EQ (reopened.getValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\SOLAVIN 2\\VSTRunPath64"), "/b");
    EXPECT_FALSE (reopened.valueExists ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath32"));

    auto xml = juce::parseXML (storeFile);
    ASSERT_NE (xml, nullptr);
    // Two children: the path that differs only in case adds no third.
    EXPECT_EQ (xml->getNumChildElements(), 2);
}

TEST_F (UserRegistryTest, RefusesPathsWithoutValueName)
{
    // Neither path has a value name after a backslash, and a refused write must not create the
    // store.
    EXPECT_FALSE (registry.setValue ("NoKey", "x"));
    EXPECT_FALSE (registry.setValue ("HKEY_CURRENT_USER\\", "x"));
    EXPECT_FALSE (storeFile.exists());
}

// The store is shared with other products' values: a damaged one is kept
// aside, and the new one keeps everything that could still be read from it.
TEST_F (UserRegistryTest, ADamagedStoreKeepsWhatCanBeReadAndIsKeptAside)
{
    // Cut off in the middle of an attribute, after two complete keys.
    const juce::String damaged = "<registry><key path=\"HKEY_CURRENT_USER\\SOFTWARE\\Other\">"
                                 "<value name=\"Colour\" data=\"blue\"/><value name=\"Size\" data=\"2\"/></key>"
                                 "<key path=\"HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\"><value name=\"VSTRunPath64\" data=\"/old\"/>"
                                 "<value name=\"Cut\" da";
    storeFile.replaceWithText (damaged);

    // Recovery is already in effect for the first read, before anything is written.
    EXPECT_EQ (registry.getValue ("HKEY_CURRENT_USER\\SOFTWARE\\Other\\Colour"), "blue") << "read before any write";
    EXPECT_TRUE (registry.setValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64", "/new"));

    solavin2::platform::UserRegistry reopened (storeFile);
    EXPECT_EQ (reopened.getValue ("HKEY_CURRENT_USER\\SOFTWARE\\Other\\Colour"), "blue");
    EXPECT_EQ (reopened.getValue ("HKEY_CURRENT_USER\\SOFTWARE\\Other\\Size"), "2");
    EXPECT_EQ (reopened.getValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64"), "/new");
    EXPECT_FALSE (reopened.valueExists ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\Cut")) << "what was cut off is gone";
    EXPECT_NE (juce::parseXML (storeFile), nullptr) << "a whole store again";

    // The damaged text is kept word for word beside the store.
    EXPECT_EQ (folder.getChildFile ("registry damaged.xml").loadFileAsString(), damaged);

    // Text that holds no store at all is kept aside just the same.
    storeFile.replaceWithText ("not a registry");
    EXPECT_TRUE (registry.setValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64", "/d"));
    EXPECT_EQ (registry.getValue ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64"), "/d");
    // A second damaged store gets " (2)" in its name instead of replacing the first one kept
    // aside.
    EXPECT_EQ (folder.getChildFile ("registry damaged (2).xml").loadFileAsString(), "not a registry");
}

// What is no store at all (a FIFO, a device, a huge file) reads as an empty
// store at once, and is kept aside at the first write.
TEST_F (UserRegistryTest, WhatIsNoFileReadsAsEmptyAndIsKeptAside)
{
    using namespace testsupport::hostile;
    const juce::String path ("HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64");

    for (const auto& thing : thingsThatAreNoFile ("<registry>"))
    {
        SCOPED_TRACE (thing.what);
        // Each case starts from an empty folder, so the copy kept aside is always named "registry
        // damaged.xml".
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        ASSERT_TRUE (thing.make (storeFile));
        const auto before = fingerprint (storeFile);

        // Reading and writing must both return within hangLimitSeconds, whatever thing stands in
        // place of the store.
        returnsWithin (hangLimitSeconds, thing.what, [&]
        {
            EXPECT_FALSE (registry.valueExists (path));
            EXPECT_TRUE (registry.setValue (path, "/new"));
        });
        EXPECT_EQ (registry.getValue (path), "/new");
        // The copy kept aside has the same fingerprint as the thing had before, so it was set
        // aside unchanged.
        EXPECT_EQ (fingerprint (folder.getChildFile ("registry damaged.xml")), before);
    }
}

TEST (UserRegistry, DefaultStoreFollowsTheUserDataVariable)
{
    // Reading the variable with an empty default cannot tell unset from empty, so an empty value
    // is restored by unsetting it.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_USER_DATA", {});
    setenv ("SOLAVIN2_USER_DATA", "/tmp/solavin2-registry-test", 1);
    EXPECT_EQ (solavin2::platform::UserRegistry::getDefaultStoreFile().getFullPathName(),
               "/tmp/solavin2-registry-test/Kestrane/registry.xml");
    if (saved.isNotEmpty())
        setenv ("SOLAVIN2_USER_DATA", saved.toRawUTF8(), 1);
    else
        unsetenv ("SOLAVIN2_USER_DATA");
}

// Only an absolute path (or one from the home folder) moves a data folder: a
// relative one would name another folder in every host's working folder.
TEST (DataFolders, OnlyAbsolutePathsMoveTheRoots)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_USER_DATA", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto usual = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // An absolute value is used as given and "~/" resolves against the home folder. Relative forms
    // fall back to the usual application data folder.
    const std::pair<const char*, juce::File> cases[] = {
        { "/tmp/solavin2-data", juce::File ("/tmp/solavin2-data") },
        { "~/solavin2-data", home.getChildFile ("solavin2-data") },
        { "solavin2-data", usual },
        { "./solavin2-data", usual },
        { "../solavin2-data", usual },
    };
    for (const auto& [value, root] : cases)
    {
        SCOPED_TRACE (value);
        setenv ("SOLAVIN2_USER_DATA", value, 1);
        EXPECT_EQ (solavin2::platform::userDataRoot().getFullPathName(), root.getFullPathName());

        // Wherever the host's working folder lies, as JUCE's VST3 hosting moves it.
        const auto working = juce::File::getCurrentWorkingDirectory();
        // Moving the working folder to the root shows that the result does not depend on it. It is
        // put back right after the check.
        juce::File ("/").setAsCurrentWorkingDirectory();
        EXPECT_EQ (solavin2::platform::userDataRoot().getFullPathName(), root.getFullPathName());
        working.setAsCurrentWorkingDirectory();
    }

    if (saved.isNotEmpty())
        setenv ("SOLAVIN2_USER_DATA", saved.toRawUTF8(), 1);
    else
        unsetenv ("SOLAVIN2_USER_DATA");
}
