#include "HttpTestSupport.h"

#include "StartUp.h"
#include "framework/net/Crypt.h"
#include "framework/resources/ResourceManager.h"

#include <atomic>

namespace {

TEST_F(HttpTest, ADownloadIsCachedUnderItsPathWithoutTheLeadingSlashAndReportsItsChecksum)
{
    LoopbackHttpServer server;
    const std::string image = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\0');
    server.on("/a.png", LoopbackHttpServer::respond(200, image));
    server.on("/empty", LoopbackHttpServer::respond(200, ""));

    const int id = http->download(server.url("/a.png"), "/maps/a.png", 0);
    const std::optional<HttpEvent> done = completionOf(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->name, "onDownload");
    EXPECT_EQ(done->arg(1), server.url("/a.png"));
    EXPECT_EQ(done->arg(2), "");
    EXPECT_EQ(done->arg(3), "/maps/a.png");
    EXPECT_EQ(done->arg(4), g_crypt.crc32(image, false));

    const HttpResultPtr cached = http->getDownload("maps/a.png");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->response, image);
    EXPECT_EQ(http->getDownload("/maps/a.png"), cached);
    EXPECT_EQ(http->getDownload("//maps/a.png"), nullptr);

    const int empty = http->download(server.url("/empty"), "empty.txt", 0);
    EXPECT_EQ(completionOf(empty)->arg(4), "0");
    ASSERT_NE(http->getDownload("empty.txt"), nullptr);

    // A later download of the same key replaces the entry.
    server.on("/a.png", LoopbackHttpServer::respond(200, "newer"));
    ASSERT_TRUE(completionOf(http->download(server.url("/a.png"), "maps/a.png", 0)));
    EXPECT_EQ(http->getDownload("maps/a.png")->response, "newer");
}

TEST_F(HttpTest, DownloadProgressCarriesASpeed)
{
    LoopbackHttpServer server;
    server.on("/slow", LoopbackHttpServer::drip(std::string(30, 's'), std::chrono::milliseconds(10)));
    const int id = http->download(server.url("/slow"), "slow", 0);
    ASSERT_TRUE(completionOf(id));
    int reports = 0;
    for (const HttpEvent& event : eventsOf(id)) {
        if (event.name != "onDownloadProgress")
            continue;
        ++reports;
        ASSERT_EQ(event.args.size(), 4u);
        EXPECT_GE(std::stoll(event.arg(3)), 0);
        // Thirty bytes in about 300 ms: never near a megabyte a second.
        EXPECT_LT(std::stoll(event.arg(3)), 1'000'000);
    }
    EXPECT_GE(reports, 2);
}

TEST_F(HttpTest, FailedDownloadsAreNotCached)
{
    LoopbackHttpServer server;
    server.on("/missing", LoopbackHttpServer::respond(404, "not here"));
    server.on("/short", LoopbackHttpServer::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));

    const int missing = http->download(server.url("/missing"), "missing", 0);
    EXPECT_EQ(completionOf(missing)->arg(2), "http_status::404");
    const int cut = http->download(server.url("/short"), "short", 0);
    EXPECT_EQ(completionOf(cut)->arg(2), "closed early");
    EXPECT_EQ(http->getDownload("missing"), nullptr);
    EXPECT_EQ(http->getDownload("short"), nullptr);
}

TEST_F(HttpTest, TheCacheIsReadFromManyThreadsWhileDownloadsLand)
{
    LoopbackHttpServer server;
    server.on("/file", LoopbackHttpServer::respond(200, "content"));

    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                if (const HttpResultPtr result = http->getDownload("f" + std::to_string(found % 4))) {
                    if (result->response == "content")
                        ++found;
                }
            }
        });
    }
    for (int round = 0; round < 4; ++round)
        ASSERT_TRUE(completionOf(http->download(server.url("/file"), "f" + std::to_string(round), Patient)));
    pumpUntil([&] { return found > 100; });
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(found, 100);
}

TEST_F(HttpTest, TheResourceManagerReadsAFinishedDownloadUnderDownloads)
{
    LoopbackHttpServer server;
    server.on("/data", LoopbackHttpServer::respond(200, "downloaded bytes"));
    // The program's own service, wired as start-up wires it.
    g_http.init();
    ASSERT_TRUE(completionOf(g_http.download(server.url("/data"), "/maps/data.bin", 0)));
    serveDownloadsFromHttp();
    EXPECT_EQ(g_resources.readFileContents("/downloads/maps/data.bin"), "downloaded bytes");
    EXPECT_TRUE(g_resources.fileExists("/downloads/maps/data.bin"));
    EXPECT_FALSE(g_resources.fileExists("/downloads/maps/other.bin"));
    g_http.terminate();
    EXPECT_FALSE(g_resources.fileExists("/downloads/maps/data.bin"));
    g_resources.setDownloadLookup({});
}

// The download cache holds what its limit allows, the downloads still
// arriving included: one that does not fit fails as soon as its bytes (or its
// announced length) pass the room left, and gives back what it took.
TEST_F(HttpTest, ADownloadThatTheCacheHasNoRoomForFailsAsItArrives)
{
    http->setDownloadCacheLimit(10000);
    LoopbackHttpServer server;
    server.on("/six", LoopbackHttpServer::respond(200, std::string(6000, 's')));
    server.on("/six-unknown", LoopbackHttpServer::untilClose(std::string(6000, 'u')));
    server.on("/endless", LoopbackHttpServer::endless());
    server.on("/four", LoopbackHttpServer::respond(200, std::string(4000, 'f')));

    ASSERT_EQ(completionOf(http->download(server.url("/six"), "first", Patient))->arg(2), "");
    EXPECT_EQ(http->getDownloadCacheBytes(), 6000u);

    for (const char* path : {"/six", "/six-unknown", "/endless"}) {
        SCOPED_TRACE(path);
        const std::optional<HttpEvent> done = completionOf(http->download(server.url(path), "second", Patient));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->arg(2), "download cache full");
        EXPECT_EQ(http->getDownload("second"), nullptr);
        EXPECT_EQ(http->getDownloadCacheBytes(), 6000u);
    }

    // What fits still comes in, also after a redirect announcing a body it
    // never sends; the cache gives everything back when it goes.
    server.on("/moved", LoopbackHttpServer::raw("HTTP/1.1 302 Found\r\nLocation: /four\r\nContent-Length: 50000\r\n\r\n"));
    ASSERT_EQ(completionOf(http->download(server.url("/moved"), "second", Patient))->arg(2), "");
    EXPECT_EQ(http->getDownload("second")->response, std::string(4000, 'f'));
    EXPECT_EQ(http->getDownloadCacheBytes(), 10000u);
    http->terminate();
    g_dispatcher.poll();
    EXPECT_EQ(http->getDownloadCacheBytes(), 0u);
}

}
