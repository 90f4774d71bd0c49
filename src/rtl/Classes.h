// The object model the window and network layers share: objects, events bound to
// a method of an object, owned components and byte streams.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "FormDescription.h"
#include "Handles.h"
#include "SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
};

// A method together with the object it belongs to. Empty until assigned.
template <typename... Args>
class TMethod {
public:
    TMethod() = default;
    template <typename T>
    TMethod(T* object, void (T::*code)(Args...))
        : data_(object), code_(static_cast<void (TObject::*)(Args...)>(code)) {}

    explicit operator bool() const { return data_ != nullptr && code_ != nullptr; }
    void operator()(Args... args) const { (data_->*code_)(args...); }
    TObject* Data() const { return data_; }

private:
    TObject* data_ = nullptr;
    void (TObject::*code_)(Args...) = nullptr;
};

using TNotifyEvent = TMethod<TObject*>;

class EInvalidOperation : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EResNotFound : public Exception { using Exception::Exception; };

// Reads a form description into its components; knows the root's published methods.
class TReader {
public:
    virtual ~TReader() = default;
    // The root's published method of that name; throws EReadError when there is none.
    virtual TNotifyEvent FindMethod(const std::string& name) = 0;

    // Typed views of a stored value; each throws EReadError on a value of another kind.
    static int ReadInteger(const rtl::TDfmProperty& prop);
    static bool ReadBoolean(const rtl::TDfmProperty& prop);
    static std::string ReadIdent(const rtl::TDfmProperty& prop);
    // The stored UTF-8 text in the ANSI code page of the thread's locale.
    static std::string ReadString(const rtl::TDfmProperty& prop);
    static std::vector<std::string> ReadSet(const rtl::TDfmProperty& prop);
    [[noreturn]] static void BadValue(const rtl::TDfmProperty& prop);
};

// A component is owned by another and destroys what it owns, last created first.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return owner_; }
    // Applies one stored property, in stored order. Throws EReadError for a property
    // the class does not know. The base knows only the design-time place of components
    // without a visible part, which has no effect at run time.
    virtual void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader);
    // Called once the form description has applied all stored properties.
    virtual void Loaded() {}

protected:
    // Destroys what this component owns, last created first.
    void DestroyComponents() noexcept;

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> owned_;
};

class TStream : public TObject {
public:
    virtual void Write(const void* data, std::size_t count) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t pos) = 0;
    virtual int64_t Size() const = 0;
    // Extends or cuts the stream; the position stays unless it lies beyond the new end.
    virtual void SetSize(int64_t size) = 0;
};

// Bytes held in memory, for bodies the caller does not keep.
class TMemoryStream : public TStream {
public:
    void Write(const void* data, std::size_t count) override;
    int64_t Position() const override { return pos_; }
    void SetPosition(int64_t pos) override { pos_ = pos; }
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
    void SetSize(int64_t size) override;
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    int64_t pos_ = 0;
};

enum class TFileMode { fmCreate };

// A file opened in create mode: created or emptied, held without sharing until freed.
// Throws EFCreateError when the file cannot be had; EOSError when a write or resize fails.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    void Write(const void* data, std::size_t count) override;
    int64_t Position() const override;
    void SetPosition(int64_t pos) override;
    int64_t Size() const override;
    void SetSize(int64_t size) override;
    HANDLE Handle() const { return handle_.Get(); }

private:
    THandleOwner handle_;
};
