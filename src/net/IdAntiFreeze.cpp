// The one anti-freeze of the process and its message pump.
#include "IdAntiFreeze.h"

#include <windows.h>

#include <atomic>

#include "IdException.h"
#include "SysUtils.h"

namespace {

// Set and cleared on the thread that owns it, read by network calls on any thread.
std::atomic<TIdAntiFreeze*> gInstance{nullptr};

// Refuses a second instance before anything of it is built.
TComponent* OnlyOne(TComponent* owner) {
    if (gInstance != nullptr) throw EIdException("Only one TIdAntiFreeze can exist per application.");
    return owner;
}

}  // namespace

TIdAntiFreeze::TIdAntiFreeze(TComponent* owner) : TComponent(OnlyOne(owner)), threadId_(::GetCurrentThreadId()) {
    gInstance = this;
}

TIdAntiFreeze::~TIdAntiFreeze() {
    TIdAntiFreeze* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
}

TIdAntiFreeze* TIdAntiFreeze::ForThisThread() {
    TIdAntiFreeze* one = gInstance.load();
    if (one == nullptr || !one->Active || one->threadId_ != ::GetCurrentThreadId()) return nullptr;
    return one;
}

void TIdAntiFreeze::DoProcess() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Noted for the program's loop rather than posted again: a pending quit would
            // hide every later paint and input from this pump for the rest of the transfer.
            NoteQuitReceived();
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        if (!ApplicationHasPriority) return;
    }
}
