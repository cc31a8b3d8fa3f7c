#pragma once

#include <juce_core/juce_core.h>

// In a build with JUCE's debug code (Debug, or the sanitizer build's
// SOLAVIN2_JUCE_ASSERTIONS), every JUCE assertion that fires fails the test
// during which it fired, and one that fires outside any test (a leak found at
// exit) fails the program. Release builds compile JUCE's assertions away.
//
// Linking JuceAssertions.cpp into a test program is all it takes; those
// builds route JUCE's assertions through its logger (JUCE_LOG_ASSERTIONS).
namespace testsupport
{
// Whether assertions are checked in this build.
constexpr bool juceAssertionsAreChecked =
#if JUCE_DEBUG && JUCE_LOG_ASSERTIONS
    true;
#else
    false;
#endif

// A test of a caller error that JUCE asserts on: while it lives, that many
// assertions are expected rather than failures; it checks that they fired.
class ExpectJuceAssertions
{
public:
    explicit ExpectJuceAssertions (int count = 1);
    ~ExpectJuceAssertions();

private:
    const int expected;
    const int before;
};
} // namespace testsupport
