/*
 * Raises a periodic event from a system timer bound to a message-only window. The setters store
 * their value and call UpdateTimer, which stops a running timer and starts a new one if the
 * settings allow it. WM_TIMER then reaches WndProc, which finds the object through the window's
 * user data, so events come only while the creating thread handles messages.
 */
#include "ExtCtrls.h"

#include "Controls.h"

namespace {
const char* const kTimerWindowClass = "TTimerWindow";
constexpr UINT_PTR kTimerId = 1;
}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
    if (armed_) ::KillTimer(window_.Get(), kTimerId);
}

void TTimer::SetEnabled(bool value) {
    enabled_ = value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned value) {
    interval_ = value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = handler;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    // Stopping first means that any setter call restarts the current period from zero.
    if (armed_) {
        ::KillTimer(window_.Get(), kTimerId);
        armed_ = false;
    }
    // The window is kept while the timer is off and used again at the next start.
    if (!enabled_ || interval_ == 0 || !onTimer_) return;
    if (!window_) {
        // The static initialiser registers the class once, for all timers.
        static const ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &TTimer::WndProc;
            wc.hInstance = ::GetModuleHandleA(nullptr);
            wc.lpszClassName = kTimerWindowClass;
            return ::RegisterClassA(&wc);
        }();
        (void)atom;
        window_.Reset(::CreateWindowExA(0, kTimerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleA(nullptr), nullptr));
        if (!window_) RaiseLastOSError();
        ::SetWindowLongPtrA(window_.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // On failure armed_ stays false, so the destructor has no timer to kill.
    if (::SetTimer(window_.Get(), kTimerId, interval_, nullptr) == 0) RaiseLastOSError();
    armed_ = true;
}

LRESULT CALLBACK TTimer::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        auto* self = reinterpret_cast<TTimer*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self != nullptr && self->onTimer_) SafeCall([self] { self->onTimer_(self); });
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

void TTimer::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    if (prop.name == "Enabled")
        SetEnabled(TReader::ReadBoolean(prop));
    else if (prop.name == "Interval")
        SetInterval(static_cast<unsigned>(TReader::ReadInteger(prop)));
    else if (prop.name == "OnTimer")
        SetOnTimer(reader.FindMethod(TReader::ReadIdent(prop)));
    else
        TComponent::ReadProperty(prop, reader);
}
