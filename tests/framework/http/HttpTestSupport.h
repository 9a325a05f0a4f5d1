#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/http/Http.h"
#include "framework/lua/LuaInterface.h"
#include "support/DispatcherPump.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// One script event raised on the table g_http, its arguments as text.
struct HttpEvent
{
    std::string name;
    std::vector<std::string> args;

    int id() const { return std::stoi(args.at(0)); }
    const std::string& arg(size_t index) const { return args.at(index); }
};

// A fresh Http service per test with a plain script table g_http whose handlers
// record every event; the dispatcher is polled by the test itself. One script
// second lasts 50 ms, so time-outs are met quickly.
class HttpTest : public ::testing::Test
{
protected:
    static constexpr std::chrono::milliseconds ScriptSecond{50};
    // A time-out, in script seconds (10 s), for tests not about time-outs: the
    // default of two (100 ms) is met by a TLS handshake on a loaded machine.
    static constexpr int32_t Patient = 200;

    void SetUp() override
    {
        g_lua.init();
        g_dispatcher.init();
        run(R"(
            events = {}
            messages = {}
            g_http = {}
            for _, name in ipairs({"onGet", "onGetProgress", "onPost", "onPostProgress", "onDownload", "onDownloadProgress",
                                   "onWsOpen", "onWsMessage", "onWsClose", "onWsError"}) do
                g_http[name] = function(...)
                    events[#events + 1] = {name = name, n = select("#", ...), ...}
                end
            end
            g_http.onWsMessage = function(id, message)
                events[#events + 1] = {name = "onWsMessage", n = 2, id, message}
                messages[#messages + 1] = message
            end
            function dumpEvents()
                local out = {}
                for _, event in ipairs(events) do
                    local parts = {event.name}
                    -- The separators cannot appear inside a field.
                    for i = 1, event.n do parts[#parts + 1] = (tostring(event[i]):gsub("[\30\31]", "?")) end
                    out[#out + 1] = table.concat(parts, "\31")
                end
                return table.concat(out, "\30")
            end
        )");
        HttpTimings timings;
        timings.second = ScriptSecond;
        http->setTimings(timings);
        http->setTestTrustStore(TestCertificates::get().authority);
        http->init();
    }

    void TearDown() override
    {
        // Events still queued refer to the service: they run (and find it
        // terminated) before it goes. The dispatcher cannot start twice, so it
        // stays up for the next test.
        http->terminate();
        g_dispatcher.poll();
        http.reset();
        g_lua.terminate();
    }

    static void run(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    static std::vector<HttpEvent> events()
    {
        g_lua.loadBuffer("return dumpEvents()", "=test");
        g_lua.protectedCall(0, 1);
        const std::string dump = g_lua.popString();
        std::vector<HttpEvent> result;
        size_t start = 0;
        while (start < dump.size()) {
            const size_t end = std::min(dump.find('\x1e', start), dump.size());
            const std::string_view record = std::string_view(dump).substr(start, end - start);
            HttpEvent event;
            size_t from = 0;
            bool first = true;
            while (from <= record.size()) {
                const size_t to = std::min(record.find('\x1f', from), record.size());
                std::string part(record.substr(from, to - from));
                if (first)
                    event.name = std::move(part);
                else
                    event.args.push_back(std::move(part));
                first = false;
                from = to + 1;
            }
            result.push_back(std::move(event));
            start = end + 1;
        }
        return result;
    }

    // The events of one operation, in order.
    static std::vector<HttpEvent> eventsOf(int id)
    {
        std::vector<HttpEvent> result;
        for (HttpEvent& event : events()) {
            if (event.id() == id)
                result.push_back(std::move(event));
        }
        return result;
    }

    // Every message of every connection as the script got it, bytes intact.
    static std::vector<std::string> receivedMessages()
    {
        g_lua.loadBuffer("return #messages", "=test");
        g_lua.protectedCall(0, 1);
        const int count = g_lua.popInteger();
        std::vector<std::string> result;
        for (int i = 1; i <= count; ++i) {
            g_lua.loadBuffer("return messages[" + std::to_string(i) + "]", "=test");
            g_lua.protectedCall(0, 1);
            result.push_back(g_lua.popString());
        }
        return result;
    }

    // Polls the dispatcher until the connection's last event (onWsClose or
    // onWsError) was raised, and returns the connection's events.
    static std::vector<HttpEvent> webSocketEventsUntilEnd(int id, std::chrono::milliseconds time = std::chrono::seconds(10))
    {
        std::vector<HttpEvent> sequence;
        pumpUntil(
            [&] {
                sequence = eventsOf(id);
                return !sequence.empty() && (sequence.back().name == "onWsClose" || sequence.back().name == "onWsError");
            },
            time);
        return sequence;
    }

    // Polls the dispatcher until the operation's completion event was raised,
    // and returns it.
    static std::optional<HttpEvent> completionOf(int id, std::chrono::milliseconds time = std::chrono::seconds(10))
    {
        std::optional<HttpEvent> found;
        pumpUntil(
            [&] {
                for (HttpEvent& event : eventsOf(id)) {
                    if (event.name == "onGet" || event.name == "onPost" || event.name == "onDownload")
                        found = std::move(event);
                }
                return found.has_value();
            },
            time);
        return found;
    }

    static bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds time = std::chrono::seconds(10))
    {
        return pollDispatcherUntil(done, time);
    }

    // The error text and body of a completed GET.
    // Patient unless the test is about time-outs (0 asks for the default).
    std::pair<std::string, std::string> getOutcome(const std::string& url, int32_t timeout = Patient)
    {
        const int id = http->get(url, timeout);
        const std::optional<HttpEvent> done = completionOf(id, std::chrono::seconds(30));
        if (!done)
            return {"<no completion>", {}};
        return {done->arg(2), done->arg(3)};
    }

    LogCapture log;
    std::unique_ptr<Http> http = std::make_unique<Http>();
};
