/*
 * Gives the Windows tests their temporary folders, byte-exact file access and handling of windows.
 * The window helpers build on each other: FindTopWindow enumerates windows through a callback, and
 * TBoxWatcher polls it from its own thread to read and close message boxes while the test's thread
 * is blocked in them. PumpUntil serves the other case, where the test's own thread must keep
 * handling messages while it waits.
 */
#include "TestSupport.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TTempDir::TTempDir() {
    char base[MAX_PATH];
    ::GetTempPathA(sizeof base, base);
    // Shared by all instances in the process, so two folders alive at once get different numbers.
    // The process id keeps test programs running side by side apart.
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = std::string(base) + "dravik-test-" + std::to_string(::GetCurrentProcessId()) +
                                      "-" + std::to_string(::InterlockedIncrement(&counter));
        // Creation fails if the folder already exists, for instance left by an earlier process
        // with the same id; the next attempt then takes the next number.
        if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate + "\\";
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TTempDir::~TTempDir() { RemoveTree(path_); }

// Empties the folder depth first, because Windows removes only empty ones. Attributes are reset
// since a read-only file cannot be deleted, and the search handle is closed before the folder
// itself is removed. Failures are ignored, and a missing folder is no error.
void RemoveTree(const std::string& path) {
    std::string dir = path;
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            // Following these two entries would recurse into the same folder or climb into its
            // parent.
            if (name == "." || name == "..") continue;
            const std::string full = dir + "\\" + name;
            ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                ::DeleteFileA(full.c_str());
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(dir.c_str());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << bytes;
}

// Binary mode keeps line breaks as stored. A file that another handle holds without sharing also
// reads as empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// True for folders as well as files.
bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ProgramDir() {
    char path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n);
    // The added 1 keeps the backslash in the result.
    return s.substr(0, s.find_last_of('\\') + 1);
}

}  // namespace testing_support

namespace testing_support {

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    // The condition is tested before any message is handled and again at least about every 10 ms,
    // so it may depend on something other than messages.
    while (!pred()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. The last call catches a condition that became true just at the limit.
        if (::GetTickCount() - start > timeoutMs) return pred();
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

std::string BoxText(HWND box) {
    // Zeroed, so a box that has already gone gives an empty string; text beyond 4095 bytes is cut.
    char text[4096] = {};
    ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
}

namespace {

// Carries the search terms into the enumeration callback and the result back out. A null caption
// accepts any title.
struct FindTop {
    DWORD pid;
    const char* className;
    const std::string* caption;
    HWND found;
};

BOOL CALLBACK FindTopProc(HWND hwnd, LPARAM lp) {
    auto* f = reinterpret_cast<FindTop*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    // Returning TRUE goes on to the next window; FALSE, at the first match, ends the enumeration.
    if (pid != f->pid || std::string(cls) != f->className || !::IsWindowVisible(hwnd)) return TRUE;
    if (f->caption != nullptr) {
        // Read without a message: the window's thread may be waiting for this one.
        wchar_t wide[512] = {};
        ::InternalGetWindowText(hwnd, wide, 512);
        char title[1024] = {};
        ::WideCharToMultiByte(CP_ACP, 0, wide, -1, title, sizeof title, nullptr, nullptr);
        if (*f->caption != title) return TRUE;
    }
    f->found = hwnd;
    return FALSE;
}

}  // namespace

HWND FindTopWindow(DWORD pid, const char* className, const std::string* caption) {
    FindTop f{pid, className, caption, nullptr};
    ::EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// The thread starts in the constructor's body, after the members it uses are initialised.
TBoxWatcher::TBoxWatcher(std::string caption, std::function<void(HWND)> whileOpen)
    : caption_(std::move(caption)), whileOpen_(std::move(whileOpen)) {
    thread_ = std::thread([this] {
        while (!stop_) {
            HWND box = FindTopWindow(::GetCurrentProcessId(), "#32770", &caption_);
            if (box != nullptr) {
                // Recorded before OK is pressed, so once the box has returned to its caller, its
                // text is already in Texts().
                const std::string text = BoxText(box);
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    texts_.push_back(text);
                }
                // Runs without the lock, so the callback may call Texts(). After the press, the
                // loop waits for the box to vanish; otherwise the next pass could record it a
                // second time.
                if (whileOpen_) whileOpen_(box);
                ::SendMessageA(box, WM_COMMAND, IDOK, 0);
                while (::IsWindow(box) && !stop_) ::Sleep(5);
            }
            ::Sleep(10);
        }
    });
}

// Joining waits for a whileOpen call still under way, so that callback must be able to finish
// without the destroying thread.
TBoxWatcher::~TBoxWatcher() {
    stop_ = true;
    thread_.join();
}

std::vector<std::string> TBoxWatcher::Texts() const {
    std::lock_guard<std::mutex> hold(lock_);
    return texts_;
}

}  // namespace testing_support
