/*
 * Checks the logger through what can be observed: captured console output, log files read back,
 * the kept history and the exit status of child processes. Ordinary cases use a local Logger and
 * compare its history or its output. Hooks replace the script engine and the logic thread, so a
 * test decides when carried lines are delivered. The fatal cases end the process, so they run as
 * death tests on the global logger, whose changed settings then stay in the child.
 */
#include "framework/core/Logger.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/platform/FatalErrorDisplay.h"
#include "support/SplitLines.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// True when text starts with "[YYYY-MM-DD HH:MM:SS.mmm] ".
bool startsWithTimestamp(std::string_view text)
{
    // In the shape a 'd' stands for one digit and other characters for themselves. Ranges are not
    // checked, so month 99 would pass.
    constexpr std::string_view shape = "[dddd-dd-dd dd:dd:dd.ddd] ";
    if (text.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can have.
        const bool matches = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
        if (!matches)
            return false;
    }
    return true;
}
// The length of the shape above with its closing bracket and space: 1 + 10 + 1 + 12 + 2 = 26.
constexpr size_t TimestampLength = 26;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// What one call writes to the console.
template<typename Fn>
std::string consoleOutput(Fn&& fn)
{
    testing::internal::CaptureStdout();
    fn();
    // Text still in the stdio buffer would be missing from the capture without this flush.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct ConsoleCase
{
    Fw::LogLevel level;
    std::string levelField; // the coloured level name between the brackets
};

class LoggerConsoleFormat : public testing::TestWithParam<ConsoleCase> {};

// The message goes through log, which takes finished text, so the braces must come out untouched.
TEST_P(LoggerConsoleFormat, TimestampColouredLevelAndVerbatimMessage)
{
    const ConsoleCase& c = GetParam();
    Logger logger;
    const std::string out = consoleOutput([&] { logger.log(c.level, "a {} b {0} c"); });

    ASSERT_TRUE(startsWithTimestamp(out)) << out;
    EXPECT_EQ(out.substr(TimestampLength), "[" + c.levelField + "] a {} b {0} c\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerConsoleFormat, testing::Values(
    ConsoleCase{ Fw::LogInfo, "\033[32minfo\033[m" },
    ConsoleCase{ Fw::LogWarning, "\033[33m\033[1mwarning\033[m" },
    ConsoleCase{ Fw::LogError, "\033[31m\033[1merror\033[m" },
    // Levels past fatal (scripts can pass any number) are written as info.
    ConsoleCase{ static_cast<Fw::LogLevel>(9), "\033[32minfo\033[m" }));

TEST(Logger, FileLinesHaveTimestampPlainLevelAndVerbatimMessage)
{
    TemporaryDirectory dir{"zrc-logger"};
    // A space and a non-ASCII letter in the name check that the path reaches the file system
    // unchanged.
    const auto path = dir / "zrc log ä.txt";
    Logger logger;
    consoleOutput([&] {
        logger.setLogFile(path.string());
        logger.info("first {}");
        // The argument is itself "{}" and must not be expanded a second time. Without arguments,
        // as in the line before, the text is not treated as a format at all.
        logger.warning("second {}", "{}");
        logger.error("third");
    });
    g_logger.setLogFile((dir / "other.txt").string()); // release the file before the directory goes

    const auto lines = splitLines(readFile(path));
    ASSERT_EQ(lines.size(), 3u);
    // The level is plain here; the colour codes belong to the console only.
    const std::vector<std::string> expected{ "[info] first {}", "[warning] second {}", "[error] third" };
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(startsWithTimestamp(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(TimestampLength), expected[i]);
    }
}

// A log file holds one run: what an earlier run left is dropped, or the file
// would grow without bound.
TEST(Logger, ALogFileStartsEmptyAndASecondFileTakesOver)
{
    TemporaryDirectory dir{"zrc-logger"};
    const auto first = dir / "first.log";
    const auto second = dir / "second.log";
    // Both files are filled beforehand, so the second must be emptied on the switch just as the
    // first is at the start.
    std::ofstream(first) << "left by an earlier run\n";
    std::ofstream(second) << "left by another run\n";

    Logger logger;
    consoleOutput([&] {
        logger.setLogFile(first.string());
        logger.info("to first");
        logger.setLogFile(second.string());
        logger.info("to second");
    });
    g_logger.setLogFile((dir / "other.txt").string()); // release the files before the directory goes

    const std::string firstText = readFile(first);
    EXPECT_THAT(firstText, Not(HasSubstr("earlier run")));
    EXPECT_THAT(firstText, HasSubstr("to first"));
    EXPECT_THAT(firstText, Not(HasSubstr("to second")));
    const std::string secondText = readFile(second);
    EXPECT_THAT(secondText, Not(HasSubstr("another run")));
    EXPECT_THAT(secondText, Not(HasSubstr("to first")));
    EXPECT_THAT(secondText, HasSubstr("to second"));
}

TEST(Logger, FileThatCannotBeOpenedIsReportedAndConsoleGoesOn)
{
    TemporaryDirectory dir{"zrc-logger"};
    std::ofstream(dir / "plain-file") << "x";
    // Opening below a regular file fails whatever rights the user has, unlike a test based on
    // permissions.
    const std::string path = (dir / "plain-file" / "log.txt").string(); // a file cannot hold a directory
    Logger logger;
    const std::string out = consoleOutput([&] {
        logger.setLogFile(path);
        logger.info("still here");
    });

    const auto history = logger.getHistory();
    // The failure leaves two errors, one with the reason and one without, and the logger goes on
    // to record the next line.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].level, Fw::LogError);
    // Only the beginning is compared, because the rest is the reason reported by the library or
    // the system.
    EXPECT_EQ(history[0].text.rfind("Unable to save log to '" + path + "' using spdlog: ", 0), 0u) << history[0].text;
    EXPECT_EQ(history[1].level, Fw::LogError);
    EXPECT_EQ(history[1].text, "Unable to save log to '" + path + "'");
    EXPECT_EQ(history[2].text, "still here");
    EXPECT_THAT(out, HasSubstr("still here"));
}

TEST(Logger, HistoryKeepsTheNewestThousandOldestFirst)
{
    Logger logger;
    consoleOutput([&] {
        for (int i = 1; i <= 1001; ++i)
            logger.info("line {}", i);
    });

    const auto history = logger.getHistory();
    ASSERT_EQ(history.size(), Logger::MaxHistory);
    EXPECT_EQ(history.front().text, "line 2");
    EXPECT_EQ(history.back().text, "line 1001");
    EXPECT_EQ(history.back().level, Fw::LogInfo);
    // The time is kept in whole seconds since the epoch; two seconds of tolerance cover a slow
    // run.
    EXPECT_NEAR(static_cast<double>(history.back().time), static_cast<double>(std::time(nullptr)), 2.0);
}

struct FilterCase
{
    Fw::LogLevel minimum;
    Fw::LogLevel level;
    bool kept;
};

class LoggerLevelFilter : public testing::TestWithParam<FilterCase> {};

// Two rules apply together: levels below info are dropped whatever the minimum is, and the minimum
// can only raise that bar.
TEST_P(LoggerLevelFilter, DropsBelowInfoAndBelowTheMinimum)
{
    const FilterCase& c = GetParam();
    Logger logger;
    logger.setLevel(c.minimum);
    EXPECT_EQ(logger.getLevel(), c.minimum);

    const std::string out = consoleOutput([&] {
        logger.log(c.level, "plain");
        // The level functions with arguments are tried besides log, as both ways in must filter
        // alike. Fatal has no case because it would end the process.
        switch (c.level) {
            case Fw::LogVerbose: logger.verbose("formatted {}", 1); break;
            case Fw::LogDebug: logger.debug("formatted {}", 1); break;
            case Fw::LogInfo: logger.info("formatted {}", 1); break;
            case Fw::LogWarning: logger.warning("formatted {}", 1); break;
            case Fw::LogError: logger.error("formatted {}", 1); break;
            default: break;
        }
    });

    // A kept level leaves two entries, one from log and one from the formatted call.
    EXPECT_EQ(logger.getHistory().size(), c.kept ? 2u : 0u);
    EXPECT_EQ(out.empty(), !c.kept) << out;
    // isDropped must agree with what really happened to the lines.
    EXPECT_EQ(logger.isDropped(c.level), !c.kept);
}

// The pairs with minimum debug show the fixed bar: debug is dropped although it equals the
// minimum, while info passes.
INSTANTIATE_TEST_SUITE_P(Levels, LoggerLevelFilter, testing::Values(
    FilterCase{ Fw::LogVerbose, Fw::LogVerbose, false },
    FilterCase{ Fw::LogVerbose, Fw::LogDebug, false },
    FilterCase{ Fw::LogDebug, Fw::LogDebug, false },
    FilterCase{ Fw::LogDebug, Fw::LogInfo, true },
    FilterCase{ Fw::LogError, Fw::LogWarning, false },
    FilterCase{ Fw::LogError, Fw::LogError, true },
    FilterCase{ Fw::LogFatal, Fw::LogError, false }));

TEST(Logger, StartsWithMinimumLevelDebug)
{
    EXPECT_EQ(Logger().getLevel(), Fw::LogDebug);
}

struct TraceCase
{
    std::string function;
    std::string location; // what follows the message; empty: none
};

class LoggerTraceLine : public testing::TestWithParam<TraceCase> {};

TEST_P(LoggerTraceLine, FunctionTextReducesToItsName)
{
    const TraceCase& c = GetParam();
    Logger logger;
    consoleOutput([&] { logger.logFunc(Fw::LogWarning, "msg", c.function); });

    const auto history = logger.getHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].text, "msg" + c.location);
}

// What remains is the last word before the parameter list: "void game::Map::clean(int, bool)
// const" loses its return type, arguments and qualifier. A mangled name has neither spaces nor
// parentheses and stays whole, and an empty text adds no location.
INSTANTIATE_TEST_SUITE_P(Names, LoggerTraceLine, testing::Values(
    TraceCase{ "_ZN6Logger10traceErrorESt17basic_string_viewIcSt11char_traitsIcEE",
               "\nat:\n\t[C++]: _ZN6Logger10traceErrorESt17basic_string_viewIcSt11char_traitsIcEE" },
    TraceCase{ "void game::Map::clean(int, bool) const", "\nat:\n\t[C++]: game::Map::clean" },
    TraceCase{ "static std::string Foo::bar()", "\nat:\n\t[C++]: Foo::bar" },
    TraceCase{ "no parens here", "\nat:\n\t[C++]: here" },
    TraceCase{ "", "" }));

TEST(Logger, TraceOperationsNameThemselvesAndKeepTheirLevel)
{
    Logger logger;
    consoleOutput([&] {
        logger.traceWarning("w");
        logger.traceError("e {}", 5);
        logger.traceDebug("d {}", 5);
    });

    const auto history = logger.getHistory();
    // Two and not three: the debug trace is dropped like any other debug line.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].level, Fw::LogWarning);
    // The location names the logging operation itself, not the function that called it.
    EXPECT_EQ(history[0].text, "w\nat:\n\t[C++]: Logger::traceWarning");
    EXPECT_EQ(history[1].level, Fw::LogError);
    EXPECT_EQ(history[1].text, "e 5\nat:\n\t[C++]: Logger::traceError");
}

TEST(Logger, ScriptStackComesBeforeTheNativeLocation)
{
    Logger logger;
    Logger::DeliveryHooks hooks;
    // Only this hook is set, so the line is delivered directly on this thread.
    hooks.scriptTraceback = [] { return std::string("\nstack traceback:\n\tinit.lua:3"); };
    logger.setDeliveryHooks(std::move(hooks));
    consoleOutput([&] { logger.logFunc(Fw::LogError, "m", "f"); });

    EXPECT_EQ(logger.getHistory().at(0).text, "m\nstack traceback:\n\tinit.lua:3\nat:\n\t[C++]: f");
}

// A stand-in for the logic thread: tasks wait until run() is called.
struct LogicThread
{
    // The logger gets a pointer to this id, so the object has to outlive the logger's use of the
    // hooks.
    std::atomic<int16_t> id{-1};
    std::vector<std::function<void()>> tasks;

    Logger::DeliveryHooks hooks()
    {
        Logger::DeliveryHooks hooks;
        hooks.logicThreadId = &id;
        hooks.post = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
        return hooks;
    }
    void run()
    {
        // The list is moved out before running, so a task that posts another one does not change
        // the vector being walked; the new task waits for the next run().
        auto pending = std::move(tasks);
        tasks.clear();
        for (auto& task : pending)
            task();
    }
};

TEST(Logger, LinesOffTheLogicThreadWaitForIt)
{
    LogicThread logic;
    Logger logger;
    logger.setDeliveryHooks(logic.hooks());
    // The short-lived thread stores its own id, which makes the calls below come from off the
    // logic thread.
    std::thread([&] { logic.id = stdext::currentThreadId(); }).join(); // a thread that is not this one

    const std::string out = consoleOutput([&] {
        logger.warning("carried");
        logger.debug("dropped before carrying");
        logger.traceError("traced");
    });
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(logger.getHistory().empty());
    // The warning and the trace were posted. The debug line was filtered before posting, so it
    // costs the logic thread nothing.
    EXPECT_EQ(logic.tasks.size(), 2u);

    // From here on this thread passes for the logic thread, so the posted tasks write their lines
    // instead of waiting again.
    logic.id = stdext::currentThreadId();
    consoleOutput([&] { logic.run(); });
    const auto history = logger.getHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].text, "carried");
    EXPECT_EQ(history[1].text, "traced\nat:\n\t[C++]: Logger::traceError");
}

TEST(Logger, NotificationFollowsEveryKeptLineWhileACallbackIsSet)
{
    Logger logger;
    // This callback does nothing itself; that one is set is what switches the notify hook on.
    logger.setOnLog([](Fw::LogLevel, std::string_view, int64_t) {});
    std::vector<std::pair<Fw::LogLevel, std::string>> told;
    Logger::DeliveryHooks hooks;
    hooks.notify = [&](Fw::LogLevel level, const std::string& text, int64_t) { told.emplace_back(level, text); };
    logger.setDeliveryHooks(std::move(hooks));
    consoleOutput([&] {
        logger.info("a");
        logger.debug("b");
        logger.error("c");
        logger.setOnLog(nullptr);
        logger.warning("d");
    });

    ASSERT_EQ(told.size(), 2u);
    // "b" is missing because debug is dropped, and "d" because the callback was removed before it.
    EXPECT_EQ(told[0], std::make_pair(Fw::LogInfo, std::string("a")));
    EXPECT_EQ(told[1], std::make_pair(Fw::LogError, std::string("c")));
}

class LoggerFatal : public testing::Test
{
protected:
    // In this style the child starts the program anew for the one test instead of continuing after
    // a fork, which matters because these tests and the logger may involve threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LoggerFatal, ShowsTheMessageAndExitsWithMinusOne)
{
    // An exit status keeps only its low 8 bits, so -1 arrives as 255. The handler prints to stderr
    // because that is the stream the pattern is matched against; the braces are escaped for the
    // regular expression.
    EXPECT_EXIT(
        {
            FatalErrorDisplay::setHandler([](std::string_view message) { std::cerr << "shown: <" << message << ">" << std::endl; });
            g_logger.fatal("cannot go on: {}", "x{}");
        },
        testing::ExitedWithCode(255), "shown: <cannot go on: x\\{\\}>");
}

// The minimum is set above fatal, which would drop an ordinary line of any named level.
TEST_F(LoggerFatal, NoMinimumLevelSilencesIt)
{
    EXPECT_EXIT(
        {
            g_logger.setLevel(static_cast<Fw::LogLevel>(9));
            g_logger.fatal("still fatal");
        },
        testing::ExitedWithCode(255), "FATAL ERROR: still fatal");
}

TEST_F(LoggerFatal, OffTheLogicThreadStillEndsTheProcess)
{
    // The id is chosen to match neither this thread nor the worker, and run() is not called: if
    // the line were carried over like others, the process would not end through it.
    EXPECT_EXIT(
        {
            static LogicThread logic;
            logic.id = static_cast<int16_t>(stdext::currentThreadId() + 1000);
            g_logger.setDeliveryHooks(logic.hooks());
            std::thread([] { g_logger.fatal("from a worker"); }).join();
        },
        testing::ExitedWithCode(255), "FATAL ERROR: from a worker");
}

// A fatal trace line is not carried to the logic thread either: it ends the
// process on the thread that logged it, without a script stack, which only the
// logic thread has.
TEST_F(LoggerFatal, TraceLineOffTheLogicThreadEndsTheProcessThere)
{
    // The pattern leads straight from "traced" to the native location, so the script stack
    // returned by the hook would break the match if it were added.
    EXPECT_EXIT(
        {
            static LogicThread logic;
            logic.id = static_cast<int16_t>(stdext::currentThreadId() + 1000);
            Logger::DeliveryHooks hooks = logic.hooks();
            hooks.scriptTraceback = [] { return std::string("\nSCRIPT STACK"); };
            g_logger.setDeliveryHooks(std::move(hooks));
            FatalErrorDisplay::setHandler([](std::string_view message) { std::cerr << "shown: <" << message << ">" << std::endl; });
            std::thread([] { g_logger.logFunc(Fw::LogFatal, "traced", "worker::run()"); }).join();
        },
        testing::ExitedWithCode(255), "shown: <traced\nat:\n\t\\[C\\+\\+\\]: worker::run>");
}

// The second fatal line comes from an exit handler. Calling exit again from there is undefined, so
// the logger has to end the process another way and still report 255.
TEST_F(LoggerFatal, FatalLineWhileExitingEndsTheProcessAtOnce)
{
    EXPECT_EXIT(
        {
            std::atexit([] { g_logger.fatal("again"); });
            g_logger.fatal("first");
        },
        testing::ExitedWithCode(255), "FATAL ERROR: first");
}

TEST_F(LoggerFatal, DuringExitOnlyWarningsAndWorseAreWritten)
{
    // The child runs this test body again: both must name the same file, so
    // it is keyed to the parent's process id.
    const bool inChild = !GTEST_FLAG_GET(internal_run_death_test).empty();
    // In the child the parent's id comes from getppid, so both processes arrive at the same path.
    const auto path = std::filesystem::temp_directory_path() / ("zrc-logger-exit-" + std::to_string(inChild ? getppid() : getpid()) + ".log");
    // Only the parent clears an old file, and it does so before the child starts; stale text could
    // otherwise satisfy the checks.
    if (!inChild)
        std::filesystem::remove(path);
    // The empty pattern accepts any stderr output, since the evidence is in the file and not on
    // the console.
    EXPECT_EXIT(
        {
            g_logger.setLogFile(path.string());
            std::atexit([] {
                g_logger.info("info at exit");
                g_logger.error("error at exit");
            });
            g_logger.fatal("the end");
        },
        testing::ExitedWithCode(255), "");

    // Only the parent gets here, after the child has exited and the file is complete. The fatal
    // level is written as "critical" there.
    const std::string text = readFile(path);
    std::filesystem::remove(path);
    EXPECT_THAT(text, HasSubstr("[critical] the end"));
    EXPECT_THAT(text, HasSubstr("[error] error at exit"));
    EXPECT_THAT(text, Not(HasSubstr("info at exit")));
}

}
