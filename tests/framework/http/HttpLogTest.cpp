#include "LoginHttpTestSupport.h"

#include "framework/http/HttpLog.h"
#include "framework/http/HttpRequest.h"
#include "framework/http/LoginJson.h"

#include <fmt/format.h>

namespace {

TEST(HttpLog, BodiesKeepTheirShapeWithEverySecretMaskedWhole)
{
    const std::string notJson(5000, 'x');
    const std::string longJson = "[\"" + std::string(4996, 'j') + "\"]";
    const struct
    {
        const char* what;
        std::string body;
        std::string logged;
    } cases[] = {
        {"login request",
         R"({"authenticatorToken":"123456","email":"a@b","password":"pw","stayloggedin":true,"token":"123456","type":"login"})",
         R"({"authenticatorToken":"***","email":"a@b","password":"***","stayloggedin":true,"token":"***","type":"login"})"},
        {"long session text", R"({"sessionKey":"abcdefghijklmnopqrst"})", R"({"sessionKey":"***"})"},
        {"short session text", R"({"SESSION":"abcdef"})", R"({"SESSION":"***"})"},
        {"session number and object", R"({"session":12,"mySession":{"id":1}})",
         R"({"mySession":"***","session":"***"})"},
        {"password in an answer", R"({"password":"pw","passwd":"pw"})", R"({"passwd":"***","password":"***"})"},
        {"cookie, secret and auth", R"({"cookie":"c","clientSecret":"s","Authorization":"a","author":"x"})",
         R"({"Authorization":"***","author":"***","clientSecret":"***","cookie":"***"})"},
        {"at any depth", R"({"a":[{"b":{"myToken":"t","n":1}},[{"session":[1,2]}]]})",
         R"({"a":[{"b":{"myToken":"***","n":1}},[{"session":"***"}]]})"},
        {"nothing secret", "{ \"name\" : \"J\\u00f6rg\", \"list\" : [ 1, 2.5, null ] }",
         "{\"list\":[1,2.5,null],\"name\":\"J\xc3\xb6rg\"}"},
        {"a JSON text is never cut", longJson, longJson},
        {"text of the limit", std::string(2048, 'x'), "[unparsed-body] " + std::string(2048, 'x')},
        {"text over the limit", notJson, "[unparsed-body] " + std::string(2048, 'x') + "..."},
        {"comments are no JSON", R"({"a":1} // note)", R"([unparsed-body] {"a":1} // note)"},
        {"deeper than 64 levels", std::string(65, '[') + std::string(65, ']'),
         "[unparsed-body] " + std::string(65, '[') + std::string(65, ']')},
        {"64 levels", std::string(64, '[') + std::string(64, ']'), std::string(64, '[') + std::string(64, ']')},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sanitizeBodyForLog(c.body), c.logged);
    }
}

TEST(HttpLog, HeaderFieldsWhoseNamesNameASecretAreMasked)
{
    const struct
    {
        const char* name;
        bool masked;
    } cases[] = {
        {"Authorization", true}, {"proxy-authorization", true}, {"COOKIE", true},       {"Set-Cookie", true},
        {"X-Auth-Token", true},  {"X-Session-Token", true},     {"X-Api-Secret", true}, {"Content-Type", false},
        {"User-Agent", false},   {"Location", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitizeHeaderForLog(c.name, "value-1"), c.masked ? "***" : "value-1");
    }
}

TEST(HttpLog, TheBlockListsRequestThenResponse)
{
    HttpRequest request;
    request.verb = "POST";
    request.url = "https://login.test/login?key=1&token=2";
    request.body = R"({"email":"a@b","password":"pw"})";
    request.headers = {{"User-Agent", "Mozilla/5.0"}, {"Authorization", "Basic abc"}};
    HttpResponse response;
    response.version = 11;
    response.status = 401;
    response.reason = "Unauthorized";
    response.body = "denied";
    response.headers = {{"Set-Cookie", "sid=1"}, {"Content-Length", "6"}};

    EXPECT_EQ(
        renderHttpExchangeLog(request, response),
        (std::vector<std::string>{"======= HTTP LOG =======", "-- REQUEST --", "POST", "/login?key=1&token=***",
                                  R"({"email":"a@b","password":"***"})", "User-Agent\tMozilla/5.0",
                                  "Authorization\t***", "-- RESPONSE --", "HTTP/1.1", "401", "Unauthorized",
                                  "[unparsed-body] denied", "", "Set-Cookie\t***", "Content-Length\t6", "========="}));

    // The logger drops debug lines: nothing reaches it.
    LogCapture log;
    logHttpExchange(request, response);
    EXPECT_TRUE(log.lines().empty());
}

// Unique values of every kind of secret, sent and answered in real logins and
// in a block rendered from the same records, appear in no line.
TEST_F(LoginHttpTest, NoSecretReachesALogLineOrTheBlock)
{
    const std::string password = "pw-5c1e2d";
    const std::string token = "tk-77a1b0";
    const std::string session = "ss-9f3e41";
    const std::string cookie = "ck-0d4b7c";
    const std::string authorization = "au-e61a08";
    const std::vector<std::string> secrets = {password, token, session, cookie, authorization};

    FakeLoginService service(TestCertificates::get().localhost);
    FakeLoginService::Account account;
    account.password = password;
    account.token = token;
    account.session = fmt::format(R"({{"key":"{}","cookie":"{}"}})", session, cookie);
    service.addAccount("a@test", account);
    service.answer("denied@test",
                   LoopbackHttpServer::respond(
                       403, fmt::format(R"({{"errorCode":2,"errorMessage":"no","session":"{}"}})", session),
                       {{"Set-Cookie", "sid=" + cookie}}));
    service.answer("broken@test", LoopbackHttpServer::respond(200, fmt::format(R"({{"session":"{}")", session)));

    const Login logins[] = {
        {.port = service.port(), .email = "a@test", .password = password, .id = 1, .token = token},
        {.port = service.port(), .email = "a@test", .password = password, .id = 2},
        {.port = service.port(), .email = "a@test", .password = "x" + password, .id = 3},
        {.port = service.port(), .email = "denied@test", .password = password, .id = 4, .token = token},
        {.port = service.port(), .email = "broken@test", .password = password, .id = 5},
    };
    for (const Login& login : logins)
        start(login);
    ASSERT_EQ(awaitOutcomes(std::size(logins)).size(), std::size(logins));

    std::vector<std::string> lines = log.texts();
    ASSERT_FALSE(lines.empty());
    HttpRequest request;
    request.verb = "POST";
    request.url = fmt::format("https://localhost:{}/login?session={}", service.port(), session);
    request.body = loginRequestBody("a@test", password, token, true);
    request.headers = {
        {"Authorization", "Bearer " + authorization}, {"Cookie", "sid=" + cookie}, {"X-Auth-Token", token}};
    HttpResponse response;
    response.status = 200;
    response.body = FakeLoginService::successBody(account);
    response.headers = {{"Set-Cookie", "sid=" + cookie}, {"X-Session-Token", session}};
    const std::vector<std::string> block = renderHttpExchangeLog(request, response);
    lines.insert(lines.end(), block.begin(), block.end());

    for (const std::string& line : lines) {
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

}
