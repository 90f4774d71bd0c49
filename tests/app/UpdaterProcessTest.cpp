// The real executable, copied into a game folder and started as a player would.
#include <windows.h>

#include "AppFixture.h"

namespace app_testing {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Processes are locals of the test bodies, so their destructors end them before this folder and
// server are destroyed.
class UpdaterProcessTest : public ::testing::Test {
protected:
    TGameFolder game;
    TTestServer server{app_paths::kServerPort};
};

TEST_F(UpdaterProcessTest, ASecondStartEndsAtOnceAndLeavesTheFirstAlone) {
    TUpdaterProcess first(game.Updater(), "");
    HWND dialog = first.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    TUpdaterProcess second(game.Updater(), "");
    EXPECT_EQ(second.WaitForExit(), 0u);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(::IsWindowVisible(dialog));
    ::PostMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(), 0u);
    EXPECT_TRUE(server.Requests().empty());
    // The name is free again once the first has ended.
    TUpdaterProcess third(game.Updater(), "");
    EXPECT_NE(third.WaitForDialog(), nullptr);
}

TEST_F(UpdaterProcessTest, AnyHolderOfTheMutexKeepsItOutButAnEventOfThatNameDoesNot) {
    {
        // The block ends the mutex before the event is made: these kernel objects share one set of
        // names, so CreateEventA would fail while a mutex of that name exists.
        THandleOwner mutex(::CreateMutexA(nullptr, FALSE, "project_omnisal"));
        TUpdaterProcess blocked(game.Updater(), "");
        EXPECT_EQ(blocked.WaitForExit(), 0u);
    }
    // With an event under the name, an attempt to create the mutex fails instead of finding one,
    // and the updater must start all the same.
    THandleOwner event(::CreateEventA(nullptr, TRUE, FALSE, "project_omnisal"));
    TUpdaterProcess runs(game.Updater(), "");
    EXPECT_NE(runs.WaitForDialog(), nullptr);
}

TEST_F(UpdaterProcessTest, TheWholeUpdateBacksUpDownloadsStartsTheGameAndEnds) {
    const std::string signedGame = ReadFile(fixtures::kTestGameSignedA);
    WriteFile(game.File("dravik.exe"), "old game");
    server.AnswerFile(signedGame);
    // Started through a relative path, from the folder above the game's.
    char here[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof here, here);
    ::SetCurrentDirectoryA((game.Path() + "..").c_str());
    // CreateProcessA looks up a relative program path from the caller's folder, not from the
    // currentDir argument, so the test moves there for the start and goes back right after.
    TUpdaterProcess updater("jeu dravik\\Project2.exe", "", game.Path() + "..");
    ::SetCurrentDirectoryA(here);
    HWND dialog = updater.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    ::PostMessageA(TUpdaterProcess::ButtonOf(dialog), BM_CLICK, 0, 0);
    EXPECT_EQ(updater.WaitForExit(), 0u);
    EXPECT_EQ(ReadFile(game.File("DravikAncien.exe")), "old game");
    EXPECT_EQ(ReadFile(game.File("dravik.exe")), signedGame);
    // The game writes its record on its own time, possibly after the updater has ended, so it is
    // waited for.
    const auto [parameters, folder] = WaitForGameRun(game.File("dravik.exe"));
    // The updater's own path, blanks and all, without quotes.
    EXPECT_EQ(parameters, game.Updater());
    EXPECT_EQ(folder + "\\", game.Path());
}

TEST_F(UpdaterProcessTest, StartedMinimisedItIsCentredWhenFirstRestored) {
    TUpdaterProcess updater(game.Updater(), "", "", SW_SHOWMINNOACTIVE);
    HWND dialog = updater.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(::IsIconic(dialog));
    ::SendMessageA(dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
    const DWORD start = ::GetTickCount();
    while (::IsIconic(dialog) && ::GetTickCount() - start < 10000) ::Sleep(20);
    // While minimised, a window's rectangle is its parked position, so the check has to follow the
    // restore.
    RECT r;
    ::GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, unit1::CentredEdge(::GetSystemMetrics(SM_CXSCREEN), r.right - r.left));
    EXPECT_EQ(r.top, unit1::CentredEdge(::GetSystemMetrics(SM_CYSCREEN), r.bottom - r.top));
}

TEST_F(UpdaterProcessTest, OnlyTheFirstArgumentNamesTheTarget) {
    WriteFile(game.File("dravik 2.exe"), "named game");
    WriteFile(game.File("x"), "x");
    server.AnswerFile("unsigned");
    // The inner quotes keep dravik 2.exe one argument; x is a real file, so a move of it would be
    // noticed.
    TUpdaterProcess updater(game.Updater(), "\"dravik 2.exe\" x y");
    HWND dialog = updater.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    ::PostMessageA(TUpdaterProcess::ButtonOf(dialog), BM_CLICK, 0, 0);
    // The target's disappearance marks the backup step, which runs in the other process and cannot
    // be waited for directly.
    const DWORD start = ::GetTickCount();
    while (testing_support::Exists(game.File("dravik 2.exe")) && ::GetTickCount() - start < 20000) ::Sleep(20);
    EXPECT_EQ(ReadFile(game.File("DravikAncien.exe")), "named game");
    EXPECT_EQ(ReadFile(game.File("x")), "x");
    // Rejected by the check: the dialog stays open.
    ::Sleep(500);
    EXPECT_TRUE(updater.Running());
}

struct LaunchCase {
    const char* what;
    const char* served;                   // a fixture file
    // nullopt writes no settings file and leaves the built-in publisher in force; an empty string
    // writes a Publisher key without a value, which lets nothing start.
    std::optional<std::string> settings;  // the Publisher key of Project2.ini, when there is one
    bool starts;
};

class LaunchTest : public UpdaterProcessTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, StartsOnlyAGameSignedByThePublisher) {
    const LaunchCase& c = GetParam();
    if (c.settings) game.WriteSettings(*c.settings);
    server.AnswerFile(ReadFile(c.served));
    TUpdaterProcess updater(game.Updater(), "");
    HWND dialog = updater.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    ::PostMessageA(TUpdaterProcess::ButtonOf(dialog), BM_CLICK, 0, 0);
    if (c.starts) {
        EXPECT_EQ(updater.WaitForExit(), 0u);
        EXPECT_EQ(WaitForGameRun(game.File("dravik.exe")).first, game.Updater());
    } else {
        // The file stays, unstarted, and the dialog stays open.
        const DWORD start = ::GetTickCount();
        // Waits until the whole download is on disk before the 1.5 s below begin, otherwise a slow
        // transfer could pass for a refused start.
        while (ReadFile(game.File("dravik.exe")) != ReadFile(c.served) && ::GetTickCount() - start < 20000)
            ::Sleep(20);
        // A refused game must leave the updater open, so the time-out is the expected result; a
        // real exit code would mean it went on.
        EXPECT_EQ(updater.WaitForExit(1500), static_cast<DWORD>(STILL_ACTIVE));
        EXPECT_FALSE(testing_support::Exists(game.File("dravik.exe.run.txt")));
        EXPECT_TRUE(::IsWindowVisible(dialog));
    }
}

// The pin that matches stands second, after a comma with blanks around it, so the case passes only
// if the list is read to its end and the blanks are ignored.
const std::string kPins = std::string(fixtures::kPinB) + " , " + fixtures::kPinA;

// The renewed file passes with the built-in identity, so the pin follows the key and not one
// certificate. substr(1) drops the first character, which leaves an identity that must match
// nothing instead of falling back to the built-in one, under which this file would start.
INSTANTIATE_TEST_SUITE_P(
    Files, LaunchTest,
    ::testing::Values(LaunchCase{"signed by the built-in publisher", fixtures::kTestGameSignedA, std::nullopt, true},
                      LaunchCase{"renewed on the same key", fixtures::kTestGameSignedARenewed, std::nullopt, true},
                      LaunchCase{"signed by another publisher", fixtures::kTestGameSignedB, std::nullopt, false},
                      LaunchCase{"unsigned", fixtures::kTestGameUnsigned, std::nullopt, false},
                      LaunchCase{"modified after signing", fixtures::kTestGameModifiedA, std::nullopt, false},
                      LaunchCase{"the settings file names another publisher", fixtures::kTestGameSignedA,
                                 std::string(fixtures::kPinB), false},
                      LaunchCase{"the settings file names that publisher", fixtures::kTestGameSignedB,
                                 std::string(fixtures::kPinB), true},
                      LaunchCase{"one of several pins", fixtures::kTestGameSignedA, kPins, true},
                      LaunchCase{"an empty identity lets nothing pass", fixtures::kTestGameSignedA, std::string(),
                                 false},
                      LaunchCase{"a malformed identity lets nothing pass", fixtures::kTestGameSignedA,
                                 std::string(fixtures::kPinA).substr(1), false}));

// The library carries the game's signature, so it passes the check and fails at the start itself;
// the updater must then end with 0 as after a good start, not stay open as after a refused
// signature.
TEST_F(UpdaterProcessTest, AStartTheShellRefusesStillEndsTheUpdater) {
    server.AnswerFile(ReadFile(app_paths::kNotAProgram));
    TUpdaterProcess updater(game.Updater(), "");
    HWND dialog = updater.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    ::PostMessageA(TUpdaterProcess::ButtonOf(dialog), BM_CLICK, 0, 0);
    EXPECT_EQ(updater.WaitForExit(), 0u);
}

}  // namespace
}  // namespace app_testing
