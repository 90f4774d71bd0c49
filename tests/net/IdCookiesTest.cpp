// Cookies: the jar's rules of domain, path and expiry, and the client sending back on a
// later request what earlier answers set.
#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "IdCookies.h"
#include "IdException.h"
#include "IdHTTP.h"

namespace {

using namespace net_testing;

// Checks the cookie rules twice: on the jar alone, with a clock passed in as a number, and through
// whole GETs whose raw requests are compared. The table cases store their cookies in order at
// kNow, then ask for the header at a chosen number of seconds later, so expiry is tested without
// waiting. The date cases use the same instant, written in several forms. In the GET tests one
// client object is kept across requests, since its jar carries the cookies from one answer to the
// next request.
constexpr int64_t kNow = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

// The host and path are those of the request whose answer carried the cookie; they supply the
// domain and path that the cookie text leaves out.
struct TSet {
    const char* host;
    const char* path;
    const char* setCookie;
};

struct TAsk {
    const char* host;
    const char* path;
    int64_t later;  // seconds after kNow
    // The whole header value expected, order included; empty when no cookie applies.
    const char* header;
};

struct TJarCase {
    const char* name;
    std::vector<TSet> sets;
    std::vector<TAsk> asks;
};

void PrintTo(const TJarCase& c, std::ostream* out) { *out << c.name; }

class CookieJar : public ::testing::TestWithParam<TJarCase> {};

TEST_P(CookieJar, SendsBackWhatApplies) {
    TIdCookieJar jar;
    // Order matters: a later cookie of the same name, domain and path replaces or removes an
    // earlier one.
    for (const TSet& s : GetParam().sets) jar.Store(s.host, s.path, s.setCookie, kNow);
    for (const TAsk& a : GetParam().asks)
        EXPECT_EQ(jar.Header(a.host, a.path, kNow + a.later), a.header) << a.host << a.path << " +" << a.later;
}

// Some cases turn on a boundary. A cookie set from /dir/page gets the path /dir, which covers /dir
// and /dir/other but not /directory. Expiry excludes its own second: Max-Age=60 is still sent at
// +59 and gone at +60, and 22:15:00 is kNow + 100, so that cookie is gone at exactly +100. In the
// replacement case a=3 leads for its longer path /x, and a=2 comes before z=0 although it was
// stored after it.
INSTANTIATE_TEST_SUITE_P(
    Rules, CookieJar,
    ::testing::Values(
        TJarCase{"DefaultPathIsTheRequestFolder",
                 {{"h.example", "/dir/page", "a=1"}},
                 {{"h.example", "/dir/other", 0, "a=1"}, {"h.example", "/dir", 0, "a=1"}, {"h.example", "/", 0, ""},
                  {"h.example", "/directory", 0, ""}}},
        TJarCase{"PathMatchesWholeSegments",
                 {{"h.example", "/", "a=1; Path=/game"}},
                 {{"h.example", "/game/dravik.exe", 0, "a=1"}, {"h.example", "/gamer", 0, ""}}},
        TJarCase{"HostOnlyUnlessADomainIsGiven",
                 {{"www.example.com", "/", "a=1"}, {"WWW.Example.com", "/", "b=2; Domain=.Example.COM"}},
                 {{"www.example.com", "/", 0, "a=1; b=2"},
                  {"cdn.example.com", "/", 0, "b=2"},
                  {"example.com", "/", 0, "b=2"},
                  {"badexample.com", "/", 0, ""}}},
        TJarCase{"ForeignAndTooWideDomainsAreRefused",
                 {{"www.example.com", "/", "a=1; Domain=other.com"}, {"www.example.com", "/", "b=2; Domain=com"}},
                 {{"www.example.com", "/", 0, ""}, {"other.com", "/", 0, ""}}},
        TJarCase{"SameNameDomainAndPathReplaceLongerPathsFirst",
                 {{"h.example", "/", "a=1"}, {"h.example", "/", "z=0"}, {"h.example", "/", "a=2"},
                  {"h.example", "/", "a=3; Path=/x"}},
                 {{"h.example", "/x/y", 0, "a=3; a=2; z=0"}}},
        TJarCase{"MaxAgeZeroOrBelowRemoves",
                 {{"h.example", "/", "a=1"}, {"h.example", "/", "b=2"}, {"h.example", "/", "c=3"},
                  {"h.example", "/", "a=; Max-Age=0"}, {"h.example", "/", "c=; Max-Age=-1"}},
                 {{"h.example", "/", 0, "b=2"}}},
        TJarCase{"ExpiresInThePastRemoves",
                 {{"h.example", "/", "a=1"}, {"h.example", "/", "a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}},
                 {{"h.example", "/", 0, ""}}},
        TJarCase{"ExpiresLaterKeepsUntilThen",
                 {{"h.example", "/", "a=1; expires=Tue, 14 Nov 2023 22:15:00 GMT"}},
                 {{"h.example", "/", 0, "a=1"}, {"h.example", "/", 100, ""}}},
        TJarCase{"MaxAgeOutranksExpires",
                 {{"h.example", "/", "a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=60"}},
                 {{"h.example", "/", 59, "a=1"}, {"h.example", "/", 60, ""}}},
        TJarCase{"SecureOnesStayOffPlainHttp", {{"h.example", "/", "a=1; Secure"}}, {{"h.example", "/", 0, ""}}},
        TJarCase{"MalformedOnesAreIgnored",
                 {{"h.example", "/", "novalue"}, {"h.example", "/", "=x"}, {"h.example", "/", " a = 1 ; Path = / "}},
                 {{"h.example", "/", 0, "a=1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two-digit years are resolved to a century: 23 reads as 2023 and 99 as 1999. A day its month does
// not have, a missing time, hour 24 and the year 1600 are refused rather than adjusted.
TEST(CookieDates, ReadTheFormsServersSend) {
    const struct {
        const char* text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {"Tue, 14 Nov 2023 22:13:20 GMT", true, kNow},
        {"Tuesday, 14-Nov-23 22:13:20 GMT", true, kNow},
        {"Tue Nov 14 22:13:20 2023", true, kNow},
        {"Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
        {"Fri, 31 Dec 99 23:59:59 GMT", true, 946684799},
        {"Thu, 29 Feb 2024 00:00:00 GMT", true, 1709164800},
        {"Thu, 30 Feb 2023 10:00:00 GMT", false, 0},
        {"Tue, 14 Nov 2023 GMT", false, 0},
        {"Tue, 14 Nov 2023 24:00:00 GMT", false, 0},
        {"Tue, 14 Nov 1600 00:00:00 GMT", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a success that forgot to set the result would show, even where
        // the right answer is 0.
        int64_t seconds = -1;
        EXPECT_EQ(TIdCookieJar::ParseDate(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

// Requests are compared byte for byte, so a change to the client's default Accept or User-Agent
// has to be made here too.
const std::string kRequestHeaders = "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

TEST(IdHTTPCookies, ComeBackOnLaterRequestsAfterTheStandardHeaders) {
    THttpTestServer server;
    // A failure answer sets cookies as well as a success.
    server.Answer({Send("HTTP/1.1 404 Not Found\r\nSet-Cookie: session=abc; Path=/\r\nSet-Cookie: lang=fr\r\n"
                        "set-cookie: deep=1; Path=/game/sub\r\nContent-Length: 0\r\n\r\n")});
    server.Answer({Send("HTTP/1.1 200 OK\r\nSet-Cookie: session=def; Path=/\r\nSet-Cookie: lang=; Max-Age=0\r\n"
                        "Content-Length: 0\r\n\r\n")});
    server.Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
    TIdHTTP http(nullptr);
    TMemoryStream dest;
    // The 404 ends in an exception, yet its cookies must reach the jar, as the next request is
    // expected to carry them.
    EXPECT_THROW(http.Get(server.Url("/game/dravik.exe"), dest), EIdHTTPProtocolException);
    http.Get(server.Url("/game/dravik.exe"), dest);
    http.Get(server.Url("/game/dravik.exe"), dest);

    // Stops short of the empty line, so that a Cookie line can be put between the standard headers
    // and the end.
    const std::string start = "GET /game/dravik.exe HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                              "\r\n" + kRequestHeaders;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], start + "\r\n");
    // With no Path of its own, lang takes /game from the request and so precedes session, whose
    // path is the shorter /. The cookie deep is held back because /game/sub does not cover
    // /game/dravik.exe.
    EXPECT_EQ(requests[1], start + "Cookie: lang=fr; session=abc\r\n\r\n");
    // The second answer replaced session, and its Max-Age=0 removed lang: the same request path
    // gave it the same default path, so it named the same cookie.
    EXPECT_EQ(requests[2], start + "Cookie: session=def\r\n\r\n");
}

TEST(IdHTTPCookies, AreNeitherKeptNorSentWhenNotAllowed) {
    THttpTestServer server;
    server.Answer({Send("HTTP/1.1 200 OK\r\nSet-Cookie: session=abc\r\nContent-Length: 0\r\n\r\n")});
    server.Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
    server.Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
    TIdHTTP http(nullptr);
    http.AllowCookies = false;
    TMemoryStream dest;
    http.Get(server.Url("/a"), dest);
    http.Get(server.Url("/a"), dest);
    // Cookies are allowed again for the last GET to tell not kept from merely not sent: a stored
    // session would appear in this request.
    http.AllowCookies = true;
    http.Get(server.Url("/a"), dest);
    for (const std::string& request : server.Requests()) EXPECT_EQ(request.find("Cookie"), std::string::npos);
}

}  // namespace
