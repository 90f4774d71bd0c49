// The anti-freeze: one per process, bound to its thread, and the window messages it lets
// run while a GET waits to connect or to read.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "HttpTestServer.h"
#include "IdAntiFreeze.h"
#include "IdException.h"
#include "IdHTTP.h"

namespace {

using namespace net_testing;

constexpr UINT kPing = WM_APP + 1;
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Where the test window's pings were handled.
bool gInsideGet = false;
int gPingsDuringGet = 0;
int gPingsAfterGet = 0;

LRESULT CALLBACK PingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPing) {
        ++(gInsideGet ? gPingsDuringGet : gPingsAfterGet);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// A message-only window of the test's own.
class TPingWindow {
public:
    TPingWindow() {
        static const ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = PingProc;
            wc.hInstance = ::GetModuleHandleA(nullptr);
            wc.lpszClassName = "DravikNetTestPing";
            return ::RegisterClassA(&wc);
        }();
        window_.Reset(::CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleA(nullptr), nullptr));
        gPingsDuringGet = gPingsAfterGet = 0;
    }
    HWND Get() const { return window_.Get(); }

private:
    TWindowOwner window_;
};

void RunPendingMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
}

TEST(IdAntiFreeze, IsOneForTheProcessAndBelongsToItsThread) {
    TComponent owner(nullptr);
    auto* first = new TIdAntiFreeze(&owner);
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), first);
    try {
        new TIdAntiFreeze(&owner);
        ADD_FAILURE() << "a second one was made";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message, "Only one TIdAntiFreeze can exist per application.");
    }
    TIdAntiFreeze* seenElsewhere = first;
    std::thread([&] { seenElsewhere = TIdAntiFreeze::ForThisThread(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    first->Active = false;
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), nullptr);

    delete first;
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), nullptr);
    TIdAntiFreeze again(nullptr);
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), &again);
}

TEST(IdAntiFreeze, DoProcessRunsWhatIsPendingAndStopsAtAQuit) {
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    TIdAntiFreeze antiFreeze(nullptr);
    TPingWindow window;
    for (int i = 0; i < 3; ++i) ::PostMessageA(window.Get(), kPing, 0, 0);
    antiFreeze.DoProcess();
    EXPECT_EQ(gPingsAfterGet, 3);

    // Without priority, one message a time.
    antiFreeze.ApplicationHasPriority = false;
    ::PostMessageA(window.Get(), kPing, 0, 0);
    ::PostMessageA(window.Get(), kPing, 0, 0);
    antiFreeze.DoProcess();
    EXPECT_EQ(gPingsAfterGet, 4);
    antiFreeze.DoProcess();
    EXPECT_EQ(gPingsAfterGet, 5);

    antiFreeze.ApplicationHasPriority = true;
    ::PostMessageA(window.Get(), kPing, 0, 0);
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 3, 0);
    ::PostMessageA(window.Get(), kPing, 0, 0);
    antiFreeze.DoProcess();
    EXPECT_EQ(gPingsAfterGet, 6);
    // What followed the quit waits, and the quit comes back after it.
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kPing);
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

enum class TFreeze { None, Active, Inactive };
enum class TPhase { Connecting, Reading };

struct TPumpCase {
    const char* name;
    TFreeze freeze;
    TPhase phase;
};

void PrintTo(const TPumpCase& c, std::ostream* out) { *out << c.name; }

class MessagesDuringGet : public ::testing::TestWithParam<TPumpCase> {};

TEST_P(MessagesDuringGet, RunOnlyWithAnActiveAntiFreeze) {
    const TPumpCase& c = GetParam();
    std::unique_ptr<TIdAntiFreeze> antiFreeze;
    if (c.freeze != TFreeze::None) {
        antiFreeze = std::make_unique<TIdAntiFreeze>(nullptr);
        antiFreeze->Active = c.freeze == TFreeze::Active;
    }
    TPingWindow window;
    const HWND target = window.Get();
    THttpTestServer server;
    std::unique_ptr<TStalledListener> stalled;
    std::string url;
    if (c.phase == TPhase::Reading) {
        // The ping comes once the body waits for its last chunk, well after the first block.
        server.Answer({Send(kChunkedHead + "5\r\nhello\r\n"), Pause(300),
                       Call([target] { ::PostMessageA(target, kPing, 0, 0); }), Pause(700), Send("0\r\n\r\n")});
        url = server.Url("/dravik.exe");
    } else {
        stalled = std::make_unique<TStalledListener>();
        ::PostMessageA(target, kPing, 0, 0);
        url = "http://127.0.0.1:" + std::to_string(stalled->Port()) + "/dravik.exe";
    }
    TIdHTTP http(nullptr);
    http.ConnectTimeout = 600;
    TMemoryStream dest;

    gInsideGet = true;
    try {
        http.Get(url, dest);
        EXPECT_EQ(c.phase, TPhase::Reading);
    } catch (const EIdConnectTimeout&) {
        EXPECT_EQ(c.phase, TPhase::Connecting);
    }
    gInsideGet = false;

    EXPECT_EQ(gPingsDuringGet, c.freeze == TFreeze::Active ? 1 : 0);
    RunPendingMessages();
    EXPECT_EQ(gPingsDuringGet + gPingsAfterGet, 1);
    if (c.phase == TPhase::Reading) {
        EXPECT_EQ(dest.Bytes(), "hello");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, MessagesDuringGet,
    ::testing::Values(TPumpCase{"ActiveWhileConnecting", TFreeze::Active, TPhase::Connecting},
                      TPumpCase{"ActiveWhileReading", TFreeze::Active, TPhase::Reading},
                      TPumpCase{"InactiveWhileReading", TFreeze::Inactive, TPhase::Reading},
                      TPumpCase{"AbsentWhileConnecting", TFreeze::None, TPhase::Connecting},
                      TPumpCase{"AbsentWhileReading", TFreeze::None, TPhase::Reading}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdAntiFreeze, LeavesAQuitTakenDuringGetForTheProgramsLoop) {
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, before anyone posts to it
    TIdAntiFreeze antiFreeze(nullptr);
    TPingWindow window;
    const HWND target = window.Get();
    const DWORD thread = ::GetCurrentThreadId();
    THttpTestServer server;
    server.Answer({Send(kChunkedHead + "5\r\nhello\r\n"), Call([thread] { ::PostThreadMessageA(thread, WM_QUIT, 7, 0); }),
                   Pause(400), Call([target] { ::PostMessageA(target, kPing, 0, 0); }), Pause(400),
                   Send("0\r\n\r\n")});
    TIdHTTP http(nullptr);
    TMemoryStream dest;
    gInsideGet = true;
    http.Get(server.Url("/dravik.exe"), dest);
    gInsideGet = false;

    EXPECT_EQ(dest.Bytes(), "hello");
    // Messages still ran after the quit was taken and put back.
    EXPECT_EQ(gPingsDuringGet, 1);
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

}  // namespace
