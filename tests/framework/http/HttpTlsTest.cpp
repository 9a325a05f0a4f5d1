#include "HttpTestSupport.h"

namespace {

TEST_F(HttpTest, HttpsReachesATrustedServerByNameOrAddressAndNamesTheHostInTheHandshake)
{
    LoopbackHttpServer server(TestCertificates::get().localhost);
    server.on("/secret", LoopbackHttpServer::respond(200, "over TLS"));

    EXPECT_EQ(getOutcome(server.url("/secret", "localhost")), std::make_pair(std::string(), std::string("over TLS")));
    EXPECT_EQ(getOutcome(server.url("/secret", "127.0.0.1")).second, "over TLS");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].serverName, "localhost");
    // An address is not sent as a name.
    EXPECT_EQ(requests[1].serverName, "");
    EXPECT_EQ(requests[0].header("Host"), "localhost:" + std::to_string(server.port()));
}

TEST_F(HttpTest, CertificatesThatDoNotProveTheServerStopTheRequestBeforeItIsSent)
{
    const TestCertificates& certificates = TestCertificates::get();
    const struct
    {
        const char* name;
        TestCertificate certificate;
        const char* host;
        const char* error;
    } cases[] = {
        {"self-signed", certificates.selfSigned, "localhost", "untrusted certificate"},
        {"expired", certificates.expired, "localhost", "untrusted certificate"},
        {"another name", certificates.otherName, "localhost", "wrong host"},
        {"another name, by address", certificates.otherName, "127.0.0.1", "wrong host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(c.certificate);
        const int id = http->post(server.url("/login", c.host), "password=secret", Patient, false);
        const std::optional<HttpEvent> done = completionOf(id);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->arg(2), c.error);
        EXPECT_EQ(server.connectionCount(), 1u);
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST_F(HttpTest, WithoutTheTestStoreTheSystemStoreDoesNotTrustTheTestAuthority)
{
    LoopbackHttpServer server(TestCertificates::get().localhost);
    http->terminate();
    http->setTestTrustStore({});
    http->init();
    EXPECT_EQ(getOutcome(server.url("/", "localhost")).first, "untrusted certificate");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpTest, APlainServerBehindAnHttpsUrlFailsTheHandshake)
{
    LoopbackHttpServer plain;
    const std::string url = "https://127.0.0.1:" + std::to_string(plain.port()) + "/";
    const auto [error, body] = getOutcome(url);
    EXPECT_NE(error, "");
    EXPECT_NE(error, "canceled");
    EXPECT_EQ(body, "");
}

}
