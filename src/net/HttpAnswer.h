// The reader of one HTTP/1.1 answer: status line, headers, framing and body, with the
// work notices of the body. Portable on purpose (no sockets, no system headers), so that
// it is fuzzed on the host with whatever bytes a server could send.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where the answer's bytes come from.
class IByteSource {
public:
    virtual ~IByteSource() = default;
    // Puts between 1 and max bytes (max > 0) into buf, or returns 0 once the peer has closed.
    // Throws on errors and time-outs.
    virtual std::size_t Read(char* buf, std::size_t max) = 0;
};

// Where the body of a successful answer goes.
class IBodySink {
public:
    virtual ~IBodySink() = default;
    virtual void Write(const char* data, std::size_t count) = 0;
    // The body's size in bytes: raised to an announced length before the body is written,
    // lowered to what arrived when the body is cut short.
    virtual void SetSize(int64_t size) = 0;
};

struct THttpHeader {
    std::string name;
    std::string value;  // without surrounding blanks
};

struct THttpAnswerHead {
    std::string statusLine;  // as sent, without its line end
    int code = 0;
    std::vector<THttpHeader> headers;  // in the order sent
    // The first header of that name (compared without case), or null.
    const std::string* Find(const char* name) const;
};

// Notices raised while the answer is read, on the reading thread.
class IAnswerEvents {
public:
    virtual ~IAnswerEvents() = default;
    // The final answer's status and headers, before its body (not for interim 1xx answers).
    virtual void Head(const THttpAnswerHead&) {}
    // A body starts: its announced length, or 0 when it is chunked or runs until the close.
    virtual void WorkBegin(int64_t) {}
    // After each block of the body taken from the source: the running count of the body's
    // bytes since WorkBegin, chunk framing included.
    virtual void Work(int64_t) {}
    // The body is over, whole or cut short by the peer.
    virtual void WorkEnd() {}
};

// The most bytes asked of the source at once: one notice per block of at most this size.
constexpr std::size_t kHttpBlockSize = 32768;

// Reads the answer to one request, past interim 1xx answers, and returns the head of the
// final one when its status is 2xx; its body then went to body (for 204 any framed body is
// read past and dropped). For any other status, the body is read with its notices into a
// buffer of its own and EIdHTTPProtocolException is thrown, whose message is the status line.
// Throws EIdConnClosedGracefully when the peer closes before the head is whole, inside a
// chunked body or short of an announced length (body is then cut back to what arrived),
// and EIdException for a malformed chunked body or an oversized head. Whatever the source,
// the sink and the events throw passes through unchanged.
THttpAnswerHead ReadHttpAnswer(IByteSource& source, IBodySink& body, IAnswerEvents& events);
