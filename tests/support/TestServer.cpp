/*
 * Accepts connections on a loopback port from one background thread and plays the scripted steps
 * to each. A connection is read up to the blank line of its request, which is recorded, and then
 * gets a copy of the current script. Connections are served one after another, so a long script
 * delays the next client. The script and the recorded requests are shared with the test's thread
 * under lock_, while stop_ is what ends the loops at shutdown.
 */
#include "TestServer.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace testing_support {

namespace {

// Pairs the Winsock start with its cleanup. The constructor of the server keeps one as a function
// static, so it is started once, before the first socket, and lasts until the program exits.
struct TWinsock {
    TWinsock() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~TWinsock() { ::WSACleanup(); }
};

// send may take fewer bytes than offered, so the loop advances by what was accepted. Pieces of at
// most 65536 bytes also keep the length within int. False means that the connection failed.
bool SendAll(SOCKET s, const char* p, std::size_t n) {
    while (n > 0) {
        const int sent = ::send(s, p, static_cast<int>(n > 65536 ? 65536 : n), 0);
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

// Builds the same bytes that a Pattern step of this count sends, for comparing with what a client
// received.
std::string PatternBytes(uint64_t count) {
    std::string s(static_cast<std::size_t>(count), '\0');
    for (uint64_t i = 0; i < count; ++i) s[static_cast<std::size_t>(i)] = PatternByte(i);
    return s;
}

TTestServer::TTestServer(unsigned short port) {
    static TWinsock winsock;
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A fixed port is taken again by the next test program while the last one's
    // connections linger in TIME_WAIT.
    if (port != 0) {
        const BOOL on = TRUE;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
        ::closesocket(listener_);
        throw std::runtime_error("test server cannot listen on port " + std::to_string(port));
    }
    // With port 0 the system picks the port at bind, so the real number has to be read back from
    // the socket.
    int len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket and port are set. A throw above therefore leaves no running
    // thread behind.
    thread_ = std::thread([this] { Serve(); });
}

// The flag has to be set before the join, or Serve would never leave its loop. A Pause step under
// way is slept to its end first, so destruction can take that long.
TTestServer::~TTestServer() {
    stop_ = true;
    ::closesocket(listener_);
    thread_.join();
}

void TTestServer::Answer(std::vector<TStep> steps) {
    std::lock_guard<std::mutex> g(lock_);
    steps_ = std::move(steps);
}

void TTestServer::AnswerFile(const std::string& body, const std::string& extraHeaders) {
    // The blank line follows extraHeaders directly, so each extra header must bring its own \r\n.
    // A body of "abc" without extras gives Content-Length: 3 and then the blank line.
    Answer({Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                 "\r\n" + body)});
}

std::vector<std::string> TTestServer::Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void TTestServer::Serve() {
    while (!stop_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener_, &set);
        // Waits 50000 microseconds, that is 50 ms, at a time, so that stop_ is looked at even when
        // no client comes.
        timeval tv{0, 50000};
        if (::select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
        SOCKET s = ::accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) continue;
        Handle(s);
        ::closesocket(s);
    }
}

void TTestServer::Handle(SOCKET s) {
    // The request ends with its blank line; a GET has no body.
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tv{0, 50000};
        if (::select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
        const int n = ::recv(s, buf, sizeof buf, 0);
        // A client that closes early ends the reading; whatever arrived is still recorded and the
        // script is still tried.
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<TStep> steps;
    {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(request);
        // Copied so that the steps run without the lock; a later Answer then changes only
        // connections that have not reached this point.
        steps = steps_;
    }
    for (const TStep& step : steps) {
        if (stop_) return;
        switch (step.kind) {
            case TStep::Send:
                if (!SendAll(s, step.bytes.data(), step.bytes.size())) return;
                break;
            case TStep::Pattern: {
                std::string block;
                for (uint64_t done = 0; done < step.count;) {
                    const uint64_t n = std::min<uint64_t>(step.count - done, 65536);
                    block.resize(static_cast<std::size_t>(n));
                    // The offset runs on across blocks through done, so the pattern has no seam. A
                    // count of 100000 goes out as 65536 and then 34464 bytes.
                    for (uint64_t i = 0; i < n; ++i) block[static_cast<std::size_t>(i)] = PatternByte(done + i);
                    if (!SendAll(s, block.data(), block.size())) return;
                    done += n;
                }
                break;
            }
            case TStep::Pause:
                ::Sleep(static_cast<DWORD>(step.count));
                break;
            case TStep::Stall:
                while (!stop_) ::Sleep(20);
                return;
        }
    }
    ::shutdown(s, SD_SEND);
}

}  // namespace testing_support
