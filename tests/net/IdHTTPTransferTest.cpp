// The HTTP client's transfer of a body into its destination (pacing, 64-bit lengths, a
// file that cannot grow) and its failures to connect, with their exact messages.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "Classes.h"
#include "HttpTestServer.h"
#include "IdException.h"
#include "IdHTTP.h"
#include "NetTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace net_testing;
using testing_support::ReadFile;
using testing_support::TTempDir;

// The body is scripted after AwaitNotices(1), and the recorder gives the server its first notice
// from WorkBegin, so the header and the start notice come before the body. The file is handed to
// the recorder as the watched stream, so that its size is sampled at each Work notice.
TEST(IdHTTPTransfer, ALongBodyGoesInBlocksOfAtMost32KiBIntoTheFileExtendedFirst) {
    const std::string body = Bytes(1000000);
    THttpTestServer server;
    server.Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n"), AwaitNotices(1), Send(body)});
    TTempDir dir;
    const std::string path = dir.Path() + "dravik.exe";
    {
        TFileStream file(path, TFileMode::fmCreate);
        TIdHTTP http(nullptr);
        TWorkRecorder rec(http, &server, &file);
        http.Get(server.Url("/dravik.exe"), file);

        EXPECT_EQ(rec.begins, std::vector<int64_t>{1000000});
        ASSERT_FALSE(rec.works.empty());
        EXPECT_EQ(rec.works.back(), 1000000);
        // Work reports running totals, so a block's size is the difference between two neighbours.
        // For 1000000 bytes, full blocks would give 30 times 32768, which is 983040, and a last
        // one of 16960. The test asks only that totals rise strictly and that the largest step is
        // exactly 32768.
        int64_t previous = 0, largest = 0;
        for (int64_t w : rec.works) {
            EXPECT_GT(w, previous);
            largest = std::max(largest, w - previous);
            previous = w;
        }
        EXPECT_EQ(largest, 32768);
        // The size is already final at the first Work notice, which shows that the file was
        // extended before the blocks went in and not grown by them.
        for (int64_t size : rec.sizesAtWork) EXPECT_EQ(size, 1000000);
        EXPECT_EQ(rec.ends, 1);
    }
    // Read only after the inner scope has closed the stream: fmCreate shares the file with nobody,
    // and ReadFile gives an empty string for a file it cannot open.
    EXPECT_EQ(ReadFile(path), body);
}

// Takes any size without holding the bytes.
class TSizeOnlyStream : public TStream {
public:
    std::vector<int64_t> sizes;  // every SetSize, in order
    // Counted apart from size_, because SetSize moves size_ without a byte being written.
    int64_t written = 0;

    // Writing inside an already extended stream moves only the position; the size grows only when
    // the position passes it. After SetSize(4294968296), a write of 3 bytes leaves the size as it
    // was.
    void Write(const void*, std::size_t count) override {
        written += static_cast<int64_t>(count);
        pos_ += static_cast<int64_t>(count);
        size_ = std::max(size_, pos_);
    }
    int64_t Position() const override { return pos_; }
    void SetPosition(int64_t pos) override { pos_ = pos; }
    int64_t Size() const override { return size_; }
    // Cutting below the position pulls the position back to the new end, while extending leaves it
    // alone.
    void SetSize(int64_t size) override {
        sizes.push_back(size);
        size_ = size;
        pos_ = std::min(pos_, size);
    }

private:
    int64_t pos_ = 0, size_ = 0;
};

// 4294968296 is 2^32 + 1000, so a length squeezed into 32 bits would show up as 1000. Only 3 bytes
// follow before the connection ends, hence the expected exception; those 3 bytes must still be
// reported and written.
TEST(IdHTTPTransfer, ALengthBeyond32BitsReachesWorkBeginWhole) {
    THttpTestServer server;
    server.Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: 4294968296\r\n\r\nabc")});
    TIdHTTP http(nullptr);
    TWorkRecorder rec(http, &server);
    TSizeOnlyStream dest;
    EXPECT_THROW(http.Get(server.Url("/dravik.exe"), dest), EIdConnClosedGracefully);
    EXPECT_EQ(rec.begins, std::vector<int64_t>{4294968296});
    EXPECT_EQ(rec.works, std::vector<int64_t>{3});
    // Extended to the whole length first, then cut back to what came.
    EXPECT_EQ(dest.sizes, (std::vector<int64_t>{4294968296, 3}));
    EXPECT_EQ(dest.written, 3);
}

TEST(IdHTTPTransfer, AFileThatCannotGrowToTheLengthFailsWithTheSystemError) {
    // 2^62 still fits in int64_t, so the length can be parsed and announced; it is the growth of
    // the file that has to fail.
    const int64_t huge = int64_t{1} << 62;
    TTempDir dir;
    {
        TFileStream probe(dir.Path() + "probe", TFileMode::fmCreate);
        // Tries the same growth on a scratch file first. EOSError is the expected outcome and lets
        // the test go on; a file system that accepts the size cannot show the failure, so there
        // the test is skipped.
        try {
            probe.SetSize(huge);
            probe.SetSize(0);
            GTEST_SKIP() << "this file system holds a file of 2^62 bytes";
        } catch (const EOSError&) {
        }
    }
    THttpTestServer server;
    server.Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge) + "\r\n\r\nabc"), Hold()});
    TFileStream file(dir.Path() + "dravik.exe", TFileMode::fmCreate);
    TIdHTTP http(nullptr);
    TWorkRecorder rec(http);
    try {
        http.Get(server.Url("/dravik.exe"), file);
        ADD_FAILURE() << "no failure";
    } catch (const EIdException& e) {
        ADD_FAILURE() << e.Message;
    } catch (const EOSError& e) {
        // rfind with position 0 matches only at the start, so this checks the prefix and leaves
        // the code and the system's text open.
        EXPECT_EQ(e.Message.rfind("Erreur syst\xe8me.  Code : ", 0), 0u) << e.Message;
    }
    EXPECT_EQ(file.Size(), 0);
    // The start notice carries the full length although the file never grew, so WorkBegin comes
    // before the attempt to extend. No Work notice follows.
    EXPECT_EQ(rec.begins, std::vector<int64_t>{huge});
    EXPECT_TRUE(rec.works.empty());
}

// --- Connection failures ----------------------------------------------------------------

enum class TTarget { RefusingPort, UnknownName, StalledListener };

struct TConnectCase {
    const char* name;
    TTarget target;
    bool socketError;  // else a connect time-out
    // Compared only for socket errors; the time-out row holds 0 as a filler.
    int lastError;
    const char* message;
};

// GoogleTest finds this overload by its name and prints the case's name in failure output instead
// of the struct's raw bytes.
void PrintTo(const TConnectCase& c, std::ostream* out) { *out << c.name; }

class ConnectionFailures : public ::testing::TestWithParam<TConnectCase> {};

TEST_P(ConnectionFailures, EndTheGetWithTheirMessage) {
    const TConnectCase& c = GetParam();
    // Declared outside the switch so that the listener stays alive until Get has ended.
    std::unique_ptr<TStalledListener> stalled;
    std::string url;
    switch (c.target) {
    case TTarget::RefusingPort:
        url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/dravik.exe";
        break;
    case TTarget::UnknownName:
        // The .invalid top-level domain is reserved and never resolves in public DNS.
        url = "http://dravik-update.invalid/dravik.exe";
        break;
    case TTarget::StalledListener:
        stalled = std::make_unique<TStalledListener>();
        url = "http://127.0.0.1:" + std::to_string(stalled->Port()) + "/dravik.exe";
        break;
    }
    TIdHTTP http(nullptr);
    http.ConnectTimeout = 500;
    TWorkRecorder rec(http);
    TMemoryStream dest;
    const auto start = std::chrono::steady_clock::now();
    try {
        http.Get(url, dest);
        ADD_FAILURE() << "connected to " << url;
    } catch (const EIdSocketError& e) {
        // Each handler checks the flag, so the right message under the wrong exception type still
        // fails.
        EXPECT_TRUE(c.socketError) << e.Message;
        EXPECT_EQ(e.Message, c.message);
        EXPECT_EQ(e.LastError, c.lastError);
    } catch (const EIdConnectTimeout& e) {
        EXPECT_FALSE(c.socketError);
        EXPECT_EQ(e.Message, c.message);
        const auto waited = std::chrono::steady_clock::now() - start;
        // The bound lies 20 ms under the 500 ms time-out, so a wait that ends slightly early on a
        // coarse timer still passes.
        EXPECT_GE(waited, std::chrono::milliseconds(480));
    }
    // A failed connection must give no start notice and leave the destination empty.
    EXPECT_TRUE(rec.begins.empty());
    EXPECT_TRUE(dest.Bytes().empty());
}

// The last argument turns each case's name into the test's suffix, such as Refused, so the names
// must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Targets, ConnectionFailures,
    ::testing::Values(
        TConnectCase{"Refused", TTarget::RefusingPort, true, 10061, "Socket Error # 10061\r\nConnection refused."},
        TConnectCase{"NameNotFound", TTarget::UnknownName, true, 11001, "Socket Error # 11001\r\nHost not found."},
        TConnectCase{"NeverAnswered", TTarget::StalledListener, false, 0, "Connect timed out."}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the exceptions directly, without a network. The code 4242 has no text of its own and
// shows the fallback wording, still with its number.
TEST(EIdSocketError, NamesTheNumberAndItsEnglishText) {
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {10061, "Socket Error # 10061\r\nConnection refused."},
        {11001, "Socket Error # 11001\r\nHost not found."},
        {10054, "Socket Error # 10054\r\nConnection reset by peer."},
        {10060, "Socket Error # 10060\r\nConnection timed out."},
        {10051, "Socket Error # 10051\r\nNetwork is unreachable."},
        {4242, "Socket Error # 4242\r\nUnknown socket error."},
    };
    for (const auto& c : cases) {
        const EIdSocketError e(c.code);
        EXPECT_EQ(e.Message, c.message);
        EXPECT_EQ(e.LastError, c.code);
    }
}

}  // namespace
