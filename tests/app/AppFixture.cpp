/*
 * Gives each dialog test a fresh form, server and folder, and drives copies of the updater from
 * outside through process handles and window messages. In-process tests press the button
 * synchronously, while process tests start a copy, poll for its dialog, then wait for its end. The
 * polling loops look before they sleep, so a time-out of zero still gets one look.
 */
#include "AppFixture.h"

namespace app_testing {

void DialogTest::SetUp() {
    server = std::make_unique<TTestServer>(app_paths::kServerPort);
    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    // The same folder that Game() builds names from, so what a test lays down is what the handler
    // works on.
    GameDir = dir.Path();
    TargetExeName = "dravik.exe";
    Form1->Show();
}

void DialogTest::TearDown() {
    delete Form1;
    Form1 = nullptr;
    server.reset();
}

// A message sent within one thread calls the window procedure directly, so this returns after the
// handler; a posted click would return before it ran.
void DialogTest::Press() { ::SendMessageA(Form1->Button1->Handle(), BM_CLICK, 0, 0); }

TUpdaterProcess::TUpdaterProcess(const std::string& exe, const std::string& arguments, const std::string& currentDir,
                                 WORD show) {
    // The quotes keep a path with blanks, such as one under "jeu dravik", a single argument;
    // unquoted, the child would see argv[0] end at the blank.
    std::string line = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (show != SW_SHOWDEFAULT) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = show;
    }
    if (!::CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          currentDir.empty() ? nullptr : currentDir.c_str(), &si, &pi_))
        ADD_FAILURE() << "cannot start " << exe << ": " << ::GetLastError();
}

TUpdaterProcess::~TUpdaterProcess() {
    if (pi_.hProcess == nullptr) return;
    if (Running()) {
        ::TerminateProcess(pi_.hProcess, 99);
        ::WaitForSingleObject(pi_.hProcess, 10000);
    }
    ::CloseHandle(pi_.hThread);
    ::CloseHandle(pi_.hProcess);
}

bool TUpdaterProcess::Running() const {
    // A zero wait just polls: a process handle is signalled once the process ends, so a time-out
    // means it still runs.
    return pi_.hProcess != nullptr && ::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD TUpdaterProcess::WaitForExit(DWORD timeoutMs) {
    if (pi_.hProcess == nullptr) return STILL_ACTIVE;
    ::WaitForSingleObject(pi_.hProcess, timeoutMs);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(pi_.hProcess, &code);
    return code;
}

HWND TUpdaterProcess::WaitForDialog(DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    do {
        if (HWND dialog = testing_support::FindTopWindow(pi_.dwProcessId, "TForm1")) return dialog;
        if (!Running()) return nullptr;
        ::Sleep(20);
    } while (::GetTickCount() - start < timeoutMs);
    return nullptr;
}

std::string TextOfWindow(HWND hwnd) {
    char text[1024] = {};
    ::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                          nullptr);
    return text;
}

HWND TUpdaterProcess::ButtonOf(HWND dialog) { return ::FindWindowExA(dialog, nullptr, "BUTTON", nullptr); }

TGameFolder::TGameFolder() : path_(root_.Path() + "jeu dravik\\") {
    ::CreateDirectoryA(path_.c_str(), nullptr);
    if (!::CopyFileA(app_paths::kUpdater, Updater().c_str(), FALSE))
        ADD_FAILURE() << "cannot copy the updater: " << ::GetLastError();
}

void TGameFolder::WriteSettings(const std::string& publisher) {
    testing_support::WriteFile(path_ + "Project2.ini", "[Signature]\r\nPublisher=" + publisher + "\r\n");
}

std::pair<std::string, std::string> WaitForGameRun(const std::string& gameExe, DWORD timeoutMs) {
    const std::string record = gameExe + ".run.txt";
    const DWORD start = ::GetTickCount();
    do {
        // Read again until whole: a reader can meet the record while the game still holds it.
        const std::string text = testing_support::ReadFile(record);
        const auto first = text.find('\n');
        const auto second = first == std::string::npos ? first : text.find('\n', first + 1);
        // With "ab\ncd\n", first is 2 and second is 5, which gives "ab" and substr(3, 2) = "cd"; a
        // missing second line end means the record is not whole yet.
        if (second != std::string::npos) return {text.substr(0, first), text.substr(first + 1, second - first - 1)};
        ::Sleep(20);
    } while (::GetTickCount() - start < timeoutMs);
    return {};
}

}  // namespace app_testing
