// The benchmark's hands inside Wine: starts the updater, presses its button, times the
// download and the window's answers, reads its memory, and times a second updater's start.
//
//   BenchProbe download <updater.exe> <game folder\> <pattern file> <ping period ms, 0: none>
//   BenchProbe starts <updater.exe> <game folder\> <runs> <program.exe>...
//
// Prints its raw figures as key=value lines (times in ms or s, as named) for bench.py to sum
// up; exit code 1 with a message on a failure.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Exception.h"
#include "Handles.h"
#include "TestSupport.h"

namespace {

// The updater's own names.
constexpr char kDialogClass[] = "TForm1";
constexpr char kGameName[] = "dravik.exe";
constexpr DWORD kAnswerTimeoutMs = 10000;
constexpr DWORD kStartTimeoutMs = 30000;
// Long enough for 1 GiB at 1 MiB/s, short enough to end a hung run.
constexpr double kDownloadTimeoutS = 1200;

[[noreturn]] void Fail(const std::string& what) {
    const DWORD code = ::GetLastError();
    throw EOSError(code, what + " (error " + std::to_string(code) + ")");
}

double Now() {
    static const double perSecond = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / perSecond;
}

// A started program; ends it if it is still running when dropped.
class TChild {
public:
    TChild(const std::string& exe, const std::string& folder) {
        std::string line = "\"" + exe + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &si, &pi))
            Fail("cannot start " + exe);
        process_.Reset(pi.hProcess);
        thread_.Reset(pi.hThread);
        id_ = pi.dwProcessId;
    }
    ~TChild() {
        if (::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process_.Get(), 99);
            ::WaitForSingleObject(process_.Get(), 10000);
        }
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    HANDLE Process() const { return process_.Get(); }
    DWORD Id() const { return id_; }
    bool Running() const { return ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }
    DWORD Wait(DWORD timeoutMs) const {
        ::WaitForSingleObject(process_.Get(), timeoutMs);
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(process_.Get(), &code);
        return code;
    }

private:
    THandleOwner process_;
    THandleOwner thread_;
    DWORD id_ = 0;
};

// The updater's dialog once it is shown and answers.
HWND WaitForDialog(const TChild& updater) {
    const double until = Now() + kStartTimeoutMs / 1000.0;
    while (Now() < until && updater.Running()) {
        const HWND dialog = testing_support::FindTopWindow(updater.Id(), kDialogClass);
        DWORD_PTR r = 0;
        if (dialog && ::SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerTimeoutMs, &r))
            return dialog;
        ::Sleep(10);
    }
    throw Exception("the updater showed no dialog");
}

// The last bytes of a file and its size, read with every sharing allowed; size -1 while the
// file is missing or someone holds it alone.
std::string Tail(const std::string& path, LONGLONG& size) {
    THandleOwner h(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    size = -1;
    LARGE_INTEGER sz;
    if (!h || !::GetFileSizeEx(h.Get(), &sz)) return {};
    size = sz.QuadPart;
    const LONGLONG take = std::min<LONGLONG>(size, 4096);
    LARGE_INTEGER at;
    at.QuadPart = size - take;
    std::string bytes(static_cast<std::size_t>(take), '\0');
    DWORD got = 0;
    if (!::SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) ||
        !::ReadFile(h.Get(), bytes.data(), static_cast<DWORD>(take), &got, nullptr))
        return {};
    bytes.resize(got);
    return bytes;
}

// Sends WM_NULL every period and keeps how long each answer took, in ms.
class TPinger {
public:
    // No thread, and no samples, for a period of 0.
    TPinger(HWND target, DWORD periodMs) : periodMs_(periodMs) {
        if (periodMs_ > 0) thread_ = std::thread([this, target] { Run(target); });
    }
    ~TPinger() { Stop(); }
    TPinger(const TPinger&) = delete;
    TPinger& operator=(const TPinger&) = delete;

    const std::vector<double>& Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return samples_;
    }
    int Unanswered() const { return unanswered_; }

private:
    void Run(HWND target) {
        double next = Now();
        while (!stop_) {
            const double t0 = Now();
            DWORD_PTR r = 0;
            if (::SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerTimeoutMs, &r))
                samples_.push_back((Now() - t0) * 1000.0);
            else
                ++unanswered_;
            next += periodMs_ / 1000.0;
            const double wait = next - Now();
            if (wait > 0) ::Sleep(static_cast<DWORD>(wait * 1000.0));
            else next = Now();  // a late answer does not make a burst of pings
        }
    }

    const DWORD periodMs_;
    std::atomic<bool> stop_{false};
    std::vector<double> samples_;
    int unanswered_ = 0;
    std::thread thread_;
};

void Report(const char* key, double value) { std::printf("%s=%.6f\n", key, value); }
void Report(const char* key, long long value) { std::printf("%s=%lld\n", key, value); }
void Report(const std::string& key, const std::vector<double>& values) {
    std::printf("%s=", key.c_str());
    for (std::size_t i = 0; i < values.size(); ++i) std::printf(i ? ",%.3f" : "%.3f", values[i]);
    std::printf("\n");
}

int Download(const std::string& updaterExe, const std::string& folder, const std::string& patternFile,
             DWORD pingPeriodMs) {
    LONGLONG expectedSize = 0;
    const std::string expectedTail = Tail(patternFile, expectedSize);
    if (expectedSize <= 0) Fail("cannot read " + patternFile);
    const std::string game = folder + kGameName;

    TChild updater(updaterExe, folder);
    const HWND dialog = WaitForDialog(updater);
    const HWND button = ::FindWindowExA(dialog, nullptr, "BUTTON", nullptr);
    if (!button) throw Exception("the dialog has no button");

    TPinger pinger(dialog, pingPeriodMs);
    const double pressed = Now();
    if (!::PostMessageA(button, BM_CLICK, 0, 0)) Fail("cannot press the button");
    // Done when the updater lets go of the file it wrote: it holds it alone while it downloads.
    LONGLONG size = -1;
    std::string tail;
    double done = 0;
    while (true) {
        tail = Tail(game, size);
        done = Now();
        if (size >= 0 || !updater.Running() || done - pressed > kDownloadTimeoutS) break;
        ::Sleep(1);
    }
    const std::vector<double>& pings = pinger.Stop();

    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof mem;
    if (!::GetProcessMemoryInfo(updater.Process(), &mem, sizeof mem)) Fail("cannot read the updater's memory");

    Report("seconds", done - pressed);
    Report("bytes", static_cast<long long>(size));
    Report("complete", size == expectedSize && tail == expectedTail ? 1LL : 0LL);
    Report("peak_working_set", static_cast<long long>(mem.PeakWorkingSetSize));
    Report("peak_pagefile", static_cast<long long>(mem.PeakPagefileUsage));
    Report("pings_unanswered", static_cast<long long>(pinger.Unanswered()));
    Report("ping_ms", pings);
    return 0;
}

// Start to end of a program, in ms.
double RunTime(const std::string& exe, const std::string& folder, DWORD& code) {
    const double t0 = Now();
    TChild child(exe, folder);
    code = child.Wait(kStartTimeoutMs);
    return (Now() - t0) * 1000.0;
}

std::string BaseName(const std::string& path) {
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    return name.substr(0, name.rfind('.'));
}

// While one updater shows its dialog, times a second one and each yardstick, taking turns.
int Starts(const std::string& updaterExe, const std::string& folder, int runs, const std::vector<std::string>& others) {
    TChild first(updaterExe, folder);
    WaitForDialog(first);
    std::vector<std::string> programs{updaterExe};
    programs.insert(programs.end(), others.begin(), others.end());
    std::vector<std::vector<double>> times(programs.size());
    for (int i = 0; i < runs; ++i) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            DWORD code = 0;
            times[p].push_back(RunTime(programs[p], folder, code));
            if (code != 0) throw Exception(programs[p] + " ended with code " + std::to_string(code));
        }
    }
    if (!first.Running()) throw Exception("the first updater ended");
    Report("start_ms.second_updater", times[0]);
    for (std::size_t p = 1; p < programs.size(); ++p) Report("start_ms." + BaseName(programs[p]), times[p]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 5 && args[0] == "download")
            return Download(args[1], args[2], args[3], static_cast<DWORD>(std::stoul(args[4])));
        if (args.size() >= 4 && args[0] == "starts")
            return Starts(args[1], args[2], std::stoi(args[3]), {args.begin() + 4, args.end()});
        std::fprintf(stderr, "usage: BenchProbe download <updater> <folder\\> <pattern> <ping period ms>\n"
                             "       BenchProbe starts <updater> <folder\\> <runs> <program>...\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "BenchProbe: %s\n", e.what());
        return 1;
    }
}
