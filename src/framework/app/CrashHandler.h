#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Application;

// When a thread of the program faults (a bad memory access, a stack overflow,
// a division by zero, an illegal instruction) or aborts, the crash handler
// appends a report to "crashreport.log" in the current directory: the
// application's name and build, the time, the fault, and the faulting
// thread's stack. It logs the report when the logger is free, has a fresh copy
// of the program tell the user in a box, and then lets the signal's previous
// handling (the default action, or a sanitizer's) end the process.
//
// The handler runs on the crashed thread, on that thread's signal stack
// (ThreadSignalStack.h). Until the report is on disk it never allocates. What
// may wait for a lock another thread holds (naming the frames, the log) runs
// under a deadline: a crashed process ends within it, whatever the report
// holds by then.
class CrashHandler
{
public:
    // Faults carry fixed exception codes, the same on every system, so that
    // reports from any system read alike.
    enum ExceptionCode : uint32_t
    {
        GuardPage = 0x80000001,
        DatatypeMisalignment = 0x80000002,
        Breakpoint = 0x80000003,
        SingleStep = 0x80000004,
        AccessViolation = 0xC0000005,
        InPageError = 0xC0000006,
        InvalidHandle = 0xC0000008,
        IllegalInstruction = 0xC000001D,
        NoncontinuableException = 0xC0000025,
        InvalidDisposition = 0xC0000026,
        ArrayBoundsExceeded = 0xC000008C,
        FloatDenormalOperand = 0xC000008D,
        FloatDivideByZero = 0xC000008E,
        FloatInexactResult = 0xC000008F,
        FloatInvalidOperation = 0xC0000090,
        FloatOverflow = 0xC0000091,
        FloatStackCheck = 0xC0000092,
        FloatUnderflow = 0xC0000093,
        IntegerDivideByZero = 0xC0000094,
        IntegerOverflow = 0xC0000095,
        PrivilegedInstruction = 0xC0000096,
        StackOverflow = 0xC00000FD,
    };

    // Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and
    // SIGABRT, and gives the calling thread its signal stack. The report names
    // the application as it is when the crash happens. Installing again only
    // changes the application.
    static void install(const Application& app);

    // The code nearest to a signal and its si_code: a fault in the stack's
    // guard is a stack overflow. A signal without a nearer code, or one that a
    // process sent (abort, kill), keeps its own number.
    static uint32_t exceptionCode(int signalNumber, int signalCode, bool inStackGuard);
    // "Access violation" and the like; "Unknown exception" for any other code.
    static std::string_view exceptionName(uint32_t code);

    // Started with this switch and a report's path, the program only shows
    // the crash box (showReportBox) and ends.
    static constexpr char ReportBoxSwitch[] = "--crash-report-box";
    static int showReportBox(std::string_view reportPath);
    static std::string reportBoxText(std::string_view reportPath);

    // Tests only: called on the crashed thread before each frame of the
    // backtrace is named, where the naming could wait for a lock.
    using FrameNamingHook = void (*)();
    static void setFrameNamingHook(FrameNamingHook hook);
};
