/*
 * Turns a request and its response into lines of text for the debug log. renderHttpExchangeLog
 * builds the lines in a fixed order, passing URLs, bodies and header fields through their own
 * helpers, and logHttpExchange hands them to g_logger one at a time. Header values are judged by
 * the field's name alone, never by their content.
 */
#include "framework/http/HttpLog.h"

#include "framework/core/Logger.h"
#include "framework/http/HttpRequest.h"
#include "framework/http/HttpUrl.h"
#include "framework/http/LoginJson.h"

#include <array>

namespace {

// Keep these in lower case: containsNoCase lowers only the text it searches. They match anywhere
// in a name, so "auth" covers Authorization and "cookie" covers Set-Cookie.
constexpr std::array<std::string_view, 7> SensitiveWords = {"password", "passwd", "secret", "token",
                                                            "session",  "cookie", "auth"};

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The word (lower case) occurs in the text, in any case.
bool containsNoCase(std::string_view text, std::string_view word)
{
    if (word.size() > text.size())
        return false;
    // Searching "Set-Cookie" (10 characters) for "cookie" (6) tries starts 0 to 4 and matches at
    // 4.
    for (size_t start = 0; start + word.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < word.size() && lowerAscii(text[start + i]) == word[i])
            ++i;
        if (i == word.size())
            return true;
    }
    return false;
}

void appendFields(std::vector<std::string>& lines, const std::vector<std::pair<std::string, std::string>>& fields)
{
    for (const auto& [name, value] : fields)
        lines.push_back(name + '\t' + sanitizeHeaderForLog(name, value));
}

}

bool isSensitiveName(std::string_view name)
{
    for (const std::string_view word : SensitiveWords) {
        if (containsNoCase(name, word))
            return true;
    }
    return false;
}

std::string truncateForLog(std::string_view text)
{
    // Text of exactly LogBodyLimit bytes stays whole; longer text ends up three bytes over the
    // limit because of the dots.
    if (text.size() <= LogBodyLimit)
        return std::string(text);
    std::string cut(text.substr(0, LogBodyLimit));
    cut += "...";
    return cut;
}

std::string sanitizeBodyForLog(std::string_view body)
{
    if (body.empty())
        return {};
    if (std::optional<std::string> json = maskJsonSecrets(body))
        return std::move(*json);
    return "[unparsed-body] " + truncateForLog(body);
}

std::string sanitizeHeaderForLog(std::string_view name, std::string_view value)
{
    return std::string(isSensitiveName(name) ? SecretMask : value);
}

std::vector<std::string> renderHttpExchangeLog(const HttpRequest& request, const HttpResponse& response)
{
    const std::optional<HttpUrl> url = HttpUrl::parse(request.url);
    std::vector<std::string> lines;
    // 12 is the number of lines pushed besides the header fields; adjust it when adding one.
    lines.reserve(12 + request.headers.size() + response.headers.size());
    lines.emplace_back("======= HTTP LOG =======");
    lines.emplace_back("-- REQUEST --");
    lines.push_back(request.verb);
    // A URL that doesn't parse leaves an empty line, so the lines after it keep their places.
    lines.push_back(url ? redactUrlForLog(url->target) : std::string());
    lines.push_back(sanitizeBodyForLog(request.body));
    appendFields(lines, request.headers);
    lines.emplace_back("-- RESPONSE --");
    // The version packs major and minor into one number: 11 gives "HTTP/1.1".
    lines.push_back(response.version == 0 ? std::string()
                                          : fmt::format("HTTP/{}.{}", response.version / 10, response.version % 10));
    lines.push_back(std::to_string(response.status));
    lines.push_back(response.reason);
    lines.push_back(sanitizeBodyForLog(response.body));
    lines.push_back(redactUrlForLog(response.location));
    appendFields(lines, response.headers);
    lines.emplace_back("=========");
    return lines;
}

void logHttpExchange(const HttpRequest& request, const HttpResponse& response)
{
    // Checked first to spare the parsing and masking when the lines would be dropped.
    if (g_logger.isDropped(Fw::LogDebug))
        return;
    for (const std::string& line : renderHttpExchangeLog(request, response))
        g_logger.debug(line);
}
