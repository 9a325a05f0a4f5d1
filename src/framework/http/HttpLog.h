#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct HttpRequest;
struct HttpResponse;

// The block of log lines an exchange of the web login is written as, its
// secrets masked. Debug lines: as long as the logger drops them, nothing of it
// is assembled.

// What stands in for a secret, whole: nothing of the secret is kept.
constexpr std::string_view SecretMask = "***";
// How much of a body that is no JSON the log keeps.
constexpr size_t LogBodyLimit = 2048;

// Names of JSON members, header fields and query parameters whose values are
// secrets, in both directions: the name holds one of "password", "passwd",
// "secret", "token", "session", "cookie" or "auth", in any case.
bool isSensitiveName(std::string_view name);

// The first LogBodyLimit bytes and "..." when the text is longer.
std::string truncateForLog(std::string_view text);
// A JSON body compact with every sensitive member's value masked, at any
// depth; anything else as "[unparsed-body] " and its truncated text; empty for
// an empty body.
std::string sanitizeBodyForLog(std::string_view body);
std::string sanitizeHeaderForLog(std::string_view name, std::string_view value);

// The block, line by line: the request (method, path, body, header fields),
// then the response (version, status, reason, body, the URL a redirect led
// to, header fields).
std::vector<std::string> renderHttpExchangeLog(const HttpRequest& request, const HttpResponse& response);
// Writes the block at debug level when the logger keeps debug lines.
void logHttpExchange(const HttpRequest& request, const HttpResponse& response);
