// The HTTP client's TCP connection: WinSock set up once per process, the connect made on
// a short-lived thread and waited for in slices, reads waited for in slices; between
// slices the calling thread's window messages run when an anti-freeze is active there.
#pragma once
#include <winsock2.h>

#include <cstdint>
#include <string>

#include "Handles.h"
#include "HttpAnswer.h"

struct SocketTraits {
    using Type = SOCKET;
    static Type Invalid() noexcept { return INVALID_SOCKET; }
    static bool IsValid(Type s) noexcept { return s != INVALID_SOCKET; }
    static void Close(Type s) noexcept { ::closesocket(s); }
};
using TSocketOwner = TOwned<SocketTraits>;

// One connection to one server, closed when destroyed.
class TIdTcpConnection : public IByteSource {
public:
    // Looks host up (IPv4) on the calling thread without letting messages run, then connects.
    // A time-out of 0 or less waits without limit. Throws EIdSocketError (11001 for a name
    // that does not resolve, 10061 for a refused connection...) and EIdConnectTimeout.
    TIdTcpConnection(const std::string& host, uint16_t port, int connectTimeoutMs, int readTimeoutMs);

    // Sends all of bytes, waiting for room as long as it takes; throws EIdSocketError.
    void Send(const std::string& bytes);

    // Takes what has come, up to max bytes, waiting for it at most the read time-out (0 or
    // less: without limit); 0 once the peer has closed. Throws EIdSocketError, EIdReadTimeout.
    std::size_t Read(char* buf, std::size_t max) override;

private:
    TSocketOwner socket_;
    int readTimeoutMs_;
    bool blockReceived_ = false;  // messages are due before the next wait
};
