/*
 * Wraps the system's progress bar window and keeps range, position and step in members, so they
 * can be set before the window exists. Setters store the value and pass it on when there is a
 * window; InitHandle sends the stored state to a new one. The mode found in the constructor
 * decides which range message is sent and whether values are held to 16 bits.
 */
#include "ComCtrls.h"

#include <commctrl.h>

#include "Consts.h"

const char* TProgressBar::InitCommonControlsExName = "InitCommonControlsEx";

namespace {

bool InitProgressClass() {
    // Registers the classic classes whatever the look-up below finds.
    ::InitCommonControls();
    // The call above is into this DLL, so it is already loaded and needs no LoadLibrary; the
    // handle is borrowed and not freed.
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

void TProgressBar::OutOfRange16() { throw Exception(Format(consts::SOutOfRange, 0, 65535)); }

// Both bounds are checked before either is stored, so a throw leaves the old range in force.
// SetMin and SetMax pass the other bound as it stands: from 0..100, a minimum of 200 throws unless
// the maximum is raised first.
void TProgressBar::SetRange(int min, int max) {
    if (max < min) throw EInvalidOperation(Format(consts::SPropertyOutOfRange, ClassName));
    // PBM_SETRANGE packs each bound into 16 bits; 65536 would arrive as 0.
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
    // The range goes first because the control clamps a position to its current range: 150 in
    // 0..200 would stop at 100 under the default 0..100.
    SendRange();
    ::SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    ::SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}
