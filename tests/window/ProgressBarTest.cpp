/*
 * Checks the progress bar object against the real control behind it, which is asked by message for
 * its range and position. Each test begins with Make, which builds the form in 32-bit or 16-bit
 * mode depending on whether a function name can be found. The 32-bit tests cover large values,
 * refused and unchanged ranges, and painting, which is judged by a pixel on the screen. The 16-bit
 * test covers the limits of that mode.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "Handles.h"
#include "TestForm.h"
#include "TestSupport.h"

namespace {

using testing_support::PumpUntil;

// A device context from GetDC goes back through ReleaseDC with the same window, here null for the
// whole screen.
struct ScreenDcTraits {
    using Type = HDC;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::ReleaseDC(nullptr, h); }
};

// What the screen shows three quarters along the bar: the empty ground until the bar is
// filled past there.
COLORREF ShownAtThreeQuarters(HWND bar) {
    RECT r;
    ::GetClientRect(bar, &r);
    // Multiplies before dividing, so that little is lost: a client width of 353 gives 1059 / 4 =
    // 264.
    POINT at{r.right * 3 / 4, r.bottom / 2};
    ::ClientToScreen(bar, &at);
    TOwned<ScreenDcTraits> screen(::GetDC(nullptr));
    // Reads the screen itself, so the form must be shown. A point that cannot be read gives
    // CLR_INVALID.
    return ::GetPixel(screen.Get(), at.x, at.y);
}

// The bar on a real window, in the mode the look-up gives.
class ProgressBarTest : public ::testing::Test {
protected:
    void Make(const char* lookUpName = "InitCommonControlsEx") {
        // The name is shared by all bars, so it is changed only while the form is built and then
        // put back, or later forms would inherit the mode. A name that no library exports gives
        // the 16-bit mode.
        TProgressBar::InitCommonControlsExName = lookUpName;
        Application->CreateForm(form);
        TProgressBar::InitCommonControlsExName = "InitCommonControlsEx";
        bar = form->ProgressBar1;
    }
    void TearDown() override { delete form; }
    int ControlMax() const { return static_cast<int>(::SendMessageA(bar->Handle(), PBM_GETRANGE, FALSE, 0)); }
    int ControlMin() const { return static_cast<int>(::SendMessageA(bar->Handle(), PBM_GETRANGE, TRUE, 0)); }
    int ControlPos() const { return static_cast<int>(::SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0)); }

    TTestForm* form = nullptr;
    TProgressBar* bar = nullptr;
};

TEST_F(ProgressBarTest, ThirtyTwoBitModeHandsRangeAndPositionToTheControl) {
    Make();
    ASSERT_TRUE(bar->Is32Bit());
    bar->SetPosition(0);
    bar->SetMax(0);
    bar->SetStep(1);
    // A range from 0 to 0 is accepted: only a maximum below the minimum is a failure.
    EXPECT_EQ(ControlMax(), 0);
    bar->SetMax(1000000);
    EXPECT_EQ(ControlMax(), 1000000);
    bar->SetPosition(600000);
    EXPECT_EQ(ControlPos(), 600000);
    // No check against the range: the control gets values beyond it as they are.
    bar->SetPosition(2000000);
    EXPECT_EQ(bar->Position(), 2000000);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->Position(), -5);
    bar->SetMax(2147483647);
    EXPECT_EQ(ControlMax(), 2147483647);
}

TEST_F(ProgressBarTest, PositionsComingFasterThanPaintsReachTheControlAtOnceAndTheLastIsShown) {
    Make();
    form->Show();
    bar->SetMax(100);
    bar->SetPosition(0);
    // Waits three paint gaps so that a paint held back earlier is done before the colour of the
    // empty bar is taken.
    PumpUntil([] { return false; }, 3 * TProgressBar::kPaintGapMs);
    const COLORREF empty = ShownAtThreeQuarters(bar->Handle());
    // An unreadable pixel would make the comparisons below meaningless.
    ASSERT_NE(empty, CLR_INVALID);

    // As a download's notices come: each one soon after the one before.
    for (int p = 1; p <= 100; ++p) {
        bar->SetPosition(p);
        // Only painting may lag. The control must have every position at once.
        ASSERT_EQ(ControlPos(), p);
    }
    EXPECT_TRUE(PumpUntil([&] { return ShownAtThreeQuarters(bar->Handle()) != empty; }, 2000));
    // And back: a paint held after one that has just been done is not lost either.
    bar->SetPosition(1);
    bar->SetPosition(0);
    EXPECT_TRUE(PumpUntil([&] { return ShownAtThreeQuarters(bar->Handle()) == empty; }, 2000));
}

TEST_F(ProgressBarTest, AMaximumBelowTheMinimumIsTheRangeFailure) {
    Make();
    bar->SetMax(512);
    try {
        bar->SetMax(-1);
        FAIL() << "accepted";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message, "Propri\xe9t\xe9 TProgressBar hors limites");
    }
    // The refused value must reach neither the object nor the control.
    EXPECT_EQ(bar->Max(), 512);
    EXPECT_EQ(ControlMax(), 512);
}

TEST_F(ProgressBarTest, AnUnchangedRangeSendsNothing) {
    Make();
    bar->SetMax(300);
    ::SendMessageA(bar->Handle(), PBM_SETRANGE32, 0, 77);  // behind the bar's back
    bar->SetMax(300);
    // The 77 set directly is still there, which proves that the repeated 300 was compared with the
    // stored value and not sent. 301 differs and goes through.
    EXPECT_EQ(ControlMax(), 77);
    bar->SetMax(301);
    EXPECT_EQ(ControlMax(), 301);
}

TEST_F(ProgressBarTest, SixteenBitModeRefusesValuesAbove65535) {
    Make("NoSuchFunction");
    ASSERT_FALSE(bar->Is32Bit());
    const std::string message = "La valeur doit \xeatre comprise entre 0 et 65535";
    bar->SetMax(65535);
    EXPECT_EQ(ControlMax(), 65535);
    bar->SetPosition(65535);
    EXPECT_EQ(ControlPos(), 65535);

    // Each value falls just outside sixteen bits. Cut to that size, 65536 would turn into 0 and -1
    // into 65535 without any error.
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"max 65536", [&] { bar->SetMax(65536); }},
        {"position 65536", [&] { bar->SetPosition(65536); }},
        {"position -1", [&] { bar->SetPosition(-1); }},
    };
    for (const auto& [what, set] : refused) {
        try {
            set();
            ADD_FAILURE() << what << " accepted";
        } catch (const EInvalidOperation&) {
            // This handler has to stand before the one for Exception, which would otherwise catch
            // the range failure too and hide the difference.
            ADD_FAILURE() << what << ": the range failure, not the 16-bit one";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, message) << what;
        }
    }
    EXPECT_EQ(bar->Max(), 65535);
    EXPECT_EQ(ControlPos(), 65535);
    // The range check comes first.
    EXPECT_THROW(bar->SetMax(-1), EInvalidOperation);
}

}  // namespace
