#include "framework/app/CrashHandler.h"

#include "framework/app/Application.h"
#include "framework/core/Logger.h"
#include "framework/core/ThreadSignalStack.h"
#include "framework/platform/FatalErrorDisplay.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

// libiberty declares its own basename unless told that the C library has one.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>

extern char** environ;

namespace {

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr std::string_view ReportFileName = "crashreport.log";
// A stack overflow would otherwise list every one of its frames.
constexpr size_t MaxFrames = 128;
constexpr size_t SymbolLength = 254;
// The demangler's working space grows with the name and lives on the signal
// stack; a longer name is reported as it is.
constexpr size_t MaxMangledLength = 1024;
// Naming the frames takes the loader's lock, which a thread inside dlopen may
// hold while it waits for an allocator the crash interrupted; logging
// allocates, and a thread that crashed inside the allocator would wait for
// itself. After this long the process ends as it would have, with what the
// report holds by then.
constexpr unsigned ReportDeadlineSeconds = 5;

// Set by install, read by the handler.
std::atomic<const Application*> s_app{nullptr};
bool s_installed = false;
struct sigaction s_previousActions[std::size(CrashSignals)];
// Report lines 3 to 7: the build never changes, so they are formed once.
char s_buildLines[1024];
size_t s_buildLinesLength = 0;
char s_executablePath[PATH_MAX] = "";
const void* s_mainModuleBase = nullptr;
volatile sig_atomic_t s_reportedSignal = 0;
std::atomic<CrashHandler::FrameNamingHook> s_beforeFrameNaming{nullptr};

// Text in a buffer of fixed size; what does not fit is cut.
class FixedText
{
public:
    FixedText(char* data, size_t capacity) : m_data(data), m_capacity(capacity) {}

    void append(std::string_view text)
    {
        const size_t length = std::min(text.size(), m_capacity - m_size);
        std::memcpy(m_data + m_size, text.data(), length);
        m_size += length;
    }

    void appendNumber(uint64_t value, unsigned base, size_t minDigits = 1, bool upperCase = false)
    {
        const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[24];
        size_t count = 0;
        do {
            reversed[count++] = digits[value % base];
            value /= base;
        } while (value != 0);
        while (count < minDigits && count < sizeof(reversed))
            reversed[count++] = '0';
        while (count > 0)
            append(std::string_view(&reversed[--count], 1));
    }

    std::string_view view() const { return {m_data, m_size}; }
    size_t size() const { return m_size; }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_size = 0;
};

// "%b %d %Y %H:%M:%S" in local time, without strftime's locale machinery.
void appendDate(FixedText& text)
{
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local) || local.tm_mon < 0 || local.tm_mon > 11) {
        text.append("unknown");
        return;
    }
    text.append(Months[local.tm_mon]);
    text.append(" ");
    text.appendNumber(local.tm_mday, 10, 2);
    text.append(" ");
    text.appendNumber(local.tm_year + 1900, 10);
    text.append(" ");
    text.appendNumber(local.tm_hour, 10, 2);
    text.append(":");
    text.appendNumber(local.tm_min, 10, 2);
    text.append(":");
    text.appendNumber(local.tm_sec, 10, 2);
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Where the report goes: the file, line by line as it is formed, so that a
// walk that faults still leaves what came before; and a copy for the log.
struct ReportOutput
{
    int fd;
    bool written;
    FixedText& kept;

    void add(std::string_view text)
    {
        written = written && writeAll(fd, text);
        kept.append(text);
    }
};

uintptr_t faultingInstruction(const void* context)
{
    const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(machine->uc_mcontext.pc);
#else
    (void)machine;
    return 0;
#endif
}

void collectDemangled(const char* piece, size_t length, void* opaque)
{
    static_cast<FixedText*>(opaque)->append(std::string_view(piece, length));
}

void appendSymbol(FixedText& text, const char* mangled)
{
    char buffer[SymbolLength];
    FixedText name(buffer, sizeof(buffer));
    const bool decorated = mangled[0] == '_' && mangled[1] == 'Z' && std::strlen(mangled) <= MaxMangledLength;
    if (!decorated || !cplus_demangle_v3_callback(mangled, DMGL_PARAMS | DMGL_ANSI, collectDemangled, &name)) {
        name = FixedText(buffer, sizeof(buffer));
        name.append(mangled);
    }
    text.append(name.view());
}

// "    <i>: <module>(<symbol>+0x<displacement>) [0x<address>]"; the symbol part
// only when the address has one.
void writeFrame(ReportOutput& output, size_t index, uintptr_t address, bool returnAddress)
{
    char buffer[PATH_MAX + SymbolLength + 96];
    FixedText line(buffer, sizeof(buffer));
    line.append("    ");
    line.appendNumber(index, 10);
    line.append(": ");

    if (const CrashHandler::FrameNamingHook hook = s_beforeFrameNaming.load())
        hook();
    // A return address may lie just past its function: look up the call.
    Dl_info info{};
    const uintptr_t lookup = returnAddress ? address - 1 : address;
    const bool known = ::dladdr(reinterpret_cast<void*>(lookup), &info) != 0 && info.dli_fname;
    if (!known)
        line.append("Unknown");
    else if (info.dli_fbase == s_mainModuleBase || !*info.dli_fname)
        line.append(s_executablePath);
    else
        line.append(info.dli_fname);
    if (known && info.dli_sname && info.dli_saddr) {
        line.append("(");
        appendSymbol(line, info.dli_sname);
        line.append("+0x");
        line.appendNumber(address - reinterpret_cast<uintptr_t>(info.dli_saddr), 16);
        line.append(")");
    }
    line.append(" [0x");
    line.appendNumber(address, 16, 16, true);
    line.append("]\n");
    output.add(line.view());
}

struct Walk
{
    uintptr_t faultAddress;
    ReportOutput& output;
    bool started = false;
    size_t frames = 0;
};

// The walk begins in the handler; the frames up to the faulting instruction
// are the handler's own and the signal trampoline's.
_Unwind_Reason_Code onFrame(_Unwind_Context* context, void* data)
{
    Walk& walk = *static_cast<Walk*>(data);
    int beforeInstruction = 0;
    const uintptr_t address = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (!walk.started) {
        if (address != walk.faultAddress)
            return _URC_NO_REASON;
        walk.started = true;
    } else if (address == 0) {
        return _URC_END_OF_STACK;
    }
    writeFrame(walk.output, walk.frames, address, walk.frames > 0 && !beforeInstruction);
    return ++walk.frames < MaxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

_Unwind_Reason_Code skipFrame(_Unwind_Context*, void*)
{
    return _URC_NO_REASON;
}

void writeBacktrace(ReportOutput& output, uintptr_t faultAddress)
{
    Walk walk{faultAddress, output};
    _Unwind_Backtrace(onFrame, &walk);
    // The unwinder could not pass the signal frame: the fault itself is known.
    if (!walk.started)
        writeFrame(output, 0, faultAddress, false);
}

void writeHeader(FixedText& text, uint32_t code, uintptr_t address)
{
    text.append("== application crashed\napp name: ");
    if (const Application* app = s_app.load())
        text.append(app->getName());
    text.append("\n");
    text.append(std::string_view(s_buildLines, s_buildLinesLength));
    text.append("crash date: ");
    appendDate(text);
    text.append("\nexception: ");
    text.append(CrashHandler::exceptionName(code));
    text.append(" (0x");
    text.appendNumber(code, 16, 8, true);
    text.append(")\nexception address: 0x");
    text.appendNumber(address, 16, 8, true);
    text.append("\n  backtrace:\n");
}

void onReportDeadline(int)
{
    const int signalNumber = s_reportedSignal;
    sigset_t pending;
    sigemptyset(&pending);
    sigaddset(&pending, signalNumber);
    // On the crashed thread the signal is still blocked by its own handler.
    ::pthread_sigmask(SIG_UNBLOCK, &pending, nullptr);
    ::raise(signalNumber);
}

// Only once the report is on disk: the logger and the allocator may be the
// very things that crashed.
void logReport(std::string_view report, const char* path, bool pathKnown, bool saved)
{
    if (g_logger.logIfFree(Fw::LogInfo, report)) {
        if (!pathKnown)
            g_logger.logIfFree(Fw::LogError, "Failed to get current directory for crash report");
        else if (saved)
            g_logger.logIfFree(Fw::LogInfo, fmt::format("Crash report saved to file {}", path));
        else
            g_logger.logIfFree(Fw::LogError, fmt::format("Failed to save crash report to {}", path));
    }
}

// The crashed process shows nothing itself: a fresh copy of the program does.
void startReportBox(const char* path)
{
    char* const argv[] = {s_executablePath, const_cast<char*>(CrashHandler::ReportBoxSwitch),
                          const_cast<char*>(path), nullptr};
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return;
    // Not the crash handler's blocked signals.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
}

void restorePreviousAction(int signalNumber)
{
    for (size_t i = 0; i < std::size(CrashSignals); ++i) {
        if (CrashSignals[i] == signalNumber)
            ::sigaction(signalNumber, &s_previousActions[i], nullptr);
    }
}

// From here on, a fault ends the process the old way, and so does the
// deadline: whatever waits for a lock below cannot keep the process alive.
void armReportDeadline(int signalNumber)
{
    restorePreviousAction(signalNumber);
    s_reportedSignal = signalNumber;
    struct sigaction deadline = {};
    deadline.sa_handler = onReportDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
    ::alarm(ReportDeadlineSeconds);
}

void onCrashSignal(int signalNumber, siginfo_t* info, void* context)
{
    // First of all: even the local time takes a lock.
    armReportDeadline(signalNumber);

    const uintptr_t faultAddress = faultingInstruction(context);
    const bool inGuard = signalNumber == SIGSEGV && isInStackGuard(reinterpret_cast<uintptr_t>(info->si_addr));
    const uint32_t code = CrashHandler::exceptionCode(signalNumber, info->si_code, inGuard);

    char path[PATH_MAX + 32];
    const bool pathKnown = ::getcwd(path, PATH_MAX) != nullptr;
    if (pathKnown) {
        const size_t directoryLength = std::strlen(path);
        FixedText joined(path + directoryLength, sizeof(path) - directoryLength - 1);
        joined.append("/");
        joined.append(ReportFileName);
        path[directoryLength + joined.size()] = '\0';
    }

    // Room for the header and every frame line the walk may write.
    char reportBuffer[2048 + MaxFrames * 384];
    FixedText report(reportBuffer, sizeof(reportBuffer));
    const int fd = pathKnown ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    ReportOutput output{fd, fd >= 0, report};

    char headerBuffer[2048];
    FixedText header(headerBuffer, sizeof(headerBuffer));
    writeHeader(header, code, faultAddress);
    output.add(header.view());
    writeBacktrace(output, faultAddress);
    output.add("\n");
    const bool saved = fd >= 0 && ::close(fd) == 0 && output.written;

    // The box before the log: starting it allocates nothing, while the log
    // may wait on an allocator the crash interrupted until the deadline ends
    // the process.
    if (saved && FatalErrorDisplay::showsBoxes())
        startReportBox(path);
    logReport(report.view(), path, pathKnown, saved);
    ::alarm(0);

    // Blocked until this handler returns; then the previous handling ends the
    // process, on the faulting instruction's context.
    ::raise(signalNumber);
}

} // namespace

void CrashHandler::install(const Application& app)
{
    s_app.store(&app);
    prepareThreadSignalStack();
    if (s_installed)
        return;
    s_installed = true;

    FixedText build(s_buildLines, sizeof(s_buildLines));
    for (const std::string& line :
         {"app version: " + Application::getVersion(),
          "build compiler: " + Application::getBuildCompiler() + " - " + Application::getBuildArch(),
          "build date: " + Application::getBuildDate(), "build type: " + Application::getBuildType(),
          "build revision: " + Application::getBuildRevision() + " (" + Application::getBuildCommit() + ")"}) {
        build.append(line);
        build.append("\n");
    }
    s_buildLinesLength = build.size();

    const ssize_t length = ::readlink("/proc/self/exe", s_executablePath, sizeof(s_executablePath) - 1);
    s_executablePath[length > 0 ? length : 0] = '\0';
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&CrashHandler::install), &self))
        s_mainModuleBase = self.dli_fbase;

    // What the handler will use is made ready here, where waiting is harmless:
    // the time zone, the fatal-error display's state, the unwinder's tables.
    ::tzset();
    FatalErrorDisplay::showsBoxes();
    _Unwind_Backtrace(skipFrame, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : CrashSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (size_t i = 0; i < std::size(CrashSignals); ++i)
        ::sigaction(CrashSignals[i], &action, &s_previousActions[i]);
}

void CrashHandler::setFrameNamingHook(FrameNamingHook hook)
{
    s_beforeFrameNaming.store(hook);
}

uint32_t CrashHandler::exceptionCode(int signalNumber, int signalCode, bool inStackGuard)
{
    // Raised or sent by a process (abort, kill): no fault lies behind it.
    if (signalCode <= 0)
        return static_cast<uint32_t>(signalNumber);
    switch (signalNumber) {
        case SIGSEGV:
            return inStackGuard ? StackOverflow : AccessViolation;
        case SIGBUS:
            return signalCode == BUS_ADRALN ? DatatypeMisalignment : InPageError;
        case SIGILL:
            return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? PrivilegedInstruction : IllegalInstruction;
        case SIGTRAP:
            return signalCode == TRAP_TRACE ? SingleStep : Breakpoint;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV: return IntegerDivideByZero;
                case FPE_INTOVF: return IntegerOverflow;
                case FPE_FLTDIV: return FloatDivideByZero;
                case FPE_FLTOVF: return FloatOverflow;
                case FPE_FLTUND: return FloatUnderflow;
                case FPE_FLTRES: return FloatInexactResult;
                case FPE_FLTINV: return FloatInvalidOperation;
                case FPE_FLTSUB: return ArrayBoundsExceeded;
                default: break;
            }
            break;
        default:
            break;
    }
    return static_cast<uint32_t>(signalNumber);
}

std::string_view CrashHandler::exceptionName(uint32_t code)
{
    switch (code) {
        case GuardPage: return "Guard page";
        case DatatypeMisalignment: return "Datatype misalignment";
        case Breakpoint: return "Breakpoint";
        case SingleStep: return "Single step";
        case AccessViolation: return "Access violation";
        case InPageError: return "In page error";
        case InvalidHandle: return "Invalid handle";
        case IllegalInstruction: return "Illegal instruction";
        case NoncontinuableException: return "Noncontinuable exception";
        case InvalidDisposition: return "Invalid disposition";
        case ArrayBoundsExceeded: return "Array bounds exceeded";
        case FloatDenormalOperand: return "Float denormal operand";
        case FloatDivideByZero: return "Float divide by zero";
        case FloatInexactResult: return "Float inexact result";
        case FloatInvalidOperation: return "Float invalid operation";
        case FloatOverflow: return "Float overflow";
        case FloatStackCheck: return "Float stack check";
        case FloatUnderflow: return "Float underflow";
        case IntegerDivideByZero: return "Integer divide by zero";
        case IntegerOverflow: return "Integer overflow";
        case PrivilegedInstruction: return "Privileged instruction";
        case StackOverflow: return "Stack overflow";
        default: return "Unknown exception";
    }
}

std::string CrashHandler::reportBoxText(std::string_view reportPath)
{
    return "The application has crashed.\n\nA crash report has been written to:\n" + std::string(reportPath);
}

int CrashHandler::showReportBox(std::string_view reportPath)
{
    FatalErrorDisplay::showBox("Application crashed", reportBoxText(reportPath));
    return 0;
}
