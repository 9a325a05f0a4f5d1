// The crash report, written by a child program that crashes on purpose, with
// the sanitizers' own handling of those signals off.
#include "ChildProcess.h"
#include "framework/app/CrashHandler.h"
#include "support/SplitLines.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Checks the crash handler from two sides: its mappings from signals to codes and names are called
// directly, while whole reports come from a child program told by name how to crash. crashChild
// runs that program with a temporary directory as its working directory and returns how it ended
// and what it printed; a test then reads crashreport.log from that directory. reportLines, hasForm
// and parseFrame break the text into parts that can be compared. Reports are appended to an
// existing file, so each test that crashes a child makes a directory of its own.
const std::string CrashChildPath = ZRC_CRASH_CHILD_PATH;

// --- exception codes -------------------------------------------------------------------

struct SignalCase
{
    int signalNumber;
    // The si_code, which tells a fault from a signal that was sent: SIGSEGV with SEGV_MAPERR is an
    // access violation, but with SI_USER it is just signal 11.
    int signalCode;
    // Turns a faulting SIGSEGV into a stack overflow. It has no effect on a signal that was sent,
    // as the SI_USER case shows.
    bool inStackGuard;
    uint32_t code;
    // Views a string literal, which outlives the copies gtest keeps of the parameters.
    std::string_view name;
};

class ExceptionCodes : public testing::TestWithParam<SignalCase>
{
};

TEST_P(ExceptionCodes, MapEachSignalToItsNearestCodeAndName)
{
    const SignalCase& c = GetParam();
    const uint32_t code = CrashHandler::exceptionCode(c.signalNumber, c.signalCode, c.inStackGuard);
    EXPECT_EQ(code, c.code) << std::hex << code;
    // Looks up the code that was returned, so the two functions are tested as a chain: SIGABRT
    // gives 6, which no name belongs to, hence "Unknown exception".
    EXPECT_EQ(CrashHandler::exceptionName(code), c.name);
}

// The faults map to the Windows exception codes. FPE_FLTSUB becomes an array bounds error because
// POSIX defines it as a subscript out of range. The 99 is a code no SIGFPE fault has, so the
// result falls back to the signal's number, 8.
INSTANTIATE_TEST_SUITE_P(Cases, ExceptionCodes, testing::Values(
    SignalCase{SIGSEGV, SEGV_MAPERR, false, 0xC0000005, "Access violation"},
    SignalCase{SIGSEGV, SEGV_ACCERR, false, 0xC0000005, "Access violation"},
    SignalCase{SIGSEGV, SI_KERNEL, false, 0xC0000005, "Access violation"},
    SignalCase{SIGSEGV, SEGV_MAPERR, true, 0xC00000FD, "Stack overflow"},
    SignalCase{SIGBUS, BUS_ADRALN, false, 0x80000002, "Datatype misalignment"},
    SignalCase{SIGBUS, BUS_ADRERR, false, 0xC0000006, "In page error"},
    SignalCase{SIGFPE, FPE_INTDIV, false, 0xC0000094, "Integer divide by zero"},
    SignalCase{SIGFPE, FPE_INTOVF, false, 0xC0000095, "Integer overflow"},
    SignalCase{SIGFPE, FPE_FLTDIV, false, 0xC000008E, "Float divide by zero"},
    SignalCase{SIGFPE, FPE_FLTOVF, false, 0xC0000091, "Float overflow"},
    SignalCase{SIGFPE, FPE_FLTUND, false, 0xC0000093, "Float underflow"},
    SignalCase{SIGFPE, FPE_FLTRES, false, 0xC000008F, "Float inexact result"},
    SignalCase{SIGFPE, FPE_FLTINV, false, 0xC0000090, "Float invalid operation"},
    SignalCase{SIGFPE, FPE_FLTSUB, false, 0xC000008C, "Array bounds exceeded"},
    SignalCase{SIGILL, ILL_ILLOPC, false, 0xC000001D, "Illegal instruction"},
    SignalCase{SIGILL, ILL_PRVOPC, false, 0xC0000096, "Privileged instruction"},
    SignalCase{SIGTRAP, SI_KERNEL, false, 0x80000003, "Breakpoint"},
    SignalCase{SIGTRAP, TRAP_TRACE, false, 0x80000004, "Single step"},
    // Raised or sent, not faulted: the signal's own number.
    SignalCase{SIGABRT, SI_TKILL, false, 6, "Unknown exception"},
    SignalCase{SIGSEGV, SI_USER, true, 11, "Unknown exception"},
    SignalCase{SIGFPE, 99, false, 8, "Unknown exception"}));

// The first six codes come from none of the signal cases above, so their names are checked here
// directly.
TEST(ExceptionNames, CodesOutsideTheTableAreUnknown)
{
    EXPECT_EQ(CrashHandler::exceptionName(0x80000001), "Guard page");
    EXPECT_EQ(CrashHandler::exceptionName(0xC0000008), "Invalid handle");
    EXPECT_EQ(CrashHandler::exceptionName(0xC0000025), "Noncontinuable exception");
    EXPECT_EQ(CrashHandler::exceptionName(0xC0000026), "Invalid disposition");
    EXPECT_EQ(CrashHandler::exceptionName(0xC000008D), "Float denormal operand");
    EXPECT_EQ(CrashHandler::exceptionName(0xC0000092), "Float stack check");
    // Lies between two codes that have names, 0xC0000006 and 0xC0000008, and must not take a
    // neighbour's.
    EXPECT_EQ(CrashHandler::exceptionName(0xC0000007), "Unknown exception");
    EXPECT_EQ(CrashHandler::exceptionName(0), "Unknown exception");
}

// --- reports of crashed children ---------------------------------------------------------------

struct Crash
{
    // When a signal ended the child, exited is false and code holds the signal's number.
    ChildProcess::Exit exit;
    std::string output; // the child's standard output and error
};

// Blocks until the child has ended, so its report can be read at once. A second call with the same
// directory meets the first call's report.
Crash crashChild(const std::string& crash, const TemporaryDirectory& dir)
{
    ChildProcess child(CrashChildPath, {crash}, dir.path().string(), (dir / "child").string());
    // AddressSanitizer reads this when the child starts. Its own handlers could otherwise end the
    // child with an exit code instead of the signal the tests expect. A build without the
    // sanitizer ignores the variable.
    child.setEnv("ASAN_OPTIONS", std::string("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                             "handle_abort=0:detect_leaks=0"));
    child.setEnv("DISPLAY", std::nullopt);
    child.start();
    // Longer than the 30 seconds the child sleeps while its HTTP or resolver thread should crash,
    // so a crash that does not come shows as an ordinary exit with code 1, not as a timeout.
    const auto exit = child.wait(60s);
    // Throws because gtest's ASSERT macros work only in functions returning void; gtest reports
    // the exception as a failure of the test.
    if (!exit)
        throw std::runtime_error("the crashed child did not end");
    // The order of lines between the two streams is lost here, so tests should only search this
    // text for pieces.
    return {*exit, child.standardOutput() + child.standardError()};
}

// One report's lines, without the empty line that ends it.
std::vector<std::string> reportLines(const std::string& text)
{
    std::vector<std::string> lines = splitLines(text);
    // Removes one empty line at most. A complete report ends in "\n\n" and loses it; one cut off
    // after "  backtrace:\n" has none and keeps all its lines.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// True when text has the pattern's form: 'A' an upper-case letter, 'a' a
// lower-case one, 'd' a digit, 'X' an upper-case hexadecimal digit; anything
// else stands for itself.
bool hasForm(std::string_view text, std::string_view pattern)
{
    // Equal lengths also keep pattern[i] within range in the loop.
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // For example, " [0xXX]" fits " [0x7F]" but not " [0x7f]": the small x stands for itself,
        // the capitals for digits.
        const bool fits = pattern[i] == 'A'   ? c >= 'A' && c <= 'Z'
                          : pattern[i] == 'a' ? c >= 'a' && c <= 'z'
                          : pattern[i] == 'd' ? c >= '0' && c <= '9'
                          : pattern[i] == 'X' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')
                                              : c == pattern[i];
        if (!fits)
            return false;
    }
    return true;
}

struct Frame
{
    std::string index;
    std::string module;
    std::string symbol; // empty when the line names none
    uint64_t address;
};

// "    <i>: <module>(<symbol>+0x<displacement>) [0x<16 digits>]", the symbol
// part optional; nothing for a line of another form.
std::optional<Frame> parseFrame(const std::string& line)
{
    const size_t colon = line.find(": ");
    // Searching from the end finds the address even if the module or symbol contains the same
    // text.
    const size_t bracket = line.rfind(" [0x");
    // The order of the conditions matters: substr throws when given npos, so bracket is checked
    // first. The four leading spaces put colon at 4 or later, which keeps colon - 4 below from
    // wrapping.
    if (!line.starts_with("    ") || colon == std::string::npos || bracket == std::string::npos || bracket < colon ||
        !hasForm(line.substr(bracket), " [0xXXXXXXXXXXXXXXXX]"))
        return std::nullopt;
    // In "    3: /bin/x(f(int)+0x1a) [0x0000000000001000]" colon is 5, so the index is "3" and the
    // module text starts at 7. The digits start 4 past bracket, and 16 of them just fit uint64_t.
    Frame frame{line.substr(4, colon - 4), line.substr(colon + 2, bracket - colon - 2), {},
                std::stoull(line.substr(bracket + 4, 16), nullptr, 16)};
    if (frame.index.empty() || frame.index.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const size_t open = frame.module.find('(');
    if (open != std::string::npos) {
        // The last "+0x" ends the symbol, so a parameter list stays part of it: in
        // "/bin/x(f(int)+0x1a)" open is 6 and plus is 13, which gives "f(int)".
        const size_t plus = frame.module.rfind("+0x");
        // After "+0x" the first character that is not a lower-case hexadecimal digit must be the
        // closing parenthesis at the very end.
        if (!frame.module.ends_with(")") || plus == std::string::npos || plus < open ||
            frame.module.find_first_not_of("0123456789abcdef", plus + 3) != frame.module.size() - 1)
            return std::nullopt;
        // Must come before the erase, which cuts the symbol out of the same string.
        frame.symbol = frame.module.substr(open + 1, plus - open - 1);
        frame.module.erase(open);
    }
    return frame;
}

struct ReportCase
{
    // Passed to the child as its argument, and also the source of the test case's name.
    std::string crash;
    int signalNumber;
    std::string exception;
    // A function the backtrace names, and whether it is the faulting frame.
    std::string function;
    // False for abort: the signal is raised inside the C library, so callAbort stands further down
    // the backtrace.
    bool firstFrame;
};

class CrashReports : public testing::TestWithParam<ReportCase>
{
};

TEST_P(CrashReports, NameTheFaultAndTheFaultingThreadsFrames)
{
    const ReportCase& c = GetParam();
    TemporaryDirectory dir("zrc-crash");

    const Crash crash = crashChild(c.crash, dir);

    EXPECT_FALSE(crash.exit.exited) << crash.output;
    EXPECT_EQ(crash.exit.code, c.signalNumber) << crash.output;
    const std::string text = dir.read("crashreport.log");
    ASSERT_TRUE(text.ends_with("\n\n")) << text;
    const std::vector<std::string> lines = reportLines(text);
    // Eleven header lines, 0 to 10, and at least one frame. The indexing below and frames.front()
    // rely on this.
    ASSERT_GE(lines.size(), 12u) << text;
    EXPECT_EQ(lines[0], "== application crashed");
    EXPECT_EQ(lines[1], "app name: Talvuren - Meridune");
    EXPECT_EQ(lines[2], "app version: 4.x");
#if defined(__clang__)
    // Judged by the compiler of this test, so the child must be built with the same one.
    EXPECT_EQ(lines[3], "build compiler: clang - x64");
#else
    EXPECT_EQ(lines[3], "build compiler: gcc - x64");
#endif
    // Both prefixes are 12 characters long, hence the substr(12) on each line.
    ASSERT_TRUE(lines[4].starts_with("build date: ") && lines[7].starts_with("crash date: "));
    const std::string buildDate = lines[4].substr(12);
    // A day of one digit must follow a single space; the padding with two spaces that __DATE__
    // gives would not fit.
    EXPECT_TRUE(hasForm(buildDate, "Aaa d dddd") || hasForm(buildDate, "Aaa dd dddd")) << lines[4];
    EXPECT_EQ(lines[5], "build type: Release");
    EXPECT_EQ(lines[6], "build revision: 0.000 (desenv)");
    EXPECT_TRUE(hasForm(lines[7].substr(12), "Aaa dd dddd dd:dd:dd")) << lines[7];
    EXPECT_EQ(lines[8], "exception: " + c.exception);
    const std::string addressPrefix = "exception address: 0x";
    // Eight digits or more, so the pattern is made as long as the digits found.
    ASSERT_TRUE(lines[9].starts_with(addressPrefix) && lines[9].size() >= addressPrefix.size() + 8 &&
                hasForm(lines[9].substr(addressPrefix.size()), std::string(lines[9].size() - addressPrefix.size(), 'X')))
        << lines[9];
    EXPECT_EQ(lines[10], "  backtrace:");

    std::vector<Frame> frames;
    for (size_t i = 11; i < lines.size(); ++i) {
        const std::optional<Frame> frame = parseFrame(lines[i]);
        // Stops the test at a line that is no frame, before the empty optional is dereferenced.
        ASSERT_TRUE(frame) << lines[i];
        EXPECT_EQ(frame->index, std::to_string(i - 11));
        frames.push_back(*frame);
    }
    // The first frame is the faulting instruction itself.
    EXPECT_EQ(frames.front().address, std::stoull(lines[9].substr(addressPrefix.size()), nullptr, 16)) << text;
    if (c.firstFrame) {
        // The expected text ends with "(", so it fits whatever parameters follow but not a longer
        // function name.
        EXPECT_TRUE(frames.front().symbol.starts_with(c.function)) << text;
        EXPECT_EQ(frames.front().module, CrashChildPath);
    } else {
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                                [&](const Frame& frame) { return frame.symbol.starts_with(c.function); }))
            << text;
    }

    // The report is logged too, and where it was saved.
    EXPECT_NE(crash.output.find("== application crashed"), std::string::npos) << crash.output;
    EXPECT_NE(crash.output.find("Crash report saved to file " + dir.slashed() + "crashreport.log"), std::string::npos)
        << crash.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashReports, testing::Values(
    ReportCase{"null-write-worker", SIGSEGV, "Access violation (0xC0000005)", "crashchild::writeThroughNull(", true},
    ReportCase{"stack-overflow-worker", SIGSEGV, "Stack overflow (0xC00000FD)", "crashchild::recurse(", true},
    // Every thread the program starts has the stack a report needs.
    ReportCase{"stack-overflow-proxy", SIGSEGV, "Stack overflow (0xC00000FD)", "crashchild::recurse(", true},
    ReportCase{"stack-overflow-http", SIGSEGV, "Stack overflow (0xC00000FD)", "crashchild::recurse(", true},
    ReportCase{"stack-overflow-resolver", SIGSEGV, "Stack overflow (0xC00000FD)", "crashchild::recurse(", true},
    ReportCase{"stack-overflow-reaper", SIGSEGV, "Stack overflow (0xC00000FD)", "crashchild::recurse(", true},
    ReportCase{"divide-by-zero", SIGFPE, "Integer divide by zero (0xC0000094)", "crashchild::divide(", true},
    ReportCase{"abort", SIGABRT, "Unknown exception (0x00000006)", "crashchild::callAbort(", false}),
    [](const testing::TestParamInfo<ReportCase>& info) {
        std::string name = info.param.crash;
        // gtest allows only letters, digits and underscores in the names of parameterised tests.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The child's sink faults while the logger writes a line, with the sink's mutex still held by the
// crashing thread. Logging the report from there could wait for ever, so only the file can carry
// it.
TEST(CrashReport, IsWrittenWhenTheCrashHappensInsideTheLogger)
{
    TemporaryDirectory dir("zrc-crash-logger");

    const Crash crash = crashChild("in-logger", dir);

    EXPECT_FALSE(crash.exit.exited);
    EXPECT_EQ(crash.exit.code, SIGSEGV);
    const std::vector<std::string> lines = reportLines(dir.read("crashreport.log"));
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[8], "exception: Access violation (0xC0000005)");
    // The busy logger is left alone.
    EXPECT_EQ(crash.output.find("== application crashed"), std::string::npos) << crash.output;
}

TEST(CrashReport, TheBoxStartsEvenWhenTheLogNeverEnds)
{
    TemporaryDirectory dir("zrc-crash-stuck-log");

    const Crash crash = crashChild("stuck-log-with-box", dir);

    // The report's deadline ends the process the old way.
    EXPECT_FALSE(crash.exit.exited) << crash.output;
    EXPECT_EQ(crash.exit.code, SIGSEGV) << crash.output;
    // The child's sink blocks on the report's first line, so finding the exception here shows that
    // the file does not depend on the logging coming to an end.
    EXPECT_NE(dir.read("crashreport.log").find("exception: Access violation (0xC0000005)\n"), std::string::npos);
    // The box is a process of its own, which may still be starting.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(dir / "box-started") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(dir / "box-started")) << "no box was started\n" << crash.output;
    // The child writes under another name and then renames, so once box-started exists its content
    // is complete.
    EXPECT_EQ(dir.read("box-started"), dir.slashed() + "crashreport.log");
}

// The process would wait for ever: crashChild's watchdog, far beyond the
// report's deadline, is all that would end it.
TEST(CrashReport, EndsByTheSignalWithWhatWasWrittenWhenNamingAFrameNeverReturns)
{
    TemporaryDirectory dir("zrc-crash-stuck-naming");

    const Crash crash = crashChild("stuck-frame-naming", dir);

    EXPECT_FALSE(crash.exit.exited) << crash.output;
    EXPECT_EQ(crash.exit.code, SIGSEGV) << crash.output;
    // The header, up to the backtrace that was being named.
    const std::string text = dir.read("crashreport.log");
    const std::vector<std::string> lines = reportLines(text);
    ASSERT_EQ(lines.size(), 11u) << text;
    EXPECT_EQ(lines[0], "== application crashed");
    EXPECT_EQ(lines[8], "exception: Access violation (0xC0000005)");
    EXPECT_TRUE(text.ends_with("\n  backtrace:\n")) << text;
}

TEST(CrashReport, ASecondCrashIsAppendedToTheFirstReport)
{
    TemporaryDirectory dir("zrc-crash-twice");

    crashChild("divide-by-zero", dir);
    const std::string first = dir.read("crashreport.log");
    crashChild("null-write-worker", dir);
    const std::string both = dir.read("crashreport.log");

    // The earlier report must stay unchanged, byte for byte; the substr below also depends on it.
    ASSERT_TRUE(both.starts_with(first));
    const std::string second = both.substr(first.size());
    EXPECT_TRUE(second.starts_with("== application crashed\n")) << both;
    EXPECT_NE(second.find("exception: Access violation"), std::string::npos) << second;
    EXPECT_TRUE(second.ends_with("\n\n"));
}

TEST(CrashReport, NamesTheApplicationAsAScriptRenamedIt)
{
    TemporaryDirectory dir("zrc-crash-renamed");

    crashChild("renamed-by-script", dir);

    const std::vector<std::string> lines = reportLines(dir.read("crashreport.log"));
    ASSERT_GE(lines.size(), 2u);
    // The script runs after the services have started, so the name must be the one in force at the
    // crash, not the one from the start.
    EXPECT_EQ(lines[1], "app name: Renamed by a script");
}

TEST(CrashReport, WithoutACurrentDirectoryTheReportIsOnlyLogged)
{
    TemporaryDirectory dir("zrc-crash-nodir");

    const Crash crash = crashChild("deleted-directory", dir);

    // The child returns 3 if it cannot remove its directory, so ending by a signal also shows that
    // the setup worked.
    EXPECT_FALSE(crash.exit.exited);
    EXPECT_EQ(crash.exit.code, SIGSEGV);
    EXPECT_NE(crash.output.find("== application crashed"), std::string::npos) << crash.output;
    EXPECT_NE(crash.output.find("Failed to get current directory for crash report"), std::string::npos)
        << crash.output;
}

TEST(CrashReport, AFileThatCannotBeOpenedIsReportedInTheLog)
{
    TemporaryDirectory dir("zrc-crash-unwritable");
    // A directory in the file's place makes opening it for writing fail for every user, even root,
    // whom file permissions would not stop.
    std::filesystem::create_directory(dir / "crashreport.log");

    const Crash crash = crashChild("null-write-worker", dir);

    EXPECT_EQ(crash.exit.code, SIGSEGV);
    EXPECT_NE(crash.output.find("Failed to save crash report to " + dir.slashed() + "crashreport.log"),
              std::string::npos)
        << crash.output;
}

TEST(CrashReportBox, TellsWhereTheReportWasWritten)
{
    EXPECT_EQ(CrashHandler::reportBoxText("/home/u/crashreport.log"),
              "The application has crashed.\n\nA crash report has been written to:\n/home/u/crashreport.log");
}

} // namespace
