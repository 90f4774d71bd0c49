#include "ComCtrls.h"

#include <commctrl.h>

#include "Consts.h"

const char* TProgressBar::InitCommonControlsExName = "InitCommonControlsEx";

namespace {

constexpr UINT_PTR kPaintTimer = 0x5042;

bool InitProgressClass() {
    // Registers the classic classes whatever the look-up below finds.
    ::InitCommonControls();
    HMODULE comctl = ::GetModuleHandleA("comctl32.dll");
    if (comctl == nullptr) return false;
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(::GetProcAddress(comctl, TProgressBar::InitCommonControlsExName)));
    if (init == nullptr) return false;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
    return init(&icc) != FALSE;
}

}  // namespace

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner), is32Bit_(InitProgressClass()) {}

TProgressBar::~TProgressBar() {
    if (HandleAllocated()) Unhook();
}

void TProgressBar::OutOfRange16() { throw Exception(Format(consts::SOutOfRange, 0, 65535)); }

void TProgressBar::SetRange(int min, int max) {
    if (max < min) throw EInvalidOperation(Format(consts::SPropertyOutOfRange, ClassName));
    if (!is32Bit_ && (min < 0 || min > 65535 || max < 0 || max > 65535)) OutOfRange16();
    if (min == min_ && max == max_) return;
    min_ = min;
    max_ = max;
    if (HandleAllocated()) SendRange();
}

void TProgressBar::SendRange() {
    if (is32Bit_)
        ::SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
    else
        ::SendMessageA(Handle(), PBM_SETRANGE, 0, MAKELPARAM(min_, max_));
}

void TProgressBar::SetPosition(int value) {
    if (!is32Bit_ && (value < 0 || value > 65535)) OutOfRange16();
    position_ = value;
    if (HandleAllocated()) ::SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

void TProgressBar::SetStep(int value) {
    step_ = value;
    if (HandleAllocated()) ::SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(value), 0);
}

void TProgressBar::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    if (prop.name == "Min")
        SetMin(TReader::ReadInteger(prop));
    else if (prop.name == "Max")
        SetMax(TReader::ReadInteger(prop));
    else if (prop.name == "Position")
        SetPosition(TReader::ReadInteger(prop));
    else if (prop.name == "Step")
        SetStep(TReader::ReadInteger(prop));
    else
        TWinControl::ReadProperty(prop, reader);
}

HWND TProgressBar::CreateWindowHandle(HWND parent) {
    // No PBS_SMOOTH: the bar is drawn in blocks.
    return ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, left_, top_, width_,
                             height_, parent, nullptr, ::GetModuleHandleA(nullptr), nullptr);
}

void TProgressBar::InitHandle() {
    // The window's user word leads back here: a property look-up at every message would
    // cost a server call under Wine.
    ::SetWindowLongPtrA(Handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    controlProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TProgressBar::PacedProc)));
    SendRange();
    ::SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    ::SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::Unhook() noexcept {
    if (controlProc_ == nullptr) return;
    ::KillTimer(Handle(), kPaintTimer);
    paintHeld_ = false;
    ::SetWindowLongPtrA(Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc_));
    ::SetWindowLongPtrA(Handle(), GWLP_USERDATA, 0);
    controlProc_ = nullptr;
}

bool TProgressBar::LetPaint(HWND hwnd) {
    const unsigned long long now = ::GetTickCount64();
    if (painted_ && now - lastPaint_ < kPaintGapMs) {
        if (!paintHeld_)
            paintHeld_ = ::SetTimer(hwnd, kPaintTimer, static_cast<UINT>(kPaintGapMs - (now - lastPaint_)), nullptr) != 0;
        if (paintHeld_) {
            // The timer asks for the whole window again: what was asked now may be only part of it.
            ::ValidateRect(hwnd, nullptr);
            return false;
        }
        // Without a timer the paint is done now rather than lost.
    } else if (paintHeld_) {
        ::KillTimer(hwnd, kPaintTimer);
        paintHeld_ = false;
    }
    lastPaint_ = now;
    painted_ = true;
    return true;
}

// In front of the control's own procedure: holds the paints that come too soon after the last.
LRESULT CALLBACK TProgressBar::PacedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TProgressBar*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    const WNDPROC control = self->controlProc_;
    switch (msg) {
    case WM_PAINT:
        // A paint into a device context handed in is an answer, never held.
        if (wp == 0 && !self->LetPaint(hwnd)) return 0;
        break;
    case WM_TIMER:
        if (wp != kPaintTimer) break;
        ::KillTimer(hwnd, kPaintTimer);
        self->paintHeld_ = false;
        self->painted_ = false;  // the next paint goes through, however soon the timer came
        ::InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_NCDESTROY:
        self->Unhook();
        break;
    default:
        break;
    }
    return ::CallWindowProcA(control, hwnd, msg, wp, lp);
}
