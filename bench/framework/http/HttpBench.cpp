// Script GETs and downloads through g_http's service against a plain Beast
// client on one io_context thread, both fetching from the same loopback
// server; and WebSocket echo round trips through the service (wsSend, the I/O
// thread, the posted message event raised in the script) against a plain
// Beast WebSocket client's echo loop on one thread, to the same echo server.
// Each iteration times one round of each, alternating, and the counters give
// the service's throughput as a share of the plain client's.
#include "support/AlternatingRounds.h"
#include "framework/core/EventDispatcher.h"
#include "framework/http/Http.h"
#include "framework/lua/LuaBenchState.h"
#include "framework/lua/LuaInterface.h"
#include "support/LoopbackHttpServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/prctl.h>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Fixture
{
    Fixture()
    {
        server.on("/1m", LoopbackHttpServer::respond(200, std::string(1 << 20, 'm')));
        server.on("/64m", LoopbackHttpServer::respond(200, std::string(64 << 20, 'g')));
        server.on("/socket", LoopbackHttpServer::webSocketEcho());
        service.init();
    }

    // The script's handlers, set up again in a new script state: the program
    // closes the state each benchmark leaves open.
    void ensureScript()
    {
        if (!luabench::needsSetUp(scriptGeneration))
            return;
        g_lua.loadBuffer(R"(
            done, failed = 0, 0
            g_http = {}
            local function finish(id, url, err, body)
                done = done + 1
                if err ~= "" then failed = failed + 1 end
            end
            g_http.onGet = finish
            g_http.onDownload = finish
            echoes, echoFailures = 0, 0
            g_http.onWsMessage = function(id, message)
                echoes = echoes + 1
                if #message ~= 1024 then echoFailures = echoFailures + 1 end
            end
        )", "=bench");
        g_lua.protectedCall(0, 0);
    }

    // Round trips of a 1 KiB text message through one connection of the
    // service, opened on the first call and kept.
    double echoThroughService(int count)
    {
        if (socketId < 0) {
            // Short sleeps really are short.
            prctl(PR_SET_TIMERSLACK, 1UL);
            socketId = service.ws(server.webSocketUrl("/socket"), 10);
        }
        const std::string message(1024, 'e');
        const auto started = Clock::now();
        for (int i = 0; i < count; ++i) {
            const int before = global("echoes");
            service.wsSend(socketId, message);
            for (;;) {
                g_dispatcher.poll();
                if (global("echoes") != before)
                    break;
                // Sleeping between polls, as the logic loop does between
                // frames, leaves the processor to the threads doing the work.
                std::this_thread::sleep_for(std::chrono::microseconds(2));
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (global("echoFailures") != 0)
            std::abort();
        return seconds;
    }

    // The same round trips from a plain Beast WebSocket client, on this
    // thread, over a connection of its own made on the first call.
    double plainEcho(int count)
    {
        namespace websocket = boost::beast::websocket;
        if (!plainSocket) {
            plainSocket = std::make_unique<websocket::stream<tcp::socket>>(plainIo);
            auto& lowest = plainSocket->next_layer();
            lowest.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
            // As the service's connections do.
            lowest.set_option(tcp::no_delay(true));
            plainSocket->handshake("127.0.0.1", "/socket");
            plainSocket->text(true);
        }
        const std::string message(1024, 'e');
        boost::beast::flat_buffer buffer;
        const auto started = Clock::now();
        for (int i = 0; i < count; ++i) {
            plainSocket->write(asio::buffer(message));
            plainSocket->read(buffer);
            if (buffer.size() != message.size())
                std::abort();
            buffer.consume(buffer.size());
        }
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    static int global(std::string_view name)
    {
        g_lua.getGlobal(name);
        return g_lua.popInteger();
    }

    // Starts the requests through the service and polls the dispatcher, as the
    // logic thread does, until every completion event was raised.
    double throughService(const std::string& path, int count, bool download)
    {
        g_lua.loadBuffer("done, failed = 0, 0", "=bench");
        g_lua.protectedCall(0, 0);
        const auto started = Clock::now();
        for (int i = 0; i < count; ++i) {
            if (download)
                service.download(server.url(path), "bench/file", 600);
            else
                service.get(server.url(path), 600);
        }
        while (global("done") < count) {
            g_dispatcher.poll();
            std::this_thread::yield();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (global("failed") != 0)
            std::abort();
        return seconds;
    }

    // The same requests from a plain Beast client running its io_context on
    // one thread.
    double plain(const std::string& path, int count, size_t expected)
    {
        struct Get : std::enable_shared_from_this<Get>
        {
            explicit Get(asio::io_context& io) : socket(io), resolver(io) {}
            tcp::socket socket;
            tcp::resolver resolver;
            http::request<http::string_body> request;
            boost::beast::flat_buffer buffer;
            http::response_parser<http::string_body> response;
        };
        const auto started = Clock::now();
        asio::io_context io(1);
        int failures = 0;
        for (int i = 0; i < count; ++i) {
            auto get = std::make_shared<Get>(io);
            get->request = {http::verb::get, path, 11};
            get->request.set(http::field::host, "127.0.0.1");
            get->response.body_limit(boost::none);
            get->resolver.async_resolve("127.0.0.1", std::to_string(server.port()), [get, &failures, expected](auto ec, const auto& results) {
                if (ec)
                    return void(++failures);
                asio::async_connect(get->socket, results, [get, &failures, expected](auto ec, const auto&) {
                    if (ec)
                        return void(++failures);
                    http::async_write(get->socket, get->request, [get, &failures, expected](auto ec, size_t) {
                        if (ec)
                            return void(++failures);
                        http::async_read(get->socket, get->buffer, get->response, [get, &failures, expected](auto ec, size_t) {
                            if (ec || get->response.get().body().size() != expected)
                                ++failures;
                        });
                    });
                });
            });
        }
        std::thread runner([&io] { io.run(); });
        runner.join();
        if (failures != 0)
            std::abort();
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    LoopbackHttpServer server;
    Http service;
    int socketId = -1;
    uint32_t scriptGeneration = 0;
    asio::io_context plainIo;
    std::unique_ptr<boost::beast::websocket::stream<tcp::socket>> plainSocket;
};

Fixture& fixture()
{
    static Fixture instance;
    instance.ensureScript();
    return instance;
}

void compare(benchmark::State& state, std::string_view title, const std::string& path, int count, size_t size,
             bool download)
{
    Fixture& f = fixture();
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        reference += f.plain(path, count, size);
        ours += f.throughService(path, count, download);
    }
    state.counters["service_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = reference * 1000 / static_cast<double>(state.iterations());
    // The service's throughput as a share of the plain client's.
    state.counters["ratio"] = reference / ours;
    bench::recordRatio(title, ours, reference, bench::NoLimit);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(size) * 2);
}

void BM_HundredParallelOneMegabyteGets(benchmark::State& state) { compare(state, "100 parallel 1 MiB GETs through the service / a plain Beast client", "/1m", 100, 1 << 20, false); }
BENCHMARK(BM_HundredParallelOneMegabyteGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneSixtyFourMegabyteDownload(benchmark::State& state) { compare(state, "a 64 MiB download through the service / a plain Beast client", "/64m", 1, 64 << 20, true); }
BENCHMARK(BM_OneSixtyFourMegabyteDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThousandWebSocketEchoRoundTrips(benchmark::State& state)
{
    Fixture& f = fixture();
    constexpr int Count = 1000;
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        reference += f.plainEcho(Count);
        ours += f.echoThroughService(Count);
    }
    state.counters["service_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = reference * 1000 / static_cast<double>(state.iterations());
    // The service's round trips per second as a share of the plain client's.
    state.counters["ratio"] = reference / ours;
    bench::recordRatio("1,000 WebSocket echoes through the service / a plain Beast client", ours, reference,
                       bench::NoLimit);
}
BENCHMARK(BM_ThousandWebSocketEchoRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
