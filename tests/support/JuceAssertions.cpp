/*
 * Installs, while statics are initialised, a logger that turns each JUCE assertion message into a
 * test failure unless an ExpectJuceAssertions scope has allowed for it; other log messages go
 * straight to stderr. The scopes and the logger share two atomic counters: the expected assertions
 * still to be absorbed, and every assertion seen so far.
 */
#include "tests/support/JuceAssertions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace testsupport
{
namespace
{
std::atomic<int> expectedAssertions { 0 };
std::atomic<int> firedAssertions { 0 };

class AssertionLogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            return;
        }

        ++firedAssertions;
        // Takes one from the expected budget atomically; a failed compare_exchange_weak reloads
        // left, so the loop ends with one consumed or none left.
        for (int left = expectedAssertions.load(); left > 0;)
            if (expectedAssertions.compare_exchange_weak (left, left - 1))
                return;

        if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        {
            ADD_FAILURE() << message;
            return;
        }

        // After the tests (a leak reported at exit): nothing is left to fail
        // but the program.
        std::fprintf (stderr, "%s outside any test\n", message.toRawUTF8());
        std::fflush (stderr);
        std::_Exit (EXIT_FAILURE);
    }
};

// Never deleted: JUCE may still log while statics are destroyed.
const bool installed = []
{
    juce::Logger::setCurrentLogger (new AssertionLogger());
    return true;
}();
} // namespace

ExpectJuceAssertions::ExpectJuceAssertions (int count)
    : expected (count), before (firedAssertions.load())
{
    if (juceAssertionsAreChecked)
        expectedAssertions += count;
}

ExpectJuceAssertions::~ExpectJuceAssertions()
{
    if (! juceAssertionsAreChecked)
        return;

    EXPECT_EQ (firedAssertions.load() - before, expected) << "expected JUCE assertions did not fire";
    // Drops any unused budget, so an expectation that never fired cannot absorb a later test's
    // assertion.
    expectedAssertions = 0;
}
} // namespace testsupport
