#pragma once

#include <juce_core/juce_core.h>

// The roots under which the product keeps its files: the user's and all
// users' application data folders, or the folders that SOLAVIN2_USER_DATA and
// SOLAVIN2_COMMON_DATA name instead (tests, the build, other machines' set-ups).
//
// Only an absolute path moves a root (or one from the home folder, "~/..."),
// as with the system's own XDG_* variables. A relative path would name a
// different folder in every host: each starts in a working folder of its own,
// and JUCE's VST3 hosting makes the plug-in bundle's folder the working
// folder while it loads the library and makes the instance, so the data
// landed among the installed plug-ins. Such a value is ignored, with a line
// on the standard error once per process, and the usual folder is used.
namespace solavin2::platform
{
    juce::File userDataRoot();
    juce::File commonDataRoot();
}
