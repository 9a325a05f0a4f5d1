// The logic loop holds the timers that fall due between two preparations of
// the map until the next one, so that they are served together; at a slow
// drawing pace that hold must not make a timer late by most of a frame. The
// application starts once per process, so the scenario runs in a fresh copy
// of this test program and reports a broken expectation through its exit
// status.
#include "framework/app/ApplicationDrawEvents.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/NextPoll.h"
#include "framework/core/stdext/Time.h"
#include "framework/graphics/DrawPool.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"

#include "ScenarioExpect.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A game whose map is prepared at every turn of the logic loop and draws
// nothing else.
class MapOnlyDrawEvents final : public ApplicationDrawEvents
{
public:
    void preloadFrame() override {}
    void drawPool(DrawPoolType) override {}
    bool canDrawPool(DrawPoolType type) override { return type == MAP; }
    bool isLoadingAsyncTexture() override { return false; }
    bool isUsingProtobuf() override { return false; }
    void onAsyncTextureLoadingChanged(bool) override {}
    void doMapScreenshot(std::string) override {}
};

int slowPaceScenario()
{
    g_resources.init("prog");
    g_app.init({"prog"}, std::make_unique<GraphicalApplicationContext>(32, std::make_shared<MapOnlyDrawEvents>()));
    g_window.show();
    // A script's pace of 5 frames a second: the map is prepared every 200 ms.
    g_app.setTargetFps(5);
    advanceFrameClockTo(g_clock.millis() + 1);

    // One turn of the logic loop as it runs: its poll, then its preparation,
    // then the sleep whose end is read here.
    NextPoll& next = g_dispatcher.nextPoll();
    next.sleep(0, 0); // forgets what was asked before
    // Read before the turn: the hold is set from a later moment, so what is
    // compared below does not depend on how fast the turn runs.
    const int64_t now = stdext::steadyMicros();
    g_app.poll();
    g_app.prepareFrame();
    // The hold is there: what is polled for at the pace waits for the next
    // preparation of the map.
    next.pollAtPace();
    expect(next.sleepEnd(now) - now > 100'000, "a poll at the pace waits for the next preparation");

    // A timer set by this turn, due 1 ms after the frame clock's moment,
    // which stands before the turn.
    const auto timer = g_dispatcher.scheduleEvent([] {}, 1);
    const int64_t due = g_clock.realMicrosAt(timer->ticks() * 1000);
    const int64_t end = next.sleepEnd(now);
    expect(end >= due, "the sleep ends no earlier than the timer is due");
    expect(end - due <= NextPoll::MaxDeadlineHoldMicros,
           "a 1 ms timer waits at most the bound past its time, waited " + std::to_string(end - due) + " us");

    timer->cancel();
    g_app.terminate();
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST(TimerHold, AOneMillisecondTimerAtAFiveFramePaceRunsWithinTheBound)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "needs a display (Xvfb)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(slowPaceScenario()), testing::ExitedWithCode(0), "scenario passed");
}

}
