// The progress widget's countdown on the frame clock: the updates every
// 100 ms with their events and texts, the finishing update, stopping,
// restarting, a destroyed widget, and the style keys.
#include "client/core/ClientLuaFunctions.h"
#include "client/ui/UIProgressRect.h"
#include "framework/markup/ZRMLDocument.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"
#include "support/WidgetTest.h"

#include <sstream>

namespace {

class ProgressRectTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        bindings::registerUIProgressRect();
        // The lines read "update percent left elapsed". The finish handler appends its argument
        // count, so "finish0" also proves that the event came without arguments.
        run(R"(
            function watch(widget)
                widget.onProgressUpdate = function(self, percent, left, elapsed)
                    events[#events + 1] = string.format('update %g %d %d', percent, left, elapsed)
                end
                widget.onProgressFinish = function(self, ...)
                    events[#events + 1] = 'finish' .. select('#', ...)
                end
            end
        )");
        // Steps are counted from the clock's present value, not from zero.
        now = g_clock.millis();
    }
    void TearDown() override
    {
        // A test may have destroyed its widget itself, so those are skipped. The rest go before
        // the base class is torn down.
        for (const auto& widget : made)
            if (!widget->isDestroyed())
                widget->destroy();
        made.clear();
        WidgetTest::TearDown();
    }

    // A watched widget with the duration.
    std::shared_ptr<UIProgressRect> progress(uint32_t duration)
    {
        auto widget = std::make_shared<UIProgressRect>();
        widget->setId("p");
        widget->setDuration(duration);
        made.push_back(widget);
        // The script reaches the widget through this global, which the next call overwrites; the
        // handlers stay on the earlier widget.
        setGlobal("watched", widget);
        run("watch(watched)");
        return widget;
    }
    // Moves the frame clock on and runs what became due.
    void after(int64_t millis)
    {
        // The target time adds up over calls, so after(100) twice ends 200 ms past the start.
        // However long the step, there is a single poll.
        now += millis;
        advanceFrameClockTo(now);
        poll();
    }

    int64_t now = 0;
    std::vector<std::shared_ptr<UIProgressRect>> made;
};

TEST_F(ProgressRectTest, ASecondCountsDownInTenthsWithFallingTimesAndFinishesOnce)
{
    const auto widget = progress(1000);
    widget->start();
    EXPECT_TRUE(widget->isRunning());
    EXPECT_EQ(widget->getText(), "1.0s");
    const char* const texts[] = {"0.90s", "0.80s", "0.70s", "0.60s", "0.50s", "0.40s", "0.30s", "0.20s", "0.10s"};
    for (int step = 1; step <= 9; ++step) {
        after(100);
        EXPECT_EQ(widget->getText(), texts[step - 1]) << step;
        EXPECT_FLOAT_EQ(widget->getPercent(), step * 10.0f);
    }
    after(100);
    EXPECT_EQ(widget->getText(), "");
    EXPECT_FALSE(widget->isRunning());
    Strings expected;
    // start() itself raises the update at 0, so ten steps of 100 ms make eleven updates before the
    // finish. Step 3, for example, is "update 30 700 300".
    for (int step = 0; step <= 10; ++step)
        expected.push_back(fmt::format("update {} {} {}", step * 10, 1000 - step * 100, step * 100));
    expected.emplace_back("finish0");
    EXPECT_EQ(events(), expected);

    // Nothing stays scheduled.
    after(1000);
    EXPECT_EQ(events().size(), expected.size());
    EXPECT_EQ(widget->getTimeElapsed(), 1000u);
}

TEST_F(ProgressRectTest, TheTimeTextHasFewerDecimalsForLongerTimes)
{
    struct Case
    {
        uint32_t duration;
        const char* atStart;
        int64_t later;
        const char* thenText;
    };
    // The remaining time picks the format: whole seconds from ten seconds on, one decimal below
    // that, two below one second. 12000 - 1500 leaves 10500 ms, shown as "10s"; 10000 - 100 leaves
    // 9900, "9.9s"; 1450 - 1000 leaves 450, "0.45s".
    const Case cases[] = {
        {2500, "2.5s", 2000, "0.50s"},
        {12000, "12s", 1500, "10s"},
        {10000, "10s", 100, "9.9s"},
        {1450, "1.5s", 1000, "0.45s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        const auto widget = progress(c.duration);
        widget->start();
        EXPECT_EQ(widget->getText(), c.atStart);
        // One poll, however late: the elapsed time comes from the clock.
        after(c.later);
        EXPECT_EQ(widget->getText(), c.thenText);
        // The cases share one clock, so a countdown left running would go on while the next case
        // moves it.
        widget->stop();
    }
}

TEST_F(ProgressRectTest, ADurationOfZeroFinishesAtOnceWithoutRunning)
{
    const auto widget = progress(0);
    widget->setText("old");
    widget->start();
    // Both events are there before the clock moves: start() raises them itself. The percentage is
    // 100 although there is no duration to divide by, and the old text is cleared.
    EXPECT_EQ(events(), (Strings{"update 100 0 0", "finish0"}));
    EXPECT_FALSE(widget->isRunning());
    EXPECT_FLOAT_EQ(widget->getPercent(), 100.0f);
    EXPECT_EQ(widget->getText(), "");
    after(500);
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(ProgressRectTest, ShowingTheTimeWritesItOnlyWhileRunning)
{
    const auto widget = progress(1000);
    widget->showTime(false);
    widget->setText("label");
    widget->showTime(true);
    EXPECT_EQ(widget->getText(), "label") << "idle: no time written";
    // Turning the time off empties the text even when it is a label that the countdown never
    // wrote.
    widget->showTime(false);
    EXPECT_EQ(widget->getText(), "") << "turned off: cleared";

    widget->start();
    after(300);
    EXPECT_EQ(widget->getText(), "");
    // Turned on during a countdown, the time is written at once, without waiting for the next
    // update: 1000 - 300 leaves "0.70s".
    widget->showTime(true);
    EXPECT_EQ(widget->getText(), "0.70s");
}

TEST_F(ProgressRectTest, StopFreezesPercentAndTextSilently)
{
    const auto widget = progress(1000);
    widget->start();
    after(300);
    clearEvents();
    widget->stop();
    // The clock moves on after the stop, yet the elapsed time must stay at the 300 ms reached when
    // stop() was called. A value still taken from the clock would give 450.
    after(150);
    EXPECT_EQ(widget->getTimeElapsed(), 300u);
    after(1000);
    EXPECT_TRUE(events().empty());
    EXPECT_FLOAT_EQ(widget->getPercent(), 30.0f);
    EXPECT_EQ(widget->getText(), "0.70s");
    EXPECT_FALSE(widget->isRunning());
}

TEST_F(ProgressRectTest, ADurationBelowTheElapsedTimeFinishesAtTheNextUpdate)
{
    const auto widget = progress(1000);
    widget->start();
    after(500);
    widget->setDuration(300);
    // Taken fresh from the clock, capped by the new duration.
    EXPECT_EQ(widget->getTimeElapsed(), 300u);
    // Dropping the earlier updates leaves the finishing one to compare. With 600 ms gone and a
    // duration of 300, elapsed is capped at 300, nothing is left and the percentage is 100.
    clearEvents();
    after(100);
    EXPECT_EQ(events(), (Strings{"update 100 0 300", "finish0"}));
    EXPECT_EQ(widget->getText(), "");
}

TEST_F(ProgressRectTest, StartingWhileRunningRestartsFromZero)
{
    const auto widget = progress(1000);
    widget->start();
    after(500);
    // Cleared before the second start, so that its own "update 0 1000 0" is part of the
    // comparison. The next update counts from the restart: 100 ms elapsed, not 600.
    clearEvents();
    widget->start();
    EXPECT_FLOAT_EQ(widget->getPercent(), 0.0f);
    after(100);
    // The first countdown's update was cancelled: one update a tenth.
    EXPECT_EQ(events(), (Strings{"update 0 1000 0", "update 10 900 100"}));
}

TEST_F(ProgressRectTest, ADestroyedWidgetRaisesNothingMore)
{
    const auto widget = progress(1000);
    widget->start();
    after(100);
    clearEvents();
    // The countdown is in mid-run here, with its next update due 100 ms later. Destroying the
    // widget must both end the running state and keep that update from reaching the script, so no
    // finish event follows either.
    widget->destroy();
    EXPECT_FALSE(widget->isRunning());
    after(100);
    after(1000);
    EXPECT_TRUE(events().empty());
}

// Above 2^31 ms a signed 32-bit remaining time would be negative, shown as nothing left.
TEST_F(ProgressRectTest, ALongCountdownKeepsItsRemainingTime)
{
    const auto widget = progress(3'000'000'000u);
    widget->start();
    after(1000);
    EXPECT_EQ(widget->getTimeElapsed(), 1000u);
    // 3,000,000,000 - 1000 leaves 2,999,999,000 ms, which is 2999999 whole seconds.
    EXPECT_EQ(widget->getText(), "2999999s");
    // events[1] is the update raised by start(), so the one after a second is events[2]. The
    // pattern skips the percentage with %S+ because %g writes so small a number with an exponent,
    // and captures the remaining time. It is read as a double, which holds this value exactly.
    EXPECT_EQ(eval<double>("tonumber(events[2]:match('update %S+ (%d+)'))"), 2'999'999'000.0);
}

TEST_F(ProgressRectTest, StyleKeysSetTheWidgetAfterTheGenericOnes)
{
    // The "S" line gives the indented keys a parent node, and front() returns that node, the form
    // applyStyle() takes.
    const auto style = [](const std::string& body) {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/progress.zrui", {})->getChildren().front();
    };
    const auto widget = progress(0);
    widget->applyStyle(style("  id: bar\n  percent: 142.5\n  duration: 1500\n  show-time: false\n"
                             "  show-progress: false\n  percent-reverse: true\n"));
    EXPECT_EQ(widget->getId(), "bar");
    // 142.5 is clamped to the upper end of the range, 100.
    EXPECT_FLOAT_EQ(widget->getPercent(), 100.0f);
    EXPECT_EQ(widget->getDuration(), 1500u);
    EXPECT_TRUE(widget->isPercentReverse());
    widget->start();
    EXPECT_EQ(widget->getText(), "") << "the time is hidden";

    LogCapture log;
    // The percentage stands before the bad value and is applied; the reverse flag keeps the true
    // set by the first style. The error names the widget 'bar', the id which that style gave it.
    widget->applyStyle(style("  percent: 20\n  percent-reverse: maybe\n"));
    EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'bar'"), 1);
    EXPECT_FLOAT_EQ(widget->getPercent(), 20.0f);
    EXPECT_TRUE(widget->isPercentReverse());
}

TEST_F(ProgressRectTest, ScriptsCreateAndDriveIt)
{
    // This widget is made by the script and is not in the list that TearDown destroys. Its
    // duration of zero finishes within start(), so no countdown is left behind.
    run(R"(
        local bar = UIProgressRect.create()
        watch(bar)
        bar:setPercent(-5)
        assert(bar:getPercent() == 0, 'clamped')
        bar:setPercentReverse(true)
        assert(bar:isPercentReverse(), 'reverse')
        bar:setDuration(0)
        bar:start()
        assert(bar:getDuration() == 0 and bar:getTimeElapsed() == 0, 'times')
    )");
    EXPECT_EQ(events(), (Strings{"update 100 0 0", "finish0"}));
}

}
