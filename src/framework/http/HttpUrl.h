#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An absolute http or https URL taken apart for a request. Only what a request
// needs is kept: the fragment is dropped, and a URL with user information,
// another scheme, white space or control characters is refused, so nothing a
// script writes can split a request line or smuggle credentials.
struct HttpUrl
{
    bool secure = false;
    // Lower-cased; an IPv6 address without its brackets.
    std::string host;
    uint16_t port = 0;
    // Path and query, never empty ("/" at least).
    std::string target;

    static std::optional<HttpUrl> parse(std::string_view text);
    // A ws or wss URL, read as the http or https URL of its upgrade request.
    static std::optional<HttpUrl> parseWebSocket(std::string_view text);

    // The URL a redirect's Location names, taken relative to this one.
    std::optional<HttpUrl> resolve(std::string_view location) const;

    bool isIpAddress() const;
    bool isDefaultPort() const { return port == (secure ? 443 : 80); }
    // Value of the Host header: the host (bracketed when IPv6) and the port when
    // it is not the scheme's default.
    std::string hostField() const;
    // The URL as text (scheme, host field, target).
    std::string toString() const;
    // Same scheme, host and port.
    bool sameOrigin(const HttpUrl& other) const;
};

// The URL as it may appear in a log line: user information removed, the values
// of query parameters whose names suggest secrets replaced by "***", and
// control characters and spaces percent-encoded so a line stays one line.
std::string redactUrlForLog(std::string_view url);
