#include "HttpTestSupport.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

using ::testing::ElementsAre;

namespace {

// A chain /hop/1 -> /hop/2 -> ... -> /hop/<hops> -> /end on one server.
void addChain(LoopbackHttpServer& server, int hops)
{
    for (int hop = 1; hop <= hops; ++hop)
        server.on(fmt::format("/hop/{}", hop), LoopbackHttpServer::redirect(302, hop == hops ? "/end" : fmt::format("{}", hop + 1)));
    server.on("/end", LoopbackHttpServer::respond(200, "arrived"));
}

TEST_F(HttpTest, FiveRedirectsAreFollowedAndASixthFails)
{
    LoopbackHttpServer five;
    addChain(five, 5);
    EXPECT_EQ(getOutcome(five.url("/hop/1")), std::make_pair(std::string(), std::string("arrived")));
    EXPECT_EQ(five.requests().back().target, "/end");

    LoopbackHttpServer six;
    addChain(six, 6);
    EXPECT_EQ(getOutcome(six.url("/hop/1")).first, "too many redirects");
    EXPECT_EQ(six.requestCount(), 6u);

    LoopbackHttpServer loop;
    loop.on("/a", LoopbackHttpServer::redirect(301, loop.url("/b")));
    loop.on("/b", LoopbackHttpServer::redirect(307, "/a"));
    EXPECT_EQ(getOutcome(loop.url("/a")).first, "too many redirects");
}

TEST_F(HttpTest, SeeOtherTurnsAPostIntoAGetWhileTemporaryAndPermanentRedirectsRepeatIt)
{
    LoopbackHttpServer server;
    for (const int status : {301, 302, 303, 307, 308})
        server.on(fmt::format("/{}", status), LoopbackHttpServer::redirect(status, "/target?from=" + std::to_string(status)));
    server.on("/target", LoopbackHttpServer::respond(200, "done"));

    const struct
    {
        int status;
        const char* method;
        const char* body;
    } cases[] = {{301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "payload"}, {308, "POST", "payload"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const int id = http->post(server.url(fmt::format("/{}", c.status)), "payload", 0, true);
        const std::optional<HttpEvent> done = completionOf(id);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->arg(2), "");
        EXPECT_EQ(done->arg(3), "done");
        const LoopbackHttpServer::Request followed = server.requests().back();
        EXPECT_EQ(followed.target, fmt::format("/target?from={}", c.status));
        EXPECT_EQ(followed.method, c.method);
        EXPECT_EQ(followed.body, c.body);
        EXPECT_EQ(followed.headerCount("Content-Type"), std::string_view(c.method) == "POST" ? 1 : 0);
    }
}

TEST_F(HttpTest, RelativeLocationsResolveAgainstTheRedirectingUrl)
{
    LoopbackHttpServer server;
    server.on("/dir/start", LoopbackHttpServer::redirect(302, "../other/./page?q=1#frag"));
    server.on("/other/page", LoopbackHttpServer::respond(200, "relative"));
    EXPECT_EQ(getOutcome(server.url("/dir/start")).second, "relative");
    EXPECT_EQ(server.requests().back().target, "/other/page?q=1");

    server.on("/bad", LoopbackHttpServer::redirect(302, "gopher://127.0.0.1/"));
    EXPECT_EQ(getOutcome(server.url("/bad")).first, "invalid URL");
}

TEST_F(HttpTest, CredentialsStayWithTheirOriginAcrossRedirects)
{
    LoopbackHttpServer first;
    LoopbackHttpServer second;
    first.on("/same", LoopbackHttpServer::redirect(302, "/landing"));
    first.on("/landing", LoopbackHttpServer::respond(200, "here"));
    first.on("/away", LoopbackHttpServer::redirect(302, second.url("/landing")));
    second.on("/landing", LoopbackHttpServer::respond(200, "there"));
    http->addCustomHeader("Authorization", "Bearer secret-1");
    http->addCustomHeader("cookie", "sid=secret-2");
    http->addCustomHeader("Proxy-Authorization", "Basic secret-3");
    http->addCustomHeader("X-Plain", "kept");

    EXPECT_EQ(getOutcome(first.url("/same")).second, "here");
    const auto landed = first.requests().back();
    EXPECT_EQ(landed.header("Authorization"), "Bearer secret-1");
    EXPECT_EQ(landed.header("Cookie"), "sid=secret-2");

    // Another port is another origin.
    EXPECT_EQ(getOutcome(first.url("/away")).second, "there");
    ASSERT_EQ(second.requestCount(), 1u);
    const auto away = second.requests()[0];
    EXPECT_EQ(away.headerCount("Authorization"), 0);
    EXPECT_EQ(away.headerCount("Cookie"), 0);
    EXPECT_EQ(away.headerCount("Proxy-Authorization"), 0);
    EXPECT_EQ(away.header("X-Plain"), "kept");
    EXPECT_EQ(log.count("secret-"), 0);
}

TEST_F(HttpTest, ARedirectFromHttpsToPlainHttpIsNotFollowed)
{
    LoopbackHttpServer plain;
    plain.on("/landing", LoopbackHttpServer::respond(200, "in clear"));
    LoopbackHttpServer secure(TestCertificates::get().localhost);
    secure.on("/down", LoopbackHttpServer::redirect(302, plain.url("/landing")));
    secure.on("/up", LoopbackHttpServer::respond(200, "secure"));
    plain.on("/up", LoopbackHttpServer::redirect(301, secure.url("/up")));

    EXPECT_EQ(getOutcome(secure.url("/down")).first, "http_status::302");
    EXPECT_EQ(plain.requestCount(), 0u);
    // The other way is followed.
    EXPECT_EQ(getOutcome(plain.url("/up")).second, "secure");
}

}
