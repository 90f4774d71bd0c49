// Drives the demo's windows from another process, as a user would, for the unattended run:
//   WindowDriver wait CLASS SECONDS    waits for a visible window of that class, prints its title (UTF-8)
//   WindowDriver press CLASS SECONDS   waits for it, then presses its first button once it is enabled
//   WindowDriver closed CLASS SECONDS  waits until no window of that class is left (0: no limit)
// Exit code 0 when done, 1 after the time-out, 2 on a wrong command line.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Polls until done() holds or the time is up (seconds == 0: no limit).
bool WaitFor(unsigned long seconds, const std::function<bool()>& done) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (seconds != 0 && ::GetTickCount() - start >= seconds * 1000) return false;
        ::Sleep(50);
    }
    return true;
}

HWND VisibleWindow(const char* className) {
    HWND hwnd = ::FindWindowA(className, nullptr);
    return hwnd != nullptr && ::IsWindowVisible(hwnd) ? hwnd : nullptr;
}

// The title in the reader's encoding: the script that reads it runs on the host.
std::string Utf8TitleOf(HWND hwnd) {
    char ansi[512] = {};
    const int n = ::GetWindowTextA(hwnd, ansi, sizeof ansi);
    wchar_t wide[512];
    const int w = ::MultiByteToWideChar(CP_ACP, 0, ansi, n, wide, 512);
    char utf8[1536];
    const int u = ::WideCharToMultiByte(CP_UTF8, 0, wide, w, utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, u > 0 ? u : 0);
}

int TimedOut(const char* what, const char* className) {
    std::fprintf(stderr, "WindowDriver: no %s window of class %s in time\n", what, className);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: WindowDriver wait|press|closed CLASS SECONDS\n");
        return 2;
    }
    const std::string verb = argv[1];
    const char* className = argv[2];
    const unsigned long seconds = std::strtoul(argv[3], nullptr, 10);

    if (verb == "closed") {
        return WaitFor(seconds, [&] { return ::FindWindowA(className, nullptr) == nullptr; })
                   ? 0
                   : TimedOut("closing", className);
    }
    if (verb != "wait" && verb != "press") {
        std::fprintf(stderr, "WindowDriver: unknown command %s\n", argv[1]);
        return 2;
    }

    HWND window = nullptr;
    if (!WaitFor(seconds, [&] { return (window = VisibleWindow(className)) != nullptr; }))
        return TimedOut("visible", className);
    if (verb == "wait") {
        // Binary: a host script reads it, and "\r\n" would end the title with "\r".
        _setmode(_fileno(stdout), _O_BINARY);
        std::printf("%s\n", Utf8TitleOf(window).c_str());
        return 0;
    }

    HWND button = nullptr;
    const bool ready = WaitFor(seconds, [&] {
        button = ::FindWindowExA(window, nullptr, "BUTTON", nullptr);
        return button != nullptr && ::IsWindowEnabled(button) && ::IsWindowVisible(button);
    });
    if (!ready) return TimedOut("enabled button in the", className);
    // Posted: the press starts a download that runs in the dialog's own loop.
    return ::PostMessageA(button, BM_CLICK, 0, 0) ? 0 : 1;
}
