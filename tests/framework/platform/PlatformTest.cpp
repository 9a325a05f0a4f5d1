/*
 * Checks the platform layer against the real Linux system: device and system names, opening of
 * addresses and folders, child processes, machine facts and file operations. Where another program
 * has to be started, a small recorder script takes its place and writes the arguments it got to a
 * file, which the test then waits for and compares line by line. Children run on their own time,
 * so a positive result is polled for with a limit, while a check that nothing was started first
 * sleeps for a moment. Some tests change state of the whole process, such as PATH, the working
 * directory or the dispatcher, and put it back or shut it down before they end.
 */
#include "framework/platform/Platform.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/EventDispatcher.h"
#include "support/FrameClock.h"
#include "support/TemporaryDirectory.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::IsEmpty;

namespace {

// Waits up to five seconds for a file that another process writes.
std::string waitForFile(const TemporaryDirectory& dir, std::string_view name)
{
    // 500 tries of 10 ms make the five seconds. The file's mere existence is enough to read it,
    // because the recorder renames it into place when complete.
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(dir / name))
            return dir.read(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A text instead of an empty string, so that a timeout cannot pass for a program that ran
    // without arguments.
    return "<never written>";
}

// A final newline ends the last line and does not open another, but empty lines are kept: "x\n\n"
// gives "x" and "". The argument test needs that for its empty last argument.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a further newline `end` is npos; the huge length is then clipped by substr to
        // the rest of the text.
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return result;
}

// A program that writes each of its arguments on a line of its own to
// <dir>/args (through a temporary file, so a reader never sees half of it).
std::string makeArgumentRecorder(const TemporaryDirectory& dir, std::string_view name)
{
    const std::filesystem::path script = dir.write(
        name, "#!/bin/sh\nout='" + dir.path().string() + "/args'\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
    // The script is started directly as a program, so it needs the execute bit.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script.string();
}

TEST(PlatformNames, TheRunningProgramIsALinuxDesktop)
{
    Platform platform;
    EXPECT_EQ(platform.getDevice().type, Platform::Desktop);
    EXPECT_EQ(platform.getDevice().os, Platform::Linux);
    // Pins the number as well as the name, since a caller may hold the plain value.
    EXPECT_EQ(platform.getDevice().os, 2);
    EXPECT_TRUE(platform.isDesktop());
    EXPECT_FALSE(platform.isMobile());
    EXPECT_EQ(platform.getDeviceShortName(), "desktop");
    EXPECT_EQ(platform.getOsShortName(), "linux");
    // The system name is a fixed text on every system: it keys data that
    // earlier runs stored.
    EXPECT_EQ(platform.getOSName(), "Windows");

    platform.setDevice({Platform::Mobile, Platform::Android});
    // Passing the unknown value asks for the current device, which setDevice has just changed; a
    // known value, as in the next test, is looked up itself.
    EXPECT_EQ(platform.getDeviceShortName(Platform::DeviceUnknown), "mobile");
    EXPECT_EQ(platform.getOsShortName(Platform::OsUnknown), "android");
}

TEST(PlatformNames, NameTablesBothWays)
{
    Platform platform;
    EXPECT_EQ(platform.getDeviceShortName(Platform::Browser), "");
    EXPECT_EQ(platform.getDeviceShortName(Platform::Console), "console");
    EXPECT_EQ(platform.getOsShortName(Platform::macOS), "macos");
    EXPECT_EQ(platform.getOsShortName(static_cast<Platform::OperatingSystem>(9)), "");

    EXPECT_EQ(Platform::getDeviceTypeByName("console"), 4);
    // Browser has no short name, so the lookup fails in both directions: an empty text one way, 0
    // the other.
    EXPECT_EQ(Platform::getDeviceTypeByName("browser"), 0);
    EXPECT_EQ(Platform::getOsByName("ios"), 5);
    // The spelling has to match the table; a text that is not found, the empty one included, gives
    // 0.
    EXPECT_EQ(Platform::getOsByName("Windows"), 0);
    EXPECT_EQ(Platform::getOsByName(""), 0);
}

TEST(PlatformNames, TracebackNamesTheFunctionWhateverTheLevel)
{
    Platform platform;
    EXPECT_EQ(platform.traceback("Foo::bar", 0), "\nat:\n\t[C++]: Foo::bar");
    EXPECT_EQ(platform.traceback("Foo::bar", 7, 3), "\nat:\n\t[C++]: Foo::bar");
}

TEST(PlatformInit, TheArgumentsBecomeTheProcessCommandLine)
{
    Platform platform;
    // Starts from a wrong device and a dummy argument, so the checks below prove that init
    // replaces both.
    platform.setDevice({Platform::Mobile, Platform::Android});
    std::vector<std::string> args{"placeholder"};
    platform.init(args);
    ASSERT_FALSE(args.empty());
    EXPECT_THAT(args[0], EndsWith("test_platform_services"));
    EXPECT_TRUE(platform.isDesktop());
    EXPECT_EQ(platform.getOsShortName(), "linux");
}

TEST(PlatformUrls, OnlyWebAddressesAreOpened)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"example.com/page", "http://example.com/page"},
        {"http://example.com", "http://example.com"},
        {"https://example.com/?q=a;b&c=$(x)", "https://example.com/?q=a;b&c=$(x)"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://example.com", std::nullopt},
        {"javascript://x", std::nullopt},
        {"smb://host/share", std::nullopt},
        // "https://" inside another scheme's address does not make it a web address.
        {"file:///tmp/https://x", std::nullopt},
        {"-h", "http://-h"},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(Platform::urlToOpen(url), expected);
    }
}

// Puts a stand-in for the desktop opener first in PATH for one test.
class DesktopOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        makeArgumentRecorder(dir, "xdg-open");
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        // Being first in PATH, the recorder is found before a real xdg-open, so no browser starts
        // during the test.
        setenv("PATH", (dir.path().string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    TemporaryDirectory dir{"zrc-opener"};
    std::string savedPath;
    Platform platform;
};

TEST_F(DesktopOpenerTest, AnAddressIsHandedOverAsOneArgument)
{
    ASSERT_TRUE(platform.openUrl("example.com/a b;c", true));
    EXPECT_THAT(lines(waitForFile(dir, "args")), ElementsAre("http://example.com/a b;c"));
}

TEST_F(DesktopOpenerTest, ADeferredOpenHappensOnTheLogicDispatcher50msLater)
{
    g_clock.update();
    g_dispatcher.init();
    // The frame clock was updated just before, so this is the time from which the 50 ms delay is
    // counted.
    const int64_t requested = g_clock.millis();
    ASSERT_TRUE(platform.openUrl("https://example.com", false));
    // This poll comes before the event is due and must not run it. The sleep after it gives a
    // wrongly started opener time to write its file.
    g_dispatcher.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dir / "args")) << "opened before the dispatcher's time came";

    // Moves the frame clock to exactly the due time, so the event has to run at 50 ms and not only
    // after it.
    advanceFrameClockTo(requested + 50);
    g_dispatcher.poll();
    EXPECT_THAT(lines(waitForFile(dir, "args")), ElementsAre("https://example.com"));
    g_dispatcher.shutdown();
}

TEST_F(DesktopOpenerTest, OtherSchemesAreRefusedWithoutStartingAnything)
{
    EXPECT_FALSE(platform.openUrl("file:///etc/passwd", true));
    EXPECT_FALSE(platform.openUrl("ftp://example.com", false));
    // A child writes its file some time after the call returns, so checking at once would prove
    // nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dir / "args"));
}

TEST_F(DesktopOpenerTest, OnlyAnExistingDirectoryIsOpened)
{
    EXPECT_FALSE(platform.openDir((dir / "missing").string(), true));
    // The recorder itself serves as a path that exists but is a regular file.
    EXPECT_FALSE(platform.openDir((dir / "xdg-open").string(), true));
    std::filesystem::create_directory(dir / "-folder");
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const bool opened = platform.openDir("-folder", true);
    // The working directory belongs to the whole process, so it is restored before the assertion,
    // which would leave the test on failure.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(opened);
    // A relative name is made absolute so that it can never read as an option.
    EXPECT_THAT(lines(waitForFile(dir, "args")), ElementsAre((dir / "-folder").string()));
}

TEST(PlatformProcesses, ArgumentsReachTheProgramVerbatim)
{
    TemporaryDirectory dir{"zrc-spawn"};
    const std::string recorder = makeArgumentRecorder(dir, "recorder");
    // Each argument would change if a shell saw it: split at spaces, run as a command, stripped of
    // quotes, expanded as a pattern or, for the empty one, dropped.
    const std::vector<std::string> args{
        "plain", "two words", "$(touch " + dir.path().string() + "/pwned)", "a;b|c&d", "'single' \"double\"", "*", "",
    };
    ASSERT_TRUE(g_platform.spawnProcess(recorder, args));
    const std::string recorded = waitForFile(dir, "args");
    EXPECT_THAT(lines(recorded), ElementsAreArray(args));
    // The recorder has finished by now, so a command substitution on the way to it would already
    // have created this file.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(PlatformProcesses, AMissingProgramIsAFailure)
{
    EXPECT_FALSE(g_platform.spawnProcess("/nonexistent/zrc-program", {}));
    EXPECT_FALSE(g_platform.spawnProcess("", {}));
}

TEST(PlatformProcesses, ProcessesAreFoundAndStoppedByName)
{
    TemporaryDirectory dir{"zrc-kill"};
    // A program name of our own, so that no other process can match it.
    const std::string name = "zrc-sleeper-" + std::to_string(getpid());
    // The copy runs under its own file name. With a process id of four digits or more that name
    // exceeds the 15 characters Linux keeps as a process's short name, so a lookup by that alone
    // would miss it.
    std::filesystem::copy_file("/bin/sleep", dir / name);
    std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);

    EXPECT_FALSE(g_platform.isProcessRunning(name));
    EXPECT_FALSE(g_platform.killProcess(name));
    // Sleeps 30 seconds, far longer than the two waits below (2 s and 5 s), so its end within them
    // comes from killProcess. If the test stops early, the child still ends by itself.
    ASSERT_TRUE(g_platform.spawnProcess((dir / name).string(), {"30"}));
    bool running = false;
    // The child may not show under its new name right after the spawn, hence up to 200 tries of 10
    // ms.
    for (int i = 0; i < 200 && !running; ++i) {
        running = g_platform.isProcessRunning(name);
        if (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(running);
    EXPECT_TRUE(g_platform.killProcess(name));
    bool stopped = false;
    for (int i = 0; i < 500 && !stopped; ++i) {
        stopped = !g_platform.isProcessRunning(name);
        if (!stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(g_platform.isProcessRunning("test_platform_services"));
}

TEST(PlatformFacts, MachineAndProcessFacts)
{
    EXPECT_EQ(g_platform.getExecutablePath(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(g_platform.getProcessId(), getpid());
    EXPECT_GT(g_platform.getMemoryUsage(), 0.0);
    EXPECT_GT(g_platform.getTotalSystemMemory(), g_platform.getMemoryUsage());
    std::ifstream cpuinfo("/proc/cpuinfo");
    const std::string info((std::istreambuf_iterator<char>(cpuinfo)), std::istreambuf_iterator<char>());
    // Not every processor type lists a "model name" in this file, so the check runs only where
    // there is one.
    if (info.find("model name") != std::string::npos) {
        const std::string name = g_platform.getCPUName();
        EXPECT_FALSE(name.empty());
        // The name has to be a piece of the file's own text, without the space that follows the
        // colon there.
        EXPECT_NE(info.find(name), std::string::npos);
        EXPECT_NE(name.front(), ' ');
    }
}

TEST(PlatformFiles, CurrentAndTemporaryDirectoriesEndWithASlash)
{
    EXPECT_EQ(g_platform.getCurrentDir(), std::filesystem::current_path().generic_string() + "/");
    EXPECT_THAT(g_platform.getTempPath(), EndsWith("/"));
}

TEST(PlatformFiles, FileOperationsOnRealPaths)
{
    TemporaryDirectory dir{"zrc-files"};
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    std::filesystem::create_directory(dir / "sub");
    const std::string base = dir.path().string();

    EXPECT_TRUE(g_platform.fileExists(base + "/a.txt"));
    // Backslashes count as separators too, although on Linux they are ordinary characters in a
    // file name.
    EXPECT_TRUE(g_platform.fileExists(base + "\\a.txt"));
    EXPECT_FALSE(g_platform.fileExists(base + "/sub"));
    EXPECT_FALSE(g_platform.fileExists(base + "/none"));

    // The target already exists with "B", so this also shows that a copy overwrites.
    EXPECT_TRUE(g_platform.copyFile(base + "/a.txt", base + "/b.txt"));
    EXPECT_EQ(dir.read("b.txt"), "A");
    EXPECT_FALSE(g_platform.copyFile(base + "/none", base + "/c.txt"));

    // The directory is empty, so a plain remove() would delete it; removeFile has to refuse it for
    // not being a file.
    EXPECT_FALSE(g_platform.removeFile(base + "/sub"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
    EXPECT_TRUE(g_platform.removeFile(base + "\\b.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
    EXPECT_FALSE(g_platform.removeFile(base + "/b.txt"));
}

TEST(PlatformFiles, ModificationTimesCountTenthsOfMicrosecondsSince1601)
{
    TemporaryDirectory dir{"zrc-times"};
    const std::string file = dir.write("t.txt", "x").string();
    // 2020-01-01 00:00:00.5 UTC.
    const timespec times[2] = {{1577836800, 500000000}, {1577836800, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // 1601 lies 11644473600 seconds before 1970: 1577836800 + 11644473600 = 13222310400 seconds,
    // times 10000000 units per second, plus 5000000 for the half second.
    EXPECT_EQ(g_platform.getFileModificationTime(file), 132223104005000000LL);
    // A missing file gives 0 rather than an error, so 0 cannot be read as a real time.
    EXPECT_EQ(g_platform.getFileModificationTime(dir.path().string() + "/none"), 0);
}

} // namespace
