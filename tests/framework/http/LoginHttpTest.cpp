#include "LoginHttpTestSupport.h"

#include <fmt/format.h>

#include <future>

namespace {

using Script = LoopbackHttpServer::Script;

Script respond(int status, std::string body)
{
    return LoopbackHttpServer::respond(status, std::move(body));
}

FakeLoginService::Account account(std::string password, std::string token = {})
{
    FakeLoginService::Account account;
    account.password = std::move(password);
    account.token = std::move(token);
    return account;
}

std::string nestedArrays(int depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

const std::string ValidPlaydata = R"("session":"k","playdata":{"characters":[],"worlds":[]})";

TEST_F(LoginHttpTest, AnswersOfTheServiceBecomeTheEventsOfTheirTable)
{
    FakeLoginService service(TestCertificates::get().localhost);
    service.addAccount("player@test", account("right"));
    service.addAccount("guarded@test", account("right", "123456"));

    const struct
    {
        const char* what;
        std::string email;
        std::string password;
        std::string token;
        Script answer; // for the e-mail, when set
        LoginOutcome expected;
    } cases[] = {
        {"accepted", "player@test", "right", "", {}, loginSucceeded(1, R"("session-key")", "[]", "[]")},
        {"wrong password",
         "player@test",
         "wrong",
         "",
         {},
         loginFailed(1, std::string(FakeLoginService::WrongPasswordMessage), FakeLoginService::WrongPasswordCode)},
        {"token asked for",
         "guarded@test",
         "right",
         "",
         {},
         loginFailed(1, "Authenticator token required.", FakeLoginService::TokenRequiredCode)},
        {"token given", "guarded@test", "right", "123456", {}, loginSucceeded(1, R"("session-key")", "[]", "[]")},
        {"401 with a code", "a@test", "p", "", respond(401, R"({"errorCode":7,"errorMessage":"not this"})"),
         loginFailed(1, "HTTP 401 - Unauthorized", 7)},
        {"403 with a code", "a@test", "p", "", respond(403, R"({"errorCode":7,"errorMessage":"not this"})"),
         loginFailed(1, "HTTP 403 - Forbidden", 7)},
        {"401 without a code", "a@test", "p", "", respond(401, R"({"errorMessage":"not this"})"),
         loginFailed(1, "HTTP 401 - Unauthorized", 401)},
        {"status line without a reason", "a@test", "p", "",
         LoopbackHttpServer::raw("HTTP/1.1 418 \r\nContent-Length: 0\r\n\r\n"), loginFailed(1, "HTTP 418", 418)},
        {"a redirect is the answer", "a@test", "p", "", LoopbackHttpServer::redirect(302, "/elsewhere"),
         loginFailed(1, "HTTP 302 - Found", 302)},
        {"malformed", "a@test", "p", "", respond(200, "{\"session\":"), loginFailed(1, InvalidAnswer, 200)},
        {"empty", "a@test", "p", "", respond(200, ""), loginFailed(1, InvalidAnswer, 200)},
        {"16 MiB", "a@test", "p", "", respond(200, std::string(16 << 20, ' ')), loginFailed(1, InvalidAnswer, 200)},
        {"16 MiB without a length", "a@test", "p", "", LoopbackHttpServer::untilClose(std::string(16 << 20, ' ')),
         loginFailed(1, InvalidAnswer, 200)},
        {"16 MiB behind 401", "a@test", "p", "", respond(401, std::string(16 << 20, ' ')),
         loginFailed(1, "HTTP 401 - Unauthorized", 401)},
        {"100,000 nested arrays", "a@test", "p", "", respond(200, nestedArrays(100000)),
         loginFailed(1, InvalidAnswer, 200)},
        {"65 nested arrays", "a@test", "p", "", respond(200, "{" + ValidPlaydata + ",\"x\":" + nestedArrays(64) + "}"),
         loginFailed(1, InvalidAnswer, 200)},
        {"64 nested arrays", "a@test", "p", "", respond(200, "{" + ValidPlaydata + ",\"x\":" + nestedArrays(63) + "}"),
         loginSucceeded(1, R"("k")", "[]", "[]")},
        {"code as a string", "a@test", "p", "", respond(200, R"({"errorCode":"3","errorMessage":"m"})"),
         loginFailed(1, InvalidAnswer, 200)},
        {"message as a number", "a@test", "p", "", respond(200, R"({"errorCode":3,"errorMessage":5})"),
         loginFailed(1, InvalidAnswer, 3)},
        {"code beyond 32 bits", "a@test", "p", "", respond(200, R"({"errorCode":1099511627776,)" + ValidPlaydata + "}"),
         loginFailed(1, InvalidAnswer, 200)},
        {"code as a fraction", "a@test", "p", "", respond(200, R"({"errorCode":0.5,)" + ValidPlaydata + "}"),
         loginFailed(1, InvalidAnswer, 200)},
        {"401 code beyond 32 bits", "a@test", "p", "", respond(401, R"({"errorCode":1099511627776})"),
         loginFailed(1, "HTTP 401 - Unauthorized", 401)},
        {"array at the root", "a@test", "p", "", respond(200, "[1,2]"),
         loginFailed(1, "Missing session or playdata.", 200)},
        {"play data as a string", "a@test", "p", "", respond(200, R"({"session":"k","playdata":"x"})"),
         loginFailed(1, "Missing characters or worlds.", 200)},
        {"code 0 and complete", "a@test", "p", "", respond(200, R"({"errorCode":0,)" + ValidPlaydata + "}"),
         loginSucceeded(1, R"("k")", "[]", "[]")},
        {"negative code", "a@test", "p", "", respond(200, R"({"errorCode":-2,"errorMessage":"locked"})"),
         loginFailed(1, "locked", -2)},
        {"code 3 without a message", "a@test", "p", "", respond(200, R"({"errorCode":3})"),
         loginFailed(1, "Authenticator token required.", 3)},
        {"code 3 with an empty message", "a@test", "p", "", respond(200, R"({"errorCode":3,"errorMessage":""})"),
         loginFailed(1, "HTTP 3 - OK", 3)},
        {"code 0 without a session", "a@test", "p", "", respond(200, R"({"errorCode":0,"playdata":{}})"),
         loginFailed(1, "Missing session or playdata.", 0)},
        {"no characters", "a@test", "p", "", respond(200, R"({"session":"k","playdata":{"worlds":[]}})"),
         loginFailed(1, "Missing characters or worlds.", 200)},
        {"silence", "a@test", "p", "", LoopbackHttpServer::silence(), loginFailed(1, HttpsFailure, -1)},
        {"closed without an answer", "a@test", "p", "", LoopbackHttpServer::raw(""), loginFailed(1, HttpsFailure, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer)
            service.answer(c.email, c.answer);
        EXPECT_EQ(outcomeOf({.port = service.port(), .email = c.email, .password = c.password, .token = c.token}),
                  c.expected);
        run("outcomes = {}");
    }
    // One request each: nothing is retried, no redirect followed.
    EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST_F(LoginHttpTest, TheAnswerArrivesAsCompactJsonTextsInTheOrderIdSessionWorldsCharacters)
{
    FakeLoginService service(TestCertificates::get().localhost);
    // Spaced, escaped and in another order than the texts are passed.
    service.answer("player@test",
                   respond(200, R"({ "playdata" : { "worlds" : [ { "name" : "W\u00f6rld" , "port" : 7172 } ],
                                                          "characters" : [ ] }, "session" : "S\"1" })"));
    EXPECT_EQ(outcomeOf({.port = service.port(), .email = "player@test", .password = "p", .id = 42}),
              loginSucceeded(42, R"("S\"1")", "[{\"name\":\"W\xc3\xb6rld\",\"port\":7172}]", "[]"));

    run("outcomes = {}");
    service.answer("player@test",
                   respond(200, R"({"session":{"key":1},"playdata":{"worlds":null,"characters":true}})"));
    EXPECT_EQ(outcomeOf({.port = service.port(), .email = "player@test", .password = "p", .id = 43}),
              loginSucceeded(43, R"({"key":1})", "null", "true"));
}

TEST_F(LoginHttpTest, TheRequestIsOneJsonPostWithTheTokenTwiceOverTlsOnceOverPlainHttp)
{
    FakeLoginService secure(TestCertificates::get().localhost);
    FakeLoginService plain;
    for (FakeLoginService* service : {&secure, &plain})
        service->addAccount("j\xc3\xb6rg@test", account("p\xc3\xa4ss \"1\"", "777"));

    const struct
    {
        bool httpOnly;
        std::string token;
        std::string body;
    } cases[] = {
        {false, "", R"({"email":"jörg@test","password":"päss \"1\"","stayloggedin":true,"type":"login"})"},
        {false, "777",
         R"({"authenticatorToken":"777","email":"jörg@test","password":"päss \"1\"","stayloggedin":true,"token":"777","type":"login"})"},
        {true, "", R"({"email":"jörg@test","password":"päss \"1\"","stayloggedin":true,"type":"login"})"},
        {true, "777",
         R"({"email":"jörg@test","password":"päss \"1\"","stayloggedin":true,"token":"777","type":"login"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        FakeLoginService& service = c.httpOnly ? plain : secure;
        const size_t before = service.requests().size();
        const LoginOutcome outcome = outcomeOf({.port = service.port(),
                                                .email = "j\xc3\xb6rg@test",
                                                .password = "p\xc3\xa4ss \"1\"",
                                                .httpOnly = c.httpOnly,
                                                .token = c.token});
        EXPECT_EQ(outcome,
                  c.token.empty() ? loginFailed(1, "Authenticator token required.", FakeLoginService::TokenRequiredCode)
                                  : loginSucceeded(1, R"("session-key")", "[]", "[]"));
        run("outcomes = {}");
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const LoopbackHttpServer::Request& request = requests.back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/login");
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Host"), fmt::format("localhost:{}", service.port()));
    }
}

TEST_F(LoginHttpTest, HttpsIsFinalAndPlainHttpOnlyWhenAskedForWithAWarningNamingTheHost)
{
    FakeLoginService secure(TestCertificates::get().localhost);
    FakeLoginService plain;
    secure.answer("a@test", respond(401, R"({"errorMessage":"no"})"));
    plain.addAccount("a@test", account("p"));

    // TLS refused by a plain service: no second, plain attempt.
    EXPECT_EQ(outcomeOf({.port = plain.port(), .email = "a@test", .password = "p"}), loginFailed(1, HttpsFailure, -1));
    EXPECT_EQ(plain.requests().size(), 0u);
    EXPECT_EQ(log.count(Fw::LogWarning, "HTTPS error: "), 1);
    run("outcomes = {}");

    // 401 over TLS: not retried.
    EXPECT_EQ(outcomeOf({.port = secure.port(), .email = "a@test", .password = "p"}),
              loginFailed(1, "HTTP 401 - Unauthorized", 401));
    EXPECT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(log.count(Fw::LogWarning, "HTTPS request returned HTTP 401 Unauthorized"), 1);
    run("outcomes = {}");

    // Plain HTTP when asked for, and never TLS then.
    EXPECT_EQ(log.count(Fw::LogWarning, "plain HTTP"), 0);
    EXPECT_EQ(
        outcomeOf({.host = "127.0.0.1", .port = plain.port(), .email = "a@test", .password = "p", .httpOnly = true}),
        loginSucceeded(1, R"("session-key")", "[]", "[]"));
    EXPECT_EQ(log.count(Fw::LogWarning, "Logging in to 127.0.0.1 over plain HTTP"), 1);
    run("outcomes = {}");
    EXPECT_EQ(outcomeOf({.port = secure.port(), .email = "a@test", .password = "p", .httpOnly = true}),
              loginFailed(1, HttpFailure, -1));
    EXPECT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(log.count(Fw::LogWarning, "HTTP error: "), 1);
}

TEST_F(LoginHttpTest, CertificatesThatDoNotProveTheServiceStopTheLoginBeforeTheBodyIsSent)
{
    const TestCertificates& certificates = TestCertificates::get();
    const struct
    {
        const char* what;
        TestCertificate certificate;
        const char* host;
        const char* reason;
    } cases[] = {
        {"self-signed", certificates.selfSigned, "localhost", "HTTPS error: untrusted certificate"},
        {"expired", certificates.expired, "localhost", "HTTPS error: untrusted certificate"},
        {"another name", certificates.otherName, "localhost", "HTTPS error: wrong host"},
        {"another name, by address", certificates.otherName, "127.0.0.1", "HTTPS error: wrong host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLoginService service(c.certificate);
        service.addAccount("a@test", account("p"));
        const int warned = log.count(Fw::LogWarning, c.reason);
        EXPECT_EQ(outcomeOf({.host = c.host, .port = service.port(), .email = "a@test", .password = "p"}),
                  loginFailed(1, HttpsFailure, -1));
        EXPECT_EQ(service.server().connectionCount(), 1u);
        EXPECT_EQ(service.requests().size(), 0u);
        EXPECT_EQ(log.count(Fw::LogWarning, c.reason), warned + 1);
        run("outcomes = {}");
    }
}

TEST_F(LoginHttpTest, LoginDataThatCannotBeSentEndsWithoutARequest)
{
    FakeLoginService service(TestCertificates::get().localhost);
    service.addAccount("a@test", account("p"));
    constexpr const char* Invalid = "Invalid characters in the login data.";
    const struct
    {
        const char* what;
        LoginHttpTest::Login login;
        LoginOutcome expected;
    } cases[] = {
        {"e-mail not UTF-8", {.email = "a\xff@test", .password = "p"}, loginFailed(1, Invalid, -1)},
        {"password not UTF-8", {.email = "a@test", .password = "p\xc3"}, loginFailed(1, Invalid, -1)},
        {"token not UTF-8", {.email = "a@test", .password = "p", .token = "\xed\xa0\x80"}, loginFailed(1, Invalid, -1)},
        {"line break in the host",
         {.host = "localhost\r\nX-Evil: 1", .email = "a@test", .password = "p"},
         loginFailed(1, Invalid, -1)},
        {"line break in the path",
         {.path = "/login HTTP/1.1\r\nX-Evil: 1\r\n", .email = "a@test", .password = "p"},
         loginFailed(1, Invalid, -1)},
        {"space in the path", {.path = "/log in", .email = "a@test", .password = "p"}, loginFailed(1, Invalid, -1)},
        {"path in the host", {.host = "localhost/x?", .email = "a@test", .password = "p"}, loginFailed(1, Invalid, -1)},
        {"user in the host",
         {.host = "user@localhost", .email = "a@test", .password = "p"},
         loginFailed(1, Invalid, -1)},
        {"no host", {.host = "", .email = "a@test", .password = "p"}, loginFailed(1, HttpsFailure, -1)},
        {"port 0", {.email = "a@test", .password = "p"}, loginFailed(1, HttpsFailure, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoginHttpTest::Login login = c.login;
        if (std::string_view(c.what) != "port 0")
            login.port = service.port();
        EXPECT_EQ(outcomeOf(login), c.expected);
        run("outcomes = {}");
    }
    EXPECT_EQ(service.server().connectionCount(), 0u);
}

TEST_F(LoginHttpTest, TwoLoginsOnOneObjectEachDeliverTheirOwnAnswerInTheOrderTheyCome)
{
    FakeLoginService service(TestCertificates::get().localhost);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    service.answer("first@test",
                   [released](LoopbackHttpServer::Connection& connection, const LoopbackHttpServer::Request& request) {
                       released.wait();
                       respond(200, R"({"session":"first","playdata":{"characters":[1],"worlds":[]}})")(connection,
                                                                                                        request);
                   });
    service.answer("second@test", respond(200, R"({"session":"second","playdata":{"characters":[2],"worlds":[]}})"));

    run("arg = {host = 'localhost', path = '/login', port = " + std::to_string(service.port()) +
        R"(, password = 'p', httpOnly = false, token = ''}
        local login = LoginHttp.create()
        login:httpLogin(arg.host, arg.path, arg.port, 'first@test', arg.password, 1, arg.httpOnly, arg.token)
        login:httpLogin(arg.host, arg.path, arg.port, 'second@test', arg.password, 2, arg.httpOnly, arg.token)
    )");
    EXPECT_EQ(awaitOutcomes(1), (std::vector<LoginOutcome>{loginSucceeded(2, R"("second")", "[]", "[2]")}));
    release.set_value();
    EXPECT_EQ(awaitOutcomes(2),
              (std::vector<LoginOutcome>{loginSucceeded(2, R"("second")", "[]", "[2]"),
                                         loginSucceeded(1, R"("first")", "[]", "[1]")}));
}

TEST_F(LoginHttpTest, AnObjectTheScriptDroppedStillDeliversItsAnswer)
{
    FakeLoginService service(TestCertificates::get().localhost);
    service.addAccount("a@test", account("p"));
    std::promise<void> collected;
    std::shared_future<void> released = collected.get_future().share();
    service.answer("slow@test",
                   [released](LoopbackHttpServer::Connection& connection, const LoopbackHttpServer::Request& request) {
                       released.wait();
                       respond(200, FakeLoginService::successBody(account("p")))(connection, request);
                   });

    start({.port = service.port(), .email = "slow@test", .password = "p", .id = 9}, false);
    run("collectgarbage() collectgarbage()");
    collected.set_value();
    EXPECT_EQ(awaitOutcomes(), (std::vector<LoginOutcome>{loginSucceeded(9, R"("session-key")", "[]", "[]")}));
}

TEST_F(LoginHttpTest, TerminatingTheServiceMidLoginRaisesNothing)
{
    FakeLoginService service(TestCertificates::get().localhost);
    service.answer("a@test", LoopbackHttpServer::silence());
    start({.port = service.port(), .email = "a@test", .password = "p"});
    ASSERT_TRUE(service.server().waitForRequests(1));

    const auto before = std::chrono::steady_clock::now();
    g_http.terminate();
    // The exchange is canceled, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_FALSE(anyOutcomeWithin(std::chrono::milliseconds(100)));
    EXPECT_EQ(log.count(Fw::LogWarning), 0);

    // The object the terminate aborted stays silent; a new one is refused
    // while the service is down, and works once it is back.
    run(R"(kept[1]:httpLogin("localhost", "/login", 1, "a@test", "p", 5, false, ""))");
    EXPECT_FALSE(anyOutcomeWithin(std::chrono::milliseconds(50)));
    EXPECT_EQ(outcomeOf({.port = service.port(), .email = "a@test", .password = "p", .id = 6}),
              loginFailed(6, "Failed to connect to login server.", -1));
    run("outcomes = {}");
    g_http.init();
    service.answer("a@test", respond(200, FakeLoginService::successBody(account("p"))));
    EXPECT_EQ(outcomeOf({.port = service.port(), .email = "a@test", .password = "p", .id = 7}),
              loginSucceeded(7, R"("session-key")", "[]", "[]"));
}

}
