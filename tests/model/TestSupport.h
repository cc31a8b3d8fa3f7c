#pragma once

#include "tests/support/MessagePump.h"

// Shared by the model tests: a JUCE message loop for the whole program, data
// folders moved into a temporary folder (never the real home folder), and a
// way to let queued messages arrive without sleeping.
namespace testsupport
{
// The temporary root under which SOLAVIN2_USER_DATA and SOLAVIN2_COMMON_DATA point.
juce::File temporaryRoot();

// A fresh empty folder below the temporary root.
juce::File freshFolder (const juce::String& name);

// The source tree's resources folder.
juce::File resourcesFolder();

} // namespace testsupport
