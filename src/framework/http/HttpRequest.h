#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Why an exchange or a connection ended without a usable response. Each
// failure has one fixed text, the only thing scripts and logs learn of it.
enum class HttpFailure
{
    None,
    Canceled,
    Refused,
    HostNotFound,
    TimedOut,
    UntrustedCertificate,
    WrongHost,
    TooManyRedirects,
    HeaderTooLarge,
    BodyTooLarge,
    ClosedEarly,
    InvalidUrl,
    InvalidResponse,
    // A WebSocket message over the limit.
    MessageTooBig,
    // A download that the download cache has no room for.
    CacheFull,
    // Anything else the network reported; its own message is kept.
    Other,
};

std::string_view httpFailureText(HttpFailure failure);

// A failure with, for Other, the network's own message and error number.
struct HttpFault
{
    HttpFailure failure = HttpFailure::None;
    std::string message;
    int code = 0;

    explicit operator bool() const { return failure != HttpFailure::None; }
    // The failure's fixed text; for Other the network's message, or
    // "http_error_code::<number>" when it has none.
    std::string text() const;
};

// The room that bodies held in memory share: the download cache and the
// downloads filling it. A body takes room as it grows, before it allocates,
// and gives it back when it is dropped. Any thread may use it.
class HttpBodyBudget
{
public:
    explicit HttpBodyBudget(uint64_t limit) : m_limit(limit) {}

    void setLimit(uint64_t limit) { m_limit = limit; }
    uint64_t getLimit() const { return m_limit; }
    uint64_t used() const { return m_used; }
    // Takes nothing and answers false when the bytes do not fit.
    bool take(uint64_t bytes);
    void give(uint64_t bytes);

private:
    std::atomic<uint64_t> m_limit;
    std::atomic<uint64_t> m_used{0};
};

// The arguments of one request, made on the logic thread and read by the I/O
// thread.
struct HttpRequest
{
    static constexpr uint32_t HeaderLimit = 64 * 1024;
    // The largest body taken into memory: room for a whole game client's
    // archive or executable.
    static constexpr uint64_t DefaultBodyLimit = uint64_t(512) << 20;
    static constexpr int MaxRedirects = 5;

    std::string url;
    std::string verb;
    std::string body;
    // Sent in order; each replaces an earlier field of the same name, compared
    // without regard to case.
    std::vector<std::pair<std::string, std::string>> headers;
    // Seconds; resolving, connecting and the TLS handshake share the connect
    // time-out, and the transfer time-out bounds the whole exchange. The write
    // time-out bounds sending the request, the read time-out reading the
    // header and each wait for more of the body. 0 sets no limit (connect
    // excepted).
    int32_t connectTimeout = 60;
    int32_t transferTimeout = 1800;
    int32_t writeTimeout = 0;
    int32_t readTimeout = 0;
    uint64_t bodyLimit = DefaultBodyLimit;
    // Where the body takes its room from as it arrives; none: the limit alone
    // bounds it.
    std::shared_ptr<HttpBodyBudget> budget;
    // Off, a redirect is the response itself.
    bool followRedirects = true;

    // Adds a field, replacing one of the same name (compared without regard to case).
    void setHeader(std::string_view name, std::string_view value);

    // Set by a cancel; the I/O thread then ends the exchange.
    std::atomic<bool> cancel{false};
    // Ends the running exchange; set and called on the I/O thread only.
    std::function<void()> abort;
};

// What an exchange ended with: a received response, or a failure. A body over
// the limit fails the exchange but keeps the status line and header that came
// before it.
struct HttpResponse
{
    HttpFailure failure = HttpFailure::None;
    // The network's own message and error number of an Other failure.
    std::string failureMessage;
    int failureCode = 0;
    int status = 0;
    std::string reason;
    // 11 for HTTP/1.1.
    unsigned version = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The URL that answered, when a redirect was followed to it.
    std::string location;
    // The room the body holds in the request's budget: whoever keeps the body
    // gives it back when the body goes.
    uint64_t bodyRoom = 0;
};
