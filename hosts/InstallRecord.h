#pragma once

#include <juce_core/juce_core.h>

namespace solavin2::platform { class UserRegistry; }

// The plug-in library records its folder in the user's registry store each
// time the process's shared state is created, so that installers and support
// can find where the plug-in was loaded from.

// "VSTRunPath32" in a 32-bit library, "VSTRunPath64" in a 64-bit one.
juce::String getRunPathValueName (bool is32BitLibrary);

struct InstallRecordEnvironment
{
    juce::File moduleFile;
    solavin2::platform::UserRegistry* registry = nullptr;
    bool is32BitLibrary = sizeof (void*) == 4;
};

// Writes the module's folder under "HKEY_CURRENT_USER\SOFTWARE\<maker>\" and
// under "...\<maker>\<product>\" unless the module is no plug-in library (its
// extension is neither "dll" nor this platform's shared-library extension,
// case ignored) or it lies in a host vendor's internal-utilities folder.
// Returns true when both values were written.
bool registerRunPath (const juce::String& maker, const juce::String& product, const InstallRecordEnvironment& environment);

// The same for the library this code is linked into, into the default store.
bool registerRunPath (const juce::String& maker, const juce::String& product);
