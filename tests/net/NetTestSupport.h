// Helpers of the network tests: a recorder of the HTTP client's work notices that tells the
// test server about each one, and bodies of a chosen size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "IdHTTP.h"

namespace net_testing {

// n bytes of letters, so that a misplaced block shows.
inline std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

class TWorkRecorder : public TObject {
public:
    explicit TWorkRecorder(TIdHTTP& http, THttpTestServer* server = nullptr, TStream* watched = nullptr)
        : http_(http), server_(server), watched_(watched) {
        http.OnWorkBegin = TWorkBeginEvent(this, &TWorkRecorder::WorkBegin);
        http.OnWork = TWorkEvent(this, &TWorkRecorder::Work);
        http.OnWorkEnd = TWorkEndEvent(this, &TWorkRecorder::WorkEnd);
    }

    std::vector<int64_t> begins;
    std::vector<int64_t> works;
    std::vector<int64_t> sizesAtWork;  // of the watched stream, at each progress notice
    int ends = 0;
    bool foreign = false;  // a notice with another sender or another mode than wmRead

private:
    TIdHTTP& http_;
    THttpTestServer* server_;
    TStream* watched_;

    void Check(TObject* sender, TWorkMode mode) {
        if (sender != &http_ || mode != wmRead) foreign = true;
    }
    void WorkBegin(TObject* sender, TWorkMode mode, int64_t count) {
        Check(sender, mode);
        begins.push_back(count);
        if (server_ != nullptr) server_->Notice();
    }
    void Work(TObject* sender, TWorkMode mode, int64_t count) {
        Check(sender, mode);
        works.push_back(count);
        if (watched_ != nullptr) sizesAtWork.push_back(watched_->Size());
        if (server_ != nullptr) server_->Notice();
    }
    void WorkEnd(TObject* sender, TWorkMode mode) {
        Check(sender, mode);
        ++ends;
    }
};

}  // namespace net_testing
