#pragma once

#include "model/Core.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

// Keeps every action message a broadcaster delivers, in order.
using testsupport::RecordingListener;

// One live Core with a listener on it.
class CoreFixture : public ::testing::Test
{
protected:
    CoreFixture() { core->addActionListener (&listener); }
    ~CoreFixture() override { core->removeActionListener (&listener); }

    std::unique_ptr<Core> core = std::make_unique<Core>();
    RecordingListener listener;

    static constexpr int master = 0, gate = 1, hall = 3, room = 5;
};
