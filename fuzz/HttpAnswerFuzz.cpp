// Feeds arbitrary bytes to the HTTP answer reader as a server's answer, cut into blocks
// whose sizes come from the input, and checks what the reader promises its callers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "HttpAnswer.h"
#include "IdException.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The first two input bytes choose the block sizes; the rest is the answer.
class TScriptedSource : public IByteSource {
public:
    TScriptedSource(const uint8_t* data, std::size_t size) {
        if (size >= 2) {
            mode_ = data[0];
            seed_ = static_cast<uint32_t>(data[1]) * 2654435761u + 1;
            data += 2;
            size -= 2;
        }
        data_ = data;
        size_ = size;
    }

    std::size_t Read(char* buf, std::size_t max) override {
        Check(max > 0 && max <= kHttpBlockSize);
        Check(!closed_);  // no read after the peer's close was reported
        if (pos_ == size_) {
            closed_ = true;
            return 0;
        }
        std::size_t n = std::min(std::min(max, size_ - pos_), NextBlock());
        std::memcpy(buf, data_ + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0, pos_ = 0;
    uint8_t mode_ = 0;
    uint32_t seed_ = 1;
    bool closed_ = false;

    std::size_t NextBlock() {
        if (mode_ % 4 == 0) return 1;
        if (mode_ % 4 == 1) return 1 + mode_ / 4;
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        return 1 + seed_ % (mode_ % 4 == 2 ? 64u : 40000u);
    }
};

// Holds no bytes: an announced length may be huge.
class TCountingSink : public IBodySink {
public:
    int64_t size = 0;
    int64_t written = 0;
    int64_t announced = -1;

    void Write(const char*, std::size_t count) override {
        written += static_cast<int64_t>(count);
        if (announced > 0) Check(written <= announced);
        if (written > size) size = written;
    }
    void SetSize(int64_t s) override {
        Check(s >= 0);
        if (announced < 0) {
            Check(written == 0);  // extended before anything is written
            announced = s;
        } else {
            Check(s == written && s < announced);  // only cut back to what arrived
        }
        size = s;
    }
};

class TCheckingEvents : public IAnswerEvents {
public:
    bool inBody = false;
    int bodies = 0;
    int64_t announced = 0;
    int64_t count = 0;

    void Head(const THttpAnswerHead&) override { Check(bodies == 0 && !inBody); }
    void WorkBegin(int64_t n) override {
        Check(!inBody && n >= 0);
        inBody = true;
        announced = n;
        ++bodies;
    }
    void Work(int64_t n) override {
        Check(inBody && n > count && n - count <= static_cast<int64_t>(kHttpBlockSize));
        if (announced > 0) Check(n <= announced);
        count = n;
    }
    void WorkEnd() override {
        Check(inBody);
        inBody = false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TScriptedSource source(data, size);
    TCountingSink sink;
    TCheckingEvents events;
    try {
        const THttpAnswerHead head = ReadHttpAnswer(source, sink, events);
        Check(head.code >= 200 && head.code <= 299);
        Check(!events.inBody && events.bodies <= 1);
        if (head.code == 204) Check(sink.written == 0 && events.bodies == 0);
        if (events.announced > 0) Check(sink.written == events.announced && events.count == events.announced);
    } catch (const EIdHTTPProtocolException& e) {
        Check(e.ErrorCode < 200 || e.ErrorCode > 299);
        Check(sink.written == 0);  // a failure's body never reaches the destination
        Check(e.Message.find('\n') == std::string::npos);
    } catch (const EIdConnClosedGracefully&) {
        Check(sink.size == sink.written);
    } catch (const EIdException&) {
    }
    Check(events.bodies <= 1);
    return 0;
}
