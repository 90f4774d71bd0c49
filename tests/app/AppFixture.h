// Fixtures of the updater's tests: the real dialog in this process, a game folder of
// its own, the tests' game server, and copies of the real updater started as processes.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppPaths.h"
#include "Fixtures.h"
#include "TestServer.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace app_testing {

using testing_support::TTempDir;
using testing_support::TTestServer;

// The dialog made from its real description, working on a temporary game folder.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Presses the button as the user does and returns once the handler has ended.
    void Press();
    std::string Status() const { return Form1->Label1->Caption(); }
    std::string Game(const std::string& name) const { return dir.Path() + name; }

    TTempDir dir;
    std::unique_ptr<TTestServer> server;
};

// A started copy of the updater; ends it if the test has not.
class TUpdaterProcess {
public:
    // show: the show state handed over at start, as a shortcut would; SW_SHOWDEFAULT for none.
    TUpdaterProcess(const std::string& exe, const std::string& arguments, const std::string& currentDir = "",
                    WORD show = SW_SHOWDEFAULT);
    ~TUpdaterProcess();
    TUpdaterProcess(const TUpdaterProcess&) = delete;
    TUpdaterProcess& operator=(const TUpdaterProcess&) = delete;

    // The dialog of this process, once it is visible (null after the time-out).
    HWND WaitForDialog(DWORD timeoutMs = 20000);
    // The exit code, or STILL_ACTIVE after the time-out.
    DWORD WaitForExit(DWORD timeoutMs = 20000);
    bool Running() const;
    DWORD Id() const { return pi_.dwProcessId; }

    // The dialog's button, found from another process as a user's tools would.
    static HWND ButtonOf(HWND dialog);

private:
    PROCESS_INFORMATION pi_{};
};

// A game folder holding a copy of the test updater (its path holds blanks).
class TGameFolder {
public:
    TGameFolder();
    const std::string& Path() const { return path_; }
    std::string Updater() const { return path_ + "Project2.exe"; }
    std::string File(const std::string& name) const { return path_ + name; }
    void WriteSettings(const std::string& publisher);

private:
    TTempDir root_;
    std::string path_;
};

// Waits for the test game's record of how it was started: {parameters, current folder}.
std::pair<std::string, std::string> WaitForGameRun(const std::string& gameExe, DWORD timeoutMs = 20000);

std::string TextOfWindow(HWND hwnd);

}  // namespace app_testing
