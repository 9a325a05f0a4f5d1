#include "framework/http/HttpUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpUrl, ParsesWhatARequestNeedsAndRefusesTheRest)
{
    const struct
    {
        const char* text;
        bool valid;
        bool secure = false;
        const char* host = "";
        uint16_t port = 0;
        const char* target = "";
    } cases[] = {
        {"http://example.test", true, false, "example.test", 80, "/"},
        {"HTTPS://Example.TEST:8443/a/b?c=d#frag", true, true, "example.test", 8443, "/a/b?c=d"},
        {"http://127.0.0.1:8080?x=1", true, false, "127.0.0.1", 8080, "/?x=1"},
        {"https://[::1]:443/v6", true, true, "::1", 443, "/v6"},
        {"http://host_name.test/%20encoded", true, false, "host_name.test", 80, "/%20encoded"},
        {"http://example.test/caf\xc3\xa9", true, false, "example.test", 80, "/caf\xc3\xa9"},
        {"", false},
        {"example.test/path", false},
        {"ftp://example.test/", false},
        {"file:///etc/passwd", false},
        {"http://user:pass@example.test/", false},
        {"http://@example.test/", false},
        {"http:///path", false},
        {"http://example.test:/", false},
        {"http://example.test:0/", false},
        {"http://example.test:65536/", false},
        {"http://example.test:80x/", false},
        {"http://exa mple.test/", false},
        {"http://example.test/a b", false},
        {"http://example.test/\r\nHost: evil", false},
        {"http://example.test/\t", false},
        {"http://example.test/\x7f", false},
        {"http://[::1/", false},
        {"http://[]/", false},
        {"http://[zz]/", false},
        {"http://[::1]x/", false},
        {"http://-leading.test/", false},
        {"http://ex%61mple.test/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<HttpUrl> url = HttpUrl::parse(c.text);
        ASSERT_EQ(url.has_value(), c.valid);
        if (!url)
            continue;
        EXPECT_EQ(url->secure, c.secure);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->target, c.target);
        // The text form parses back to the same parts.
        const std::optional<HttpUrl> again = HttpUrl::parse(url->toString());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->toString(), url->toString());
    }
    EXPECT_EQ(HttpUrl::parse(std::string("http://a.test/\0x", 16)), std::nullopt);
}

TEST(HttpUrl, TheHostFieldNamesThePortOnlyWhenItIsNotTheDefault)
{
    EXPECT_EQ(HttpUrl::parse("http://a.test:80/")->hostField(), "a.test");
    EXPECT_EQ(HttpUrl::parse("https://a.test:80/")->hostField(), "a.test:80");
    EXPECT_EQ(HttpUrl::parse("https://[::1]/")->hostField(), "[::1]");
    EXPECT_EQ(HttpUrl::parse("http://[::1]:81/")->hostField(), "[::1]:81");
    EXPECT_TRUE(HttpUrl::parse("http://[::1]/")->isIpAddress());
    EXPECT_TRUE(HttpUrl::parse("http://10.0.0.1/")->isIpAddress());
    EXPECT_FALSE(HttpUrl::parse("http://10.0.0.1.test/")->isIpAddress());
    EXPECT_FALSE(HttpUrl::parse("http://localhost/")->isIpAddress());
}

TEST(HttpUrl, RedirectLocationsResolveAgainstTheCurrentUrl)
{
    const HttpUrl base = *HttpUrl::parse("https://a.test:8443/dir/sub/page?old=1");
    const struct
    {
        const char* location;
        const char* resolved; // empty: refused
    } cases[] = {
        {"http://b.test/x", "http://b.test/x"},
        {"//c.test/y", "https://c.test/y"},
        {"/root?q=2", "https://a.test:8443/root?q=2"},
        {"next", "https://a.test:8443/dir/sub/next"},
        {"./next#f", "https://a.test:8443/dir/sub/next"},
        {"../up", "https://a.test:8443/dir/up"},
        {"../../../../top", "https://a.test:8443/top"},
        {"/a/./b/../c", "https://a.test:8443/a/c"},
        {"?new=3", "https://a.test:8443/dir/sub/page?new=3"},
        {"#only", "https://a.test:8443/dir/sub/page?old=1"},
        {"javascript:alert(1)", ""},
        {"ftp://a.test/", ""},
        {"/with space", ""},
        {"/line\r\nbreak", ""},
        {"", ""},
        {"http://user@b.test/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const std::optional<HttpUrl> resolved = base.resolve(c.location);
        if (std::string_view(c.resolved).empty())
            EXPECT_EQ(resolved, std::nullopt);
        else {
            ASSERT_TRUE(resolved);
            EXPECT_EQ(resolved->toString(), c.resolved);
        }
    }
}

TEST(HttpUrl, SameOriginComparesSchemeHostAndPort)
{
    const HttpUrl base = *HttpUrl::parse("http://a.test/");
    EXPECT_TRUE(base.sameOrigin(*HttpUrl::parse("http://A.test:80/other")));
    EXPECT_FALSE(base.sameOrigin(*HttpUrl::parse("https://a.test/")));
    EXPECT_FALSE(base.sameOrigin(*HttpUrl::parse("http://a.test:81/")));
    EXPECT_FALSE(base.sameOrigin(*HttpUrl::parse("http://b.test/")));
}

TEST(HttpUrl, LoggedUrlsLoseCredentialsSecretsAndLineBreaks)
{
    const struct
    {
        const char* url;
        const char* logged;
    } cases[] = {
        {"http://a.test/p?x=1", "http://a.test/p?x=1"},
        {"https://user:pass@a.test/p", "https://a.test/p"},
        {"https://user@a.test:81", "https://a.test:81"},
        {"http://a.test/?token=abc&page=2&Session_Id=s&password=p&x", "http://a.test/?token=***&page=2&Session_Id=***&password=***&x"},
        {"http://a.test/?authKey=k#frag", "http://a.test/?authKey=***"},
        {"http://a.test/#frag?token=t", "http://a.test/"},
        {"http://a.test/a b\r\nFake line", "http://a.test/a%20b%0D%0AFake%20line"},
        {"not a url?secret=s", "not%20a%20url?secret=***"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactUrlForLog(c.url), c.logged) << c.url;
}

}
