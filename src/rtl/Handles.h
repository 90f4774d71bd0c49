// Owners for Win32 handles: one non-copyable, movable type per kind of handle.
#pragma once
#include <windows.h>
#include <utility>

// Traits give the handle type, its invalid value(s) and how to close it.
template <typename Traits>
class TOwned {
public:
    using Type = typename Traits::Type;

    TOwned() noexcept = default;
    explicit TOwned(Type h) noexcept : h_(h) {}
    TOwned(const TOwned&) = delete;
    TOwned& operator=(const TOwned&) = delete;
    // Release empties the source, so just one of the two owners closes the handle.
    TOwned(TOwned&& o) noexcept : h_(o.Release()) {}
    TOwned& operator=(TOwned&& o) noexcept {
        if (this != &o) Reset(o.Release());
        return *this;
    }
    ~TOwned() { Reset(); }

    Type Get() const noexcept { return h_; }
    bool Valid() const noexcept { return Traits::IsValid(h_); }
    explicit operator bool() const noexcept { return Valid(); }

    // Gives the handle up without closing it; from here on the caller must close it.
    Type Release() noexcept { return std::exchange(h_, Traits::Invalid()); }
    // Closes the old handle before storing the new one, so h must not be the handle already held:
    // the owner would keep a closed one.
    void Reset(Type h = Traits::Invalid()) noexcept {
        if (Traits::IsValid(h_)) Traits::Close(h_);
        h_ = h;
    }

private:
    Type h_ = Traits::Invalid();
};

struct KernelHandleTraits {
    using Type = HANDLE;
    // The empty state is NULL; an INVALID_HANDLE_VALUE passed in is kept as it is, but counts as
    // invalid and is not closed.
    static Type Invalid() noexcept { return nullptr; }
    // CreateFile fails with INVALID_HANDLE_VALUE, most others with NULL.
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};
using THandleOwner = TOwned<KernelHandleTraits>;

// DestroyWindow works only on the thread that created the window, so the owner must be reset or
// destroyed there.
struct WindowTraits {
    using Type = HWND;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::DestroyWindow(h); }
};
using TWindowOwner = TOwned<WindowTraits>;

// DeleteObject fails on a pen, brush or font still selected into a device context; select it out
// first.
struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::DeleteObject(h); }
};
using TGdiOwner = TOwned<GdiObjectTraits>;

// Each owner gives back one reference, so it must hold a module from LoadLibrary, not one from
// GetModuleHandle.
struct ModuleTraits {
    using Type = HMODULE;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::FreeLibrary(h); }
};
using TModuleOwner = TOwned<ModuleTraits>;
