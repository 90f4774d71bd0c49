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
#include "SysUtils.h"

namespace {

using namespace net_testing;

// Counts window messages by the moment they are handled. The tests post to a window of their own
// thread and run the GET on that same thread, so a message can be handled during the GET just when
// something inside it pumps the queue. The flag gInsideGet, set around the GET, tells PingProc
// which counter to raise, while the scripted server times the posts from its own thread. Each new
// TPingWindow zeroes the counters, so it has to be made before its test posts anything.
constexpr UINT kPing = WM_APP + 1;
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Where the test window's pings were handled.
bool gInsideGet = false;
int gPingsDuringGet = 0;
int gPingsAfterGet = 0;
int gPaintsDuringGet = 0;

// Runs on the thread that made the window, even for pings posted by the server's thread, so the
// flag and the counters need no lock.
LRESULT CALLBACK PingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPing) {
        ++(gInsideGet ? gPingsDuringGet : gPingsAfterGet);
        return 0;
    }
    // The window has to be validated: Windows keeps producing WM_PAINT while an update region is
    // left, and the peek loops below would never end.
    if (message == WM_PAINT) {
        if (gInsideGet) ++gPaintsDuringGet;
        ::ValidateRect(window, nullptr);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// A window of the test's own: message-only, or a small visible one that can be painted.
class TPingWindow {
public:
    explicit TPingWindow(bool visible = false) {
        // A class name can be registered once per process, so the static keeps the atom for later
        // windows.
        static const ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = PingProc;
            wc.hInstance = ::GetModuleHandleA(nullptr);
            wc.lpszClassName = "DravikNetTestPing";
            return ::RegisterClassA(&wc);
        }();
        // A message-only window is never painted, hence the visible 20 by 20 popup for the test
        // that counts paints.
        window_.Reset(::CreateWindowExA(0, MAKEINTATOM(atom), "", visible ? WS_POPUP | WS_VISIBLE : 0, 0, 0,
                                        visible ? 20 : 0, visible ? 20 : 0, visible ? nullptr : HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleA(nullptr), nullptr));
        gPingsDuringGet = gPingsAfterGet = gPaintsDuringGet = 0;
        // Takes the first paint of the new window now; left pending, it would be counted in the
        // GET and give 2 paints where 1 is expected.
        if (visible) RunPendingPaint();
    }
    HWND Get() const { return window_.Get(); }

private:
    void RunPendingPaint() {
        MSG msg;
        while (::PeekMessageA(&msg, window_.Get(), 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    }
    TWindowOwner window_;
};

// Handles what the GET left in the queue, so that those pings land in gPingsAfterGet.
void RunPendingMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
}

TEST(IdAntiFreeze, IsOneForTheProcessAndBelongsToItsThread) {
    TComponent owner(nullptr);
    auto* first = new TIdAntiFreeze(&owner);
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), first);
    try {
        // When the constructor throws, the language frees the memory of the new expression, so
        // nothing is left to delete here.
        new TIdAntiFreeze(&owner);
        ADD_FAILURE() << "a second one was made";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message, "Only one TIdAntiFreeze can exist per application.");
    }
    // Starts as non-null, so the null found after the join must come from the other thread's call.
    TIdAntiFreeze* seenElsewhere = first;
    std::thread([&] { seenElsewhere = TIdAntiFreeze::ForThisThread(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    first->Active = false;
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), nullptr);

    delete first;
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), nullptr);
    // The real proof that the deletion gave the place back: first was already inactive, so the
    // null above would hold either way, but a second construction would throw.
    TIdAntiFreeze again(nullptr);
    EXPECT_EQ(TIdAntiFreeze::ForThisThread(), &again);
}

TEST(IdAntiFreeze, DoProcessRunsWhatIsPendingAndStopsAtAQuit) {
    // The peek makes the system create this thread's queue; without one, PostThreadMessageA fails.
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
    // Two pings are waiting and one is taken per call: 3 becomes 4 here, then 5.
    antiFreeze.DoProcess();
    EXPECT_EQ(gPingsAfterGet, 4);
    antiFreeze.DoProcess();
    EXPECT_EQ(gPingsAfterGet, 5);

    // The quit is posted as a thread message to hold its place between the two pings.
    // PostQuitMessage would deliver it only once the posted messages were gone, and the count
    // would reach 7 instead of 6.
    antiFreeze.ApplicationHasPriority = true;
    ::PostMessageA(window.Get(), kPing, 0, 0);
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, 3, 0);
    ::PostMessageA(window.Get(), kPing, 0, 0);
    EXPECT_FALSE(QuitReceived());
    antiFreeze.DoProcess();
    EXPECT_EQ(gPingsAfterGet, 6);
    // The quit is noted for the program's loop, not left in the queue; what followed it waits.
    EXPECT_TRUE(QuitReceived());
    // Takes the second ping out without dispatching it, so the queue is left empty and the count
    // stays at 6.
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kPing);
    EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

// None makes no object at all; Inactive makes one whose Active is false. Both must leave messages
// unhandled during the GET.
enum class TFreeze { None, Active, Inactive };
enum class TPhase { Connecting, Reading };

struct TPumpCase {
    const char* name;
    TFreeze freeze;
    TPhase phase;
};

// GoogleTest finds this by argument lookup and shows the name instead of the raw bytes of the
// struct.
void PrintTo(const TPumpCase& c, std::ostream* out) { *out << c.name; }

class MessagesDuringGet : public ::testing::TestWithParam<TPumpCase> {};

TEST_P(MessagesDuringGet, RunOnlyWithAnActiveAntiFreeze) {
    const TPumpCase& c = GetParam();
    std::unique_ptr<TIdAntiFreeze> antiFreeze;
    if (c.freeze != TFreeze::None) {
        antiFreeze = std::make_unique<TIdAntiFreeze>(nullptr);
        antiFreeze->Active = c.freeze == TFreeze::Active;
    }
    // Made before the server, and so destroyed after it: the script posts to this window from the
    // server's thread.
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
        // Nothing pumps between this post and the GET, so the ping is still queued when the
        // connection attempt starts.
        stalled = std::make_unique<TStalledListener>();
        ::PostMessageA(target, kPing, 0, 0);
        url = "http://127.0.0.1:" + std::to_string(stalled->Port()) + "/dravik.exe";
    }
    TIdHTTP http(nullptr);
    // Ends the attempt that the stalled listener never answers; the reading cases connect at once
    // and do not meet it.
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
    // The ping is neither lost nor handled twice: 1 + 0 with an active anti-freeze, 0 + 1
    // otherwise.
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

TEST(IdAntiFreeze, KeepsPaintingAfterAQuitTakenDuringGet) {
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, before anyone posts to it
    TIdAntiFreeze antiFreeze(nullptr);
    TPingWindow window(true);
    const HWND target = window.Get();
    // Taken here because the script's calls run on the server's thread, where GetCurrentThreadId
    // would name the wrong queue.
    const DWORD thread = ::GetCurrentThreadId();
    THttpTestServer server;
    // The quit comes right after the first chunk, the invalidation about 400 ms later and the last
    // chunk after another 400 ms, so the GET is still reading when the paint falls due.
    server.Answer({Send(kChunkedHead + "5\r\nhello\r\n"), Call([thread] { ::PostThreadMessageA(thread, WM_QUIT, 7, 0); }),
                   Pause(400), Call([target] { ::InvalidateRect(target, nullptr, TRUE); }), Pause(400),
                   Send("0\r\n\r\n")});
    TIdHTTP http(nullptr);
    TMemoryStream dest;
    gInsideGet = true;
    http.Get(server.Url("/dravik.exe"), dest);
    gInsideGet = false;

    EXPECT_EQ(dest.Bytes(), "hello");
    EXPECT_TRUE(QuitReceived());
    // The window was still painted after the close was asked for.
    EXPECT_EQ(gPaintsDuringGet, 1);
}

}  // namespace
