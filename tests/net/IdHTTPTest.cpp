// The HTTP client against a scripted server on the loopback: the request as sent, what
// each kind of answer gives (outcome, destination bytes, work notices) and the failures.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "Classes.h"
#include "HttpTestServer.h"
#include "IdException.h"
#include "IdHTTP.h"
#include "NetTestSupport.h"

namespace {

using namespace net_testing;

// Runs real GETs against the scripted server and compares all that can be observed: the raw
// request, the destination bytes, the work notices and the failure. RunGet turns the client's
// exceptions into a TGetResult, so that successes and failures fit one table. Each answer case
// pairs a server script with the results expected of it; the recorder collects the client's
// notices and passes them to the server, whose AwaitNotices steps hold back further bytes until
// the client has reported the earlier ones.
const std::string kHeaders = "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

enum class TOutcome { Ok, Protocol, Closed, ReadTimeout, Malformed };

std::ostream& operator<<(std::ostream& out, TOutcome o) {
    // Indexed by the enum's value, so the names must keep the order of TOutcome.
    static const char* const names[] = {"Ok", "Protocol", "Closed", "ReadTimeout", "Malformed"};
    return out << names[static_cast<int>(o)];
}

struct TGetResult {
    TOutcome outcome = TOutcome::Ok;
    std::string message;
    int code = 0;
    // Filled from a status failure alone, like code; such a body is kept out of the destination.
    std::string errorBody;
};

// Other failures (socket errors...) are left to fail the test that meets them.
TGetResult RunGet(TIdHTTP& http, const std::string& url, TStream& dest) {
    TGetResult r;
    // The first handler that matches wins, so the general EIdException has to stay last. The
    // socket error is caught just to be thrown on; otherwise it could pass for a malformed answer.
    try {
        http.Get(url, dest);
    } catch (const EIdHTTPProtocolException& e) {
        r = {TOutcome::Protocol, e.Message, e.ErrorCode, e.ErrorMessage};
    } catch (const EIdConnClosedGracefully& e) {
        r = {TOutcome::Closed, e.Message, 0, {}};
    } catch (const EIdReadTimeout& e) {
        r = {TOutcome::ReadTimeout, e.Message, 0, {}};
    } catch (const EIdSocketError&) {
        throw;
    } catch (const EIdException& e) {
        r = {TOutcome::Malformed, e.Message, 0, {}};
    }
    return r;
}

// --- The request -------------------------------------------------------------------------

struct TRequestCase {
    const char* name;
    const char* address;
    uint16_t port;  // 0: a free one
    const char* path;
    const char* requestLine;
};

void PrintTo(const TRequestCase& c, std::ostream* out) { *out << c.name; }

class RequestBytes : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(RequestBytes, AreExactlyTheRequestLineHostAcceptAndUserAgent) {
    const TRequestCase& c = GetParam();
    std::unique_ptr<THttpTestServer> server;
    try {
        server = std::make_unique<THttpTestServer>(c.address, c.port);
    } catch (const std::runtime_error& e) {
        // The fixed port 80 may be taken or not permitted on the machine, which says nothing about
        // the client, so the case is skipped with the reason.
        GTEST_SKIP() << e.what();
    }
    server->Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
    // Url always writes the port, so the port 80 case builds its address by hand to test a URL
    // without one.
    const std::string url =
        c.port == 80 ? std::string("http://") + c.address + c.path : server->Url(c.path);
    TIdHTTP http(nullptr);
    TMemoryStream dest;
    http.Get(url, dest);

    const std::string host = c.port == 80 ? c.address : c.address + (":" + std::to_string(server->Port()));
    // An assertion, because the next line indexes the list.
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0], std::string(c.requestLine) + "\r\nHost: " + host + "\r\n" + kHeaders + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RequestBytes,
    ::testing::Values(TRequestCase{"OtherPortFollowsTheHost", "127.0.0.1", 0, "/dravik.exe", "GET /dravik.exe HTTP/1.1"},
                      // Another loopback address than the other tests', so as to meet no one on port 80.
                      TRequestCase{"PortEightyIsLeftOut", "127.0.0.2", 80, "/dravik.exe", "GET /dravik.exe HTTP/1.1"},
                      TRequestCase{"QueryIsKept", "127.0.0.1", 0, "/get?a=1&b=%20", "GET /get?a=1&b=%20 HTTP/1.1"},
                      TRequestCase{"NoPathAsksForTheRoot", "127.0.0.1", 0, "", "GET / HTTP/1.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A send may accept fewer bytes than it is given. With a path of 8 MiB, a client that did not go
// on with the rest would leave the request cut.
TEST(IdHTTPRequests, ALongerOneThanTheSocketCanTakeAtOnceGoesWhole) {
    THttpTestServer server;
    server.Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    // The server reads it slowly, a few KiB at a time: the send buffer fills on the way.
    const std::string path = "/" + Bytes(8u << 20);
    TIdHTTP http(nullptr);
    TMemoryStream dest;
    http.Get(server.Url(path), dest);

    EXPECT_EQ(dest.Bytes(), "ok");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string expected = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                 "\r\n" + kHeaders + "\r\n";
    // Compared as a condition so that a failure prints two sizes instead of two strings of 8 MiB.
    EXPECT_TRUE(server.Requests()[0] == expected) << server.Requests()[0].size() << " bytes instead of " << expected.size();
}

TEST(IdHTTPUrls, OtherThanPlainHttpAreRefusedBeforeAnyConnection) {
    THttpTestServer server;
    const std::string port = std::to_string(server.Port());
    TIdHTTP http(nullptr);
    // In turn: two other schemes, an empty host, port 0, a port above 65535 and a port that is not
    // all digits. The first three carry the server's real port, so a wrongly made connection could
    // reach it.
    const std::vector<std::string> urls = {"https://127.0.0.1:" + port + "/a", "ftp://127.0.0.1:" + port + "/a",
                                           "http://:" + port + "/a",  "http://127.0.0.1:0/a",
                                           "http://127.0.0.1:99999/a", "http://127.0.0.1:8x/a"};
    for (const std::string& url : urls) {
        TMemoryStream dest;
        try {
            http.Get(url, dest);
            ADD_FAILURE() << "fetched " << url;
        } catch (const EIdSocketError& e) {
            // A socket error means that the client got as far as using the network, which is
            // already too late for a refusal.
            ADD_FAILURE() << url << ": " << e.Message;
        } catch (const EIdException& e) {
            EXPECT_NE(e.Message.find(url), std::string::npos) << e.Message;
        }
    }
    EXPECT_TRUE(server.Requests().empty());
}

// --- Answers -----------------------------------------------------------------------------

struct TAnswerCase {
    const char* name;
    TScript script;
    TOutcome outcome;
    std::string message;  // of the failure
    std::string body;     // in the destination afterwards
    // The total announced by each begin notice: the Content-Length, or 0 when the length is not
    // known beforehand. Empty when no body is read.
    std::vector<int64_t> begins;
    // The running count given by each work notice. It counts bytes as received, so chunk sizes,
    // line ends and trailers are included.
    std::vector<int64_t> works;
    std::string errorBody = {};  // of a status failure
    // Lowered to 400 ms by the cases that expect a timeout; the others should end long before it.
    int readTimeoutMs = 10000;
};

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Sent without a length and followed by Hold, so the closing boundary is all that can tell the
// client to stop.
const std::string kMultipart = "--XYZ\r\nContent-Range: bytes 0-1/9\r\n\r\nab\r\n--XYZ--";

std::vector<TAnswerCase> AnswerCases() {
    // 49 bytes on the wire for the 11 of "hello world"; the one work notice expected is 49. The
    // chunk extension and the trailer must be read past without reaching the destination.
    const std::string chunked = "5\r\nhello\r\n6;note=1\r\n world\r\n0\r\nX-Digest: none\r\n\r\n";
    const std::string page = Bytes(512);
    return {
        {"LengthBody", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")}, TOutcome::Ok, "", "hello", {5}, {5}},
        {"ChunkedBodyWithTrailer", {Send(kChunkedHead + chunked)}, TOutcome::Ok, "", "hello world", {0},
         {static_cast<int64_t>(chunked.size())}},
        {"BodyUntilTheClose", {Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the close")}, TOutcome::Ok, "",
         "until the close", {0}, {15}},
        {"MultipartEndsAtItsClosingBoundary",
         {Send("HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=XYZ\r\n\r\n" + kMultipart),
          Hold()},
         TOutcome::Ok, "", kMultipart, {0}, {static_cast<int64_t>(kMultipart.size())}},
        {"LengthZeroReadsNothing", {Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), Hold()}, TOutcome::Ok, "", "", {}, {}},
        {"NoContentReadsItsBodyPast",
         {Send("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\nabc"), Hold()}, TOutcome::Ok, "", "", {}, {}},
        {"InterimAnswerIsReadPast",
         {Send("HTTP/1.1 100 Continue\r\n\r\n"), Pause(50), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")},
         TOutcome::Ok, "", "ok", {2}, {2}},
        {"LineFeedsAloneEndLines", {Send("HTTP/1.1 200 OK\nContent-Length: 2\n\nok")}, TOutcome::Ok, "", "ok", {2}, {2}},
        {"BodyBytesWithTheHeadMakeTheFirstNotice",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nabc"), AwaitNotices(2), Send("defgh")}, TOutcome::Ok, "",
         "abcdefgh", {8}, {3, 8}},
        {"ChunkFramingBringsNotices",
         {Send(kChunkedHead + "5\r\nhello\r\n"), AwaitNotices(2), Send("0\r\n"), AwaitNotices(3), Send("\r\n"), Hold()},
         TOutcome::Ok, "", "hello", {0}, {10, 13, 15}},
        {"NotFoundReadsItsBodyAside",
         {Send("HTTP/1.1 404 Not Found\r\nContent-Length: 512\r\n\r\n" + page)}, TOutcome::Protocol,
         "HTTP/1.1 404 Not Found", "", {512}, {512}, page},
        {"ServerErrorWithChunkedBody",
         {Send("HTTP/1.1 503 Service Unavailable \r\nTransfer-Encoding: chunked\r\n\r\n4\r\noops\r\n0\r\n\r\n"), Hold()},
         TOutcome::Protocol, "HTTP/1.1 503 Service Unavailable ", "", {0}, {14}, "oops"},
        {"RedirectIsNotFollowed",
         {Send("HTTP/1.1 302 Found\r\nLocation: /elsewhere.exe\r\nContent-Length: 0\r\n\r\n")}, TOutcome::Protocol,
         "HTTP/1.1 302 Found", "", {}, {}},
        {"NotModifiedHasNoBody", {Send("HTTP/1.1 304 Not Modified\r\nContent-Length: 20\r\n\r\n"), Hold()},
         TOutcome::Protocol, "HTTP/1.1 304 Not Modified", "", {}, {}},
        {"StatusWithoutNumberEndsAtOnce", {Send("SSH-2.0-OpenSSH_9.2\r\n"), Hold()}, TOutcome::Protocol,
         "SSH-2.0-OpenSSH_9.2", "", {}, {}},
        {"BodyShortOfItsLengthFails", {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd")}, TOutcome::Closed,
         "Connection Closed Gracefully.", "abcd", {10}, {4}},
        {"ChunkedBodyCutFails", {Send(kChunkedHead + "5\r\nhello\r\n")}, TOutcome::Closed,
         "Connection Closed Gracefully.", "hello", {0}, {10}},
        {"StatusLineCutFails", {Send("HTTP/1.1 20")}, TOutcome::Closed, "Connection Closed Gracefully.", "", {}, {}},
        {"HeadersCutFail", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n")}, TOutcome::Closed,
         "Connection Closed Gracefully.", "", {}, {}},
        {"MalformedChunkSizeFails", {Send(kChunkedHead + "zz\r\nhello\r\n"), Hold()}, TOutcome::Malformed,
         "Malformed chunked body.", "", {0}, {}},
        {"StalledBodyTimesOut", {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"), Hold()},
         TOutcome::ReadTimeout, "Read timed out.", "ab", {10}, {2}, "", 400},
        {"StalledAnswerTimesOut", {Hold()}, TOutcome::ReadTimeout, "Read timed out.", "", {}, {}, "", 400},
    };
}

void PrintTo(const TAnswerCase& c, std::ostream* out) { *out << c.name; }

// The number a status line carries, -1 when it has none.
int StatusCodeOf(const std::string& statusLine) {
    // Takes the three characters at offset 9: "HTTP/1.1 404 Not Found" gives 404, and the SSH
    // banner gives -1. A line that starts with HTTP/ must have digits there, or std::stoi throws.
    return statusLine.compare(0, 5, "HTTP/") == 0 ? std::stoi(statusLine.substr(9, 3)) : -1;
}

class Answers : public ::testing::TestWithParam<TAnswerCase> {};

TEST_P(Answers, GiveTheirOutcomeBodyAndNotices) {
    const TAnswerCase& c = GetParam();
    THttpTestServer server;
    server.Answer(c.script);
    TIdHTTP http(nullptr);
    http.ReadTimeout = c.readTimeoutMs;
    // Attached before the GET so that no notice is missed, and given the server so that the
    // script's AwaitNotices steps can go on.
    TWorkRecorder rec(http, &server);
    TMemoryStream dest;

    const TGetResult r = RunGet(http, server.Url("/dravik.exe"), dest);

    EXPECT_EQ(r.outcome, c.outcome) << r.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(dest.Bytes(), c.body);
    EXPECT_EQ(rec.begins, c.begins);
    EXPECT_EQ(rec.works, c.works);
    // An end follows each begin when the body is over, whole or cut by the peer's close.
    const bool bodyOver = c.outcome != TOutcome::ReadTimeout && c.outcome != TOutcome::Malformed;
    // A timeout or a malformed chunk leaves the begin without its end; with no begin, no end is
    // expected either.
    EXPECT_EQ(rec.ends, bodyOver ? static_cast<int>(c.begins.size()) : 0);
    EXPECT_FALSE(rec.foreign);
    if (c.outcome == TOutcome::Protocol) {
        EXPECT_EQ(r.errorBody, c.errorBody);
        EXPECT_EQ(r.code, StatusCodeOf(c.message));
    }
    // One connection per GET: the redirect case would show a second request here if the client had
    // followed it.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The case names become parts of test names, where GoogleTest accepts letters, digits and
// underscores, and they must differ from one another.
INSTANTIATE_TEST_SUITE_P(Kinds, Answers, ::testing::ValuesIn(AnswerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
