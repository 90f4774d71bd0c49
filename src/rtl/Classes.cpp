/*
 * Implements component ownership, the checked reading of stored property values, and streams over
 * memory and files. An owner holds its components through unique_ptr and destroys them with
 * itself, while a component destroyed earlier takes itself off its owner's list. A component's
 * ReadProperty passes a property to the TReader helpers, which return the typed value or throw
 * EReadError with the property's name and line. Both streams write at a current position that
 * moves along, and pull it back when they are cut shorter than it.
 */
#include "Classes.h"

#include <algorithm>
#include <cstring>

#include "Consts.h"

// The owner will delete this component, so one with an owner has to be created with new.
TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) owner_->owned_.emplace_back(this);
}

// Destroys the newest first. Each is taken off the list and loses its owner_ beforehand, so its
// destructor does not search a list that is being emptied.
void TComponent::DestroyComponents() noexcept {
    while (!owned_.empty()) {
        std::unique_ptr<TComponent> last = std::move(owned_.back());
        owned_.pop_back();
        last->owner_ = nullptr;
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) {
        auto& siblings = owner_->owned_;
        auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& p) { return p.get() == this; });
        if (it != siblings.end()) {
            // This object is already being destroyed; without the release, erasing the entry would
            // delete it a second time.
            it->release();
            siblings.erase(it);
        }
    }
}

void TComponent::ReadProperty(const rtl::TDfmProperty& prop, TReader&) {
    // The value is checked to be an integer and then dropped.
    if (prop.name == "Left" || prop.name == "Top") {
        TReader::ReadInteger(prop);
        return;
    }
    throw EReadError(Format(consts::SUnknownProperty, Name.c_str(), prop.name.c_str(), prop.line));
}

void TReader::BadValue(const rtl::TDfmProperty& prop) {
    throw EReadError(Format(consts::SInvalidPropertyValue, prop.name.c_str(), prop.line));
}

int TReader::ReadInteger(const rtl::TDfmProperty& prop) {
    const auto& v = prop.value;
    if (v.kind != rtl::TDfmValue::Kind::Integer || v.integer < INT32_MIN || v.integer > INT32_MAX) BadValue(prop);
    return static_cast<int>(v.integer);
}

// The spelling is exact: "true" is refused.
bool TReader::ReadBoolean(const rtl::TDfmProperty& prop) {
    const std::string ident = ReadIdent(prop);
    if (ident == "True") return true;
    if (ident == "False") return false;
    BadValue(prop);
}

std::string TReader::ReadIdent(const rtl::TDfmProperty& prop) {
    if (prop.value.kind != rtl::TDfmValue::Kind::Ident) BadValue(prop);
    return prop.value.text;
}

// Turns UTF-8 into the thread's ANSI code page by way of UTF-16. Empty text returns early because
// the conversion call fails on a length of 0.
std::string TReader::ReadString(const rtl::TDfmProperty& prop) {
    if (prop.value.kind != rtl::TDfmValue::Kind::String) BadValue(prop);
    const std::string& utf8 = prop.value.text;
    if (utf8.empty()) return {};
    // This call only measures, and fails on malformed UTF-8, so the second one needs no check.
    const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (wide <= 0) BadValue(prop);
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), wide);
    const int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, w.data(), wide, ansi.data(), n, nullptr, nullptr);
    return ansi;
}

std::vector<std::string> TReader::ReadSet(const rtl::TDfmProperty& prop) {
    if (prop.value.kind != rtl::TDfmValue::Kind::Set) BadValue(prop);
    return prop.value.items;
}

void TMemoryStream::Write(const void* data, std::size_t count) {
    // Only the part past the end grows the buffer: 4 bytes at position 3 of 5 overwrite two and
    // extend it to 7.
    const auto end = static_cast<std::size_t>(pos_) + count;
    if (bytes_.size() < end) bytes_.resize(end);
    std::memcpy(bytes_.data() + pos_, data, count);
    pos_ = static_cast<int64_t>(end);
}

void TMemoryStream::SetSize(int64_t size) {
    bytes_.resize(static_cast<std::size_t>(size));
    pos_ = std::min(pos_, size);
}

TFileStream::TFileStream(const std::string& fileName, TFileMode) {
    // An existing file is emptied, and share mode 0 keeps others from opening it meanwhile.
    handle_.Reset(::CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle_) {
        const DWORD code = ::GetLastError();
        throw EFCreateError(Format(consts::SFCreateError, fileName.c_str(), SysErrorMessage(code).c_str()));
    }
}

void TFileStream::Write(const void* data, std::size_t count) {
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so large blocks go in pieces of at most 1 GiB.
        const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        if (!::WriteFile(handle_.Get(), p, chunk, &written, nullptr)) RaiseLastOSError();
        // A success that wrote nothing would otherwise repeat forever.
        if (written == 0) RaiseOSError(ERROR_WRITE_FAULT);
        p += written;
        count -= written;
    }
}

int64_t TFileStream::Position() const {
    LARGE_INTEGER zero{}, pos{};
    if (!::SetFilePointerEx(handle_.Get(), zero, &pos, FILE_CURRENT)) RaiseLastOSError();
    return pos.QuadPart;
}

void TFileStream::SetPosition(int64_t pos) {
    LARGE_INTEGER to{};
    to.QuadPart = pos;
    if (!::SetFilePointerEx(handle_.Get(), to, nullptr, FILE_BEGIN)) RaiseLastOSError();
}

int64_t TFileStream::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.Get(), &size)) RaiseLastOSError();
    return size.QuadPart;
}

// SetEndOfFile cuts or extends at the current position, so the position is moved there and
// restored afterwards.
void TFileStream::SetSize(int64_t size) {
    const int64_t keep = Position();
    SetPosition(size);
    if (!::SetEndOfFile(handle_.Get())) {
        // Saved first, since SetPosition may overwrite the last error.
        const DWORD code = ::GetLastError();
        SetPosition(keep);
        RaiseOSError(code);
    }
    SetPosition(std::min(keep, size));
}
