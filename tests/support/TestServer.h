// A scripted HTTP server on 127.0.0.1 for the tests: it records each request's raw bytes
// and answers every connection with the steps the test chooses (bytes, pauses, a stall).
#pragma once
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct TStep {
    enum Kind { Send, Pattern, Pause, Stall } kind;
    std::string bytes;   // Send
    uint64_t count = 0;  // Pattern: that many bytes of a known pattern; Pause: milliseconds
};

inline TStep Send(std::string bytes) { return {TStep::Send, std::move(bytes), 0}; }
inline TStep Pattern(uint64_t count) { return {TStep::Pattern, {}, count}; }
inline TStep Pause(uint64_t ms) { return {TStep::Pause, {}, ms}; }
// Keeps the connection open without sending until the server stops.
inline TStep Stall() { return {TStep::Stall, {}, 0}; }

// The byte at offset i of a Pattern step.
inline char PatternByte(uint64_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }
std::string PatternBytes(uint64_t count);

class TTestServer {
public:
    // port 0 takes a free one.
    explicit TTestServer(unsigned short port = 0);
    ~TTestServer();
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    unsigned short Port() const { return port_; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    // The script for the connections that follow; the connection closes after its last step.
    void Answer(std::vector<TStep> steps);
    // A complete 200 answer with a length header.
    void AnswerFile(const std::string& body, const std::string& extraHeaders = "");
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Handle(SOCKET s);

    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<TStep> steps_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace testing_support
