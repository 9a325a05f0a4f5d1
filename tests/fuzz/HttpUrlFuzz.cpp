// fuzz-target: url
// Runs the URL reader over arbitrary bytes: the first line is a URL (also read
// as a WebSocket URL), the rest a redirect Location taken relative to it.
// Whatever is accepted must be safe to
// put on a request line, must read back the same from its text form, and the
// logged form of any input must stay one printable line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/http/HttpUrl.h"

namespace {

bool isPrintableLine(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

void checkAccepted(const HttpUrl& url)
{
    if (url.host.empty() || url.port == 0 || !url.target.starts_with('/') || !isPrintableLine(url.target) ||
        url.target.find('#') != std::string::npos || !isPrintableLine(url.hostField()))
        std::abort();
    const std::optional<HttpUrl> again = HttpUrl::parse(url.toString());
    if (!again || again->toString() != url.toString() || !again->sameOrigin(url))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view first = input.substr(0, newline);
    const std::string_view location = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    if (const std::optional<HttpUrl> url = HttpUrl::parse(first)) {
        checkAccepted(*url);
        if (const std::optional<HttpUrl> next = url->resolve(location))
            checkAccepted(*next);
    }
    if (const std::optional<HttpUrl> url = HttpUrl::parseWebSocket(first))
        checkAccepted(*url);
    const std::string logged = redactUrlForLog(input);
    for (const char c : logged) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == ' ')
            std::abort();
    }
    return 0;
}
