// The demo's stand-in for the game: a window showing which version it is and how it was started.
// The build gives the version text (DEMO_GAME_VERSION); the older and the new game differ only by it.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "Handles.h"

#ifndef DEMO_GAME_VERSION
#error "the build defines DEMO_GAME_VERSION"
#endif

namespace {

constexpr const char* kClassName = "DravikDemoGame";
constexpr const char* kTitle = "Dravik-Dazeze " DEMO_GAME_VERSION;
// Set by the unattended demo run: the window closes itself after that many seconds.
constexpr const char* kCloseAfterVariable = "DRAVIK_DEMO_CLOSE_AFTER";
constexpr UINT_PTR kCloseTimer = 1;
constexpr int kCloseButton = 100;
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 290;
constexpr int kMargin = 20;

// What the window shows and draws with; lives in WinMain for as long as the window.
struct TGame {
    std::string commandLine;
    std::string currentFolder;
    TGdiOwner titleFont;
    TGdiOwner textFont;
    TGdiOwner boldFont;
    TWindowOwner window;  // released when the window destroys itself on close
};

TGdiOwner MakeFont(int height, int weight) {
    return TGdiOwner(::CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma"));
}

std::string CurrentFolder() {
    char folder[MAX_PATH + 1];
    const DWORD n = ::GetCurrentDirectoryA(sizeof folder, folder);
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

// Draws text in the band starting at top, wrapped to the margins; returns the band's bottom.
int DrawBand(HDC dc, HGDIOBJ font, const std::string& text, int top) {
    ::SelectObject(dc, font);
    RECT band{kMargin, top, kClientWidth - kMargin, top};
    const UINT format = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
    ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &band, format | DT_CALCRECT);
    band.right = kClientWidth - kMargin;
    ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &band, format);
    return band.bottom;
}

void Paint(HWND hwnd, const TGame& game) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    const HGDIOBJ before = ::SelectObject(dc, game.textFont.Get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    int y = kMargin;
    y = DrawBand(dc, game.titleFont.Get(), "Dravik-Dazeze, jeu de démonstration", y) + 6;
    y = DrawBand(dc, game.boldFont.Get(), "Version " DEMO_GAME_VERSION, y) + 16;
    y = DrawBand(dc, game.boldFont.Get(), "Démarré avec la ligne de commande :", y) + 2;
    y = DrawBand(dc, game.textFont.Get(), game.commandLine, y) + 12;
    y = DrawBand(dc, game.boldFont.Get(), "Dossier courant :", y) + 2;
    DrawBand(dc, game.textFont.Get(), game.currentFolder, y);
    ::SelectObject(dc, before);
    ::EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lp);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* game = reinterpret_cast<TGame*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (game == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, *game);
        return 0;
    case WM_COMMAND:
        // The button, or Enter and Escape as the dialog keys deliver them.
        if (LOWORD(wp) == kCloseButton || LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)
            ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_TIMER:
        if (wp == kCloseTimer) {
            ::KillTimer(hwnd, kCloseTimer);
            ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_DESTROY:
        // DefWindowProc's WM_CLOSE destroys the window: its owner must not do it again.
        game->window.Release();
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    TGame game;
    game.commandLine = ::GetCommandLineA();
    game.currentFolder = CurrentFolder();
    game.titleFont = MakeFont(22, FW_BOLD);
    game.textFont = MakeFont(13, FW_NORMAL);
    game.boldFont = MakeFont(13, FW_BOLD);

    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hIcon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!::RegisterClassA(&wc)) return 1;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer{0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRect(&outer, style, FALSE);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    game.window.Reset(
        ::CreateWindowExA(0, kClassName, kTitle, style, left, top, width, height, nullptr, nullptr, instance, &game));
    if (!game.window) return 1;
    HWND hwnd = game.window.Get();

    // A child: destroyed with the window.
    HWND button = ::CreateWindowExA(0, "BUTTON", "Fermer", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                    kClientWidth - kMargin - 100, kClientHeight - kMargin - 28, 100, 28, hwnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCloseButton)), instance, nullptr);
    ::SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(game.textFont.Get()), TRUE);

    if (const char* seconds = std::getenv(kCloseAfterVariable)) {
        const unsigned long n = std::strtoul(seconds, nullptr, 10);
        if (n > 0) ::SetTimer(hwnd, kCloseTimer, static_cast<UINT>(n * 1000), nullptr);
    }

    ::ShowWindow(hwnd, show);
    ::UpdateWindow(hwnd);
    ::SetFocus(button);

    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (::IsDialogMessageA(hwnd, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return 0;
}
