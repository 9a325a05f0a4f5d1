#pragma once

#include "framework/core/EventDispatcher.h"
#include "support/XDisplayGuard.h"

#include <gtest/gtest.h>

// A test of a window on the test's X display: skipped without a display, and
// with the logic and main dispatchers the window posts to started as the
// application starts them. A derived SetUp calls this one first and returns
// when the test was skipped.
class DisplayTest : public ::testing::Test
{
public:
    // What SetUp does, for a fixture on another base: false without a display.
    static bool startDisplay()
    {
        if (!holdXDisplay())
            return false;
        g_dispatcher.init({.statsType = STATS_POLL});
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
        return true;
    }

protected:
    void SetUp() override
    {
        if (!startDisplay())
            GTEST_SKIP() << "no X display";
    }
};
