/*
 * Drives a real form through window messages and compares what its handlers counted with what
 * Windows reports about the windows. The fixture has the shared Application build a TTestForm from
 * its stored description for each test and deletes it afterwards; tests that need focus, clicks or
 * a box show it first. Posted messages take effect only once the queue is pumped, while sent ones
 * are handled before the call returns. A second group damages the description text and checks the
 * message of the failed load. The last two check the window title and the error text, which need
 * no form.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "Consts.h"
#include "Dialogs.h"
#include "TestForm.h"
#include "TestSupport.h"

namespace {

using testing_support::PumpUntil;
using testing_support::TBoxWatcher;

// GetWindowRect answers in screen coordinates. Mapping both corners, read as two points, into the
// parent gives the coordinates that the description uses, wherever the form stands.
RECT ChildRect(HWND child) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Takes width and height as the description does, whereas a RECT holds edges: left 48 and width
// 353 mean a right edge of 401.
void ExpectRect(const RECT& r, int left, int top, int width, int height) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills in the fixture's pointer. If it stays null, the fatal assertion below keeps the
        // test body from running.
        Application->CreateForm(form);
        ASSERT_NE(form, nullptr);
    }
    // Deleting null is harmless, so this also serves when SetUp failed.
    void TearDown() override { delete form; }
    TTestForm* form = nullptr;
};

TEST_F(FormTest, IsBuiltHiddenFromItsDescriptionAtTheStoredBounds) {
    EXPECT_EQ(form->creates, 1);
    EXPECT_EQ(Application->MainForm(), form);
    ASSERT_TRUE(form->HandleAllocated());
    EXPECT_FALSE(::IsWindowVisible(form->Handle()));

    RECT client;
    ::GetClientRect(form->Handle(), &client);
    // The described size is that of the client area; the frame and title bar come on top of it.
    ExpectRect(client, 0, 0, 447, 210);
    ExpectRect(ChildRect(form->ProgressBar1->Handle()), 48, 40, 353, 17);
    ExpectRect(ChildRect(form->Button1->Handle()), 144, 136, 153, 25);
    // The label is asked for its own bounds, not measured through a window handle like the two
    // controls above.
    ExpectRect(form->Label1->BoundsRect(), 36, 88, 385, 25);

    char title[128] = {};
    ::GetWindowTextA(form->Handle(), title, sizeof title);
    // Byte 0xea is the accented letter in the Windows ANSI code page. The escape ends there
    // because "t" is no hex digit; a following letter from a to f would be drawn into it.
    EXPECT_STREQ(title, "Fen\xeatre d'essai");
    EXPECT_EQ(form->Label1->Caption(), "");
    EXPECT_EQ(form->ProgressBar1->Max(), 100);
    // Asks the control itself, as the object could hold 100 without having passed it on. FALSE
    // selects the upper limit.
    EXPECT_EQ(::SendMessageA(form->ProgressBar1->Handle(), PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(::SendMessageA(form->ProgressBar1->Handle(), PBM_GETPOS, 0, 0), 0);
}

TEST_F(FormTest, IsAFixedDialogThatStaysOnTopWithOnlyMoveAndClose) {
    const LONG style = ::GetWindowLongA(form->Handle(), GWL_STYLE);
    const LONG ex = ::GetWindowLongA(form->Handle(), GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL), 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(ex & WS_EX_DLGMODALFRAME, 0);
    EXPECT_NE(ex & WS_EX_TOPMOST, 0);

    HMENU menu = ::GetSystemMenu(form->Handle(), FALSE);
    std::vector<UINT> ids;
    // Every entry adds an id, a separator too, so a line left behind in the menu would fail the
    // comparison just like an extra command.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) ids.push_back(::GetMenuItemID(menu, i));
    EXPECT_EQ(ids, (std::vector<UINT>{SC_MOVE, SC_CLOSE}));
}

TEST_F(FormTest, ShowRaisesOnShowOnTheHiddenWindowThenFocusesTheButton) {
    form->Show();
    EXPECT_EQ(form->shows, 1);
    // The flag starts as true in the form, so false proves that the handler ran and found the
    // window still hidden.
    EXPECT_FALSE(form->visibleAtShow);
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
    ::SetForegroundWindow(form->Handle());
    // Focus is waited for with the queue running, since it may settle only after further messages.
    EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == form->Button1->Handle(); }));
}

TEST_F(FormTest, EnterAndSpacePressTheFocusedButtonAndEscapeDoesNothing) {
    form->Show();
    // The keys are sent straight to the button and pass by the message loop, so this tests the
    // button's own handling. Escape comes as a whole keystroke: down, character 27, up.
    HWND button = form->Button1->Handle();
    ::SetFocus(button);
    ::SendMessageA(button, WM_KEYDOWN, VK_ESCAPE, 0);
    ::SendMessageA(button, WM_CHAR, 27, 0);
    ::SendMessageA(button, WM_KEYUP, VK_ESCAPE, 0);
    // The condition never holds, so this simply pumps for 50 ms and gives a click that was merely
    // posted time to arrive before none is claimed.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(form->clicks, 0);
    ::SendMessageA(button, WM_KEYDOWN, VK_RETURN, 0);
    // Enter must have clicked by the time the message returns, whereas the click from the space
    // bar below is allowed time to come through the queue.
    EXPECT_EQ(form->clicks, 1);
    ::SendMessageA(button, WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageA(button, WM_KEYUP, VK_SPACE, 0);
    EXPECT_TRUE(PumpUntil([&] { return form->clicks == 2; }, 2000));
}

TEST_F(FormTest, MovesOnlyWhenAnEdgeChanges) {
    RECT before;
    ::GetWindowRect(form->Handle(), &before);
    EXPECT_EQ(form->Left(), 100);
    EXPECT_EQ(form->Top(), 120);
    EXPECT_EQ(form->Width(), before.right - before.left);
    // A negative edge is a valid place on the desktop. Passed through an unsigned 16-bit value, -7
    // would come back as 65529.
    form->SetLeft(-7);
    RECT after;
    ::GetWindowRect(form->Handle(), &after);
    EXPECT_EQ(after.left, -7);
    EXPECT_EQ(after.top, 120);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(form->Left(), -7);
    // Moving must leave the window in the topmost group.
    EXPECT_NE(::GetWindowLongA(form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(FormTest, TheDisabledTimerIsNeverArmedUntilEnabled) {
    EXPECT_FALSE(form->Timer1->Armed());
    // The description sets an interval of 50, so a timer armed by mistake would have time for
    // several ticks in these 200 ms.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(form->ticks, 0);
    form->Timer1->SetEnabled(true);
    EXPECT_TRUE(form->Timer1->Armed());
    // The 5000 ms are only an upper limit for a slow machine; the first tick ends the wait.
    EXPECT_TRUE(PumpUntil([&] { return form->ticks > 0; }, 5000));
}

TEST_F(FormTest, ClosingTheMainFormTerminatesTheApplication) {
    form->Show();
    ::PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(Application->Terminated());
    // Closing asks the application to end but does not destroy the window, which lives until
    // TearDown deletes the form.
    EXPECT_TRUE(::IsWindow(form->Handle()));
}

TEST_F(FormTest, AFailingHandlerIsReportedInTheErrorBoxAndTheFormGoesOn) {
    form->Show();
    form->throwOnClick = "Propri\xe9t\xe9 absente";
    // Must exist before the click: the box opens inside SendMessageA, which does not return until
    // the box is gone.
    TBoxWatcher watcher(Application->Title());
    ::SendMessageA(form->Button1->Handle(), BM_CLICK, 0, 0);
    // The thrown text has no full stop; the error box adds it.
    EXPECT_EQ(watcher.Texts(), (std::vector<std::string>{"Propri\xe9t\xe9 absente."}));
    form->throwOnClick = nullptr;
    ::SendMessageA(form->Button1->Handle(), BM_CLICK, 0, 0);
    // The handler counts before it throws, so the failed click and the good one make two.
    EXPECT_EQ(form->clicks, 2);
}

TEST_F(FormTest, AMessageBoxTakesTheTopmostStateWhileOpen) {
    form->Show();
    // Both flags start at the opposite of what is expected, so a callback that never runs fails
    // the test.
    bool topmostWhileOpen = true;
    bool ownerDisabled = false;
    {
        // The callback looks at the form while the box is open. The inner block ends the watcher
        // before the flags it writes are read.
        TBoxWatcher watcher(Application->Title(), [&](HWND) {
            topmostWhileOpen = (::GetWindowLongA(form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            ownerDisabled = !::IsWindowEnabled(form->Handle());
        });
        ShowMessage("Bonjour");
        EXPECT_EQ(watcher.Texts(), (std::vector<std::string>{"Bonjour"}));
    }
    EXPECT_FALSE(topmostWhileOpen);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_NE(::GetWindowLongA(form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(FormTest, AMessageBoxAfterACloseRequestGoesAtOnce) {
    form->Show();
    ::PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
    Application->ProcessMessages();
    ASSERT_TRUE(Application->Terminated());
    ShowMessage("Erreur : fin");  // would wait for a user without the pending close
    MSG msg;
    // The request to quit must still be in the queue after the box, or an outer message loop would
    // never see it. PM_NOREMOVE looks without taking it.
    EXPECT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

struct FaultCase {
    const char* from;
    const char* to;
    std::string message;
};

class DescriptionFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The stored description as text. The length comes from SizeofResource because resource data need
// not end in a zero.
std::string TestDescription() {
    HRSRC res = ::FindResourceA(nullptr, "TTESTFORM", MAKEINTRESOURCEA(10));
    HGLOBAL data = ::LoadResource(nullptr, res);
    return std::string(static_cast<const char*>(::LockResource(data)), ::SizeofResource(nullptr, res));
}

TEST_P(DescriptionFaultTest, FailsToLoadNamingTheFault) {
    std::string text = TestDescription();
    // Only the first match is replaced. The assertion stops a case whose text is no longer in the
    // description, which would otherwise load unchanged and blame the wrong thing.
    const auto at = text.find(GetParam().from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(GetParam().from).size(), GetParam().to);
    auto* form = new TTestForm(Application);
    try {
        form->LoadFromText(text);
        // Not fatal, so that the form is still deleted below.
        ADD_FAILURE() << "loaded";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, GetParam().message);
    }
    // The OnCreate handler must not run on a form that was only half read.
    EXPECT_EQ(form->creates, 0);
    delete form;
}

// No replacement adds or removes a line break, so the numbers in the messages are lines of the
// stored description. A line inserted there shifts every number after it, and these texts must
// follow.
INSTANTIATE_TEST_SUITE_P(
    Faults, DescriptionFaultTest,
    ::testing::Values(
        FaultCase{"OnClick = Button1Click", "OnClick = Button1Clik",
                  "Erreur de lecture de Button1.OnClick : la m\xe9thode Button1Clik n'existe pas (ligne 36)"},
        FaultCase{"Interval = 50", "Intervalle = 50",
                  "Erreur de lecture de Timer1 : la propri\xe9t\xe9 Intervalle n'existe pas (ligne 47)"},
        FaultCase{"object Timer1: TTimer", "object Timer1: TButton",
                  "Erreur de lecture de Timer1 : la classe TButton est introuvable (ligne 45)"},
        FaultCase{"TabOrder = 0", "TabOrder = 'x'", "Valeur incorrecte pour la propri\xe9t\xe9 TabOrder (ligne 43)"},
        FaultCase{"Left = 100", "Left = ;", "Erreur de lecture de la description de TTestForm : ligne 2 : valeur attendue"}));

struct TitleCase {
    const char* exe;
    const char* title;
};

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, IsTheFileNameBeforeItsFirstFullStopInLowerCaseButTheFirst) {
    EXPECT_EQ(TApplication::TitleFor(GetParam().exe), GetParam().title);
}

// The folder is removed before the first full stop is sought: "C:\x.y\maj.v2.exe" gives "maj". The
// first character keeps its case, and the rest is lowered with accented letters included, so byte
// 0xc9 becomes 0xe9 everywhere but at the start.
INSTANTIATE_TEST_SUITE_P(Names, TitleTest,
                         ::testing::Values(TitleCase{"C:\\Jeux\\Dravik\\Project2.exe", "Project2"},
                                           TitleCase{"C:\\MAJ.EXE", "Maj"},
                                           TitleCase{"C:\\x.y\\maj.v2.exe", "maj"},
                                           TitleCase{"C:\\JEUX\\\xc9T\xc9 DRAVIK.exe", "\xc9t\xe9 dravik"},
                                           TitleCase{"C:\\sans-extension", "sans-extension"}));

// The last character is compared with the full stop, 0x2e. "!" (0x21) and ")" (0x29) lie below it
// and stay as they are, while "/" (0x2f) is the first above. The accented 0xe9 needs an unsigned
// comparison: as a signed char it is -23 and would get no stop. Empty text stays empty.
TEST(ErrorBoxText, AddsAFullStopAfterACharacterAboveIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Connect timed out.", "Connect timed out."}, {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found."},
        {"Fin !", "Fin !"},                           {"Code 4", "Code 4."},
        {"(x)", "(x)"},                               {"\xe9t\xe9", "\xe9t\xe9."},
        {"", ""},                                     {"a/", "a/."}};
    for (const auto& [message, text] : cases) EXPECT_EQ(TApplication::ErrorBoxText(message), text) << message;
}

}  // namespace
