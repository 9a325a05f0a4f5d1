/*
 * Carries one web login from the script's call to a Lua callback. The arguments are packed into a
 * shared Task, checked, turned into a URL and a JSON body, and handed to the HTTP service. The
 * answer is judged in finishLogin, which queues one event for either success or failure. Results
 * collect in the Task; apart from clearing m_lastError at the start, the object's result strings
 * change only inside those events. The atomic m_aborted is read again at each stage, because the
 * service can end between any two of them.
 */
#include "framework/http/LoginHttp.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/http/Http.h"
#include "framework/http/HttpLog.h"
#include "framework/http/HttpUrl.h"
#include "framework/http/LoginJson.h"
#include "framework/lua/LuaCallbacks.h"

#include <algorithm>

// One call of httpLogin with everything it needs, and what it produced. The
// results stay here until the event hands them to the object on the logic
// thread, so concurrent logins on one object never share them.
struct LoginHttp::Task
{
    // Shared ownership keeps the object alive through the exchange and the queued event, even if
    // the script drops it meanwhile.
    std::shared_ptr<LoginHttp> login;
    std::string host;
    std::string path;
    uint16_t port = 0;
    std::string email;
    std::string password;
    std::string token;
    int32_t requestId = 0;
    bool httpOnly = false;
    LoginResults results{};
    // The exchange's key with the HTTP service, from its start until the event ran.
    uint64_t nativeRequest = 0;
};

namespace {

constexpr std::string_view NotRunning = "Failed to connect to login server.";
constexpr std::string_view InvalidCharacters = "Invalid characters in the login data.";

bool hasControlCharacter(std::string_view text)
{
    // The cast matters where char is signed: byte 0xC3 of a UTF-8 letter would be negative there,
    // and so count as below 0x20.
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string lowerAscii(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// The service's URL from the script's parts, or nothing when a part holds what
// would change its meaning (a host with "/", "@" or a space, a path with a space).
std::optional<HttpUrl> loginUrl(std::string_view host, uint16_t port, std::string_view path, bool secure)
{
    // A colon marks an IPv6 address, which needs brackets: "::1" with port 7171 becomes
    // "[::1]:7171", keeping the address apart from the port.
    const std::string hostField =
        host.find(':') == std::string_view::npos ? std::string(host) : fmt::format("[{}]", host);
    const std::string_view slash = path.starts_with('/') ? "" : "/";
    const std::optional<HttpUrl> url =
        HttpUrl::parse(fmt::format("{}://{}:{}{}{}", secure ? "https" : "http", hostField, port, slash, path));
    if (!url || url->host != lowerAscii(host) || url->port != port)
        return std::nullopt;
    return url;
}

HttpResponse noConnection()
{
    // Shaped like an exchange that failed without a status, so finishLogin needs no separate path
    // for an empty host or port 0.
    HttpResponse response;
    response.failure = HttpFailure::InvalidUrl;
    return response;
}

}

void LoginHttp::httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                          const std::string& password, int32_t requestId, bool httpOnly, const std::string& token)
{
    m_lastError.clear();
    runLogin(std::make_shared<Task>(Task{.login = static_self_cast<LoginHttp>(),
                                         .host = host,
                                         .path = path,
                                         .port = port,
                                         .email = email,
                                         .password = password,
                                         .token = token,
                                         .requestId = requestId,
                                         .httpOnly = httpOnly}));
}

void LoginHttp::runLogin(const std::shared_ptr<Task>& task)
{
    // Each return below this one queues a failure event, so the script hears about bad input the
    // same way as about a failed exchange, and not from inside its own call.
    if (task->login->m_aborted)
        return;
    if (!g_http.isRunning())
        return postLoginFailure(task, std::string(NotRunning), -1);
    // The JSON writer throws on invalid UTF-8, so the three body texts must pass here before
    // loginRequestBody sees them. The host and path go into the URL instead and are checked for
    // control characters.
    if (!stdext::isValidUtf8(task->email) || !stdext::isValidUtf8(task->password) ||
        !stdext::isValidUtf8(task->token) || hasControlCharacter(task->host) || hasControlCharacter(task->path))
        return postLoginFailure(task, std::string(InvalidCharacters), -1);

    const bool secure = !task->httpOnly;
    // Nothing to connect to: what a refused connection would report.
    if (task->host.empty() || task->port == 0)
        return finishLogin(task, noConnection());
    const std::optional<HttpUrl> url = loginUrl(task->host, task->port, task->path, secure);
    if (!url)
        return postLoginFailure(task, std::string(InvalidCharacters), -1);

    auto request = std::make_shared<HttpRequest>();
    request->url = url->toString();
    request->verb = "POST";
    request->body = loginRequestBody(task->email, task->password, task->token, secure);
    request->setHeader("User-Agent", "Mozilla/5.0");
    request->setHeader("Content-Type", "application/json");
    request->connectTimeout = ConnectTimeout;
    request->readTimeout = ReadTimeout;
    request->writeTimeout = WriteTimeout;
    request->transferTimeout = 0;
    request->bodyLimit = AnswerLimit;
    // A redirect therefore reaches finishLogin as an ordinary status other than 200 and fails, and
    // the password in the body is not sent on to a second address.
    request->followRedirects = false;
    if (task->httpOnly)
        g_logger.warning("Logging in to {} over plain HTTP: the password travels unencrypted", task->host);

    HttpExchangeCallbacks callbacks;
    callbacks.progress = [](uint64_t, uint64_t) { return true; };
    callbacks.complete = [task, request](HttpResponse response) {
        logHttpExchange(*request, response);
        finishLogin(task, std::move(response));
    };
    // The completion may run on the I/O thread before this assignment is done, so finishLogin does
    // not use the key; the events read it from the task when they run.
    task->nativeRequest =
        g_http.startNativeRequest(request, std::move(callbacks), [login = task->login] { login->m_aborted = true; });
    if (task->nativeRequest == 0)
        postLoginFailure(task, std::string(NotRunning), -1);
}

void LoginHttp::finishLogin(const std::shared_ptr<Task>& task, HttpResponse response)
{
    if (task->login->m_aborted)
        return;
    const std::string_view scheme = task->httpOnly ? "HTTP" : "HTTPS";
    // An answer over the limit counts as its status alone.
    if (response.failure == HttpFailure::BodyTooLarge && response.status != 0) {
        // With status 200 the emptied body then fails to parse, and the login ends as an invalid
        // answer with code 200 instead of as a connection failure.
        response.failure = HttpFailure::None;
        response.body.clear();
    }

    LoginResults& results = task->results;
    if (response.failure != HttpFailure::None) {
        results.lastError = fmt::format("Failed to connect to server ({}). Check the address and port.", scheme);
        g_logger.warning("{} error: {}", scheme, Http::errorText(response, false));
    } else if (response.status == 200) {
        g_logger.debug("{} status: HTTP {}", scheme, response.status);
    } else {
        results.lastError = fmt::format("HTTP {}", response.status);
        if (!response.reason.empty())
            results.lastError += " - " + response.reason;
        g_logger.warning("{} request returned HTTP {} {}", scheme, response.status, response.reason);
    }

    // Only a 200 answer is parsed for a login. When parsing refuses it, lastError has been filled
    // with the reason, which composeFailure takes as the message below.
    if (response.failure == HttpFailure::None && response.status == 200 && parseLoginResponse(response.body, results))
        return postLoginSuccess(task);
    auto [message, code] = composeFailure(response, results.lastError);
    postLoginFailure(task, std::move(message), code);
}

// The message and the code are chosen separately. A 200 answer with errorCode 6 and errorMessage
// "Wrong password" gives that text with code 6; a 403 without a JSON body gives "HTTP 403 -
// Forbidden" with code 403. A failed exchange has code -1 and its body is not looked at.
std::pair<std::string, int32_t> LoginHttp::composeFailure(const HttpResponse& response, const std::string& lastError)
{
    if (response.failure != HttpFailure::None)
        return {lastError.empty() ? std::string(NotRunning) : lastError, -1};

    const int32_t code = loginErrorCode(response.body).value_or(response.status);
    if (!lastError.empty())
        return {lastError, code};
    if (code == 200)
        return {"Invalid response received from server (expected JSON).", code};
    return {fmt::format("HTTP {} - {}", code,
                        response.reason.empty() ? std::string_view("Unknown status") : response.reason),
            code};
}

void LoginHttp::postLoginSuccess(const std::shared_ptr<Task>& task)
{
    g_dispatcher.addEvent([task] {
        g_http.forgetNativeRequest(task->nativeRequest);
        LoginHttp& login = *task->login;
        // The service may have ended after the event was queued, so the flag is tested once more,
        // after the request's key has been given up.
        if (login.m_aborted)
            return;
        // This must come before the call, which passes the object's own strings to the script.
        login.takeResults(task->results, true);
        g_lua.callGlobalField("EnterGame", "loginSuccess", task->requestId, login.m_session, login.m_worlds,
                              login.m_characters);
    });
}

void LoginHttp::postLoginFailure(const std::shared_ptr<Task>& task, std::string message, int32_t code)
{
    g_dispatcher.addEvent([task, message = std::move(message), code] {
        g_http.forgetNativeRequest(task->nativeRequest);
        LoginHttp& login = *task->login;
        if (login.m_aborted)
            return;
        login.takeResults(task->results, false);
        g_lua.callGlobalField("EnterGame", "loginFailed", task->requestId, message, code);
    });
}

// A refused login replaces only the error text, so the session, worlds and characters of an
// earlier accepted login stay. An accepted one brings an empty error text with it.
void LoginHttp::takeResults(const LoginResults& results, bool accepted)
{
    m_lastError = results.lastError;
    if (!accepted)
        return;
    m_session = results.session;
    m_worlds = results.worlds;
    m_characters = results.characters;
}
