/*
 * Keeps the tree of controls and creates their windows. Each link has two sides, the child's
 * parent_ and the parent's controls_, which SetParent changes together; neither side owns the
 * other. Bounds live in the members and reach a window only once it exists. Property reading tries
 * a class's own names, then hands the rest to its base.
 */
#include "Controls.h"

#include <algorithm>

namespace {
const char* const kControlProp = "TWinControl";

int Scale(int v, int m, int d) { return ::MulDiv(v, m, d); }
}  // namespace

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Leaves the parent's list, which would otherwise keep a dangling pointer.
TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TWinControl* parent) {
    if (parent_ == parent) return;
    if (parent_ != nullptr) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = parent;
    if (parent_ != nullptr) parent_->controls_.push_back(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::ChangeScale(int m, int d) {
    // Each number is rounded by itself, so edges can shift by a pixel: at 3/2, left 1 and width 1
    // both become 2, putting the right edge at 4 rather than 3. The virtual SetBounds also moves
    // an existing window.
    SetBounds(Scale(left_, m, d), Scale(top_, m, d), Scale(width_, m, d), Scale(height_, m, d));
}

void TControl::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    // Writes the fields directly, without SetBounds, so reading moves no window and repaints
    // nothing.
    if (prop.name == "Left")
        left_ = TReader::ReadInteger(prop);
    else if (prop.name == "Top")
        top_ = TReader::ReadInteger(prop);
    else if (prop.name == "Width")
        width_ = TReader::ReadInteger(prop);
    else if (prop.name == "Height")
        height_ = TReader::ReadInteger(prop);
    else
        TComponent::ReadProperty(prop, reader);
}

void TGraphicControl::Invalidate() {
    if (parent_ != nullptr && parent_->HandleAllocated()) {
        const RECT r = BoundsRect();
        ::InvalidateRect(parent_->Handle(), &r, TRUE);
    }
}

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
    // Once for the area being left and once for the new one; without the first, the old image
    // would stay on the parent.
    Invalidate();
    TControl::SetBounds(left, top, width, height);
    Invalidate();
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // The property must go while the window handle is still held. Clearing each child's parent_
    // then makes the SetParent call in its destructor return early instead of reaching into this
    // destroyed list.
    if (handle_) ::RemovePropA(handle_.Get(), kControlProp);
    // Children are other components; they leave this list as they go.
    for (TControl* c : controls_) c->parent_ = nullptr;
}

void TWinControl::Attach(HWND hwnd) {
    handle_.Reset(hwnd);
    if (hwnd != nullptr) ::SetPropA(hwnd, kControlProp, this);
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
    // Attach stored a TWinControl pointer, so the cast must name that same type, not a derived
    // one.
    return static_cast<TWinControl*>(::GetPropA(hwnd, kControlProp));
}

void TWinControl::CreateHandle() {
    if (HandleAllocated()) return;
    HWND parent = nullptr;
    if (parent_ != nullptr) {
        parent_->CreateHandle();
        parent = parent_->Handle();
    }
    HWND hwnd = CreateWindowHandle(parent);
    if (hwnd == nullptr) RaiseLastOSError();
    if (!HandleAllocated()) Attach(hwnd);
    // Runs after the handle is stored, because overrides send messages to Handle(). Children
    // follow last, as their windows need this one as parent.
    InitHandle();
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    if (HandleAllocated()) ::MoveWindow(Handle(), left, top, width, height, TRUE);
}

void TWinControl::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    if (prop.name == "TabOrder")
        TabOrder = TReader::ReadInteger(prop);
    else if (prop.name == "TabStop")
        TabStop = TReader::ReadBoolean(prop);
    else
        TControl::ReadProperty(prop, reader);
}
