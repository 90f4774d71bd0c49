/*
 * Checks the dialog as it stands after being shown: its geometry and texts, its place on the
 * primary display, and how the progress bar follows transfer notices. Sizes and places are mostly
 * read back through the Windows API, so the real windows are tested along with the stored
 * description. Progress is tested by calling the form's work handlers directly, without a
 * transfer.
 */
#include <windows.h>
#include <commctrl.h>

#include "AppFixture.h"

namespace app_testing {
namespace {

// GetWindowRect answers in screen coordinates; mapping the two corners as points brings them into
// the parent's client area, where the stored positions count from.
RECT ChildRect(HWND child) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(DialogTest, ShowsTheStoredDialog) {
    HWND dialog = Form1->Handle();
    RECT client;
    ::GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 447);
    EXPECT_EQ(client.bottom, 210);
    EXPECT_EQ(TextOfWindow(dialog), "Programme de mise \xe0 jour automatique de Dravik-Dazeze");
    // The literal is split because c is a hex digit: unsplit, the escape \xe9 would take it in and
    // give a value too large for a char.
    EXPECT_EQ(TextOfWindow(Form1->Button1->Handle()), "Lancez le T\xe9l\xe9" "chargement");

    const RECT bar = ChildRect(Form1->ProgressBar1->Handle());
    EXPECT_EQ(bar.left, 48);
    EXPECT_EQ(bar.top, 40);
    EXPECT_EQ(bar.right - bar.left, 353);
    EXPECT_EQ(bar.bottom - bar.top, 17);
    const RECT button = ChildRect(Form1->Button1->Handle());
    EXPECT_EQ(button.left, 144);
    EXPECT_EQ(button.top, 136);
    EXPECT_EQ(button.right - button.left, 153);
    EXPECT_EQ(button.bottom - button.top, 25);
    const RECT label = Form1->Label1->BoundsRect();
    EXPECT_EQ(label.left, 36);
    EXPECT_EQ(label.top, 88);
    EXPECT_EQ(label.right - label.left, 385);
    EXPECT_EQ(label.bottom - label.top, 25);
    EXPECT_EQ(Form1->Label1->Font.Height, -15);
    EXPECT_EQ(Form1->Label1->Font.Style, static_cast<unsigned>(fsBold));
    EXPECT_EQ(Form1->Label1->Alignment, taCenter);

    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Form1->ProgressBar1->Max(), 100);
    EXPECT_EQ(Form1->ProgressBar1->Position(), 0);
    EXPECT_EQ(::GetWindowLongA(Form1->ProgressBar1->Handle(), GWL_STYLE) & PBS_SMOOTH, 0);
    EXPECT_NE(::GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_FALSE(Form1->Timer1->Armed());
    EXPECT_EQ(Form1->Timer1->Interval(), 3000u);
    EXPECT_EQ(Form1->IdHTTP1->Request.Accept, "text/html, */*");
    EXPECT_EQ(Form1->IdHTTP1->Request.UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
}

// Division drops the fraction toward zero: 1920 - 453 = 1467 gives 733, and 450 - 453 = -3 gives
// -1. Rounding down instead would give -2 there and -1 for the 452 case.
TEST(CentredEdge, HalvesTheDifferenceTowardZero) {
    struct Case {
        int display, outer, edge;
    };
    const Case cases[] = {{1920, 453, 733}, {1080, 237, 421}, {1280, 453, 413}, {800, 237, 281},
                          {453, 453, 0},    {452, 453, 0},    {450, 453, -1},   {449, 453, -2},
                          {0, 5, -2}};
    for (const Case& c : cases) EXPECT_EQ(unit1::CentredEdge(c.display, c.outer), c.edge) << c.display << " " << c.outer;
}

TEST_F(DialogTest, IsCentredOnThePrimaryDisplayWhenShown) {
    RECT r;
    ::GetWindowRect(Form1->Handle(), &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    EXPECT_EQ(r.left, unit1::CentredEdge(::GetSystemMetrics(SM_CXSCREEN), width));
    EXPECT_EQ(r.top, unit1::CentredEdge(::GetSystemMetrics(SM_CYSCREEN), height));
    EXPECT_EQ(Form1->Left(), r.left);
    EXPECT_EQ(Form1->Width(), width);
    // The frame and caption come on top of the 447 by 210 client area, so the outer size used for
    // centring is larger.
    EXPECT_GT(width, 447);
    EXPECT_GT(height, 210);
}

TEST_F(DialogTest, ProgressFollowsReadNoticesNarrowedToThirtyTwoBits) {
    struct Case {
        int64_t count;
        int32_t narrowed;
    };
    // The low 32 bits are kept and read as signed: 4294968296 - 4294967296 = 1000, while
    // 2147483648 turns into the lowest int32_t.
    const Case cases[] = {{0, 0},
                          {1000000, 1000000},
                          {2147483647LL, 2147483647},
                          {2147483648LL, -2147483647 - 1},
                          {4294967295LL, -1},
                          {4294967296LL, 0},
                          {4294968296LL, 1000}};
    TProgressBar* bar = Form1->ProgressBar1;
    for (const Case& c : cases) {
        EXPECT_EQ(unit1::NarrowCount(c.count), c.narrowed) << c.count;
        Form1->IdHTTP1Work(Form1->IdHTTP1, wmRead, c.count);
        // The range still comes from the case before: with Max at 0 after the first case, 1000000
        // must still read back, so Position() is not held to Max().
        EXPECT_EQ(bar->Position(), c.narrowed) << c.count;
        if (c.narrowed >= 0) {
            Form1->IdHTTP1WorkBegin(Form1->IdHTTP1, wmRead, c.count);
            // FALSE asks for the high limit, so the control's own range is compared, not a value
            // kept by the object.
            EXPECT_EQ(::SendMessageA(bar->Handle(), PBM_GETRANGE, FALSE, 0), c.narrowed) << c.count;
        } else {
            try {
                Form1->IdHTTP1WorkBegin(Form1->IdHTTP1, wmRead, c.count);
                ADD_FAILURE() << c.count << " accepted";
            } catch (const EInvalidOperation& e) {
                EXPECT_EQ(e.Message, "Propri\xe9t\xe9 TProgressBar hors limites");
            }
        }
    }
    // Notices about sending change nothing.
    Form1->IdHTTP1WorkBegin(Form1->IdHTTP1, wmRead, 512);
    Form1->IdHTTP1Work(Form1->IdHTTP1, wmRead, 100);
    Form1->IdHTTP1WorkBegin(Form1->IdHTTP1, wmWrite, 9);
    Form1->IdHTTP1Work(Form1->IdHTTP1, wmWrite, 7);
    EXPECT_EQ(bar->Max(), 512);
    EXPECT_EQ(bar->Position(), 100);
}

}  // namespace
}  // namespace app_testing
