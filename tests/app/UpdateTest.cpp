/*
 * Runs whole updates inside the test process: a test lays files in the game folder, scripts the
 * server's answer, presses the button, then compares files, boxes, status text and requests. The
 * parameter tables cover the backup step, refused target names and server answers; later tests
 * cover transfers in progress, where a second thread plays the user because Press() blocks its
 * caller. The button handler makes the backup first and downloads after, so a failed backup shows
 * as a missing request and an unchanged folder.
 */
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "AppFixture.h"
#include "Texts.h"

namespace app_testing {
namespace {

using testing_support::Pattern;
using testing_support::PatternBytes;
using testing_support::Pause;
using testing_support::ReadFile;
using testing_support::Send;
using testing_support::TBoxWatcher;
using testing_support::WriteFile;

// The body length matches the header, so the transfer itself is complete and the status line alone
// makes the update fail.
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 512\r\n\r\n" + std::string(512, 'x');
const char kFolder[] = "<folder>";

std::string Signed() { return ReadFile(fixtures::kTestGameSignedA); }
std::string Title() { return Application->Title(); }
std::string ErrorBox(const std::string& message) { return texts::SErrorPrefix + message; }

// The folder's state: each name to its bytes, kFolder for a folder, nullopt for nothing.
using TFolderState = std::map<std::string, std::optional<std::string>>;

// Entries with nullopt are skipped: they create nothing and remove nothing, and gain their meaning
// in ExpectState().
void Lay(const std::string& dir, const TFolderState& state) {
    for (const auto& [name, content] : state) {
        if (!content) continue;
        if (*content == kFolder)
            ::CreateDirectoryA((dir + name).c_str(), nullptr);
        else
            WriteFile(dir + name, *content);
    }
}

// Names missing from the map are not looked at, so a file that must be gone has to be listed with
// nullopt.
void ExpectState(const std::string& dir, const TFolderState& state) {
    for (const auto& [name, content] : state) {
        const DWORD attributes = ::GetFileAttributesA((dir + name).c_str());
        if (!content) {
            EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES) << name << " exists";
        } else if (*content == kFolder) {
            EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << name << " is no folder";
        } else {
            EXPECT_EQ(ReadFile(dir + name), *content) << name;
        }
    }
}

struct BackupCase {
    const char* what;
    std::string target;
    // Functions, not values, so that Signed() reads its fixture while the test runs and not when
    // the table is built.
    std::function<TFolderState()> before;
    std::function<void(const std::string& dir)> hinder;  // what stands in the way, if anything
    std::function<TFolderState()> after;
    bool downloads;      // a GET was made
    bool moveFails;      // the failure box, and the first status text stays
};

class BackupTest : public DialogTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(BackupTest, MovesTheTargetAsideOnlyWhereThatLosesNothing) {
    const BackupCase& c = GetParam();
    // A 404 stops the update after the backup step and the creation of an empty dravik.exe, which
    // leaves the backup's result to be looked at on its own.
    server->Answer({Send(kNotFound)});
    TargetExeName = c.target;
    Lay(dir.Path(), c.before());
    // Comes after Lay(), since the read-only mark and the open handle need a file that is already
    // there.
    if (c.hinder) c.hinder(dir.Path());
    TBoxWatcher boxes(Title());
    Press();

    ExpectState(dir.Path(), c.after());
    EXPECT_EQ(server->Requests().size(), c.downloads ? 1u : 0u);
    if (c.moveFails) {
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{texts::SFailure}));
        EXPECT_EQ(Status(), texts::SDeletingBackup);
    } else {
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{ErrorBox("HTTP/1.1 404 Not Found")}));
        EXPECT_EQ(Status(), texts::SFailure);
    }
}

// Holds a file open, shared with readers only, until the process ends.
void HoldOpen(const std::string& path) {
    ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// With both files there, the content of the target decides: a signed game replaces the older
// backup, while "cut transfer" is thrown away and the signed backup stays. Without a backup even
// an unsigned target is moved. The empty dravik.exe in the expected states is the download file,
// created for the GET and left without the 404's body. In the failing cases the states before and
// after match, so nothing is left half done.
INSTANTIATE_TEST_SUITE_P(
    FolderStates, BackupTest,
    ::testing::Values(
        BackupCase{"no target, an older backup: the backup stays", "dravik.exe",
                   [] { return TFolderState{{"DravikAncien.exe", "older"}}; }, nullptr,
                   [] { return TFolderState{{"DravikAncien.exe", "older"}, {"dravik.exe", ""}}; }, true, false},
        BackupCase{"a target and no backup: moved", "dravik.exe",
                   [] { return TFolderState{{"dravik.exe", "unsigned game"}}; }, nullptr,
                   [] { return TFolderState{{"DravikAncien.exe", "unsigned game"}, {"dravik.exe", ""}}; }, true, false},
        BackupCase{"a signed target replaces the older backup", "dravik.exe",
                   [] { return TFolderState{{"dravik.exe", Signed()}, {"DravikAncien.exe", "older"}}; }, nullptr,
                   [] { return TFolderState{{"DravikAncien.exe", Signed()}, {"dravik.exe", ""}}; }, true, false},
        BackupCase{"the leftover of a failed update does not push the backup out", "dravik.exe",
                   [] { return TFolderState{{"dravik.exe", "cut transfer"}, {"DravikAncien.exe", Signed()}}; },
                   nullptr, [] { return TFolderState{{"DravikAncien.exe", Signed()}, {"dravik.exe", ""}}; }, true,
                   false},
        BackupCase{"a folder in place of the target counts as none", "jeu.exe",
                   [] { return TFolderState{{"jeu.exe", kFolder}, {"DravikAncien.exe", "older"}}; }, nullptr,
                   [] { return TFolderState{{"jeu.exe", kFolder}, {"DravikAncien.exe", "older"}, {"dravik.exe", ""}}; },
                   true, false},
        BackupCase{"a read-only older backup: the move fails", "dravik.exe",
                   [] { return TFolderState{{"dravik.exe", Signed()}, {"DravikAncien.exe", "older"}}; },
                   [](const std::string& d) {
                       ::SetFileAttributesA((d + "DravikAncien.exe").c_str(), FILE_ATTRIBUTE_READONLY);
                   },
                   [] { return TFolderState{{"dravik.exe", Signed()}, {"DravikAncien.exe", "older"}}; }, false, true},
        BackupCase{"a folder in place of the backup: the move fails", "dravik.exe",
                   [] { return TFolderState{{"dravik.exe", "game"}, {"DravikAncien.exe", kFolder}}; }, nullptr,
                   [] { return TFolderState{{"dravik.exe", "game"}, {"DravikAncien.exe", kFolder}}; }, false, true},
        BackupCase{"a target held open: the move fails", "dravik.exe",
                   [] { return TFolderState{{"dravik.exe", "game"}}; },
                   [](const std::string& d) { HoldOpen(d + "dravik.exe"); },
                   [] { return TFolderState{{"dravik.exe", "game"}, {"DravikAncien.exe", std::nullopt}}; }, false,
                   true},
        BackupCase{"another target name: that file is the backup", "jeu 2.exe",
                   [] { return TFolderState{{"jeu 2.exe", "other game"}, {"dravik.exe", "kept?"}}; }, nullptr,
                   [] {
                       // The name given picks what is backed up, not where the download goes:
                       // dravik.exe is written over, so "kept?" is lost.
                       return TFolderState{
                           {"jeu 2.exe", std::nullopt}, {"DravikAncien.exe", "other game"}, {"dravik.exe", ""}};
                   },
                   true, false},
        BackupCase{"the backup's own name, in any case, is left where it is", "dravikANCIEN.EXE",
                   [] { return TFolderState{{"DravikAncien.exe", "older"}}; }, nullptr,
                   [] { return TFolderState{{"DravikAncien.exe", "older"}, {"dravik.exe", ""}}; }, true, false},
        BackupCase{"the backup's name with a trailing dot is the backup too", "DravikAncien.exe.",
                   [] { return TFolderState{{"DravikAncien.exe", "older"}}; }, nullptr,
                   [] { return TFolderState{{"DravikAncien.exe", "older"}, {"dravik.exe", ""}}; }, true, false}));

class RefusedNameTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedNameTest, TouchesNothingOutsideTheGameFolder) {
    // A file the name could reach, one folder up.
    const std::string outside = dir.Path() + "dehors\\";
    ::CreateDirectoryA(outside.c_str(), nullptr);
    // One level down, so that ..\dravik.exe leads to a file the test owns and can check for
    // changes.
    GameDir = outside;
    WriteFile(dir.Path() + "dravik.exe", "elsewhere");
    WriteFile(outside + "dravik.exe", "game");
    TargetExeName = GetParam();
    TBoxWatcher boxes(Title());
    Press();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{texts::SFailure}));
    EXPECT_EQ(Status(), texts::SDeletingBackup);
    EXPECT_EQ(ReadFile(dir.Path() + "dravik.exe"), "elsewhere");
    EXPECT_EQ(ReadFile(outside + "dravik.exe"), "game");
    EXPECT_FALSE(testing_support::Exists(outside + "DravikAncien.exe"));
    EXPECT_TRUE(server->Requests().empty());
}

// Each name leaves the folder or is no plain file in it: parent steps with either slash, a full
// path, a drive-relative C:dravik.exe, a stream after the colon, wildcards that could match the
// game itself, and the two dot folders.
INSTANTIATE_TEST_SUITE_P(Names, RefusedNameTest,
                         ::testing::Values("..\\dravik.exe", "../dravik.exe", "C:\\Windows\\notepad.exe", "C:dravik.exe",
                                           "dravik.exe:flux", "*.exe", "dravik.ex?", ".", ".."));

TEST(IsPlainFileName, AcceptsOnlyNamesOfTheFolder) {
    for (const char* name : {"dravik.exe", "jeu 2.exe", "DravikAncien.exe", "...exe", "\xe9t\xe9.exe"})
        EXPECT_TRUE(unit1::IsPlainFileName(name)) << name;
    for (const char* name : {"", ".", "..", "a\\b", "a/b", "c:x", "*", "?.exe"})
        EXPECT_FALSE(unit1::IsPlainFileName(name)) << name;
}

// An empty boxes list means a failure told by the status text alone; file is what dravik.exe holds
// afterwards, cut or whole.
struct DownloadCase {
    const char* what;
    std::vector<testing_support::TStep> answer;
    std::vector<std::string> boxes;
    std::string file;
    int barMax, barPosition;
};

class DownloadTest : public DialogTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadTest, ReportsTheOutcomeAndKeepsTheDialogOpen) {
    const DownloadCase& c = GetParam();
    server->Answer(c.answer);
    WriteFile(Game("dravik.exe"), "older game");
    TBoxWatcher boxes(Title());
    Press();
    EXPECT_EQ(boxes.Texts(), c.boxes);
    EXPECT_EQ(Status(), texts::SFailure);
    EXPECT_EQ(ReadFile(Game("dravik.exe")), c.file);
    EXPECT_EQ(ReadFile(Game("DravikAncien.exe")), "older game");
    EXPECT_EQ(Form1->ProgressBar1->Max(), c.barMax);
    EXPECT_EQ(Form1->ProgressBar1->Position(), c.barPosition);
    ASSERT_EQ(server->Requests().size(), 1u);
    // The whole request is compared, so a change in header order or an extra header fails too.
    EXPECT_EQ(server->Requests()[0],
              "GET /dravik.exe HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app_paths::kServerPort) +
                  "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
    EXPECT_FALSE(Application->Terminated());
}

const std::string kBody = PatternBytes(70000);

// Max takes the declared length, or 0 when there is none. Position counts body bytes as they come
// off the connection, chunk framing included: "5\r\n" 3, "abcde" 5, "\r\n" 2, "3\r\n" 3 and "fg" 2
// make 15, though the file gets just 7 bytes. The 404's 512 bytes move the bar but do not reach
// the file. A body without a length ends when the connection closes, so "not a game" is complete
// with 10.
INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadTest,
    ::testing::Values(
        DownloadCase{"404 with a body", {Send(kNotFound)}, {"Erreur : HTTP/1.1 404 Not Found"}, "", 512, 512},
        DownloadCase{"a redirect is not followed",
                     {Send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 0\r\n\r\n")},
                     {"Erreur : HTTP/1.1 302 Found"}, "", 0, 0},
        DownloadCase{"a body cut under its length fails",
                     {Send("HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\n"), Send(kBody.substr(0, 40000))},
                     {"Erreur : Connection Closed Gracefully."}, kBody.substr(0, 40000), 70000, 40000},
        DownloadCase{"a cut chunked body fails",
                     {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n3\r\nfg")},
                     {"Erreur : Connection Closed Gracefully."}, "abcdefg", 0, 15},
        DownloadCase{"a complete unsigned file is not started",
                     {Send("HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\n"), Pattern(70000)}, {}, kBody, 70000,
                     70000},
        DownloadCase{"an interim answer is read past",
                     {Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nnot a game")}, {}, "not a game", 0,
                     10}));

TEST_F(DialogTest, ARefusedConnectionIsReportedInEnglish) {
    // With the server gone nothing listens on its port, and connecting gives Winsock error 10061.
    server.reset();
    TBoxWatcher boxes(Title());
    Press();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Erreur : Socket Error # 10061\r\nConnection refused."}));
    EXPECT_EQ(Status(), texts::SFailure);
}

TEST_F(DialogTest, ADownloadFileThatCannotBeCreatedGoesToTheErrorBox) {
    WriteFile(Game("DravikAncien.exe"), "backup");
    ::CreateFileA(Game("dravik.exe").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                  0, nullptr);  // held by "another program" until the test ends
    // No file has this name, so the backup step passes over the held dravik.exe and the attempt
    // gets as far as creating the download file.
    TargetExeName = "absent.exe";
    TBoxWatcher boxes(Title());
    Press();
    const auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string prefix = "Impossible de cr\xe9" "er le fichier \"" + Game("dravik.exe") + "\". ";
    EXPECT_EQ(texts[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(texts[0].back(), '.');
    // The local variable texts does not get in the way: a name before :: is looked up among
    // namespaces, types and templates, so this still means the namespace.
    EXPECT_EQ(Status(), texts::SDownloading);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_EQ(ReadFile(Game("DravikAncien.exe")), "backup");
}

// A body that trickles in for a while, then is cut: the update fails.
std::vector<testing_support::TStep> Trickle() {
    // 15 steps of 1000 bytes give 15000 of the promised 100000, and 15 pauses of 100 ms keep the
    // transfer going for about 1.5 s, longer than the 300 and 400 ms the tests wait before they
    // step in.
    std::vector<testing_support::TStep> steps{Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")};
    for (int i = 0; i < 15; ++i) {
        steps.push_back(Send(std::string(1000, 'a')));
        steps.push_back(Pause(100));
    }
    return steps;
}

TEST_F(DialogTest, APressDuringTheTransferStartsNothingAndTheWindowAnswers) {
    server->Answer(Trickle());
    WriteFile(Game("dravik.exe"), Signed());
    WriteFile(Game("DravikAncien.exe"), "older");
    HWND dialog = Form1->Handle();
    HWND button = Form1->Button1->Handle();
    bool answered = false;
    std::thread user([&] {
        ::Sleep(400);
        DWORD_PTR result;
        // WM_NULL does nothing, but a send from another thread succeeds only once the window's
        // thread takes messages, so an answer proves that the transfer does not block it.
        answered = ::SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        ::PostMessageA(button, BM_CLICK, 0, 0);
        ::PostMessageA(button, BM_CLICK, 0, 0);
    });
    TBoxWatcher boxes(Title());
    Press();
    // Joining before answered is read makes the other thread's write visible here without a lock.
    user.join();
    EXPECT_TRUE(answered);
    // The clicks were posted during the transfer; a count of 2 would mean that one of them began
    // another update.
    EXPECT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(ReadFile(Game("DravikAncien.exe")), Signed());
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Erreur : Connection Closed Gracefully."}));
}

TEST_F(DialogTest, ACloseDuringTheTransferEndsTheApplicationAfterIt) {
    server->Answer(Trickle());
    HWND dialog = Form1->Handle();
    std::thread user([&] {
        ::Sleep(300);
        ::PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    Press();  // the failure box goes at once: nobody presses OK here
    user.join();
    EXPECT_EQ(Status(), texts::SFailure);
    // The close asked for in mid-transfer must not destroy the window under the running handler;
    // the end of the application is checked after the queue has been worked off.
    EXPECT_TRUE(::IsWindow(dialog));
    Application->ProcessMessages();
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(DialogTest, ASecondAttemptSendsBackTheCookiesOfTheFirst) {
    server->Answer({Send("HTTP/1.1 404 Not Found\r\nSet-Cookie: session=abc; Path=/\r\nContent-Length: 0\r\n\r\n")});
    TBoxWatcher boxes(Title());
    Press();
    Press();
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
    // The blank line in the searched text makes Cookie the last header, and shows that the Path
    // attribute is not sent back.
    EXPECT_NE(requests[1].find("\r\nCookie: session=abc\r\n\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

}  // namespace
}  // namespace app_testing
