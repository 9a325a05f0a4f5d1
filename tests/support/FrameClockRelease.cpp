#include "framework/core/Clock.h"

#include <gtest/gtest.h>

namespace {

// A test that moved the frame clock by hand (FrameClock.h) held it; the next
// test of the same program starts with the clock running again, as it would
// in a process of its own.
class FrameClockRelease : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo&) override { g_clock.hold(false); }
};

const bool s_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FrameClockRelease);
    return true;
}();

}
