/*
 * Checks that registerRunPath writes a library's parent folder to both a maker-wide and a product
 * value in a file-backed user registry, but only for some paths, and that the value name follows
 * the word-size flag. Each case gets a fresh temporary store, so no value carries over from one
 * case to the next.
 */
#include "hosts/InstallRecord.h"
#include "platform/UserRegistry.h"

#include <gtest/gtest.h>

namespace
{
    const char* const makerValue64 = "HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\VSTRunPath64";
    const char* const productValue64 = "HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\SOLAVIN 2\\VSTRunPath64";
    const char* const productValue32 = "HKEY_CURRENT_USER\\SOFTWARE\\Kestrane\\SOLAVIN 2\\VSTRunPath32";
}

TEST (InstallRecord, WritesTheFolderOnlyForPluginLibrariesOutsideVendorFolders)
{
    struct Case
    {
        const char* path;
        bool written;
    };
    // From the table: a .so or .DLL library is written, while an .aaxplugin or a name with no
    // extension is not. A Shared Utilities/Internal folder is refused in any letter case, but
    // Shared Utilities on its own is not.
    const Case cases[] = {
        { "/home/u/.vst3/SOLAVIN 2.vst3/Contents/x86_64-linux/SOLAVIN 2.so", true },
        { "/plugins/SOLAVIN 2.DLL", true },
        { "/plugins/SOLAVIN 2.aaxplugin", false },
        { "/usr/bin/SOLAVIN 2", false },
        { "/opt/Digidesign/Shared Utilities/Internal/SOLAVIN 2.so", false },
        { "/opt/AVID/shared utilities/internal/SOLAVIN 2.dll", false },
        { "/opt/Avid/Shared Utilities/SOLAVIN 2.so", true },
    };

    for (const auto& c : cases)
    {
        juce::TemporaryFile store (".xml");
        solavin2::platform::UserRegistry registry (store.getFile());
        InstallRecordEnvironment environment { juce::File (c.path), &registry, false };

        EXPECT_EQ (registerRunPath ("Kestrane", "SOLAVIN 2", environment), c.written) << c.path;
        // When nothing is written, both keys are expected to read back as an empty string, not as
        // a stale folder.
        const auto expected = c.written ? juce::File (c.path).getParentDirectory().getFullPathName() : juce::String();
        EXPECT_EQ (registry.getValue (makerValue64), expected) << c.path;
        EXPECT_EQ (registry.getValue (productValue64), expected) << c.path;
    }
}

TEST (InstallRecord, ValueNameFollowsTheWordSize)
{
    EXPECT_EQ (getRunPathValueName (true), "VSTRunPath32");
    EXPECT_EQ (getRunPathValueName (false), "VSTRunPath64");

    juce::TemporaryFile store (".xml");
    solavin2::platform::UserRegistry registry (store.getFile());
    // The third field marks a 32-bit library, so the folder goes under the 32 value name and no 64
    // value is created.
    InstallRecordEnvironment environment { juce::File ("/p/SOLAVIN 2.so"), &registry, true };
    EXPECT_TRUE (registerRunPath ("Kestrane", "SOLAVIN 2", environment));
    EXPECT_EQ (registry.getValue (productValue32), "/p");
    EXPECT_FALSE (registry.valueExists (productValue64));
}
