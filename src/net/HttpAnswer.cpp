// Reads an HTTP/1.1 answer: the head line by line, then the body block by block through
// a push decoder, so that each block taken from the source brings exactly one notice.
#include "HttpAnswer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "IdException.h"

namespace {

// A hostile server must not make us hold unbounded memory.
constexpr std::size_t kMaxHead = 1u << 20;       // status line and headers of one answer
constexpr std::size_t kMaxChunkLine = 1u << 16;  // a chunk size line or a trailer line
constexpr std::size_t kMaxErrorBody = 1u << 20;  // kept of a failure answer's body
constexpr std::size_t kMaxBoundary = 70;         // the longest a multipart boundary may be

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string LowerCopy(std::string s) {
    for (char& c : s) c = Lower(c);
    return s;
}

// "HTTP/x.y NNN reason": the three digits, or -1 when there is no readable number.
int StatusCode(const std::string& line) {
    if (line.compare(0, 5, "HTTP/") != 0) return -1;
    const std::size_t sp = line.find(' ');
    if (sp == std::string::npos || line.size() < sp + 4) return -1;
    int code = 0;
    for (std::size_t i = sp + 1; i < sp + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        code = code * 10 + (line[i] - '0');
    }
    if (line.size() > sp + 4 && line[sp + 4] != ' ') return -1;
    return code;
}

// A decimal length; -1 when the value is not one.
int64_t ParseLength(const std::string& text) {
    const std::string v = Trim(text);
    if (v.empty()) return -1;
    int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return -1;
        if (n > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool NamesChunked(const std::string& transferEncoding) {
    // The last coding listed is the one applied outermost.
    std::string v = LowerCopy(transferEncoding);
    const std::size_t comma = v.rfind(',');
    if (comma != std::string::npos) v = v.substr(comma + 1);
    return Trim(v) == "chunked";
}

// The boundary parameter of a multipart/* content type; empty for any other type.
std::string MultipartBoundary(const std::string& contentType) {
    const std::string lower = LowerCopy(contentType);
    if (Trim(lower).compare(0, 10, "multipart/") != 0) return {};
    std::size_t at = 0;
    while ((at = lower.find(';', at)) != std::string::npos) {
        ++at;
        const std::size_t eq = lower.find('=', at);
        if (eq == std::string::npos) break;
        if (Trim(lower.substr(at, eq - at)) != "boundary") continue;
        std::string value = contentType.substr(eq + 1);
        const std::size_t next = value.find(';');
        if (value.size() > 0 && Trim(value)[0] == '"') {
            value = Trim(value).substr(1);
            value = value.substr(0, value.find('"'));
        } else {
            value = Trim(value.substr(0, next));
        }
        return value.size() <= kMaxBoundary ? value : std::string();
    }
    return {};
}

[[noreturn]] void Malformed() { throw EIdException("Malformed chunked body."); }

// Splits a body out of the bytes that follow the head, as its framing says.
class TBodyDecoder {
public:
    enum class TFraming { Length, Chunked, UntilClose, Multipart };

    TFraming framing = TFraming::UntilClose;
    int64_t left = 0;  // Length: bytes still due

    explicit TBodyDecoder(TFraming f) : framing(f) {}

    void SetBoundary(const std::string& boundary) {
        delimiter_ = "\r\n--" + boundary + "--";
        tail_ = "\r\n";  // a closing delimiter may open the body
    }

    bool Done() const { return done_; }
    // A close before Done ends these bodies normally.
    bool EndsAtClose() const { return framing == TFraming::UntilClose || framing == TFraming::Multipart; }
    // So that nothing past an announced length is taken from the source.
    std::size_t Want() const {
        if (framing == TFraming::Length && left < static_cast<int64_t>(kHttpBlockSize))
            return static_cast<std::size_t>(left);
        return kHttpBlockSize;
    }

    // Takes the body's share of data (all of it unless the body ends inside) and returns its size.
    std::size_t Feed(const char* data, std::size_t n, IBodySink& sink) {
        switch (framing) {
        case TFraming::Length: {
            const std::size_t take = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(n), left));
            sink.Write(data, take);
            left -= static_cast<int64_t>(take);
            done_ = left == 0;
            return take;
        }
        case TFraming::UntilClose:
            sink.Write(data, n);
            return n;
        case TFraming::Multipart:
            return FeedMultipart(data, n, sink);
        case TFraming::Chunked:
            break;
        }
        return FeedChunked(data, n, sink);
    }

private:
    enum class TChunkState { SizeLine, Data, DataEnd, Trailer };
    TChunkState state_ = TChunkState::SizeLine;
    int64_t chunkLeft_ = 0;
    std::string line_;
    std::string delimiter_;
    std::string tail_;
    bool done_ = false;

    std::size_t FeedMultipart(const char* data, std::size_t n, IBodySink& sink) {
        const std::string window = tail_ + std::string(data, n);
        const std::size_t at = window.find(delimiter_);
        if (at != std::string::npos) {
            const std::size_t end = at + delimiter_.size() - tail_.size();
            sink.Write(data, end);
            done_ = true;
            return end;
        }
        sink.Write(data, n);
        const std::size_t keep = std::min(window.size(), delimiter_.size() - 1);
        tail_ = window.substr(window.size() - keep);
        return n;
    }

    std::size_t FeedChunked(const char* data, std::size_t n, IBodySink& sink) {
        std::size_t i = 0;
        while (i < n && !done_) {
            if (state_ == TChunkState::Data) {
                const std::size_t take =
                    static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(n - i), chunkLeft_));
                sink.Write(data + i, take);
                i += take;
                chunkLeft_ -= static_cast<int64_t>(take);
                if (chunkLeft_ == 0) state_ = TChunkState::DataEnd;
                continue;
            }
            const char* nl = static_cast<const char*>(std::memchr(data + i, '\n', n - i));
            const std::size_t stop = nl != nullptr ? static_cast<std::size_t>(nl - data) : n;
            line_.append(data + i, stop - i);
            if (line_.size() > kMaxChunkLine) Malformed();
            i = nl != nullptr ? stop + 1 : n;
            if (nl == nullptr) break;
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            EndOfLine();
            line_.clear();
        }
        return i;
    }

    void EndOfLine() {
        switch (state_) {
        case TChunkState::SizeLine:
            chunkLeft_ = ChunkSize(line_);
            state_ = chunkLeft_ == 0 ? TChunkState::Trailer : TChunkState::Data;
            break;
        case TChunkState::DataEnd:
            if (!line_.empty()) Malformed();
            state_ = TChunkState::SizeLine;
            break;
        case TChunkState::Trailer:
            done_ = line_.empty();
            break;
        case TChunkState::Data:
            break;
        }
    }

    // Hexadecimal digits, then optionally blanks and ";extensions".
    static int64_t ChunkSize(const std::string& line) {
        std::size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;
        int64_t size = 0;
        std::size_t digits = 0;
        for (; i < line.size(); ++i, ++digits) {
            const char c = Lower(line[i]);
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                break;
            if (size > (std::numeric_limits<int64_t>::max() >> 4)) Malformed();
            size = size * 16 + d;
        }
        if (digits == 0) Malformed();
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i < line.size() && line[i] != ';') Malformed();
        return size;
    }
};
using TFraming = TBodyDecoder::TFraming;

// The body of a failure answer: kept up to a bound, never extended ahead of time.
class TErrorBody : public IBodySink {
public:
    std::string bytes;
    void Write(const char* data, std::size_t count) override {
        bytes.append(data, std::min(count, kMaxErrorBody - bytes.size()));
    }
    void SetSize(int64_t size) override {
        if (size >= 0 && static_cast<uint64_t>(size) < bytes.size()) bytes.resize(static_cast<std::size_t>(size));
    }
};

class TDiscard : public IBodySink {
public:
    void Write(const char*, std::size_t) override {}
    void SetSize(int64_t) override {}
};

class TNoEvents : public IAnswerEvents {};

class TAnswerReader {
public:
    TAnswerReader(IByteSource& source, IAnswerEvents& events) : source_(source), events_(events), buf_(kHttpBlockSize) {}

    THttpAnswerHead Read(IBodySink& body) {
        THttpAnswerHead head;
        do head = ReadHead();
        while (head.code >= 100 && head.code <= 199);
        events_.Head(head);

        if (head.code == 304) throw EIdHTTPProtocolException(head.code, head.statusLine, {});
        TBodyDecoder decoder(TFraming::UntilClose);
        const bool framed = Framing(head, decoder);
        if (head.code == 204) {
            // No body belongs to a 204; one sent anyway is read past when its end is known.
            if (framed && decoder.framing != TFraming::UntilClose && decoder.framing != TFraming::Multipart) {
                TDiscard drop;
                TNoEvents quiet;
                ReadBody(decoder, drop, quiet);
            }
            return head;
        }
        if (head.code >= 200 && head.code <= 299) {
            if (framed && !ReadBody(decoder, body, events_)) throw EIdConnClosedGracefully();
            return head;
        }
        // A cut body of a failure answer still ends in the failure the status names.
        TErrorBody error;
        if (framed) ReadBody(decoder, error, events_);
        throw EIdHTTPProtocolException(head.code, head.statusLine, std::move(error.bytes));
    }

private:
    IByteSource& source_;
    IAnswerEvents& events_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    std::size_t headLeft_ = 0;

    // One line without its end (LF, or CR LF); false when the peer closed first.
    bool ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            const char* start = buf_.data() + pos_;
            const char* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
            const std::size_t len = nl != nullptr ? static_cast<std::size_t>(nl - start) : end_ - pos_;
            if (len + 1 > headLeft_) throw EIdException("The answer's headers are too long.");
            headLeft_ -= len + (nl != nullptr ? 1 : 0);
            line.append(start, len);
            pos_ += len;
            if (nl != nullptr) {
                ++pos_;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            pos_ = 0;
            end_ = source_.Read(buf_.data(), buf_.size());
            if (end_ == 0) return false;
        }
    }

    THttpAnswerHead ReadHead() {
        headLeft_ = kMaxHead;
        THttpAnswerHead head;
        if (!ReadLine(head.statusLine)) throw EIdConnClosedGracefully();
        head.code = StatusCode(head.statusLine);
        // Without a number there is no telling what follows: nothing more is read.
        if (head.code < 0) throw EIdHTTPProtocolException(head.code, head.statusLine, {});
        std::string line;
        for (;;) {
            if (!ReadLine(line)) throw EIdConnClosedGracefully();
            if (line.empty()) return head;
            if (IsBlank(line[0])) {
                // An old-style continuation of the previous header's value.
                if (!head.headers.empty()) head.headers.back().value = Trim(head.headers.back().value + " " + Trim(line));
                continue;
            }
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            head.headers.push_back({Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
        }
    }

    // Chooses the framing; false when there is no body at all.
    static bool Framing(const THttpAnswerHead& head, TBodyDecoder& decoder) {
        if (const std::string* te = head.Find("Transfer-Encoding"); te != nullptr && NamesChunked(*te)) {
            decoder.framing = TFraming::Chunked;
            return true;
        }
        if (const std::string* cl = head.Find("Content-Length")) {
            const int64_t n = ParseLength(*cl);
            if (n == 0) return false;
            if (n > 0) {
                decoder.framing = TFraming::Length;
                decoder.left = n;
                return true;
            }
        }
        if (const std::string* ct = head.Find("Content-Type")) {
            const std::string boundary = MultipartBoundary(*ct);
            if (!boundary.empty()) {
                decoder.framing = TFraming::Multipart;
                decoder.SetBoundary(boundary);
            }
        }
        return true;
    }

    // False when the peer closed before a body that a close does not end.
    bool ReadBody(TBodyDecoder& decoder, IBodySink& sink, IAnswerEvents& events) {
        const int64_t announced = decoder.framing == TFraming::Length ? decoder.left : 0;
        events.WorkBegin(announced);
        if (announced > 0) sink.SetSize(announced);
        int64_t count = 0;
        bool whole = true;
        try {
            if (pos_ < end_) {
                // Body bytes that came with the head make the first block.
                const std::size_t used = decoder.Feed(buf_.data() + pos_, end_ - pos_, sink);
                pos_ += used;
                count += static_cast<int64_t>(used);
                if (used > 0) events.Work(count);
            }
            while (!decoder.Done()) {
                pos_ = end_ = 0;
                const std::size_t n = source_.Read(buf_.data(), decoder.Want());
                if (n == 0) {
                    whole = decoder.EndsAtClose();
                    break;
                }
                end_ = n;
                pos_ = decoder.Feed(buf_.data(), n, sink);
                count += static_cast<int64_t>(pos_);
                events.Work(count);
            }
            if (!whole && announced > 0) sink.SetSize(count);
        } catch (...) {
            // However the body ends, the destination holds no more than what arrived.
            if (announced > 0) {
                try {
                    sink.SetSize(count);
                } catch (...) {
                }
            }
            throw;
        }
        events.WorkEnd();
        return whole;
    }
};

}  // namespace

const std::string* THttpAnswerHead::Find(const char* name) const {
    for (const THttpHeader& h : headers)
        if (SameText(h.name, name)) return &h.value;
    return nullptr;
}

THttpAnswerHead ReadHttpAnswer(IByteSource& source, IBodySink& body, IAnswerEvents& events) {
    TAnswerReader reader(source, events);
    return reader.Read(body);
}
