/*
 * Chooses the user and all-users data roots. A non-empty environment variable replaces the system
 * folder only when it holds an absolute path. Otherwise the variable is ignored, and each variable
 * gets one warning per process.
 */
#include "platform/DataFolders.h"

#include <atomic>
#include <iostream>

namespace solavin2::platform
{
    namespace
    {
        juce::File rootFrom (const char* environmentVariable, juce::File::SpecialLocationType location,
                             std::atomic<bool>& refusalTold)
        {
            const auto moved = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});

            if (moved.isEmpty())
                return juce::File::getSpecialLocation (location);

            if (juce::File::isAbsolutePath (moved))
                return juce::File (moved);

            // exchange returns the previous value, so only the first caller in the process, on any
            // thread, prints the warning.
            if (! refusalTold.exchange (true))
                std::cerr << "SOLAVIN 2: " << environmentVariable << " (\"" << moved
                          << "\") is not an absolute path and is ignored." << std::endl;

            return juce::File::getSpecialLocation (location);
        }

        // One flag for each root, so each variable can be reported once on its own.
        std::atomic<bool> userRefusalTold { false }, commonRefusalTold { false };
    }

    juce::File userDataRoot()
    {
        return rootFrom ("SOLAVIN2_USER_DATA", juce::File::userApplicationDataDirectory, userRefusalTold);
    }

    juce::File commonDataRoot()
    {
        return rootFrom ("SOLAVIN2_COMMON_DATA", juce::File::commonApplicationDataDirectory, commonRefusalTold);
    }
}
