/*
 * Records where the plug-in library was loaded from. The library must have a plug-in extension and
 * must lie outside a host vendor's internal-utilities folder. Its parent folder is then written
 * under a maker key and a maker-and-product key. The two-argument overload builds the environment
 * from the running library and the default registry store.
 */
#include "hosts/InstallRecord.h"

#include "platform/ModuleInfo.h"
#include "platform/UserRegistry.h"

namespace
{
    // A host vendor keeps its own helper libraries here; a copy of ours that
    // it loads from there is not an installation of the user's.
    bool isInInternalUtilitiesFolder (const juce::String& path)
    {
        // Backslashes become forward slashes, so a Windows path such as "C:\...\Avid\Shared
        // Utilities\Internal\x.dll" matches the forward-slash patterns.
        const auto normalised = path.replaceCharacter ('\\', '/');
        return normalised.containsIgnoreCase ("Digidesign/Shared Utilities/Internal")
            || normalised.containsIgnoreCase ("Avid/Shared Utilities/Internal");
    }

    bool isPluginLibraryFile (const juce::File& file)
    {
        // The extension comes with its dot, so the dot is trimmed. For "Plugin.DLL" this gives
        // "DLL", which matches "dll" with case ignored.
        const auto extension = file.getFileExtension().trimCharactersAtStart (".");
        return extension.equalsIgnoreCase ("dll") || extension.equalsIgnoreCase (solavin2::platform::sharedLibraryExtension);
    }
}

juce::String getRunPathValueName (bool is32BitLibrary)
{
    return is32BitLibrary ? "VSTRunPath32" : "VSTRunPath64";
}

bool registerRunPath (const juce::String& maker, const juce::String& product, const InstallRecordEnvironment& environment)
{
    const auto& file = environment.moduleFile;
    if (environment.registry == nullptr || ! isPluginLibraryFile (file)
        || isInInternalUtilitiesFolder (file.getFullPathName()))
        return false;

    const auto folder = file.getParentDirectory().getFullPathName();
    const auto valueName = getRunPathValueName (environment.is32BitLibrary);
    const auto makerKey = "HKEY_CURRENT_USER\\SOFTWARE\\" + maker;

    // A failed write is not reported to the user; the caller may look at the result.
    const bool makerWritten = environment.registry->setValue (makerKey + "\\" + valueName, folder);
    // Both writes run even when the first one fails; the result is true only when both succeed.
    const bool productWritten = environment.registry->setValue (makerKey + "\\" + product + "\\" + valueName, folder);
    return makerWritten && productWritten;
}

bool registerRunPath (const juce::String& maker, const juce::String& product)
{
    solavin2::platform::UserRegistry registry (solavin2::platform::UserRegistry::getDefaultStoreFile());
    InstallRecordEnvironment environment;
    // The module is looked up from the address of a function in this library, so the name is that
    // of the library this code is linked into.
    environment.moduleFile = juce::File (juce::String (solavin2::platform::getModuleFileName (reinterpret_cast<const void*> (&getRunPathValueName))));
    environment.registry = &registry;
    return registerRunPath (maker, product, environment);
}
