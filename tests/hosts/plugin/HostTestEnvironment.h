#pragma once

#include "tests/hosts/plugin/HostedPlugin.h"

#include <gtest/gtest.h>

// The hosting environment for the whole test program, made before the first
// test and taken down after the last.
class HostTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { environment = std::make_unique<hostedplugin::Environment>(); }
    void TearDown() override { environment.reset(); }

    static const juce::File& getRoot() { return instance().environment->getRoot(); }

    static HostTestEnvironment& instance()
    {
        static auto* const made = static_cast<HostTestEnvironment*> (::testing::AddGlobalTestEnvironment (new HostTestEnvironment()));
        return *made;
    }

private:
    std::unique_ptr<hostedplugin::Environment> environment;
};
