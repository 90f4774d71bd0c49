// WinSock calls of the HTTP client, with sliced waits so that time-outs and the
// anti-freeze work alike.
#include "IdSocket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "IdAntiFreeze.h"
#include "IdException.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kConnectSliceMs = 125;
constexpr int kReadSliceMs = 250;  // without an anti-freeze
constexpr int kConnectPollMs = 25;  // how soon the connecting thread notices it was given up

// WSAStartup once for the process, WSACleanup at its end.
class TWinSockSession {
public:
    TWinSockSession() {
        WSADATA data;
        const int rc = ::WSAStartup(MAKEWORD(2, 2), &data);
        if (rc != 0) throw EIdSocketError(rc);
    }
    ~TWinSockSession() { ::WSACleanup(); }
    TWinSockSession(const TWinSockSession&) = delete;
    TWinSockSession& operator=(const TWinSockSession&) = delete;
};

void NeedWinSock() {
    static TWinSockSession session;  // a failed start is tried again by the next call
}

struct AddrInfoFree {
    void operator()(addrinfo* a) const noexcept { ::freeaddrinfo(a); }
};

sockaddr_in Resolve(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    std::unique_ptr<addrinfo, AddrInfoFree> owner(found);
    if (rc != 0) throw EIdSocketError(rc);
    if (found == nullptr || found->ai_addrlen < static_cast<int>(sizeof(sockaddr_in)))
        throw EIdSocketError(WSAHOST_NOT_FOUND);
    sockaddr_in addr;
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    addr.sin_port = ::htons(port);
    return addr;
}

// What the connecting thread and the waiting one share.
struct TConnectState {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    int error = 0;
    std::atomic<bool> givenUp{false};
};

// Runs on the short-lived thread: a non-blocking connect, watched until it ends or is given up.
// The socket stays non-blocking: reads try for data before they wait for it.
void ConnectOn(SOCKET s, sockaddr_in addr, TConnectState* state) {
    int error = 0;
    u_long nonBlocking = 1;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        error = ::WSAGetLastError();
    } else if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = ::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            error = 0;
            for (;;) {
                if (state->givenUp) break;
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                timeval tv{0, kConnectPollMs * 1000};
                const int n = ::select(0, nullptr, &writable, &failed, &tv);
                if (n == SOCKET_ERROR) {
                    error = ::WSAGetLastError();
                    break;
                }
                if (n == 0) continue;
                int soError = 0;
                int len = sizeof soError;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
                if (FD_ISSET(s, &failed) && soError == 0) soError = WSAECONNREFUSED;
                error = soError;
                break;
            }
        }
    }
    std::lock_guard<std::mutex> hold(state->lock);
    state->done = true;
    state->error = error;
    state->changed.notify_all();
}

// Gives the connecting thread up and waits for it, however the wait ends.
class TConnectThread {
public:
    TConnectThread(SOCKET s, sockaddr_in addr) : thread_(ConnectOn, s, addr, &state_) {}
    ~TConnectThread() {
        state_.givenUp = true;
        thread_.join();
    }
    TConnectThread(const TConnectThread&) = delete;
    TConnectThread& operator=(const TConnectThread&) = delete;

    // True once the connect has ended, with its error number (0: connected).
    bool WaitFor(int ms, int& error) {
        std::unique_lock<std::mutex> hold(state_.lock);
        if (!state_.changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return state_.done; })) return false;
        error = state_.error;
        return true;
    }

private:
    TConnectState state_;
    std::thread thread_;
};

int ElapsedMs(TClock::time_point since) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - since).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void LetMessagesRun() {
    if (TIdAntiFreeze* af = TIdAntiFreeze::ForThisThread()) af->DoProcess();
}

}  // namespace

TIdTcpConnection::TIdTcpConnection(const std::string& host, uint16_t port, int connectTimeoutMs, int readTimeoutMs)
    : readTimeoutMs_(readTimeoutMs) {
    NeedWinSock();
    const sockaddr_in addr = Resolve(host, port);
    socket_.Reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!socket_) throw EIdSocketError(::WSAGetLastError());

    const TClock::time_point start = TClock::now();
    TConnectThread connecting(socket_.Get(), addr);
    int error = 0;
    for (;;) {
        int slice = kConnectSliceMs;
        if (connectTimeoutMs > 0) slice = std::min(slice, std::max(0, connectTimeoutMs - ElapsedMs(start)));
        if (connecting.WaitFor(slice, error)) break;
        if (connectTimeoutMs > 0 && ElapsedMs(start) >= connectTimeoutMs) throw EIdConnectTimeout();
        LetMessagesRun();
    }
    if (error != 0) throw EIdSocketError(error);
}

void TIdTcpConnection::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, INT_MAX));
        const int n = ::send(socket_.Get(), bytes.data() + sent, chunk, 0);
        if (n != SOCKET_ERROR) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) throw EIdSocketError(error);
        // A full send buffer: wait for room without limit and without messages, as a
        // blocking send would.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket_.Get(), &writable);
        if (::select(0, nullptr, &writable, nullptr, nullptr) == SOCKET_ERROR) throw EIdSocketError(::WSAGetLastError());
    }
    TIdAntiFreeze* af = TIdAntiFreeze::ForThisThread();
    if (af != nullptr && !af->OnlyWhenIdle) af->DoProcess();
}

std::size_t TIdTcpConnection::Read(char* buf, std::size_t max) {
    if (blockReceived_) {
        // Deferred to here so that the reader's notice for that block comes first.
        blockReceived_ = false;
        LetMessagesRun();
    }
    const TClock::time_point start = TClock::now();
    for (;;) {
        // Data already there is taken at once: under Wine a select costs as much as the recv.
        const int n = ::recv(socket_.Get(), buf, static_cast<int>(std::min<std::size_t>(max, INT_MAX)), 0);
        if (n != SOCKET_ERROR) {
            blockReceived_ = n > 0;
            return static_cast<std::size_t>(n);
        }
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) throw EIdSocketError(error);
        // Nothing yet: wait one slice for it.
        for (;;) {
            TIdAntiFreeze* af = TIdAntiFreeze::ForThisThread();
            int slice = af != nullptr ? std::max(1, af->IdleTimeOut) : kReadSliceMs;
            if (readTimeoutMs_ > 0) slice = std::min(slice, std::max(0, readTimeoutMs_ - ElapsedMs(start)));
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket_.Get(), &readable);
            timeval tv{slice / 1000, (slice % 1000) * 1000};
            const int ready = ::select(0, &readable, nullptr, nullptr, &tv);
            if (ready == SOCKET_ERROR) throw EIdSocketError(::WSAGetLastError());
            if (ready > 0) break;
            if (readTimeoutMs_ > 0 && ElapsedMs(start) >= readTimeoutMs_) throw EIdReadTimeout();
            if (af != nullptr) af->DoProcess();
        }
    }
}
