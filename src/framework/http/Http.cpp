/*
 * Runs HTTP requests, downloads and WebSocket connections on the service's I/O thread and tells
 * Lua how they went. get, post and download build a request, and start lists a result for it and
 * hands it to the exchange, whose callbacks fill in the result and queue events for g_dispatcher;
 * ws does the same with a connection. m_mutex guards the tables, while atomic flags in the result
 * carry cancel and finish between threads. Queued events carry the generation they were started
 * under, so terminate voids them by raising m_generation. Until init has run, requests are
 * refused.
 */
#include "framework/http/Http.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/http/HttpExchange.h"
#include "framework/http/HttpUrl.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/net/Crypt.h"

#include <algorithm>
#include <vector>

// Its destructor calls terminate, which returns at once if the client was already shut down.
Http g_http;

namespace {

// The byte is one of RFC 9110's token characters.
bool isTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // Letters and digits are matched by ASCII range above, so the locale has no say; a space, a
    // colon or a byte above 127 ends up here and fails.
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The empty test is needed because all_of holds for an empty range, which would let an empty
// header name through.
bool isToken(std::string_view text) { return !text.empty() && std::ranges::all_of(text, [](char c) { return isTokenChar(static_cast<unsigned char>(c)); }); }

// CR and LF would end the header line and start one of the script's making.
bool isSafeFieldValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 127 can be. Texts of different length compare unequal.
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// Drops one slash only: "/a/b" gives "a/b" and "//a" gives "/a". The result is a view into the
// caller's text and must not outlive it.
std::string_view withoutLeadingSlash(std::string_view path) { return path.starts_with('/') ? path.substr(1) : path; }

}

// Replaces rather than adds: fields of that name in any letter case go first, so the last call
// wins and its field moves to the end. Neither argument may view into the headers themselves.
void HttpRequest::setHeader(std::string_view name, std::string_view value)
{
    std::erase_if(headers, [name](const auto& field) { return equalsNoCase(field.first, name); });
    headers.emplace_back(name, value);
}

bool HttpBodyBudget::take(uint64_t bytes)
{
    // A failed exchange reloads used, so the limit is tested again against what other threads have
    // taken meanwhile. Comparing used with limit - bytes avoids the sum used + bytes, which could
    // overflow. With a limit of 100 and 70 used, 30 bytes fit (70 > 70 is false) and 31 do not (70
    // > 69).
    uint64_t used = m_used.load();
    do {
        if (bytes > m_limit.load() || used > m_limit.load() - bytes)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return true;
}

// Must return no more than take granted, since the unsigned count would wrap below zero. A
// download's share comes back through the destructor of HttpResult.
void HttpBodyBudget::give(uint64_t bytes) { m_used -= bytes; }

// Start-up and shutdown

void Http::init()
{
    if (m_running)
        return;
    m_service.start();
    m_running = true;
}

void Http::terminate()
{
    if (!m_running)
        return;
    // Cleared before the tables are emptied, so that a native request arriving now is refused
    // under the lock instead of being listed too late to be canceled.
    m_running = false;
    // Whatever the I/O thread still posts is dropped when it runs.
    ++m_generation;

    // Collected under the lock but acted on after it: an onTerminate that calls
    // forgetNativeRequest would otherwise lock m_mutex twice on one thread.
    std::vector<std::shared_ptr<HttpRequest>> requests;
    std::vector<std::shared_ptr<WebSocketConnection>> webSockets;
    std::vector<std::function<void()>> onTerminates;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, connection] : m_webSockets)
            webSockets.push_back(connection);
        for (const auto& [id, result] : m_operations) {
            result->canceled = true;
            // WebSocket operations have no request; their connections are gathered from
            // m_webSockets above.
            if (result->request)
                requests.push_back(result->request);
        }
        for (auto& [key, native] : m_nativeRequests) {
            requests.push_back(native.request);
            onTerminates.push_back(std::move(native.onTerminate));
        }
        m_operations.clear();
        m_webSockets.clear();
        // A cached body gives its room back to the budget once nobody else holds its result.
        m_downloads.clear();
        m_nativeRequests.clear();
    }
    for (const std::function<void()>& onTerminate : onTerminates) {
        if (onTerminate)
            onTerminate();
    }
    for (const std::shared_ptr<HttpRequest>& request : requests) {
        // The flag is set at once, while abort goes through the service's queue and is skipped if
        // it is empty by then.
        request->cancel = true;
        m_service.post([request] {
            if (request->abort)
                request->abort();
        });
    }
    // Their closing handshakes get the service's close wait.
    for (const std::shared_ptr<WebSocketConnection>& connection : webSockets)
        connection->close(NormalClosure, std::string(NormalClosureReason));
    // Comes last, because the aborts and closing handshakes queued above need the service still
    // running.
    m_service.stop();
}

void Http::setTimings(const HttpTimings& timings) { m_service.setTimings(timings); }

// Requests

int32_t Http::get(const std::string& url, int32_t timeout)
{
    // 0 asks for the default of 2; other values pass unchanged.
    if (timeout == 0)
        timeout = 2;
    if (!m_running || !m_service.isStarted()) {
        g_logger.error("Http::get called while the client is not running ({})", redactUrlForLog(url));
        // Cannot be mistaken for an operation, as ids count up from 1.
        return -1;
    }
    return start(Kind::Get, url, makeRequest(url, "GET", timeout), {});
}

// The unnamed last parameter is ignored. Empty data is refused before anything is listed, so no
// event follows that -1.
int32_t Http::post(const std::string& url, const std::string& data, int32_t timeout, bool isJson, bool)
{
    if (data.empty()) {
        g_logger.error("Invalid post request for {}, empty data, use get instead", redactUrlForLog(url));
        return -1;
    }
    if (timeout == 0)
        timeout = 2;
    if (!m_running || !m_service.isStarted()) {
        g_logger.error("Http::post called while the client is not running ({})", redactUrlForLog(url));
        return -1;
    }
    const std::shared_ptr<HttpRequest> request = makeRequest(url, "POST", timeout);
    request->body = data;
    // Set after makeRequest has added the custom headers, so these three replace custom ones of
    // the same name.
    request->setHeader("Accept", "*/*");
    request->setHeader("Connection", "close");
    request->setHeader("Content-Type", isJson ? "application/json" : "application/x-www-form-urlencoded");
    return start(Kind::Post, url, request, {});
}

// Nothing is written to disk here: path is the key under which raiseCompletion caches the body in
// memory, and is handed back to the script.
int32_t Http::download(const std::string& url, const std::string& path, int32_t timeout)
{
    if (timeout == 0)
        timeout = 2;
    if (!m_running || !m_service.isStarted()) {
        g_logger.error("Http::download called while the client is not running ({})", redactUrlForLog(url));
        return -1;
    }
    const std::shared_ptr<HttpRequest> request = makeRequest(url, "GET", timeout);
    // Counted against the cache as it arrives, so that what cannot fit stops early.
    request->budget = m_downloadBudget;
    return start(Kind::Download, url, request, path);
}

std::shared_ptr<HttpRequest> Http::makeRequest(const std::string& url, std::string_view verb, int32_t timeout) const
{
    auto request = std::make_shared<HttpRequest>();
    request->url = url;
    request->verb = verb;
    request->connectTimeout = timeout;
    // The caller's timeout limits the transfer only when setEnableTimeOutOnReadWrite is on;
    // otherwise it covers connecting alone and the default from the timings applies.
    request->transferTimeout = m_timeOutOnReadWrite ? timeout : getTimings().defaultTransferTimeout;
    request->bodyLimit = m_bodyLimit;
    request->setHeader("User-Agent", m_userAgent);
    // Added after the user agent, so a custom "user-agent" header overrides the one from
    // setUserAgent.
    for (const auto& [name, value] : m_customHeaders)
        request->setHeader(name, value);
    return request;
}

int32_t Http::start(Kind kind, const std::string& url, std::shared_ptr<HttpRequest> request, const std::string& path)
{
    // Listed before the exchange starts, so that cancel and terminate can reach it from the
    // outset.
    const HttpResultPtr result = newOperation(url, request);
    const uint32_t generation = m_generation;

    HttpExchangeCallbacks callbacks;
    // The captured sample and report times live in the mutable lambda, so they persist between
    // calls and belong to this one operation.
    callbacks.progress = [this, kind, result, generation, sampleTime = m_service.now(), sampledBytes = uint64_t(0),
                          lastReport = int64_t(0)](uint64_t current, uint64_t total) mutable {
        const int percent = percentOf(current, total);
        if (result->finished || result->canceled)
            return false;
        int64_t speed = result->speed;
        if (kind == Kind::Download) {
            const int64_t now = m_service.now();
            const int64_t elapsed = now - sampleTime;
            // Skips calls within the same clock tick, which would divide by zero; their bytes
            // count towards the next sample.
            if (elapsed >= 1) {
                // The clock is in milliseconds: 5000 new bytes in 20 ms give 5000 * 1000 / 20 =
                // 250000 bytes per second.
                speed = static_cast<int64_t>(current - sampledBytes) * 1000 / elapsed;
                result->speed = speed;
                sampleTime = now;
                sampledBytes = current;
            }
        }
        if (shouldReportProgress(lastReport, percent))
            postEvent(generation, [this, kind, result, percent, speed] { raiseProgress(kind, result, percent, speed); });
        return true;
    };
    callbacks.complete = [this, kind, result, path, generation](HttpResponse response) {
        // Set before the completion is queued, so progress events still waiting drop themselves in
        // raiseProgress.
        result->finished = true;
        result->error = errorText(response, result->canceled);
        result->response = std::move(response.body);
        // The result takes over the room the body holds, and its destructor gives it back to this
        // budget.
        result->budget = result->request->budget;
        result->bodyRoom = response.bodyRoom;
        std::string checksum;
        if (kind == Kind::Download)
            checksum = g_crypt.crc32(result->response, false);
        // From here cancel no longer finds the id; the queued event keeps the result alive.
        removeOperation(result->operationId);
        postEvent(generation, [this, kind, result, path, checksum] { raiseCompletion(kind, result, path, checksum); });
    };

    startHttpExchange(m_service, std::move(request), std::move(callbacks));
    return result->operationId;
}

uint64_t Http::startNativeRequest(std::shared_ptr<HttpRequest> request, HttpExchangeCallbacks callbacks,
                                  std::function<void()> onTerminate)
{
    uint64_t key;
    {
        // Under the lock, so terminate either lists the request or refuses it here.
        std::lock_guard lock(m_mutex);
        // 0 can mean refusal because keys start at 1.
        if (!m_running || !m_service.isStarted())
            return 0;
        key = m_nextNativeRequest++;
        m_nativeRequests[key] = {request, std::move(onTerminate)};
    }
    // Called outside the lock, so a callback may call forgetNativeRequest, which takes it.
    startHttpExchange(m_service, std::move(request), std::move(callbacks));
    return key;
}

void Http::forgetNativeRequest(uint64_t key)
{
    std::lock_guard lock(m_mutex);
    m_nativeRequests.erase(key);
}

// Serves requests and WebSocket connections alike and returns true even for an unknown id. The
// entries stay listed until the completion or close callback removes them.
bool Http::cancel(int32_t operationId)
{
    std::shared_ptr<HttpRequest> request;
    std::shared_ptr<WebSocketConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        const auto socket = m_webSockets.find(operationId);
        if (socket != m_webSockets.end())
            connection = socket->second;
        const auto it = m_operations.find(operationId);
        // A second cancel of the same request finds the flag set and queues no second abort.
        if (it != m_operations.end() && !it->second->canceled) {
            it->second->canceled = true;
            request = it->second->request;
        }
    }
    // Done after the lock is released, since the closed and failed callbacks lock it again in
    // takeWebSocket.
    if (connection)
        connection->close(NormalClosure, std::string(NormalClosureReason));
    if (request) {
        request->cancel = true;
        m_service.post([request] {
            if (request->abort)
                request->abort();
        });
    }
    return true;
}

// WebSocket connections

int32_t Http::ws(const std::string& url, int32_t timeout)
{
    if (!m_running || !m_service.isStarted()) {
        g_logger.error("Http::ws called while the client is not running ({})", redactUrlForLog(url));
        return -1;
    }
    if (timeout == 0)
        timeout = 2;
    // There is no request to abort, so cancel works through the connection in m_webSockets.
    const HttpResultPtr result = newOperation(url, nullptr);
    const int32_t id = result->operationId;
    const uint32_t generation = m_generation;

    WebSocketSettings settings;
    settings.url = url;
    settings.handshakeTimeout = timeout;
    // The request is built only for its headers, which gives the handshake the same user agent and
    // custom headers as other requests.
    settings.headers = std::move(makeRequest(url, "GET", timeout)->headers);
    settings.sendQueueLimit = m_webSocketSendLimit;

    WebSocketCallbacks callbacks;
    callbacks.opened = [this, id, generation] {
        postEvent(generation, [id] { g_lua.callGlobalField("g_http", "onWsOpen", id, std::string("code::websocket_open")); });
    };
    callbacks.received = [this, id, generation](std::string message) {
        postEvent(generation, [id, message = std::move(message)] { g_lua.callGlobalField("g_http", "onWsMessage", id, message); });
    };
    // The entries go before the event is posted, so wsSend already finds none
    // when it runs; the event holds the connection until then.
    callbacks.closed = [this, id, generation] {
        // The capture is evaluated when the callback runs, not when the event does.
        postEvent(generation, [id, connection = takeWebSocket(id)] {
            g_lua.callGlobalField("g_http", "onWsClose", id, std::string("close_code::normal"));
        });
    };
    callbacks.failed = [this, result, generation](const std::string& reason) {
        result->error = reason;
        postEvent(generation, [id = result->operationId, text = "close_code::error " + reason, connection = takeWebSocket(result->operationId)] {
            g_lua.callGlobalField("g_http", "onWsError", id, text);
        });
    };

    const std::shared_ptr<WebSocketConnection> connection = WebSocketConnection::create(m_service, std::move(settings), std::move(callbacks));
    {
        std::lock_guard lock(m_mutex);
        // Must precede start, or an early failure would find no entry to take and this line would
        // then list a dead connection.
        m_webSockets[id] = connection;
    }
    connection->start();
    return id;
}

bool Http::wsSend(int32_t operationId, const std::string& message)
{
    std::shared_ptr<WebSocketConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_webSockets.find(operationId);
        if (it == m_webSockets.end())
            return false;
        // The shared pointer keeps the connection alive after the lock is released, even if it is
        // taken from the table during the send.
        connection = it->second;
    }
    if (!connection->send(message)) {
        g_logger.error("Http::wsSend refused {} bytes on connection {}: its send queue is full", message.size(), operationId);
        return false;
    }
    return true;
}

// The operation entry goes even if no connection is listed, in which case null is returned.
std::shared_ptr<WebSocketConnection> Http::takeWebSocket(int32_t operationId)
{
    std::lock_guard lock(m_mutex);
    m_operations.erase(operationId);
    const auto it = m_webSockets.find(operationId);
    if (it == m_webSockets.end())
        return nullptr;
    std::shared_ptr<WebSocketConnection> connection = std::move(it->second);
    m_webSockets.erase(it);
    return connection;
}

// Settings

void Http::setUserAgent(const std::string& userAgent)
{
    // A refusal leaves the former user agent in place.
    if (!isSafeFieldValue(userAgent)) {
        g_logger.error("Http::setUserAgent refused a user agent holding CR, LF or NUL");
        return;
    }
    m_userAgent = userAgent;
}

void Http::addCustomHeader(const std::string& name, const std::string& value)
{
    if (!isToken(name)) {
        g_logger.error("Http::addCustomHeader refused a header whose name is not a token");
        return;
    }
    if (!isSafeFieldValue(value)) {
        g_logger.error("Http::addCustomHeader refused the value of '{}': it holds CR, LF or NUL", name);
        return;
    }
    // The map tells letter case apart but setHeader does not: with "X-A" and "x-a" both stored,
    // makeRequest applies "x-a" last and its value wins, whichever was added first.
    m_customHeaders[name] = value;
}

// Download cache

HttpResultPtr Http::getDownload(std::string_view path)
{
    // Stripped as in raiseCompletion, so "/a.png" and "a.png" find the same entry. The returned
    // pointer keeps the body, and its room in the budget, even if a newer download replaces it.
    const std::string key(withoutLeadingSlash(path));
    std::lock_guard lock(m_mutex);
    const auto it = m_downloads.find(key);
    return it == m_downloads.end() ? nullptr : it->second;
}

// Operations and events

HttpResultPtr Http::newOperation(const std::string& url, std::shared_ptr<HttpRequest> request)
{
    auto result = std::make_shared<HttpResult>();
    result->url = url;
    result->request = std::move(request);
    result->operationId = m_nextOperationId.fetch_add(1);
    // The result is filled in before it is listed, so other threads never find it half set.
    std::lock_guard lock(m_mutex);
    m_operations[result->operationId] = result;
    return result;
}

void Http::removeOperation(int32_t operationId)
{
    std::lock_guard lock(m_mutex);
    m_operations.erase(operationId);
}

void Http::postEvent(uint32_t generation, std::function<void()> event)
{
    g_dispatcher.addEvent([this, generation, event = std::move(event)] {
        // Compared when the event runs, not when it is queued: one started under generation 0 does
        // nothing once terminate has made it 1.
        if (generation == m_generation)
            event();
    });
}

void Http::raiseProgress(Kind kind, const HttpResultPtr& result, int percent, int64_t speed)
{
    // Events still queued when the operation ended or was canceled are
    // dropped: no progress follows the completion.
    if (result->finished || result->canceled)
        return;
    switch (kind) {
        case Kind::Get: g_lua.callGlobalField("g_http", "onGetProgress", result->operationId, result->url, percent); break;
        case Kind::Post: g_lua.callGlobalField("g_http", "onPostProgress", result->operationId, result->url, percent); break;
        case Kind::Download: g_lua.callGlobalField("g_http", "onDownloadProgress", result->operationId, result->url, percent, speed); break;
    }
}

void Http::raiseCompletion(Kind kind, const HttpResultPtr& result, const std::string& path, const std::string& checksum)
{
    switch (kind) {
        case Kind::Get: g_lua.callGlobalField("g_http", "onGet", result->operationId, result->url, result->error, result->response); break;
        case Kind::Post: g_lua.callGlobalField("g_http", "onPost", result->operationId, result->url, result->error, result->response); break;
        case Kind::Download:
            // Failed downloads are not cached. The lock ends with this block, before the Lua call,
            // whose handler may call back into the client; the entry is already there for it.
            if (result->error.empty()) {
                std::lock_guard lock(m_mutex);
                m_downloads[std::string(withoutLeadingSlash(path))] = result;
            }
            g_lua.callGlobalField("g_http", "onDownload", result->operationId, result->url, result->error, path, checksum);
            break;
    }
}

// Progress and error texts

int Http::percentOf(uint64_t current, uint64_t total)
{
    // A total of 0 counts as unknown and reports 0 instead of dividing by it.
    if (total == 0)
        return 0;
    const double percent = static_cast<double>(current) / static_cast<double>(total) * 100.0;
    // Truncates, so 999 of 1000 bytes give 99, and the clamp holds 100 when more arrives than
    // announced.
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

bool Http::shouldReportProgress(int64_t& lastReport, int percent) const
{
    const int64_t now = m_service.now();
    // The first report (lastReport is 0) and 100 percent pass at once; others wait 100 ms. After a
    // report at 1000, one at 1099 is refused and one at 1100 goes out.
    if (percent < 100 && lastReport != 0 && now - lastReport < 100)
        return false;
    lastReport = now;
    return true;
}

// An empty text means success, which raiseCompletion relies on. Cancel comes first, so an
// operation canceled just as a 200 response completed still reads "canceled"; a status outside 200
// to 299, such as 404, gives "http_status::404".
std::string Http::errorText(const HttpResponse& response, bool canceled)
{
    if (response.failure == HttpFailure::Canceled || canceled)
        return "canceled";
    if (response.failure != HttpFailure::None)
        return HttpFault{response.failure, response.failureMessage, response.failureCode}.text();
    if (response.status >= 200 && response.status <= 299)
        return {};
    return fmt::format("http_status::{}", response.status);
}
