// g_http as scripts see it: the registered table of the program's own service.
#include "HttpTestSupport.h"

#include "framework/app/FrameworkBindings.h"

#include <fmt/format.h>

#include <map>

namespace {

// The value of a global as text.
std::string global(std::string_view name)
{
    g_lua.loadBuffer(fmt::format("return tostring({})", name), "=test");
    g_lua.protectedCall(0, 1);
    return g_lua.popString();
}

TEST_F(HttpTest, HandlersOnTheRegisteredTableGetEveryEventWithItsArgumentTypes)
{
    LoopbackHttpServer server;
    server.on("/drip", LoopbackHttpServer::drip("abcdef", std::chrono::milliseconds(5)));
    server.on("/socket", LoopbackHttpServer::webSocketEcho());

    registerFrameworkLuaFunctions();
    HttpTimings timings;
    timings.second = ScriptSecond;
    g_http.setTimings(timings);
    g_http.init();

    // Each handler records the script types of its arguments; a number that
    // is not whole counts as "float".
    run(fmt::format(R"(
        signatures = {{}}
        local function record(name)
            return function(...)
                local kinds = {{}}
                for i = 1, select("#", ...) do
                    local value = select(i, ...)
                    local kind = type(value)
                    if kind == "number" and value ~= math.floor(value) then kind = "float" end
                    kinds[#kinds + 1] = kind
                end
                signatures[name] = table.concat(kinds, ",")
            end
        end
        for _, name in ipairs({{"onGet", "onGetProgress", "onPost", "onPostProgress", "onDownload", "onDownloadProgress",
                               "onWsOpen", "onWsMessage", "onWsClose", "onWsError"}}) do
            g_http[name] = record(name)
        end
        local open, message = g_http.onWsOpen, g_http.onWsMessage
        g_http.onWsOpen = function(id, text)
            open(id, text)
            sentOnOpen = g_http.wsSend(id, "over the socket")
        end
        g_http.onWsMessage = function(id, text)
            message(id, text)
            echoed = text
            g_http.wsClose(id)
        end

        g_http.setUserAgent("Script-Agent/1")
        g_http.setEnableTimeOutOnReadWrite(false)
        g_http.addCustomHeader("X-From-Script", "yes")
        ids = table.concat({{g_http.get("{0}/drip", {2}), g_http.post("{0}/drip", "data", {2}, true),
                             g_http.download("{0}/drip", "drip.bin", {2}), g_http.ws("{1}/socket", {2}),
                             g_http.ws("ws://127.0.0.1:1/", {2})}}, ",")
        unknown = tostring(g_http.wsSend(999, "x")) .. "," .. tostring(g_http.wsClose(999)) .. "," .. tostring(g_http.cancel(999))
    )",
                    server.url(""), server.webSocketUrl(""), Patient));

    // Consecutive, from wherever the program's service is (earlier tests used it).
    const int first = std::stoi(global("ids"));
    EXPECT_EQ(global("ids"), fmt::format("{},{},{},{},{}", first, first + 1, first + 2, first + 3, first + 4));
    EXPECT_EQ(global("unknown"), "false,true,true");
    ASSERT_TRUE(pumpUntil([] { return global("(function() local n = 0 for _ in pairs(signatures) do n = n + 1 end return n end)()") == "10"; }));
    const std::map<std::string, std::string> expected = {
        {"onGet", "number,string,string,string"},
        {"onGetProgress", "number,string,number"},
        {"onPost", "number,string,string,string"},
        {"onPostProgress", "number,string,number"},
        {"onDownload", "number,string,string,string,string"},
        {"onDownloadProgress", "number,string,number,number"},
        {"onWsOpen", "number,string"},
        {"onWsMessage", "number,string"},
        {"onWsClose", "number,string"},
        {"onWsError", "number,string"},
    };
    for (const auto& [event, signature] : expected)
        EXPECT_EQ(global("signatures." + event), signature) << event;
    EXPECT_EQ(global("sentOnOpen"), "true");
    EXPECT_EQ(global("echoed"), "over the socket");

    for (const LoopbackHttpServer::Request& request : server.requests()) {
        EXPECT_EQ(request.header("User-Agent"), "Script-Agent/1") << request.target;
        EXPECT_EQ(request.header("X-From-Script"), "yes") << request.target;
    }
    g_http.terminate();
}

}
