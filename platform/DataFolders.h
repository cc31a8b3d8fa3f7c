#pragma once

#include <juce_core/juce_core.h>

// The roots under which the product keeps its files: the user's and all
// users' application data folders, or the folders that SOLAVIN2_USER_DATA and
// SOLAVIN2_COMMON_DATA name instead (tests, the build, other machines' set-ups).
// A relative path in either variable is taken from the working folder, here
// and only here, so that every file of the product lands under one root.
namespace platform
{
    juce::File userDataRoot();
    juce::File commonDataRoot();
}
