#include "HttpTestSupport.h"
#include "support/AllocationCounter.h"

#include <gmock/gmock.h>

#include <future>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

using ::testing::ElementsAre;

namespace {

using Script = LoopbackHttpServer::Script;

// A port on 127.0.0.1 that nothing listens on.
uint16_t closedPort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

TEST_F(HttpTest, OperationIdsCountFromOneAndEachRequestCompletesOnce)
{
    LoopbackHttpServer server;
    server.on("/a", LoopbackHttpServer::respond(200, "A"));

    const int first = http->get(server.url("/a"), 0);
    const int second = http->post(server.url("/a"), "x", 0, false);
    const int third = http->download(server.url("/a"), "a", 0);
    EXPECT_THAT(std::vector<int>({first, second, third}), ElementsAre(1, 2, 3));

    for (const int id : {first, second, third})
        ASSERT_TRUE(completionOf(id));
    std::vector<std::string> completions;
    for (const HttpEvent& event : events()) {
        if (!event.name.ends_with("Progress"))
            completions.push_back(event.name + " " + event.arg(0));
    }
    EXPECT_THAT(completions, ::testing::UnorderedElementsAre("onGet 1", "onPost 2", "onDownload 3"));
}

TEST_F(HttpTest, ResponseBodiesArriveWhateverTheirFraming)
{
    const std::string body = "framed body\n\0with a zero byte";
    struct Case
    {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"content length", LoopbackHttpServer::respond(200, body)},
        {"one-byte chunks", LoopbackHttpServer::chunked(body)},
        {"until close", LoopbackHttpServer::untilClose(body)},
        {"201", LoopbackHttpServer::respond(201, body)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.on("/body", c.script);
        const int id = http->get(server.url("/body?x=1"), 0);
        const std::optional<HttpEvent> done = completionOf(id);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->name, "onGet");
        EXPECT_EQ(done->arg(1), server.url("/body?x=1"));
        EXPECT_EQ(done->arg(2), "");
        EXPECT_EQ(done->arg(3), body);
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].method, "GET");
        EXPECT_EQ(server.requests()[0].target, "/body?x=1");
    }
}

TEST_F(HttpTest, AnAnswerOutsideTwoHundredsNamesItsStatusAndKeepsItsBody)
{
    LoopbackHttpServer server;
    server.on("/gone", LoopbackHttpServer::respond(404, "no such page"));
    server.on("/broken", LoopbackHttpServer::respond(500, ""));

    EXPECT_EQ(getOutcome(server.url("/gone")), std::make_pair(std::string("http_status::404"), std::string("no such page")));
    EXPECT_EQ(getOutcome(server.url("/broken")).first, "http_status::500");
}

TEST_F(HttpTest, TransportFailuresEndWithTheirFixedTexts)
{
    LoopbackHttpServer server;
    const std::string bigHeader = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\nContent-Length: 0\r\n\r\n";
    server.on("/big-header", LoopbackHttpServer::raw(bigHeader));
    server.on("/short", LoopbackHttpServer::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"));
    server.on("/reset-in-header", LoopbackHttpServer::resetAfter("HTTP/1.1 200 OK\r\nContent-Le"));
    server.on("/reset-in-body", LoopbackHttpServer::resetAfter("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome"));
    server.on("/nothing", LoopbackHttpServer::raw(""));
    server.on("/bad-status", LoopbackHttpServer::raw("HTTP/1.1 2x0 Fine\r\nContent-Length: 0\r\n\r\n"));
    server.on("/not-http", LoopbackHttpServer::raw("SSH-2.0-OpenSSH\r\n\r\n"));

    const struct
    {
        std::string url;
        const char* error;
    } cases[] = {
        {server.url("/big-header"), "header too large"},
        {server.url("/short"), "closed early"},
        {server.url("/reset-in-header"), "closed early"},
        {server.url("/reset-in-body"), "closed early"},
        {server.url("/nothing"), "closed early"},
        {server.url("/bad-status"), "invalid response"},
        {server.url("/not-http"), "invalid response"},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", "connection refused"},
        {"ftp://127.0.0.1/file", "invalid URL"},
        {"http://user:secret@127.0.0.1/", "invalid URL"},
        {"http://127.0.0.1/a b", "invalid URL"},
        {"http://127.0.0.1/\r\nX-Injected: 1", "invalid URL"},
        {"http://127.0.0.1:70000/", "invalid URL"},
        {"", "invalid URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto [error, body] = getOutcome(c.url);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(body, "");
    }
    // Nothing reached the server for the refused URLs.
    EXPECT_EQ(server.requestCount(), 7u);
}

TEST_F(HttpTest, ABodyOverTheLimitFailsAndIsNotCached)
{
    LoopbackHttpServer server;
    server.on("/large", LoopbackHttpServer::respond(200, std::string(2000, 'x')));
    server.on("/large-chunked", LoopbackHttpServer::chunked(std::string(2000, 'x')));
    server.on("/fits", LoopbackHttpServer::respond(200, std::string(1000, 'x')));
    http->setBodyLimit(1000);

    EXPECT_EQ(getOutcome(server.url("/large")).first, "body too large");
    EXPECT_EQ(getOutcome(server.url("/large-chunked")).first, "body too large");
    EXPECT_EQ(getOutcome(server.url("/fits")).first, "");

    const int id = http->download(server.url("/large"), "large.bin", 0);
    ASSERT_TRUE(completionOf(id));
    EXPECT_EQ(http->getDownload("large.bin"), nullptr);
}

TEST_F(HttpTest, PostSendsItsBodyWithTheContentTypeAndTheCustomHeaders)
{
    LoopbackHttpServer server;
    server.on("/form", LoopbackHttpServer::respond(200, "posted"));
    http->addCustomHeader("X-Client", "test-suite");
    http->addCustomHeader("Accept", "text/plain");

    const int json = http->post(server.url("/form"), R"({"a":1})", 0, true);
    const std::optional<HttpEvent> jsonDone = completionOf(json);
    ASSERT_TRUE(jsonDone);
    EXPECT_EQ(jsonDone->name, "onPost");
    EXPECT_EQ(jsonDone->arg(2), "");
    EXPECT_EQ(jsonDone->arg(3), "posted");
    const int form = http->post(server.url("/form"), "a=1&b=2", 0, false, true);
    ASSERT_TRUE(completionOf(form));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Content-Length"), "7");
    EXPECT_EQ(requests[1].body, "a=1&b=2");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("X-Client"), "test-suite");
        // The post's own fields replace custom ones of the same name.
        EXPECT_EQ(request.headerCount("Accept"), 1);
        EXPECT_EQ(request.header("Accept"), "*/*");
        EXPECT_EQ(request.header("Connection"), "close");
    }
}

TEST_F(HttpTest, APostWithoutDataIsRefusedWhetherOrNotTheServiceRuns)
{
    EXPECT_EQ(http->post("http://127.0.0.1:1/p?token=abc", "", 0, true), -1);
    http->terminate();
    EXPECT_EQ(http->post("http://127.0.0.1:1/p?token=abc", "", 0, true), -1);
    EXPECT_EQ(log.count(Fw::LogError, "Invalid post request for http://127.0.0.1:1/p?token=***, empty data, use get instead"), 2);
    // The refused post took no id.
    http->init();
    EXPECT_EQ(http->get("http://127.0.0.1:1/", 0), 1);
}

TEST_F(HttpTest, RequestsAfterTerminateAreRefusedWithTheirLines)
{
    http->terminate();
    EXPECT_EQ(http->get("http://me:pw@127.0.0.1/a?session=s1&page=2", 0), -1);
    EXPECT_EQ(http->post("http://127.0.0.1/b", "data", 0, false), -1);
    EXPECT_EQ(http->download("http://127.0.0.1/c", "c", 0), -1);
    EXPECT_THAT(log.texts(), ElementsAre("Http::get called while the client is not running (http://127.0.0.1/a?session=***&page=2)",
                                         "Http::post called while the client is not running (http://127.0.0.1/b)",
                                         "Http::download called while the client is not running (http://127.0.0.1/c)"));
}

TEST_F(HttpTest, TheUserAgentIsSentAndACustomHeaderOfTheSameNameInAnyCaseReplacesIt)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(completionOf(http->get(server.url("/"), 0)));
    http->setUserAgent("Talvuren-Test/1");
    ASSERT_TRUE(completionOf(http->get(server.url("/"), 0)));
    http->addCustomHeader("user-AGENT", "Custom/2");
    ASSERT_TRUE(completionOf(http->get(server.url("/"), 0)));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("User-Agent"), std::string(Http::DefaultUserAgent));
    EXPECT_EQ(requests[1].header("User-Agent"), "Talvuren-Test/1");
    EXPECT_EQ(requests[2].headerCount("User-Agent"), 1);
    EXPECT_EQ(requests[2].header("User-Agent"), "Custom/2");
}

TEST_F(HttpTest, HeaderTextsThatCouldSplitTheRequestAreRefusedAndTheOldValuesKept)
{
    LoopbackHttpServer server;
    http->setUserAgent("Kept/1");
    http->addCustomHeader("X-Kept", "yes");

    http->setUserAgent("Evil/1\r\nX-Injected: 1");
    http->setUserAgent(std::string("Nul\0Agent", 9));
    http->addCustomHeader("X-Kept", "no\nX-Injected: 1");
    http->addCustomHeader("X-Kept", std::string("n\0o", 3));
    http->addCustomHeader("Bad Name", "v");
    http->addCustomHeader("X-Injected: 1\r\nX-Other", "v");
    http->addCustomHeader("", "v");
    EXPECT_EQ(log.count(Fw::LogError), 7);
    // No line repeats the refused values.
    EXPECT_EQ(log.count("Injected"), 0);

    ASSERT_TRUE(completionOf(http->get(server.url("/"), 0)));
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.header("User-Agent"), "Kept/1");
    EXPECT_EQ(request.header("X-Kept"), "yes");
    EXPECT_EQ(request.headerCount("X-Injected"), 0);
    EXPECT_EQ(request.headerCount("Bad Name"), 0);
}

TEST_F(HttpTest, RequestArgumentsCarryTheTimeOuts)
{
    const auto request = http->makeRequest("http://127.0.0.1/", "GET", 7);
    EXPECT_EQ(request->connectTimeout, 7);
    EXPECT_EQ(request->transferTimeout, 1800);
    EXPECT_EQ(request->verb, "GET");
    http->setEnableTimeOutOnReadWrite(true);
    EXPECT_EQ(http->makeRequest("http://127.0.0.1/", "POST", 7)->transferTimeout, 7);
    http->setEnableTimeOutOnReadWrite(false);
    EXPECT_EQ(http->makeRequest("http://127.0.0.1/", "GET", 7)->transferTimeout, 1800);
}

TEST_F(HttpTest, TheTransferTimeOutBoundsTheWholeExchange)
{
    LoopbackHttpServer server;
    // 40 bytes, one every 20 ms: 800 ms in all.
    server.on("/drip", LoopbackHttpServer::drip(std::string(40, 'd'), std::chrono::milliseconds(20)));
    server.on("/silent", LoopbackHttpServer::silence());

    // Without the read/write switch only connecting is bounded: the drip outlasts
    // the 10-second time-out and still ends (10 s leaves a loaded machine room to connect).
    EXPECT_EQ(getOutcome(server.url("/drip"), 10).first, "");

    http->setEnableTimeOutOnReadWrite(true);
    // A time-out of 0 means 2 s: 100 ms here, though data keeps coming.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(getOutcome(server.url("/drip"), 0).first, "timed out");
    EXPECT_EQ(getOutcome(server.url("/silent"), 0).first, "timed out");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 2 * 2 * ScriptSecond);
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

TEST_F(HttpTest, NoTimeOutIsShorterThanTheShortestWait)
{
    LoopbackHttpServer server;
    server.on("/silent", LoopbackHttpServer::silence());
    HttpTimings timings;
    timings.second = ScriptSecond;
    timings.shortestWait = 8 * ScriptSecond;
    http->setTimings(timings);
    http->setEnableTimeOutOnReadWrite(true);

    // One script second would be 50 ms; the wait lasts the shortest one.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(getOutcome(server.url("/silent"), 1).first, "timed out");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 8 * ScriptSecond);
}

TEST_F(HttpTest, CancelEndsTheRequestAsCanceledAndNoProgressFollows)
{
    LoopbackHttpServer server;
    server.on("/endless", LoopbackHttpServer::endless());
    server.on("/silent", LoopbackHttpServer::silence());

    const int streaming = http->download(server.url("/endless"), "endless", 0);
    ASSERT_TRUE(pumpUntil([&] { return !eventsOf(streaming).empty(); }));
    EXPECT_TRUE(http->cancel(streaming));
    const size_t eventsAtCancel = eventsOf(streaming).size();
    const std::optional<HttpEvent> done = completionOf(streaming);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->arg(2), "canceled");
    EXPECT_EQ(eventsOf(streaming).size(), eventsAtCancel + 1);
    EXPECT_EQ(http->getDownload("endless"), nullptr);

    const int waiting = http->get(server.url("/silent"), 0);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_TRUE(http->cancel(waiting));
    EXPECT_TRUE(http->cancel(waiting));
    EXPECT_EQ(completionOf(waiting)->arg(2), "canceled");
    EXPECT_EQ(eventsOf(waiting).size(), 1u);

    EXPECT_TRUE(http->cancel(12345));
}

TEST_F(HttpTest, ProgressIsReportedAtMostTenTimesASecondAndOnlyBeforeTheCompletion)
{
    LoopbackHttpServer server;
    // 60 bytes, one every 10 ms: about 600 ms.
    server.on("/drip", LoopbackHttpServer::drip(std::string(60, 'p'), std::chrono::milliseconds(10)));
    server.on("/unknown-length", LoopbackHttpServer::untilClose(std::string(5000, 'u')));

    const auto started = std::chrono::steady_clock::now();
    const int id = http->get(server.url("/drip"), Patient);
    ASSERT_TRUE(completionOf(id));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::vector<HttpEvent> sequence = eventsOf(id);
    ASSERT_GE(sequence.size(), 3u);
    EXPECT_EQ(sequence.back().name, "onGet");
    const size_t reports = sequence.size() - 1;
    EXPECT_LE(reports, static_cast<size_t>(seconds * 10) + 2);
    int previous = -1;
    for (size_t i = 0; i + 1 < sequence.size(); ++i) {
        EXPECT_EQ(sequence[i].name, "onGetProgress");
        EXPECT_EQ(sequence[i].arg(1), server.url("/drip"));
        EXPECT_GE(std::stoi(sequence[i].arg(2)), previous);
        previous = std::stoi(sequence[i].arg(2));
    }

    const int unknown = http->post(server.url("/unknown-length"), "x", Patient, false);
    ASSERT_TRUE(completionOf(unknown));
    const std::vector<HttpEvent> unknownSequence = eventsOf(unknown);
    EXPECT_EQ(unknownSequence.back().name, "onPost");
    for (size_t i = 0; i + 1 < unknownSequence.size(); ++i)
        EXPECT_EQ(unknownSequence[i].name, "onPostProgress");
}

// A progress report still queued when its operation has ended is dropped:
// none reaches the script after the completion, nor with it.
TEST_F(HttpTest, ProgressQueuedWhenTheOperationEndedIsDropped)
{
    LoopbackHttpServer server;
    std::promise<void> clientClosed;
    server.on("/two-parts", [&](LoopbackHttpServer::Connection& connection, const LoopbackHttpServer::Request&) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345");
        connection.write("67890");
        // Empty once the client, done with the body, closes.
        while (!connection.read().empty()) {
        }
        clientClosed.set_value();
    });

    const int id = http->get(server.url("/two-parts"), Patient);
    // Nothing is polled meanwhile: the progress waits in the queue.
    ASSERT_EQ(clientClosed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The I/O thread closed the connection in its completion step; what it
    // runs next comes after that step.
    std::promise<void> passed;
    http->service().post([&] { passed.set_value(); });
    ASSERT_EQ(passed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    const std::optional<HttpEvent> done = completionOf(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->arg(3), "1234567890");
    EXPECT_EQ(eventsOf(id).size(), 1u) << "only the completion";
}

// A body of unknown length takes room as it arrives, never past the limit,
// at which the request fails, whatever its framing.
TEST_F(HttpTest, ABodyOfUnknownLengthNeverTakesRoomPastTheLimit)
{
    constexpr uint64_t Limit = 3'000'000;
    http->setBodyLimit(Limit);
    const struct
    {
        const char* name;
        Script script;
    } cases[] = {
        {"chunked", LoopbackHttpServer::endless()},
        {"until close", LoopbackHttpServer::endlessUntilClose()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.on("/endless", c.script);
        resetLargestAllocation();
        EXPECT_EQ(getOutcome(server.url("/endless")).first, "body too large");
        // The string's own terminating zero is the one byte over.
        EXPECT_LE(largestAllocation(), Limit + 1);
    }
}

TEST_F(HttpTest, PercentAndReportPacing)
{
    const struct
    {
        uint64_t current;
        uint64_t total;
        int percent;
    } cases[] = {{0, 0, 0}, {5, 0, 0}, {0, 10, 0}, {1, 3, 33}, {2, 3, 66}, {10, 10, 100}, {20, 10, 100}, {uint64_t(1) << 40, uint64_t(1) << 41, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(Http::percentOf(c.current, c.total), c.percent) << c.current << "/" << c.total;

    int64_t now = 1000;
    HttpTimings timings;
    timings.now = [&now] { return now; };
    http->setTimings(timings);
    int64_t last = 0;
    EXPECT_TRUE(http->shouldReportProgress(last, 10));
    now += 99;
    EXPECT_FALSE(http->shouldReportProgress(last, 20));
    EXPECT_TRUE(http->shouldReportProgress(last, 100));
    now += 1;
    EXPECT_FALSE(http->shouldReportProgress(last, 30));
    now += 100;
    EXPECT_TRUE(http->shouldReportProgress(last, 30));
}

TEST(HttpErrorText, ACancelComesFirstThenTheFailureThenTheStatus)
{
    const auto response = [](HttpFailure failure, int status, std::string message = {}, int code = 0) {
        HttpResponse r;
        r.failure = failure;
        r.status = status;
        r.failureMessage = std::move(message);
        r.failureCode = code;
        return r;
    };
    const struct
    {
        HttpResponse response;
        bool canceled;
        const char* text;
    } cases[] = {
        {response(HttpFailure::None, 200), false, ""},
        {response(HttpFailure::None, 299), false, ""},
        {response(HttpFailure::None, 199), false, "http_status::199"},
        {response(HttpFailure::None, 300), false, "http_status::300"},
        {response(HttpFailure::None, 200), true, "canceled"},
        {response(HttpFailure::TimedOut, 0), true, "canceled"},
        {response(HttpFailure::Canceled, 0), false, "canceled"},
        {response(HttpFailure::TimedOut, 0), false, "timed out"},
        {response(HttpFailure::Other, 0, "Network is unreachable"), false, "Network is unreachable"},
        {response(HttpFailure::Other, 0, {}, 113), false, "http_error_code::113"},
        {response(HttpFailure::CacheFull, 0), false, "download cache full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Http::errorText(c.response, c.canceled), c.text);
}

TEST_F(HttpTest, TerminateCancelsWhatIsInFlightAndRaisesNothingAfterwards)
{
    LoopbackHttpServer server;
    server.on("/silent", LoopbackHttpServer::silence());
    server.on("/endless", LoopbackHttpServer::endless());
    // A long time-out: terminate does not wait for it.
    http->get(server.url("/silent"), 600);
    const int streaming = http->download(server.url("/endless"), "endless", 600);
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(pumpUntil([&] { return !eventsOf(streaming).empty(); }));
    const size_t raised = events().size();

    const auto started = std::chrono::steady_clock::now();
    http->terminate();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(events().size(), raised);
    EXPECT_EQ(http->getDownload("endless"), nullptr);

    // The service starts again.
    http->init();
    server.on("/ok", LoopbackHttpServer::respond(200, "again"));
    EXPECT_EQ(getOutcome(server.url("/ok")).second, "again");
}

}
