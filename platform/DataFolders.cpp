#include "DataFolders.h"

namespace platform
{
    namespace
    {
        juce::File rootFrom (const char* environmentVariable, juce::File::SpecialLocationType location)
        {
            const auto moved = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});

            // getChildFile keeps an absolute path as it is.
            return moved.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (moved)
                                      : juce::File::getSpecialLocation (location);
        }
    }

    juce::File userDataRoot()
    {
        return rootFrom ("SOLAVIN2_USER_DATA", juce::File::userApplicationDataDirectory);
    }

    juce::File commonDataRoot()
    {
        return rootFrom ("SOLAVIN2_COMMON_DATA", juce::File::commonApplicationDataDirectory);
    }
}
