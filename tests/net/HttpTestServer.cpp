// The scripted test server: one connection at a time, each answered by its script.
#include "HttpTestServer.h"

#include <ws2tcpip.h>

#include <chrono>
#include <stdexcept>

namespace net_testing {

namespace {

// Ties one Winsock start to one cleanup. When the start fails the constructor throws, so the
// destructor doesn't run and no cleanup goes unmatched.
class TWinSock {
public:
    TWinSock() {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    }
    ~TWinSock() { ::WSACleanup(); }
};

// The static is built on the first call only and lasts until the process exits. Whatever opens a
// socket here calls this first, since socket calls fail before the start.
void NeedWinSock() { static TWinSock session; }

// Takes a numeric IPv4 address, not a host name. Port 0 is allowed and lets the system choose one
// at bind.
sockaddr_in Address(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ::htons(port);
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1) throw std::runtime_error("bad address");
    return a;
}

// Must follow the bind: after a bind to port 0 this is how the chosen port is learned.
uint16_t BoundPort(SOCKET s) {
    sockaddr_in a{};
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    return ::ntohs(a.sin_port);
}

// send may take only part of the bytes, so it repeats from where it stopped. False means the
// connection failed; an empty string sends nothing and succeeds.
bool SendAll(SOCKET s, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = ::send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TStep Send(std::string bytes) {
    TStep s;
    s.kind = TStep::Kind::Send;
    s.bytes = std::move(bytes);
    return s;
}

// The count field is shared: milliseconds here, a number of notices in AwaitNotices.
TStep Pause(int ms) {
    TStep s;
    s.kind = TStep::Kind::Pause;
    s.count = ms;
    return s;
}

TStep AwaitNotices(int notices) {
    TStep s;
    s.kind = TStep::Kind::AwaitNotices;
    s.count = notices;
    return s;
}

TStep Call(std::function<void()> call) {
    TStep s;
    s.kind = TStep::Kind::Call;
    s.call = std::move(call);
    return s;
}

TStep Hold() {
    TStep s;
    s.kind = TStep::Kind::Hold;
    return s;
}

THttpTestServer::THttpTestServer(const char* address, uint16_t port) : address_(address) {
    NeedWinSock();
    listener_.Reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in a = Address(address, port);
    if (!listener_ || ::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_.Get(), 8) != 0)
        throw std::runtime_error("cannot listen on " + address_ + ":" + std::to_string(port));
    // Read before the thread starts, so the port is settled by the time Serve runs. A client can
    // connect as soon as the constructor returns, because the socket is already listening.
    port_ = BoundPort(listener_.Get());
    thread_ = std::thread([this] { Serve(); });
}

THttpTestServer::~THttpTestServer() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Serve looks at stopping_ between waits of 50 ms, and the notify wakes an AwaitNotices step.
    // A Pause or Call under way is finished first, so the join can take that long.
    thread_.join();
}

std::string THttpTestServer::Url(const std::string& path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + path;
}

void THttpTestServer::Answer(TScript script) {
    std::lock_guard<std::mutex> hold(lock_);
    scripts_.push_back(std::move(script));
}

std::vector<std::string> THttpTestServer::Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void THttpTestServer::Notice() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The count is never reset: AwaitNotices(2) passes at once if two notices came before it.
        ++notices_;
    }
    changed_.notify_all();
}

bool THttpTestServer::Readable(SOCKET s, int ms) const {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits the wait into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &tv) > 0;
}

void THttpTestServer::Serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) return;
        }
        if (!Readable(listener_.Get(), 50)) continue;
        TSocketOwner s(::accept(listener_.Get(), nullptr, nullptr));
        if (!s) continue;
        Converse(s.Get());
        // A graceful end: our side first, then whatever the client still sends, then the close.
        ::shutdown(s.Get(), SD_SEND);
        char sink[4096];
        // Closing with unread input could reset the connection and cost the client the end of its
        // answer. The drain stops at the first quiet 50 ms, at the client's close or after 40
        // reads.
        for (int i = 0; i < 40 && Readable(s.Get(), 50) && ::recv(s.Get(), sink, sizeof sink, 0) > 0; ++i) {
        }
    }
}

void THttpTestServer::Converse(SOCKET s) {
    std::string request;
    char buf[4096];
    std::size_t searched = 0;  // a long request is not searched again from its start
    while (request.find("\r\n\r\n", searched) == std::string::npos) {
        // Steps back three bytes in case the blank line is split between reads: with 100 bytes
        // ending in "\r\n\r", the next search starts at 97 and finds it once "\n" arrives.
        searched = request.size() < 3 ? 0 : request.size() - 3;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) return;
        }
        if (!Readable(s, 50)) continue;
        const int n = ::recv(s, buf, sizeof buf, 0);
        // A client that closes early still has its partial request recorded, and it uses up a
        // script.
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    TScript script;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Recorded before the answer starts, so a test can see the request while the transfer is
        // still running.
        requests_.push_back(request);
        if (scripts_.empty()) return;
        // Moved out so that the steps run without the lock; a Call step can therefore use Notice
        // or Answer.
        script = std::move(scripts_.front());
        scripts_.pop_front();
    }
    for (const TStep& step : script) {
        switch (step.kind) {
        case TStep::Kind::Send:
            if (!SendAll(s, step.bytes)) return;
            break;
        case TStep::Kind::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.count));
            break;
        case TStep::Kind::AwaitNotices: {
            std::unique_lock<std::mutex> hold(lock_);
            // After ten seconds the script goes on even if the notices never came.
            changed_.wait_for(hold, std::chrono::seconds(10),
                              [&] { return stopping_ || notices_ >= step.count; });
            break;
        }
        case TStep::Kind::Call:
            step.call();
            break;
        case TStep::Kind::Hold:
            for (;;) {
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    if (stopping_) return;
                }
                // Input is discarded until the client closes or the server stops; steps after a
                // Hold never run.
                if (Readable(s, 50) && ::recv(s, buf, sizeof buf, 0) <= 0) return;
            }
        }
    }
}

uint16_t ClosedPort() {
    NeedWinSock();
    TSocketOwner s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in a = Address("127.0.0.1", 0);
    ::bind(s.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // The socket never listens and is closed on return, so a connection to this port finds no
    // listener.
    return BoundPort(s.Get());
}

TStalledListener::TStalledListener() {
    NeedWinSock();
    listener_.Reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in a = Address("127.0.0.1", 0);
    if (::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_.Get(), 0) != 0)
        throw std::runtime_error("cannot listen");
    port_ = BoundPort(listener_.Get());
    // One connection never accepted fills the queue; the system answers no further attempt.
    filler_.Reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    a.sin_port = ::htons(port_);
    // Succeeds without an accept, as the system completes the handshake itself. filler_ is a
    // member so that the connection keeps its place in the queue for the listener's lifetime.
    if (::connect(filler_.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot fill the queue");
}

TStalledListener::~TStalledListener() = default;

}  // namespace net_testing
