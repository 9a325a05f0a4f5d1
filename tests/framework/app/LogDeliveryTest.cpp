#include "framework/app/LogDelivery.h"

#include "framework/app/Application.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/ThreadId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Notice
{
    Fw::LogLevel level;
    std::string text;
    int64_t time;
};

// A logger of its own, delivering through g_dispatcher, with this test's
// thread standing in for the logic thread.
class LogDeliveryTest : public ::testing::Test
{
protected:
    LogDeliveryTest()
    {
        g_dispatcher.init();
        installLogDelivery(logger);
    }

    ~LogDeliveryTest() override
    {
        Application::logicThreadId = -1;
        // Carried-over work refers to this logger: let it run while it lives.
        g_dispatcher.poll();
        g_dispatcher.poll();
    }

    void becomeLogicThread() { Application::logicThreadId = stdext::currentThreadId(); }

    bool historyHas(const std::string& text) const
    {
        const auto history = logger.getHistory();
        return std::any_of(history.begin(), history.end(), [&](const LogMessage& m) { return m.text.starts_with(text); });
    }

    static void onOtherThread(const std::function<void()>& work)
    {
        std::thread thread(work);
        thread.join();
    }

    Logger::OnLogCallback collect()
    {
        return [this](Fw::LogLevel level, std::string_view text, int64_t time) { notices.push_back({level, std::string(text), time}); };
    }

    Logger logger;
    std::vector<Notice> notices;
};

}

TEST_F(LogDeliveryTest, OtherThreadsLinesAreWrittenOnTheLogicThreadAtItsNextPoll)
{
    becomeLogicThread();
    struct Case
    {
        const char* what;
        std::function<void(Logger&)> log;
        const char* expected;
    };
    const Case cases[] = {
        {"plain line", [](Logger& l) { l.warning("worker warning"); }, "worker warning"},
        {"formatted line", [](Logger& l) { l.error("worker {} {}", "error", 7); }, "worker error 7"},
        {"trace line", [](Logger& l) { l.traceError("worker trace"); }, "worker trace\nat:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onOtherThread([&] { c.log(logger); });
        EXPECT_FALSE(historyHas(c.expected)) << "written before the logic thread polled";
        g_dispatcher.poll();
        EXPECT_TRUE(historyHas(c.expected));
    }
}

TEST_F(LogDeliveryTest, LogicThreadAndUnregisteredThreadsWriteAtOnce)
{
    becomeLogicThread();
    logger.info("on the logic thread");
    EXPECT_TRUE(historyHas("on the logic thread"));

    Application::logicThreadId = -1;
    onOtherThread([this] { logger.info("no logic loop running"); });
    EXPECT_TRUE(historyHas("no logic loop running"));
}

TEST_F(LogDeliveryTest, LogFileChangeFromAnotherThreadWaitsForThePoll)
{
    const auto path = std::filesystem::temp_directory_path() / ("dispatch-log-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path);
    becomeLogicThread();
    onOtherThread([&] { logger.setLogFile(path.string()); });
    EXPECT_FALSE(std::filesystem::exists(path));
    g_dispatcher.poll();
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

TEST_F(LogDeliveryTest, CallbackHearsOfLinesOnlyThroughTheDispatcher)
{
    logger.setOnLog(collect());
    logger.warning("seen later");
    EXPECT_TRUE(notices.empty()) << "never called from inside the log call";

    g_dispatcher.poll();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].level, Fw::LogWarning);
    EXPECT_TRUE(notices[0].text.ends_with("seen later"));
    EXPECT_EQ(notices[0].time, logger.getHistory().back().time);
}

TEST_F(LogDeliveryTest, ClearingTheCallbackDropsPendingNotices)
{
    logger.setOnLog(collect());
    logger.info("pending");
    logger.setOnLog({});
    g_dispatcher.poll();
    EXPECT_TRUE(notices.empty());

    logger.info("no callback set");
    logger.setOnLog(collect());
    g_dispatcher.poll();
    EXPECT_TRUE(notices.empty()) << "a line processed without a callback is not told later";
}

// A failing script callback logs its error (twice: the engine's line and the
// callback's); told of those lines it would fail again on each, without end.
TEST_F(LogDeliveryTest, LinesTheCallbackLogsAreNeverToldToIt)
{
    int calls = 0;
    logger.setOnLog([&](Fw::LogLevel, std::string_view, int64_t) {
        ++calls;
        logger.error("callback failed");
        logger.error("callback failed again");
    });
    logger.info("first");
    for (int i = 0; i < 4; ++i)
        g_dispatcher.poll();
    EXPECT_EQ(calls, 1);
    const auto history = logger.getHistory();
    EXPECT_EQ(std::count_if(history.begin(), history.end(), [](const LogMessage& m) { return m.text.ends_with("callback failed"); }), 1);

    logger.fireOldMessages();
    for (int i = 0; i < 4; ++i)
        g_dispatcher.poll();
    EXPECT_EQ(calls, 1 + 3) << "the replay tells each kept line once and nothing after it";
    logger.setOnLog({});
}

TEST_F(LogDeliveryTest, LinesOfOtherThreadsWhileTheCallbackRunsAreTold)
{
    becomeLogicThread();
    std::vector<std::string> told;
    logger.setOnLog([&](Fw::LogLevel, std::string_view text, int64_t) {
        told.emplace_back(text);
        if (told.size() == 1)
            onOtherThread([this] { logger.warning("from a worker"); });
    });
    logger.info("first");
    for (int i = 0; i < 3; ++i)
        g_dispatcher.poll();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[1].ends_with("from a worker"));
    logger.setOnLog({});
}

TEST_F(LogDeliveryTest, ReplayWithoutCallbackDoesNothing)
{
    logger.info("kept");
    logger.fireOldMessages();
    EXPECT_TRUE(notices.empty());
}

// The callback logs on every replayed line, which appends to a full history
// and pushes its oldest lines out while the replay walks it.
TEST_F(LogDeliveryTest, ReplayToACallbackThatLogsWorksOnASnapshot)
{
    for (size_t i = 0; i < Logger::MaxHistory; ++i)
        logger.info(std::to_string(i));

    std::vector<std::string> replayed;
    logger.setOnLog([&](Fw::LogLevel, std::string_view text, int64_t) {
        replayed.emplace_back(text);
        logger.info("echo");
    });
    logger.fireOldMessages();
    logger.setOnLog({});

    ASSERT_EQ(replayed.size(), Logger::MaxHistory);
    for (size_t i = 0; i < Logger::MaxHistory; ++i)
        ASSERT_EQ(replayed[i], std::to_string(i));
    const auto history = logger.getHistory();
    EXPECT_EQ(history.size(), Logger::MaxHistory);
    EXPECT_TRUE(history.front().text.ends_with("echo"));
}

TEST_F(LogDeliveryTest, LineWithPendingNoticeIsToldTwiceByAReplay)
{
    logger.setOnLog(collect());
    logger.info("twice");
    logger.fireOldMessages();
    ASSERT_EQ(notices.size(), 1u);
    g_dispatcher.poll();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].text, notices[1].text);
}
