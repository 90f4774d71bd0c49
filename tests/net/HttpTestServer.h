// A scripted HTTP server for the network tests: it listens on a loopback address on a
// thread of its own, records the raw bytes of each request and answers each connection
// with the steps the test gives: bytes sent whole, cut, trickled or stalled.
#pragma once
#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IdSocket.h"

namespace net_testing {

// One thing the server does on a connection, in order; after the last step it closes.
struct TStep {
    enum class Kind { Send, Pause, AwaitNotices, Call, Hold };
    Kind kind = Kind::Send;
    std::string bytes;
    int count = 0;  // Pause: milliseconds; AwaitNotices: notices
    std::function<void()> call;
};

TStep Send(std::string bytes);
TStep Pause(int ms);
// Waits (10 s at most) until the test has counted that many notices in all with Notice().
TStep AwaitNotices(int notices);
// Runs on the server's thread, between the steps around it.
TStep Call(std::function<void()> call);
// Keeps the connection open until the client closes it.
TStep Hold();

using TScript = std::vector<TStep>;

class THttpTestServer {
public:
    // Listens on address at port (0: a free one). Throws std::runtime_error when it cannot.
    explicit THttpTestServer(const char* address = "127.0.0.1", uint16_t port = 0);
    ~THttpTestServer();
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    uint16_t Port() const { return port_; }
    // "http://<address>:<port>" followed by path.
    std::string Url(const std::string& path) const;

    // The script for the next connection not yet scripted; a connection beyond them is closed at once.
    void Answer(TScript script);
    // What the client sent on each connection so far, up to and including its empty line.
    std::vector<std::string> Requests() const;
    // Counts one notice seen by the client, for AwaitNotices.
    void Notice();

private:
    TSocketOwner listener_;
    std::string address_;
    uint16_t port_ = 0;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<TScript> scripts_;
    std::vector<std::string> requests_;
    int notices_ = 0;
    bool stopping_ = false;
    std::thread thread_;

    void Serve();
    void Converse(SOCKET s);
    bool Readable(SOCKET s, int ms) const;
};

// A loopback port on which nothing listens: a connection to it is refused.
uint16_t ClosedPort();

// A listener whose queue is full, so that a further connection attempt is never answered.
class TStalledListener {
public:
    TStalledListener();
    ~TStalledListener();
    TStalledListener(const TStalledListener&) = delete;
    TStalledListener& operator=(const TStalledListener&) = delete;
    uint16_t Port() const { return port_; }

private:
    TSocketOwner listener_;
    TSocketOwner filler_;
    uint16_t port_ = 0;
};

}  // namespace net_testing
