#include "framework/http/HttpUrl.h"

#include "framework/http/HttpLog.h"

#include <charconv>

#include <fmt/format.h>

namespace {

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
// count as control characters.
bool isControlOrSpace(unsigned char c) { return c <= 0x20 || c == 0x7f; }

bool hasControlOrSpace(std::string_view text)
{
    for (const char c : text) {
        if (isControlOrSpace(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lower-cased, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

bool isHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool isIpv6Char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; }

// "host", "host:port", "[v6]" or "[v6]:port" into the URL's host and port.
bool parseAuthority(std::string_view authority, HttpUrl& url)
{
    std::string_view host;
    std::string_view rest;
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        // A close at 1 is the empty "[]".
        if (close == std::string_view::npos || close == 1)
            return false;
        host = authority.substr(1, close - 1);
        for (const char c : host) {
            if (!isIpv6Char(c))
                return false;
        }
        if (host.find(':') == std::string_view::npos)
            return false;
        rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return false;
    } else {
        // Splits at the first colon. An IPv6 address without brackets fails later: "::1" leaves an
        // empty host, and "fe80::1" leaves ":1" as the port.
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        for (const char c : host) {
            if (!isHostNameChar(c))
                return false;
        }
        if (host.starts_with('.') || host.starts_with('-'))
            return false;
    }
    if (host.empty())
        return false;

    // The default holds only when no colon follows the host; "host:" with no digits is refused
    // below.
    url.port = url.secure ? 443 : 80;
    if (!rest.empty()) {
        const std::string_view digits = rest.substr(1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is no digit, so the end is compared too:
        // "80x" would otherwise pass as 80.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value == 0 || value > 65535)
            return false;
        url.port = static_cast<uint16_t>(value);
    }

    // Lower-cased here once, so that sameOrigin can compare hosts directly.
    url.host.clear();
    for (const char c : host)
        url.host += lower(c);
    return true;
}

// RFC 3986's removal of "." and ".." segments from an absolute path.
std::string removeDotSegments(std::string_view path)
{
    // Moves segments from path to output, each with its leading slash, and ".." takes the last one
    // back. For "/a/b/../c" the output grows to "/a/b", shrinks to "/a" and ends as "/a/c".
    std::string output;
    while (!path.empty()) {
        if (path.starts_with("../"))
            path.remove_prefix(3);
        else if (path.starts_with("./"))
            path.remove_prefix(2);
        else if (path.starts_with("/./"))
            path.remove_prefix(2);
        else if (path == "/.")
            path = "/";
        else if (path.starts_with("/../") || path == "/..") {
            // A final "/.." leaves "/" to be read, so "/a/b/.." becomes "/a/" with its slash.
            path = path.size() == 3 ? std::string_view("/") : path.substr(3);
            const size_t last = output.rfind('/');
            // With nothing left to take back the output stays empty, so "/../x" gives "/x" and
            // cannot climb above the root.
            output.erase(last == std::string::npos ? 0 : last);
        } else if (path == "." || path == "..")
            path = {};
        else {
            // Searching from 1 skips the segment's own leading slash and takes at least one
            // character, so the loop always advances.
            const size_t next = path.find('/', 1);
            const std::string_view segment = path.substr(0, next);
            output += segment;
            path.remove_prefix(segment.size());
        }
    }
    return output;
}

std::string withoutFragment(std::string_view text) { return std::string(text.substr(0, text.find('#'))); }

}

std::optional<HttpUrl> HttpUrl::parse(std::string_view text)
{
    if (text.empty() || hasControlOrSpace(text))
        return std::nullopt;

    HttpUrl url;
    if (startsWithNoCase(text, "https://")) {
        url.secure = true;
        text.remove_prefix(8);
    } else if (startsWithNoCase(text, "http://"))
        text.remove_prefix(7);
    else
        return std::nullopt;

    const size_t authorityEnd = text.find_first_of("/?#");
    const std::string_view authority = text.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos || !parseAuthority(authority, url))
        return std::nullopt;

    // The target starts at the delimiter that ended the authority. Dot segments in it stay as
    // written; only resolve removes them, and only from path references.
    const std::string target = authorityEnd == std::string_view::npos ? std::string() : withoutFragment(text.substr(authorityEnd));
    if (target.empty() || target.starts_with('?'))
        url.target = "/" + target;
    else
        url.target = target;
    return url;
}

std::optional<HttpUrl> HttpUrl::parseWebSocket(std::string_view text)
{
    // Swapping the scheme also brings the matching default port, 443 for wss and 80 for ws. An
    // http or https URL is refused here.
    if (startsWithNoCase(text, "wss://"))
        return parse("https://" + std::string(text.substr(6)));
    if (startsWithNoCase(text, "ws://"))
        return parse("http://" + std::string(text.substr(5)));
    return std::nullopt;
}

std::optional<HttpUrl> HttpUrl::resolve(std::string_view location) const
{
    if (location.empty() || hasControlOrSpace(location))
        return std::nullopt;
    if (startsWithNoCase(location, "http://") || startsWithNoCase(location, "https://"))
        return parse(location);
    // A reference such as "//host/x" names a new host but keeps this URL's scheme.
    if (location.starts_with("//"))
        return parse((secure ? "https:" : "http:") + std::string(location));
    // Any other scheme ("ftp:", "file:") is not ours to follow.
    const size_t colon = location.find(':');
    // A colon ends a scheme only if it comes before the first "/", "?" or "#", so "a/b:c" is still
    // a path. When none of those occurs the search gives npos, the largest value, and "mailto:x"
    // is refused as well.
    if (colon != std::string_view::npos && colon < location.find_first_of("/?#"))
        return std::nullopt;

    HttpUrl url = *this;
    const std::string reference = withoutFragment(location);
    const size_t queryAt = target.find('?');
    const std::string_view path = std::string_view(target).substr(0, queryAt);
    // Only a fragment was given, which leads back to this same URL.
    if (reference.empty())
        return url;
    // A bare query replaces the old one and keeps the path: "?b=2" against "/a/c?x=1" gives
    // "/a/c?b=2".
    if (reference.starts_with('?')) {
        url.target = std::string(path) + reference;
        return url;
    }

    // The query is set aside before dot segments are removed, so a "/../" inside it is left alone.
    const size_t referenceQuery = reference.find('?');
    std::string referencePath = reference.substr(0, referenceQuery);
    const std::string query = referenceQuery == std::string::npos ? std::string() : reference.substr(referenceQuery);
    // A relative path replaces what follows the last slash: "c" against "/a/b" gives "/a/c".
    if (!referencePath.starts_with('/'))
        referencePath = std::string(path.substr(0, path.rfind('/') + 1)) + referencePath;
    url.target = removeDotSegments(referencePath);
    if (url.target.empty() || !url.target.starts_with('/'))
        url.target.insert(0, "/");
    url.target += query;
    return url;
}

bool HttpUrl::isIpAddress() const
{
    // The port is never part of host, so a colon there means IPv6.
    if (host.find(':') != std::string::npos)
        return true;
    int dots = 0;
    for (const char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

std::string HttpUrl::hostField() const
{
    std::string field = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (!isDefaultPort())
        field += fmt::format(":{}", port);
    return field;
}

std::string HttpUrl::toString() const { return (secure ? "https://" : "http://") + hostField() + target; }

bool HttpUrl::sameOrigin(const HttpUrl& other) const { return secure == other.secure && host == other.host && port == other.port; }

std::string redactUrlForLog(std::string_view url)
{
    std::string result;
    result.reserve(url.size());

    // User information: everything between "://" and an "@" inside the authority.
    const size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string_view::npos) {
        const size_t authorityStart = schemeEnd + 3;
        const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
        // Without a delimiter authorityEnd is npos; the count is then still huge and substr cuts
        // it at the end of the text.
        const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
        // The last "@" counts, so no part of "a@b@host" before the host remains. The shortened URL
        // has none left in its authority, so the call below recurses just once.
        const size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            std::string stripped(url.substr(0, authorityStart));
            stripped += url.substr(authorityStart + at + 1);
            return redactUrlForLog(stripped);
        }
    }

    const size_t queryAt = url.find('?');
    const size_t fragmentAt = url.find('#');
    const auto append = [&result](std::string_view part) {
        for (const char c : part) {
            if (isControlOrSpace(static_cast<unsigned char>(c)))
                result += fmt::format("%{:02X}", static_cast<unsigned char>(c));
            else
                result += c;
        }
    };
    // A "?" after the "#" belongs to the fragment, so there is no query to mask.
    if (queryAt == std::string_view::npos || (fragmentAt != std::string_view::npos && fragmentAt < queryAt)) {
        append(url.substr(0, fragmentAt));
        return result;
    }

    append(url.substr(0, queryAt + 1));
    std::string_view query = url.substr(queryAt + 1, fragmentAt == std::string_view::npos ? std::string_view::npos : fragmentAt - queryAt - 1);
    bool first = true;
    // Handles one parameter per pass, the last being the one with no "&" after it:
    // "user=a&token=b" comes out as "user=a&token=***". Empty parameters keep their "&".
    while (true) {
        const size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (!first)
            result += '&';
        first = false;
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && isSensitiveName(pair.substr(0, equals))) {
            append(pair.substr(0, equals));
            result += "=***";
        } else
            append(pair);
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    // The fragment never leaves the program, and is left out here too.
    return result;
}
