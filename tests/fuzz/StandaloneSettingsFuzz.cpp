// Reads arbitrary bytes as the standalone program's settings file, then asks
// for every value as XML, as the window asks for the device setup: a file
// must be read or refused (and kept aside), never crash or hang, and no value
// that JUCE's recursive parser would follow may nest deeper than a setting.
// What is read saves and reads back to the same values.
#include "standalone/StandaloneSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("solavin2-settings-fuzz-" + juce::String ((int) getpid()));
    folder.deleteRecursively(); // what an earlier input left kept aside
    folder.createDirectory();
    const auto file = folder.getChildFile ("SOLAVIN 2.bin");
    file.replaceWithData (data, size);

    juce::StringPairArray first (false); // keys that differ in case are different keys
    {
        solavin2::standalone::SettingsFile settings (file);
        if (settings.getLoadProblem().isNotEmpty())
            return 0;

        first = settings.getAllProperties();
        for (const auto& key : first.getAllKeys())
            settings.getXmlValue (key);

        if (! settings.save())
            std::abort();
    }

    solavin2::standalone::SettingsFile again (file);
    if (again.getLoadProblem().isNotEmpty() || again.getAllProperties().size() != first.size())
        std::abort();
    for (const auto& key : first.getAllKeys())
        if (again.getValue (key) != first[key])
            std::abort();
    return 0;
}
