/*
 * Builds windows from text descriptions, runs the message loop and reports what event handlers
 * throw. RegisterForm loads a form, which creates its components, scales them to the screen and
 * raises OnCreate, and then makes the window; Run shows the main form and dispatches messages
 * until a quit. Messages enter WndProc, which finds the form by its handle and calls Dispatch.
 * Loading has to come before window creation, because the caption, client size and border style
 * are used when the window is made. After that the bounds fields follow the real window.
 */
#include "Forms.h"

#include <algorithm>
#include <cctype>

#include "Consts.h"

namespace {

TApplication g_application;
TScreen g_screen;

// Reads a description against a form's published table.
class TFormReader : public TReader {
public:
    // Keeps a reference to the map, so the table it comes from must outlive the reader;
    // ReadDescription declares the table first for that reason.
    explicit TFormReader(const std::map<std::string, TNotifyEvent>& methods) : methods_(methods) {}
    // The error text needs the component and property being read, so this may run only inside
    // Apply, which records both before it calls ReadProperty.
    TNotifyEvent FindMethod(const std::string& name) override {
        const auto it = methods_.find(name);
        if (it == methods_.end())
            throw EReadError(Format(consts::SMethodNotFound, component_->Name.c_str(), current_->name.c_str(),
                                    name.c_str(), current_->line));
        return it->second;
    }
    void Apply(TComponent& c, const rtl::TDfmProperty& prop) {
        component_ = &c;
        current_ = &prop;
        c.ReadProperty(prop, *this);
    }

private:
    const std::map<std::string, TNotifyEvent>& methods_;
    const TComponent* component_ = nullptr;
    const rtl::TDfmProperty* current_ = nullptr;
};

}  // namespace

TApplication* Application = &g_application;
TScreen* Screen = &g_screen;

// Call this only from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and with none active it would end the program.
void HandleEventException() {
    try {
        throw;
    } catch (const std::exception& e) {
        Application->HandleException(e);
    } catch (...) {
        Application->HandleException(Exception("?"));
    }
}

int TScreen::PixelsPerInch() const {
    // A null window gives the device context of the whole screen; the value is 96 at normal
    // scaling.
    HDC dc = ::GetDC(nullptr);
    const int ppi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    return ppi;
}

// --- TForm -----------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner) {}

TForm::~TForm() {
    // The controls close their own windows while these still exist, then the form closes its own.
    DestroyComponents();
}

void TForm::Load() {
    // The cast to unsigned char matters for characters above 127, which may be negative as plain
    // char and are then not valid input for toupper.
    std::string name = FormClassName();
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    HRSRC res = ::FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    // A resource that is not found and one that fails to load both leave data null, so one check
    // covers them.
    HGLOBAL data = res != nullptr ? ::LoadResource(nullptr, res) : nullptr;
    if (data == nullptr) throw EResNotFound(Format(consts::SResNotFound, name.c_str()));
    // The length comes from the resource size, since resource data need not end in a zero byte.
    LoadFromText(std::string(static_cast<const char*>(::LockResource(data)), ::SizeofResource(nullptr, res)));
}

// The order is fixed: Scale needs the controls and fonts that ReadDescription sets up, and Loaded
// and OnCreate then see final sizes. The window does not exist yet when this is called from
// RegisterForm.
void TForm::LoadFromText(const std::string& text) {
    rtl::TDfmObject root;
    try {
        root = rtl::ParseFormDescription(text);
    } catch (const rtl::EDfmSyntax& e) {
        throw EReadError(Format(consts::SFormSyntax, FormClassName(), e.what()));
    }
    ReadDescription(root);
    Scale();
    Loaded();
    for (TControl* c : controls_) c->Loaded();
    // OnCreate once the form is whole; what it raises is reported and the start goes on.
    if (OnCreate) SafeCall([this] { OnCreate(this); });
}

// Reads the form's own properties first, then creates one component for each child. A child is
// accepted only if a published field has both its name and its class, compared with case; handler
// names are looked up in the same table.
void TForm::ReadDescription(const rtl::TDfmObject& root) {
    if (root.className != FormClassName())
        throw EReadError(Format(consts::SClassNotFound, root.name.c_str(), root.className.c_str(), root.line));
    Name = root.name;
    TPublishedTable table;
    DescribePublished(table);
    TFormReader reader(table.methods_);
    for (const auto& prop : root.properties) reader.Apply(*this, prop);
    for (const auto& child : root.children) {
        const auto field = std::find_if(table.fields_.begin(), table.fields_.end(),
                                        [&](const auto& f) { return f.name == child.name; });
        if (field == table.fields_.end() || field->className != child.className)
            throw EReadError(Format(consts::SClassNotFound, child.name.c_str(), child.className.c_str(), child.line));
        // Only one level of nesting is supported: a child that has children of its own stops the
        // load, and the error names the first of them.
        if (!child.children.empty())
            throw EReadError(Format(consts::SClassNotFound, child.children[0].name.c_str(),
                                    child.children[0].className.c_str(), child.children[0].line));
        TComponent* component = field->create(this);
        component->Name = child.name;
        // The parent is set before the properties are read. Components that are not controls, such
        // as a timer, get an owner but no parent.
        if (auto* control = dynamic_cast<TControl*>(component)) control->SetParent(this);
        field->assign(component);
        for (const auto& prop : child.properties) reader.Apply(*component, prop);
    }
}

// Adapts a layout designed at one resolution to the screen. The font follows the ratio of the
// resolutions: height -11 designed at 96 becomes -14 at 120. Controls and client area follow the
// ratio of the measured line heights instead: if the line grows from 13 to 16, a client width of
// 130 becomes 160. At equal resolution nothing is touched, even if the line height differs.
void TForm::Scale() {
    const int ppi = Screen->PixelsPerInch();
    if (ppi == PixelsPerInch) return;
    Font.Height = ::MulDiv(Font.Height, ppi, PixelsPerInch);
    // Drops the cached font, as LineHeight would otherwise measure the old size.
    Font.Changed();
    const int lineHeight = Font.LineHeight();
    if (lineHeight != TextHeight) {
        for (TControl* c : controls_) c->ChangeScale(lineHeight, TextHeight);
        clientWidth_ = ::MulDiv(clientWidth_, lineHeight, TextHeight);
        clientHeight_ = ::MulDiv(clientHeight_, lineHeight, TextHeight);
    }
    // Storing the new values makes a second call return at once instead of scaling twice.
    PixelsPerInch = ppi;
    TextHeight = lineHeight;
}

// Names starting with "Font." go to the font without that prefix, so "Font.Height" arrives there
// as "Height". The branch is empty because the call in its condition has done the work; a name the
// font does not know falls through to the base class.
void TForm::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    const std::string& n = prop.name;
    if (n == "Caption") {
        caption_ = TReader::ReadString(prop);
    } else if (n == "ClientWidth") {
        clientWidth_ = TReader::ReadInteger(prop);
    } else if (n == "ClientHeight") {
        clientHeight_ = TReader::ReadInteger(prop);
    } else if (n == "BorderStyle") {
        static const std::map<std::string, TFormBorderStyle> v = {
            {"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog}};
        const auto it = v.find(TReader::ReadIdent(prop));
        // BadValue must not return here, since the next line dereferences the iterator.
        if (it == v.end()) TReader::BadValue(prop);
        BorderStyle = it->second;
    } else if (n == "FormStyle") {
        const std::string v = TReader::ReadIdent(prop);
        if (v != "fsNormal" && v != "fsStayOnTop") TReader::BadValue(prop);
        FormStyle = v == "fsStayOnTop" ? fsStayOnTop : fsNormal;
    } else if (n == "Color") {
        Color = ReadColor(prop);
    } else if (n.rfind("Font.", 0) == 0 && Font.ReadProperty(n.substr(5), prop)) {
    } else if (n == "OldCreateOrder") {
        OldCreateOrder = TReader::ReadBoolean(prop);
    } else if (n == "OnCreate") {
        OnCreate = reader.FindMethod(TReader::ReadIdent(prop));
    } else if (n == "OnShow") {
        OnShow = reader.FindMethod(TReader::ReadIdent(prop));
    } else if (n == "PixelsPerInch") {
        PixelsPerInch = TReader::ReadInteger(prop);
    } else if (n == "TextHeight") {
        TextHeight = TReader::ReadInteger(prop);
    } else {
        TWinControl::ReadProperty(prop, reader);
    }
}

DWORD TForm::Style() const {
    // Clipping children keeps the background fill in WM_ERASEBKGND from painting over the buttons.
    // WS_VISIBLE is left out, so the window starts hidden and OnShow can run first.
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    switch (BorderStyle) {
        case bsNone: return style | WS_POPUP;
        case bsSingle: return style | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        case bsSizeable: return style | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        case bsDialog: return style | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    }
    return style;
}

DWORD TForm::ExStyle() const {
    DWORD ex = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    if (BorderStyle == bsDialog) ex |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    return ex;
}

// The parent argument is ignored: a form is a top-level window without an owner.
HWND TForm::CreateWindowHandle(HWND) {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA existing;
    // The window class is registered for the first form of a class; later ones of that class find
    // it here.
    if (!::GetClassInfoA(instance, FormClassName(), &existing)) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &TForm::WndProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        // No class icon: a dialog frame shows none in its title bar.
        wc.lpszClassName = FormClassName();
        if (::RegisterClassA(&wc) == 0) RaiseLastOSError();
    }
    // The description gives the client size, so the frame is added to get the outer size. The
    // adjusted left and top can be negative, which is why the width is right minus left and not
    // right alone.
    RECT r{0, 0, clientWidth_, clientHeight_};
    ::AdjustWindowRectEx(&r, Style(), FALSE, ExStyle());
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
    // The last argument carries the object to WndProc, which attaches it to the handle during
    // WM_NCCREATE.
    return ::CreateWindowExA(ExStyle(), FormClassName(), caption_.c_str(), Style(), left_, top_, width_, height_,
                             nullptr, nullptr, instance, this);
}

void TForm::InitHandle() {
    if (BorderStyle == bsDialog) {
        // A dialog's system menu holds only Move and Close.
        HMENU menu = ::GetSystemMenu(Handle(), FALSE);
        // Counts down because deleting by position moves the later items up. Separators match
        // neither id and go as well.
        for (int i = ::GetMenuItemCount(menu) - 1; i >= 0; --i) {
            const UINT id = ::GetMenuItemID(menu, i);
            if (id != SC_MOVE && id != SC_CLOSE) ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
        }
    }
    if (FormStyle == fsStayOnTop)
        ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The system may have given the window another size than asked for, so the fields are read
    // back.
    UpdateBoundsFromWindow();
}

void TForm::UpdateBoundsFromWindow() {
    RECT r;
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement needs the structure's length filled in beforehand.
    placement.length = sizeof placement;
    // A minimised window keeps its place for when it is restored.
    if (::IsIconic(Handle()) && ::GetWindowPlacement(Handle(), &placement))
        r = placement.rcNormalPosition;
    else if (!::GetWindowRect(Handle(), &r))
        return;
    left_ = r.left;
    top_ = r.top;
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
}

// Before the window exists only the fields are set, and CreateWindowHandle later replaces width
// and height with values derived from the client size. Afterwards the window is moved and the
// fields are read back from it.
void TForm::SetBounds(int left, int top, int width, int height) {
    if (!HandleAllocated()) {
        TControl::SetBounds(left, top, width, height);
        return;
    }
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (::IsIconic(Handle()) && ::GetWindowPlacement(Handle(), &placement)) {
        // Changes the place the window will be restored to and leaves it minimised. Left 100 with
        // width 300 gives a right edge of 400.
        placement.rcNormalPosition = RECT{left, top, left + width, top + height};
        ::SetWindowPlacement(Handle(), &placement);
    } else {
        ::SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UpdateBoundsFromWindow();
}

void TForm::Show() {
    if (visible_) return;
    CreateHandle();
    // Set before OnShow, so that a handler that calls Show again returns at once. WindowState is
    // read after the handler, which can therefore still change it.
    visible_ = true;
    if (OnShow) SafeCall([this] { OnShow(this); });
    ::ShowWindow(Handle(), WindowState == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ::UpdateWindow(Handle());
}

void TForm::ShowMinimized() {
    if (visible_ || showOnRestore_) return;
    CreateHandle();
    // Set only once the window exists, so that size messages during its creation cannot raise
    // OnShow. visible_ stays false until the first restore.
    showOnRestore_ = true;
    ::ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
}

void TForm::RaisePendingShow() {
    if (!showOnRestore_) return;
    // Cleared first, because one restore can arrive here twice, from WM_SYSCOMMAND and then from
    // WM_SIZE, and OnShow must run once.
    showOnRestore_ = false;
    visible_ = true;
    if (OnShow) SafeCall([this] { OnShow(this); });
}

// No window is destroyed here. The main form only posts the quit message and Run ends when it is
// taken; another form is hidden.
void TForm::Close() {
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (HandleAllocated())
        ::ShowWindow(Handle(), SW_HIDE);
}

// Picks the lowest TabOrder among the tab stops that have a window. The comparison is strict, so
// of two equal orders the earlier control in the list wins; without a candidate the focus stays
// where it is.
void TForm::FocusFirstControl() {
    TWinControl* best = nullptr;
    for (TControl* c : controls_) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w != nullptr && w->TabStop && w->HandleAllocated() && (best == nullptr || w->TabOrder < best->TabOrder))
            best = w;
    }
    if (best != nullptr) ::SetFocus(best->Handle());
}

LRESULT CALLBACK TForm::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Attaching here lets the lookup below succeed from this message on. Messages that come
    // earlier find no form and get default handling.
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        self->Attach(hwnd);
    }
    auto* self = static_cast<TForm*>(TWinControl::FromHandle(hwnd));
    if (self == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
    // Nothing may unwind through the system's frames: failures end here, reported.
    try {
        return self->Dispatch(msg, wp, lp);
    } catch (...) {
        HandleEventException();
        return 0;
    }
}

// Cases that return have handled the message fully; those that break also need the system's
// default handling below.
LRESULT TForm::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(Handle(), &ps);
            for (TControl* c : controls_) {
                auto* g = dynamic_cast<TGraphicControl*>(c);
                // Only windowless controls that overlap the area to repaint are drawn here;
                // buttons are windows and paint themselves.
                RECT r = c->BoundsRect(), hit;
                if (g != nullptr && ::IntersectRect(&hit, &r, &ps.rcPaint)) g->Paint(dc);
            }
            ::EndPaint(Handle(), &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            RECT r;
            ::GetClientRect(Handle(), &r);
            HBRUSH brush = ::CreateSolidBrush(ColorToRGB(Color));
            ::FillRect(reinterpret_cast<HDC>(wp), &r, brush);
            ::DeleteObject(brush);
            // A non-zero result tells the system that the background is done.
            return 1;
        }
        case WM_COMMAND:
            // A non-zero lp is the handle of the control that sent the notification, whose code is
            // in the high word of wp. Menu commands have zero there and are ignored.
            if (lp != 0)
                if (TWinControl* c = TWinControl::FromHandle(reinterpret_cast<HWND>(lp))) c->Command(HIWORD(wp));
            return 0;
        case WM_ACTIVATE:
            // If a child already has the focus when the form is activated, it keeps it.
            if (LOWORD(wp) != WA_INACTIVE && !::IsChild(Handle(), ::GetFocus())) FocusFirstControl();
            return 0;
        case WM_WINDOWPOSCHANGED:
            UpdateBoundsFromWindow();
            // Default handling must follow, because it is what sends WM_SIZE, on which the case
            // below depends.
            break;
        case WM_CLOSE:
            // Default handling would destroy the window, so it is bypassed.
            Close();
            return 0;
        // The system uses the low four bits of the command itself, so they are masked off before
        // the comparison.
        case WM_SYSCOMMAND:
            // A start minimised shows the form only when the user first restores it: OnShow
            // places it while it is still minimised, and the restore takes it there.
            if ((wp & 0xFFF0) == SC_RESTORE) RaisePendingShow();
            break;
        case WM_SIZE:
            // Catches restores and maximising that did not come through the system menu command,
            // such as a ShowWindow call.
            if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) RaisePendingShow();
            break;
        default:
            break;
    }
    return ::DefWindowProcA(Handle(), msg, wp, lp);
}

// --- TApplication --------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::RegisterForm(TForm* form) {
    form->Load();
    form->CreateHandle();
    // Set last, so a first form that fails to load does not become the main form. During its
    // OnCreate there is no main form yet, and a message box opened there has no owner.
    if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::Run() {
    if (mainForm_ == nullptr) return;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ::GetStartupInfoA(&si);
    // wShowWindow has a meaning only if the flag is set. Requests other than the two tested below,
    // even SW_HIDE, go through the ordinary Show.
    const WORD show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : SW_SHOWNORMAL;
    if (show == SW_SHOWMAXIMIZED) mainForm_->WindowState = wsMaximized;
    if (show == SW_SHOWMINNOACTIVE)
        mainForm_->ShowMinimized();
    else
        mainForm_->Show();
    while (!Terminated()) HandleMessage();
}

bool TApplication::HandleMessage() {
    MSG msg;
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    // GetMessage returns 0 for WM_QUIT and -1 on failure. Both end the loop; a test for zero alone
    // would dispatch an invalid message.
    if (got == 0 || got == -1) {
        terminated_ = true;
        return false;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessage removes WM_QUIT like any other message, so it has to be recorded here or Run
        // would never learn of it.
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

std::string TApplication::ExeName() const { return ApplicationExeName(); }

// For a file named "MYTOOL.V2.EXE" the part before the first full stop is "MYTOOL", which becomes
// "Mytool". Without a full stop the whole name is used.
std::string TApplication::TitleFor(const std::string& exe) {
    std::string name = exe.substr(ExtractFilePath(exe).size());
    name = name.substr(0, name.find('.'));
    if (name.size() > 1) ::CharLowerBuffA(&name[1], static_cast<DWORD>(name.size() - 1));
    return name;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    // A close already asked for takes the box down at once.
    if (Terminated()) ::PostQuitMessage(0);
    HWND owner = mainForm_ != nullptr ? mainForm_->Handle() : nullptr;
    // The dialog steps down from topmost while the box is open, so that the box is not under it.
    const bool stepDown = mainForm_ != nullptr && mainForm_->HandleAllocated() && mainForm_->FormStyle == fsStayOnTop;
    const auto setTopmost = [this](HWND where) {
        ::SetWindowPos(mainForm_->Handle(), where, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    };
    if (stepDown) setTopmost(HWND_NOTOPMOST);
    // The box runs its own message loop, so timers and other events can still reach the forms
    // while this call waits.
    const int result = ::MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
    if (stepDown) setTopmost(HWND_TOPMOST);
    return result;
}

std::string TApplication::ErrorBoxText(const std::string& message) {
    std::string text = message;
    // The full stop has code 46. "Disk full" gains one, "Done!" ends in code 33 and stays as it
    // is, and "Why?" ends in 63 and becomes "Why?.". The cast lets accented letters count as above
    // 127.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

void TApplication::HandleException(const std::exception& e) {
    MessageBox(ErrorBoxText(e.what()), Title(), MB_OK | MB_ICONSTOP);
}
