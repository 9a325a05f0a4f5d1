#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A program started in a directory of the test's choice, its standard output
// and error collected in files, its environment that of the test with some
// variables changed. Every wait is bounded; a child still running when its
// ChildProcess goes away, or when the test program dies, gets SIGKILL, so a
// program stuck in a dialog never outlives its test.
// How long a started program may take to reach the point a test waits for:
// it loads the whole client and the GL driver under the sanitizers, on a
// machine that may be busy with other work. Only a program that hangs uses it up.
inline constexpr std::chrono::seconds ProgramPatience{120};

class ChildProcess
{
public:
    struct Exit
    {
        bool exited = false; // false: ended by a signal
        int code = 0; // exit status, or the signal's number
    };

    ChildProcess(std::string program, std::vector<std::string> args, std::string directory, std::string outputBase)
        : m_program(std::move(program)), m_args(std::move(args)), m_directory(std::move(directory)),
          m_stdoutPath(outputBase + ".out"), m_stderrPath(outputBase + ".err")
    {
    }
    ChildProcess(ChildProcess&& other) noexcept
        : m_program(std::move(other.m_program)), m_args(std::move(other.m_args)),
          m_directory(std::move(other.m_directory)), m_stdoutPath(std::move(other.m_stdoutPath)),
          m_stderrPath(std::move(other.m_stderrPath)), m_envChanges(std::move(other.m_envChanges)), m_pid(other.m_pid),
          m_reaped(other.m_reaped)
    {
        other.m_pid = -1;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    ~ChildProcess()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // An empty value removes the variable.
    // A later change of the same variable replaces an earlier one.
    void setEnv(const std::string& name, std::optional<std::string> value)
    {
        std::erase_if(m_envChanges, [&](const auto& change) { return change.first == name; });
        m_envChanges.emplace_back(name, std::move(value));
    }

    // A program that draws frames the tests compare: Mesa's software
    // rasteriser on its general path (the linear one reads a shader's uniform
    // colour with its channels mixed up) and the null sound output.
    void drawsFramesInSoftware()
    {
        setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
        setEnv("ALSOFT_DRIVERS", std::string("null"));
        setEnv("LP_PERF", std::string("no_rast_linear"));
    }

    void start()
    {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            bool changed = false;
            for (const auto& [name, value] : m_envChanges)
                changed |= text.starts_with(name + "=");
            if (!changed)
                env.push_back(text);
        }
        for (const auto& [name, value] : m_envChanges) {
            if (value)
                env.push_back(name + "=" + *value);
        }

        std::vector<char*> argv{const_cast<char*>(m_program.c_str())};
        for (std::string& arg : m_args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const int out = ::open(m_stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0)
            throw std::runtime_error("cannot create the child's output files");

        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit(125);
            if (::chdir(m_directory.c_str()) != 0)
                ::_exit(126);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execve(m_program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
    }

    void signal(int signalNumber) { ::kill(m_pid, signalNumber); }
    pid_t pid() const { return m_pid; }

    // The exit, or nothing when the program still runs after the timeout.
    std::optional<Exit> wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
            if (result == m_pid) {
                m_reaped = true;
                if (WIFEXITED(status))
                    return Exit{true, WEXITSTATUS(status)};
                return Exit{false, WTERMSIG(status)};
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Starts the program and waits for it to leave with status 0 in less than
    // the time given: a program that sat out one of its own long time-outs
    // before leaving fails too.
    testing::AssertionResult runsToCleanExit(std::chrono::milliseconds within)
    {
        const auto started = std::chrono::steady_clock::now();
        start();
        const std::optional<Exit> exit = wait(std::chrono::seconds(60));
        const auto took = std::chrono::steady_clock::now() - started;
        if (!exit)
            return testing::AssertionFailure() << "still running after 60 s\n" << standardOutput() << standardError();
        if (!exit->exited || exit->code != 0)
            return testing::AssertionFailure() << (exit->exited ? "exit status " : "signal ") << exit->code << "\n"
                                               << standardOutput() << standardError();
        if (took >= within)
            return testing::AssertionFailure()
                << "left after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        return testing::AssertionSuccess();
    }

    // Waits until standard output (or error) holds the text; false after the timeout.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout)
    {
        return waitForText(m_stdoutPath, text, timeout);
    }
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout)
    {
        return waitForText(m_stderrPath, text, timeout);
    }

    std::string standardOutput() const { return readAll(m_stdoutPath); }
    std::string standardError() const { return readAll(m_stderrPath); }

private:
    static bool waitForText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (readAll(path).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static std::string readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_program;
    std::vector<std::string> m_args;
    std::string m_directory;
    std::string m_stdoutPath;
    std::string m_stderrPath;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_envChanges;
    pid_t m_pid = -1;
    bool m_reaped = false;
};
