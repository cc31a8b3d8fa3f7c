#pragma once

#include "tests/support/EditorHarnessDriver.h"
#include "tests/support/PresetFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A test of the editor window through the GUI harness: a fresh data folder
// holding the fixture factory database, the harness started on it, and at
// the end its exit status checked (a JUCE assertion fails the test).
template <typename Base = ::testing::Test>
class HarnessWindowFixture : public Base
{
protected:
    // Whether the tests' X display is there, with XTest. The connection is
    // held for the whole run: an X server resets itself when its last client
    // leaves, and refuses the next test's harness while it does.
    static bool hasDisplay()
    {
        static testsupport::XInput heldConnection;
        return heldConnection.isAvailable();
    }

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display with the XTest extension (run under xvfb-run)";

        char pattern[] = "/tmp/solavin2-harness-XXXXXX";
        if (const char* made = mkdtemp (pattern))
            root = juce::File (made);
        ASSERT_TRUE (root.isDirectory());
        ASSERT_TRUE (testsupport::writeFixtureFactoryDatabase (root.getChildFile ("common/Kestrane/SOLAVIN 2/factory-presets.db")));

        harness = std::make_unique<testsupport::EditorHarnessDriver> (juce::File (SOLAVIN2_EDITOR_HARNESS), root, harnessArguments);
        ASSERT_TRUE (harness->isRunning()) << "the harness did not start";
    }

    void TearDown() override
    {
        if (harness != nullptr)
        {
            EXPECT_EQ (harness->quit(), 0) << "a JUCE assertion fired";
        }
        harness.reset();
        root.deleteRecursively();
    }

    juce::StringArray harnessArguments; // set before SetUp
    juce::File root;
    std::unique_ptr<testsupport::EditorHarnessDriver> harness;
};
