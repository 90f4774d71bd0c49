// Every way an update can fail, caused on the real test updater in a game folder of its own,
// then a second attempt: after every step the old game must still be in the folder.
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <optional>
#include <thread>

#include "AppFixture.h"
#include "Handles.h"

namespace app_testing {
namespace {

using testing_support::BoxText;
using testing_support::Pattern;
using testing_support::Pause;
using testing_support::ReadFile;
using testing_support::Send;
using testing_support::TStep;
using testing_support::WriteFile;

const char kGame[] = "dravik.exe";
const char kBackup[] = "DravikAncien.exe";

const std::string& OldGame() {
    static const std::string bytes = ReadFile(fixtures::kTestGameSignedA);
    return bytes;
}

// What the game server does with the attempt's request.
enum class Answer {
    Good,  // the signed game, whole
    NotFound,
    ServerError,
    Redirect,
    NotModified,
    GarbageStatus,
    CutBody,
    CutChunked,
    CutStatus,
    Refused,  // no server at all
    Unsigned,
    SignedByB,
    ModifiedAfterSigning,
    SlowGood,  // the signed game in slices, for about two seconds
    SlowCut,   // half of it in slices, then the connection closes
};

std::string Head(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::vector<TStep> Whole(const std::string& body) { return {Send(Head(body.size()) + body)}; }

std::vector<TStep> Slices(const std::string& body, std::size_t sent) {
    std::vector<TStep> steps{Send(Head(body.size()))};
    const std::size_t slice = body.size() / 12 + 1;
    for (std::size_t at = 0; at < sent; at += slice) {
        steps.push_back(Pause(150));
        steps.push_back(Send(body.substr(at, std::min(slice, sent - at))));
    }
    return steps;
}

std::optional<std::vector<TStep>> Script(Answer answer) {
    const std::string& game = OldGame();
    switch (answer) {
        case Answer::Good:
            return Whole(game);
        case Answer::NotFound:
            return {{Send("HTTP/1.1 404 Not Found\r\nContent-Length: 512\r\n\r\n"), Pattern(512)}};
        case Answer::ServerError:
            return {{Send("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\noops!")}};
        case Answer::Redirect:
            return {{Send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:47811/elsewhere.exe\r\n"
                          "Content-Length: 0\r\n\r\n")}};
        case Answer::NotModified:
            return {{Send("HTTP/1.1 304 Not Modified\r\n\r\n")}};
        case Answer::GarbageStatus:
            return {{Send("garbage\r\n\r\n" + game)}};
        case Answer::CutBody:
            return {{Send(Head(game.size()) + game.substr(0, game.size() / 2))}};
        case Answer::CutChunked:
            return {{Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n" + game.substr(0, 0x10000) +
                          "\r\n10000\r\n" + game.substr(0x10000, 0x8000))}};
        case Answer::CutStatus:
            return {{Send("HTTP/1.1 20")}};
        case Answer::Refused:
            return std::nullopt;
        case Answer::Unsigned:
            return Whole(ReadFile(fixtures::kTestGameUnsigned));
        case Answer::SignedByB:
            return Whole(ReadFile(fixtures::kTestGameSignedB));
        case Answer::ModifiedAfterSigning:
            return Whole(ReadFile(fixtures::kTestGameModifiedA));
        case Answer::SlowGood:
            return Slices(game, game.size());
        case Answer::SlowCut:
            return Slices(game, game.size() / 2);
    }
    return std::nullopt;
}

// How the game folder stands in the way, laid out before the updater starts.
enum class Hindrance {
    None,              // the old game as dravik.exe, nothing else
    HeldGame,          // the old game as dravik.exe, held open by a running program
    HeldLeftover,      // the old game already backed up; a leftover dravik.exe held open
    ReadOnlyBackup,    // an older read-only DravikAncien.exe beside the old game
    BackupFolder,      // a folder named DravikAncien.exe
    ReadOnlyGame,      // the old game as a read-only dravik.exe
    GameFolder,        // the old game already backed up; a folder named dravik.exe
};

// What the user (or the system) does once the transfer runs.
enum class Action { None, PressAgain, Close, SecondUpdater, Kill };

// The second attempt: the first one's answer and hindrance again, or the whole signed game
// with the hindrance lifted (holds released, read-only cleared, the folder removed).
enum class Second { Again, Good };

// How an attempt ends.
enum class End {
    Stays,   // failure: the dialog stays open, nothing started
    Starts,  // the game started with the updater's path, the updater ended with 0
    Ends,    // the updater ended with 0 and started nothing
    Killed,
    Failed,  // ended with another code
};

struct Outcome {
    const char* box;  // the start of the one message box's text; null: no box
    std::size_t requests;
    End end;
};

// How long an updater that is ending takes to be gone once its press has returned.
constexpr DWORD kEndingMs = 1000;

// A box that may or may not be seen: one taken down by the updater itself at once.
const char kAnyBox[] = "*";

const Outcome kStarted{nullptr, 1, End::Starts};
const char kFailureBox[] = "\xc9" "chec, red\xe9" "marrez l'ordinateur et essayez de nouveau !";
const char kCreateFailedBox[] = "Impossible de cr\xe9" "er le fichier \"";
const char kClosedBox[] = "Erreur : Connection Closed Gracefully.";

struct FaultCase {
    const char* name;
    Answer answer;  // of the first attempt
    Hindrance hindrance;
    Action during;
    Second second;
    Outcome first;  // the second's: the same again, or kStarted after a good one
};

const FaultCase kCases[] = {
    // The server's faults.
    {"404 with a body", Answer::NotFound, Hindrance::None, Action::None, Second::Good,
     {"Erreur : HTTP/1.1 404 Not Found", 1, End::Stays}},
    {"500", Answer::ServerError, Hindrance::None, Action::None, Second::Again,
     {"Erreur : HTTP/1.1 500 Internal Server Error", 1, End::Stays}},
    {"302 with a Location", Answer::Redirect, Hindrance::None, Action::None, Second::Good,
     {"Erreur : HTTP/1.1 302 Found", 1, End::Stays}},
    {"304", Answer::NotModified, Hindrance::None, Action::None, Second::Good,
     {"Erreur : HTTP/1.1 304 Not Modified", 1, End::Stays}},
    {"a garbage status line", Answer::GarbageStatus, Hindrance::None, Action::None, Second::Good,
     {"Erreur : garbage", 1, End::Stays}},
    {"a body cut under its Content-Length", Answer::CutBody, Hindrance::None, Action::None, Second::Good,
     {kClosedBox, 1, End::Stays}},
    {"a chunked body cut", Answer::CutChunked, Hindrance::None, Action::None, Second::Again,
     {kClosedBox, 1, End::Stays}},
    {"the status line cut", Answer::CutStatus, Hindrance::None, Action::None, Second::Good,
     {kClosedBox, 1, End::Stays}},
    {"a refused connection", Answer::Refused, Hindrance::None, Action::None, Second::Again,
     {"Erreur : Socket Error # 10061\r\nConnection refused.", 0, End::Stays}},
    {"a complete unsigned body", Answer::Unsigned, Hindrance::None, Action::None, Second::Good,
     {nullptr, 1, End::Stays}},
    {"signed by another publisher", Answer::SignedByB, Hindrance::None, Action::None, Second::Again,
     {nullptr, 1, End::Stays}},
    {"modified after signing", Answer::ModifiedAfterSigning, Hindrance::None, Action::None, Second::Good,
     {nullptr, 1, End::Stays}},
    // The folder's.
    {"a read-only older backup", Answer::Good, Hindrance::ReadOnlyBackup, Action::None, Second::Again,
     {kFailureBox, 0, End::Stays}},
    {"a folder named DravikAncien.exe", Answer::Good, Hindrance::BackupFolder, Action::None, Second::Good,
     {kFailureBox, 0, End::Stays}},
    {"dravik.exe held open by a running program", Answer::Good, Hindrance::HeldGame, Action::None, Second::Good,
     {kFailureBox, 0, End::Stays}},
    {"a leftover dravik.exe held open", Answer::Good, Hindrance::HeldLeftover, Action::None, Second::Good,
     {kCreateFailedBox, 0, End::Stays}},
    {"a read-only dravik.exe, then a 500", Answer::ServerError, Hindrance::ReadOnlyGame, Action::None, Second::Good,
     {"Erreur : HTTP/1.1 500 Internal Server Error", 1, End::Stays}},
    {"a folder named dravik.exe", Answer::Good, Hindrance::GameFolder, Action::None, Second::Again,
     {kCreateFailedBox, 0, End::Stays}},
    // The user's and the system's, while the transfer runs.
    {"a second press during a slow transfer", Answer::SlowGood, Hindrance::None, Action::PressAgain, Second::Good,
     kStarted},
    {"a second press during a slow transfer that fails", Answer::SlowCut, Hindrance::None, Action::PressAgain,
     Second::Good, {kClosedBox, 1, End::Stays}},
    {"a close during a slow transfer", Answer::SlowGood, Hindrance::None, Action::Close, Second::Good, kStarted},
    {"a close during a slow transfer that fails", Answer::SlowCut, Hindrance::None, Action::Close, Second::Good,
     {kAnyBox, 1, End::Ends}},
    {"a second updater started mid-update", Answer::SlowGood, Hindrance::None, Action::SecondUpdater, Second::Good,
     kStarted},
    {"the updater killed mid-transfer", Answer::SlowGood, Hindrance::None, Action::Kill, Second::Good,
     {nullptr, 1, End::Killed}},
};

// The whole file, read beside any other opener that lets us; nothing when none lets us.
std::optional<std::string> ReadShared(const std::string& path) {
    THandleOwner file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    return bytes;
}

// Waits until nobody holds the file (a started game still running from it).
void WaitUntilFree(const std::string& path) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < 10000) {
        THandleOwner file(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (file || ::GetLastError() == ERROR_FILE_NOT_FOUND) return;
        ::Sleep(20);
    }
}

void Kill(const TUpdaterProcess& updater) {
    THandleOwner process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, updater.Id()));
    ::TerminateProcess(process.Get(), 9);
    ::WaitForSingleObject(process.Get(), 10000);
}

// A message box of that process, or null.
HWND BoxOf(DWORD pid) {
    static const std::string caption = "Project2";
    return testing_support::FindTopWindow(pid, "#32770", &caption);
}

// A box text for the report line: UTF-8, its line breaks shown.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') continue;
        if (c == '\n') {
            out += " / ";
        } else if (c >= 0xA0) {  // Windows-1252 and Latin-1 agree from here on
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct TAttempt {
    std::vector<std::string> boxes;
    std::size_t requests = 0;
    End end = End::Stays;
    std::string notes;  // what the action during the transfer saw
};

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override;

    // Checks that the old game is still in the folder, and notes the step when it is not.
    void CheckKept(const std::string& step);
    // Presses the button of the updater's dialog and handles what follows until the press
    // has ended, pressing OK on each box it shows.
    TAttempt Attempt(TUpdaterProcess& updater, HWND dialog, Answer answer, Action during);
    void Lay(Hindrance hindrance);
    void Lift();
    std::unique_ptr<TUpdaterProcess> StartUpdater(HWND& dialog);

    TGameFolder game;
    THandleOwner hold;  // "another program" holding dravik.exe
    std::vector<std::string> lostAt;
    std::unique_ptr<TTestServer> server;
};

int gCases = 0;
int gKept = 0;

void FaultMatrix::SetUp() { ++gCases; }

void FaultMatrix::CheckKept(const std::string& step) {
    const auto game1 = ReadShared(game.File(kGame));
    const auto backup = ReadShared(game.File(kBackup));
    if ((game1 && *game1 == OldGame()) || (backup && *backup == OldGame())) return;
    lostAt.push_back(step);
}

void FaultMatrix::Lay(Hindrance hindrance) {
    const std::string gamePath = game.File(kGame), backupPath = game.File(kBackup);
    const bool backedUp = hindrance == Hindrance::HeldLeftover || hindrance == Hindrance::GameFolder;
    WriteFile(backedUp ? backupPath : gamePath, OldGame());
    switch (hindrance) {
        case Hindrance::HeldGame:
        case Hindrance::HeldLeftover:
            if (backedUp) WriteFile(gamePath, "half a download");
            // As a started program holds its file: read, shared for reading only.
            hold.Reset(::CreateFileA(gamePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
            ASSERT_TRUE(hold.Valid()) << ::GetLastError();
            break;
        case Hindrance::ReadOnlyBackup:
            WriteFile(backupPath, "an older game");
            ::SetFileAttributesA(backupPath.c_str(), FILE_ATTRIBUTE_READONLY);
            break;
        case Hindrance::BackupFolder:
            ASSERT_TRUE(::CreateDirectoryA(backupPath.c_str(), nullptr));
            break;
        case Hindrance::ReadOnlyGame:
            ::SetFileAttributesA(gamePath.c_str(), FILE_ATTRIBUTE_READONLY);
            break;
        case Hindrance::GameFolder:
            ASSERT_TRUE(::CreateDirectoryA(gamePath.c_str(), nullptr));
            break;
        case Hindrance::None:
            break;
    }
}

void FaultMatrix::Lift() {
    hold.Reset();
    for (const char* name : {kGame, kBackup}) {
        ::SetFileAttributesA(game.File(name).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::RemoveDirectoryA(game.File(name).c_str());
    }
}

std::unique_ptr<TUpdaterProcess> FaultMatrix::StartUpdater(HWND& dialog) {
    auto updater = std::make_unique<TUpdaterProcess>(game.Updater(), "");
    dialog = updater->WaitForDialog();
    CheckKept("the updater started");
    return updater;
}

TAttempt FaultMatrix::Attempt(TUpdaterProcess& updater, HWND dialog, Answer answer, Action during) {
    TAttempt attempt;
    server.reset();
    if (const auto script = Script(answer)) {
        server = std::make_unique<TTestServer>(app_paths::kServerPort);
        server->Answer(*script);
    }
    ::DeleteFileA((game.File(kGame) + ".run.txt").c_str());

    // The press returns once the click's handler has: after the update's end, or never when
    // the updater ends inside it.
    HWND button = TUpdaterProcess::ButtonOf(dialog);
    std::atomic<bool> pressed{false};
    std::thread user([&] {
        DWORD_PTR result;
        ::SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, 60000, &result);
        pressed = true;
    });
    bool acted = during == Action::None;
    const DWORD start = ::GetTickCount();
    while (!pressed && updater.Running() && ::GetTickCount() - start < 60000) {
        if (HWND box = BoxOf(updater.Id())) {
            attempt.boxes.push_back(BoxText(box));
            CheckKept("a box open");
            DWORD_PTR result;
            ::SendMessageTimeoutA(box, WM_COMMAND, IDOK, 0, SMTO_NORMAL, 5000, &result);
            while (::IsWindow(box) && ::GetTickCount() - start < 60000) ::Sleep(5);
        }
        if (!acted && server && !server->Requests().empty()) {
            acted = true;
            ::Sleep(300);  // well inside the transfer
            CheckKept("the transfer running");
            switch (during) {
                case Action::PressAgain: {
                    DWORD_PTR result;
                    const bool answered =
                        ::SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
                    attempt.notes = answered ? "the second press returned" : "the second press hung";
                    EXPECT_TRUE(answered) << "a second press mid-update";
                    break;
                }
                case Action::Close:
                    ::PostMessageA(dialog, WM_CLOSE, 0, 0);
                    break;
                case Action::SecondUpdater: {
                    TUpdaterProcess second(game.Updater(), "");
                    const DWORD code = second.WaitForExit(10000);
                    attempt.notes = "the second updater ended with " + std::to_string(code);
                    EXPECT_EQ(code, 0u) << "a second updater mid-update";
                    break;
                }
                case Action::Kill:
                    Kill(updater);
                    break;
                case Action::None:
                    break;
            }
            CheckKept("the action done");
        }
        ::Sleep(10);
    }
    if (!pressed && updater.Running()) {  // a minute without an end: a hang, ended here
        attempt.notes += std::string(attempt.notes.empty() ? "" : "; ") + "hung";
        Kill(updater);
    }
    user.join();

    attempt.requests = server ? server->Requests().size() : 0;
    // A close asked for during the transfer ends the updater just after the press.
    if (updater.Running()) updater.WaitForExit(kEndingMs);
    if (during == Action::Kill) {
        attempt.end = End::Killed;
    } else if (updater.Running()) {
        attempt.end = End::Stays;
    } else {
        const DWORD code = updater.WaitForExit(10000);
        // A game start under a loaded Wine can take seconds.
        const bool started = WaitForGameRun(game.File(kGame), 10000).first == game.Updater();
        attempt.end = code != 0 ? End::Failed : started ? End::Starts : End::Ends;
        if (started) WaitUntilFree(game.File(kGame));
    }
    CheckKept("the attempt over");
    return attempt;
}

const char* NameOf(End end) {
    switch (end) {
        case End::Stays: return "dialog stays";
        case End::Starts: return "game started, exit 0";
        case End::Ends: return "ended with 0, nothing started";
        case End::Killed: return "killed";
        case End::Failed: return "ended with another code";
    }
    return "?";
}

std::string Describe(const TAttempt& a) {
    std::string s;
    for (const std::string& box : a.boxes) s += "box \"" + Printable(box) + "\", ";
    if (a.boxes.empty()) s += "no box, ";
    s += std::to_string(a.requests) + (a.requests == 1 ? " request, " : " requests, ") + NameOf(a.end);
    if (!a.notes.empty()) s += " (" + a.notes + ")";
    return s;
}

void ExpectOutcome(const TAttempt& a, const Outcome& o, const char* which) {
    SCOPED_TRACE(which);
    if (o.box == nullptr) {
        EXPECT_TRUE(a.boxes.empty()) << Printable(a.boxes.front());
    } else if (std::string(o.box) != kAnyBox) {
        ASSERT_EQ(a.boxes.size(), 1u);
        EXPECT_EQ(a.boxes[0].substr(0, std::string(o.box).size()), o.box) << Printable(a.boxes[0]);
    }
    EXPECT_EQ(a.requests, o.requests);
    EXPECT_EQ(NameOf(a.end), std::string(NameOf(o.end)));
}

TEST_P(FaultMatrix, TheOldGameIsNeverLost) {
    const FaultCase& c = GetParam();
    ASSERT_FALSE(OldGame().empty());
    ASSERT_NO_FATAL_FAILURE(Lay(c.hindrance));
    CheckKept("the folder laid out");

    HWND dialog = nullptr;
    auto updater = StartUpdater(dialog);
    ASSERT_NE(dialog, nullptr);
    const TAttempt first = Attempt(*updater, dialog, c.answer, c.during);

    // A second attempt in the same dialog when it stayed, else in a new updater.
    if (c.second == Second::Good) Lift();
    if (first.end != End::Stays) {
        updater = StartUpdater(dialog);
        ASSERT_NE(dialog, nullptr);
    }
    const TAttempt second =
        Attempt(*updater, dialog, c.second == Second::Good ? Answer::Good : c.answer, Action::None);
    // After an update that went through, the old game is the backup (the new one has the
    // same bytes here, so dravik.exe alone proves nothing).
    if (c.second == Second::Good && ReadShared(game.File(kBackup)) != OldGame()) lostAt.push_back("the update over");

    const bool kept = lostAt.empty();
    gKept += kept ? 1 : 0;
    std::string lost;
    for (const std::string& step : lostAt) lost += (lost.empty() ? "" : ", ") + step;
    const std::string verdict = kept ? "kept the old game" : "LOST the old game at " + lost;
    std::printf("fault matrix: %s: %s | first: %s | second: %s\n", c.name, verdict.c_str(), Describe(first).c_str(),
                Describe(second).c_str());
    std::fflush(stdout);

    EXPECT_TRUE(kept) << "lost at: " << lost;
    ExpectOutcome(first, c.first, "first attempt");
    ExpectOutcome(second, c.second == Second::Good ? kStarted : c.first, "second attempt");
    if (c.second == Second::Good) {
        EXPECT_TRUE(ReadShared(game.File(kGame)) == OldGame()) << "the new game";
    }
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Roads, FaultMatrix, ::testing::ValuesIn(kCases), CaseName);

// The closing line, once every case has run.
class TTotal : public ::testing::Environment {
public:
    void TearDown() override {
        std::printf("fault matrix: %d cases, %d kept the old game\n", gCases, gKept);
        std::fflush(stdout);
    }
};

const auto* const kTotal = ::testing::AddGlobalTestEnvironment(new TTotal);

}  // namespace
}  // namespace app_testing
