#pragma once

#include "framework/app/FrameworkBindings.h"
#include "framework/core/EventDispatcher.h"
#include "framework/http/Http.h"
#include "framework/lua/LuaInterface.h"
#include "support/DispatcherPump.h"
#include "support/FakeLoginService.h"
#include "support/LogCapture.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// One event raised on the script table EnterGame: its name and its arguments,
// each as "<script type>:<value>".
struct LoginOutcome
{
    std::string event;
    std::vector<std::string> args;

    bool operator==(const LoginOutcome&) const = default;
    friend void PrintTo(const LoginOutcome& outcome, std::ostream* out)
    {
        *out << outcome.event << "(";
        for (size_t i = 0; i < outcome.args.size(); ++i)
            *out << (i ? ", " : "") << outcome.args[i];
        *out << ")";
    }
};

inline LoginOutcome loginSucceeded(int id, const std::string& session, const std::string& worlds,
                                   const std::string& characters)
{
    return {"loginSuccess",
            {"number:" + std::to_string(id), "string:" + session, "string:" + worlds, "string:" + characters}};
}

inline LoginOutcome loginFailed(int id, const std::string& message, int code)
{
    return {"loginFailed", {"number:" + std::to_string(id), "string:" + message, "number:" + std::to_string(code)}};
}

// The global HTTP service running with the test authority trusted, the class
// LoginHttp registered, and an EnterGame table whose handlers record every
// event; the test polls the dispatcher itself. A script second lasts 20 ms, so
// the login's 300 s time-outs pass in 6 s: a 16 MiB answer read under the
// sanitizers on a loaded machine still arrives well before. Its 5 s write
// time-out would be 100 ms, less than the I/O thread may wait for a core on a
// loaded machine: no wait is shorter than 2 s.
class LoginHttpTest : public ::testing::Test
{
protected:
    static constexpr std::chrono::milliseconds ScriptSecond{20};
    static constexpr const char* HttpsFailure = "Failed to connect to server (HTTPS). Check the address and port.";
    static constexpr const char* HttpFailure = "Failed to connect to server (HTTP). Check the address and port.";
    static constexpr const char* InvalidAnswer = "Invalid response received from server (expected JSON).";

    void SetUp() override
    {
        g_lua.init();
        g_dispatcher.init();
        bindings::registerLoginHttp();
        run(R"(
            outcomes = {}
            kept = {}
            local function record(event, ...)
                local parts = {event}
                for i = 1, select("#", ...) do
                    local value = select(i, ...)
                    parts[#parts + 1] = type(value) .. ":" .. tostring(value)
                end
                outcomes[#outcomes + 1] = parts
            end
            EnterGame = {
                loginSuccess = function(...) record("loginSuccess", ...) end,
                loginFailed = function(...) record("loginFailed", ...) end,
            }
            -- The arguments come from globals the test sets; keep says whether
            -- the script holds on to the object.
            function startLogin(keep)
                local login = LoginHttp.create()
                login:httpLogin(arg.host, arg.path, arg.port, arg.email, arg.password, arg.id, arg.httpOnly, arg.token)
                if keep then kept[#kept + 1] = login end
                return login
            end
        )");
        HttpTimings timings;
        timings.second = ScriptSecond;
        timings.shortestWait = std::chrono::seconds(2);
        g_http.setTimings(timings);
        g_http.setTestTrustStore(TestCertificates::get().authority);
        g_http.init();
    }

    void TearDown() override
    {
        g_http.terminate();
        g_dispatcher.poll();
        g_http.setTestTrustStore({});
        g_http.setTimings({});
        g_lua.terminate();
    }

    static void run(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    struct Login
    {
        std::string host = "localhost";
        std::string path = "/login";
        uint16_t port = 0;
        std::string email{};
        std::string password{};
        int id = 1;
        bool httpOnly = false;
        std::string token{};
    };

    // Calls httpLogin from a script; the script keeps the object unless told not to.
    static void start(const Login& login, bool keep = true)
    {
        run("arg = {}");
        const auto set = [](const char* field, auto push) {
            g_lua.getGlobal("arg");
            push();
            g_lua.setField(field);
            g_lua.pop();
        };
        set("host", [&] { g_lua.pushString(login.host); });
        set("path", [&] { g_lua.pushString(login.path); });
        set("port", [&] { g_lua.pushInteger(login.port); });
        set("email", [&] { g_lua.pushString(login.email); });
        set("password", [&] { g_lua.pushString(login.password); });
        set("id", [&] { g_lua.pushInteger(login.id); });
        set("httpOnly", [&] { g_lua.pushBoolean(login.httpOnly); });
        set("token", [&] { g_lua.pushString(login.token); });
        run(keep ? "startLogin(true)" : "startLogin(false)");
    }

    static std::vector<LoginOutcome> outcomes()
    {
        g_lua.loadBuffer(R"(
            local lines = {}
            for _, parts in ipairs(outcomes) do lines[#lines + 1] = table.concat(parts, "\31") end
            return table.concat(lines, "\30")
        )",
                         "=test");
        g_lua.protectedCall(0, 1);
        const std::string dump = g_lua.popString();
        std::vector<LoginOutcome> result;
        for (size_t start = 0; start < dump.size();) {
            const size_t end = std::min(dump.find('\x1e', start), dump.size());
            LoginOutcome outcome;
            for (size_t from = start; from <= end;) {
                const size_t to = std::min(dump.find('\x1f', from), end);
                (from == start ? outcome.event : outcome.args.emplace_back()) = dump.substr(from, to - from);
                from = to + 1;
            }
            result.push_back(std::move(outcome));
            start = end + 1;
        }
        return result;
    }

    // Polls until this many events were raised, and returns them all.
    static std::vector<LoginOutcome> awaitOutcomes(size_t count = 1)
    {
        pollDispatcherUntil([count] { return outcomes().size() >= count; }, std::chrono::seconds(30));
        return outcomes();
    }

    // The one event of one login.
    static LoginOutcome outcomeOf(const Login& login, bool keep = true)
    {
        start(login, keep);
        const std::vector<LoginOutcome> all = awaitOutcomes();
        if (all.size() != 1)
            return {"<" + std::to_string(all.size()) + " events>", {}};
        return all[0];
    }

    // Polls for a while and tells whether any event was raised.
    static bool anyOutcomeWithin(std::chrono::milliseconds time)
    {
        return pollDispatcherUntil([] { return !outcomes().empty(); }, time);
    }

    LogCapture log;
};
