#pragma once

#include "framework/http/HttpExchange.h"
#include "framework/http/HttpRequest.h"
#include "framework/http/HttpService.h"
#include "framework/http/WebSocketConnection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// The record of one HTTP operation, shared by the operation table, the I/O
// thread, posted events and the download cache.
struct HttpResult
{
    HttpResult() = default;
    HttpResult(const HttpResult&) = delete;
    HttpResult& operator=(const HttpResult&) = delete;
    ~HttpResult()
    {
        if (budget)
            budget->give(bodyRoom);
    }

    std::string url;
    int32_t operationId = 0;
    // Bytes per second at the last progress sample (downloads only).
    std::atomic<int64_t> speed{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> canceled{false};
    // Written once by the I/O thread before the completion event is posted.
    std::string response;
    std::string error;
    // Kept so that a cancel can reach the running request.
    std::shared_ptr<HttpRequest> request;
    // The room a download's body holds in the download cache's budget, given
    // back when the result goes.
    std::shared_ptr<HttpBodyBudget> budget;
    uint64_t bodyRoom = 0;
};
using HttpResultPtr = std::shared_ptr<HttpResult>;

// Asynchronous HTTP requests, downloads and WebSocket connections for scripts
// (g_http). They run on the one I/O thread of the service; their progress,
// messages and ends reach the logic thread through g_dispatcher and are raised
// as events of the script table g_http. Requests and connections share the
// operation ids, the tables and their lock, and cancel.
class Http
{
public:
    static constexpr std::string_view DefaultUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
    // What a download cache holds at most, the downloads still arriving
    // included: room for the files of a large update at once.
    static constexpr uint64_t DefaultDownloadCacheLimit = uint64_t(1) << 30;
    // How wsClose, cancel and terminate close a WebSocket connection.
    static constexpr uint16_t NormalClosure = 1000;
    static constexpr std::string_view NormalClosureReason = "Normal closure";

    Http() = default;
    ~Http() { terminate(); }
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    void init();
    // Cancels everything, stops the I/O thread and empties the tables; nothing
    // is raised afterwards for operations that were in flight. init may follow.
    void terminate();
    bool isRunning() const { return m_running; }

    int32_t get(const std::string& url, int32_t timeout);
    int32_t post(const std::string& url, const std::string& data, int32_t timeout, bool isJson, bool unused = false);
    int32_t download(const std::string& url, const std::string& path, int32_t timeout);
    bool cancel(int32_t operationId);

    int32_t ws(const std::string& url, int32_t timeout);
    bool wsSend(int32_t operationId, const std::string& message);
    bool wsClose(int32_t operationId) { return cancel(operationId); }

    void setUserAgent(const std::string& userAgent);
    void addCustomHeader(const std::string& name, const std::string& value);
    void setEnableTimeOutOnReadWrite(bool enable) { m_timeOutOnReadWrite = enable; }

    // A request of this area's own (the web login): it has no operation id and
    // raises nothing on g_http. It stays listed until its owner forgets it,
    // however long after its completion; terminate calls onTerminate of every
    // listed request and cancels it. 0, with nothing started, while the
    // service is not running; else the key to forget it by.
    uint64_t startNativeRequest(std::shared_ptr<HttpRequest> request, HttpExchangeCallbacks callbacks,
                                std::function<void()> onTerminate);
    void forgetNativeRequest(uint64_t key);

    // A finished download by its key; one leading "/" is ignored.
    HttpResultPtr getDownload(std::string_view path);
    // The bytes the download cache and the downloads filling it hold.
    uint64_t getDownloadCacheBytes() const { return m_downloadBudget->used(); }

    // The request arguments of a request made now (headers, time-outs, limits).
    std::shared_ptr<HttpRequest> makeRequest(const std::string& url, std::string_view verb, int32_t timeout) const;

    // Native settings: the largest body accepted, the room of the download
    // cache and of each WebSocket's send queue (for requests and connections
    // made afterwards), the time-outs and progress clock, and a trust store
    // that replaces the system's (PEM certificates; empty for the system's),
    // used from the next init on.
    void setBodyLimit(uint64_t bytes) { m_bodyLimit = bytes; }
    void setDownloadCacheLimit(uint64_t bytes) { m_downloadBudget->setLimit(bytes); }
    void setWebSocketSendLimit(uint64_t bytes) { m_webSocketSendLimit = bytes; }
    void setTimings(const HttpTimings& timings);
    const HttpTimings& getTimings() const { return m_service.getTimings(); }
    void setTestTrustStore(std::string pem) { m_service.setTrustStore(std::move(pem)); }
    HttpService& service() { return m_service; }

    static int percentOf(uint64_t current, uint64_t total);
    // Whether a progress report of this percent may go out now; updates the last
    // report time when it may.
    bool shouldReportProgress(int64_t& lastReport, int percent) const;
    static std::string errorText(const HttpResponse& response, bool canceled);

private:
    enum class Kind { Get, Post, Download };

    HttpResultPtr newOperation(const std::string& url, std::shared_ptr<HttpRequest> request);
    void removeOperation(int32_t operationId);
    int32_t start(Kind kind, const std::string& url, std::shared_ptr<HttpRequest> request, const std::string& path);
    void postEvent(uint32_t generation, std::function<void()> event);
    void raiseProgress(Kind kind, const HttpResultPtr& result, int percent, int64_t speed);
    void raiseCompletion(Kind kind, const HttpResultPtr& result, const std::string& path, const std::string& checksum);
    // Removes a connection's entries from both tables and returns it.
    std::shared_ptr<WebSocketConnection> takeWebSocket(int32_t operationId);

    std::atomic<bool> m_running{false};
    bool m_timeOutOnReadWrite = false;
    std::atomic<int32_t> m_nextOperationId{1};
    // Bumped by terminate: events posted before it find a newer number and do nothing.
    std::atomic<uint32_t> m_generation{0};
    std::mutex m_mutex;
    std::unordered_map<int32_t, HttpResultPtr> m_operations;
    std::unordered_map<int32_t, std::shared_ptr<WebSocketConnection>> m_webSockets;
    std::unordered_map<std::string, HttpResultPtr> m_downloads;
    struct NativeRequest
    {
        std::shared_ptr<HttpRequest> request;
        std::function<void()> onTerminate;
    };
    std::unordered_map<uint64_t, NativeRequest> m_nativeRequests;
    uint64_t m_nextNativeRequest = 1;
    std::string m_userAgent{DefaultUserAgent};
    std::map<std::string, std::string> m_customHeaders;
    uint64_t m_bodyLimit = HttpRequest::DefaultBodyLimit;
    std::shared_ptr<HttpBodyBudget> m_downloadBudget = std::make_shared<HttpBodyBudget>(DefaultDownloadCacheLimit);
    uint64_t m_webSocketSendLimit = WebSocketSettings::DefaultSendQueueLimit;
    HttpService m_service;
};

extern Http g_http;
