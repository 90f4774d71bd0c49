// Forms, the application object and the screen object.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Controls.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TForm;

// What a form class publishes to its description: its component fields and its handlers.
class TPublishedTable {
public:
    template <typename T>
    void Field(const char* name, T*& slot) {
        fields_.push_back({name, T::ClassName, [](TComponent* owner) -> TComponent* { return new T(owner); },
                           [&slot](TComponent* c) { slot = static_cast<T*>(c); }});
    }
    template <typename F>
    void Method(const char* name, F* form, void (F::*method)(TObject*)) {
        methods_[name] = TNotifyEvent(form, method);
    }

private:
    friend class TForm;
    struct FieldEntry {
        std::string name;
        std::string className;
        TComponent* (*create)(TComponent* owner);
        std::function<void(TComponent*)> assign;
    };
    std::vector<FieldEntry> fields_;
    std::map<std::string, TNotifyEvent> methods_;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // The class name, which names the stored description too (in capitals).
    virtual const char* FormClassName() const = 0;

    // Builds the form from the RCDATA resource named after the class in capitals, then
    // raises OnCreate. Throws EReadError when the description cannot be read.
    void Load();
    // The same from a given description text.
    void LoadFromText(const std::string& text);

    const std::string& Caption() const { return caption_; }
    TFormBorderStyle BorderStyle = bsSizeable;
    TFormStyle FormStyle = fsNormal;
    TWindowState WindowState = wsNormal;
    TColor Color = clBtnFace;
    TFont Font;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    bool OldCreateOrder = false;
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;

    bool Visible() const { return visible_; }
    // Raises OnShow on the hidden window, then shows it.
    void Show();
    // Shows the window minimised without activating it; OnShow waits for the first restore.
    void ShowMinimized();
    // Closing the main form ends the application.
    void Close();

    void SetBounds(int left, int top, int width, int height) override;
    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

protected:
    virtual void DescribePublished(TPublishedTable& table) = 0;
    HWND CreateWindowHandle(HWND parent) override;
    void InitHandle() override;

private:
    friend class TApplication;
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
    void ReadDescription(const rtl::TDfmObject& root);
    void Scale();
    void UpdateBoundsFromWindow();
    void FocusFirstControl();
    void RaisePendingShow();
    DWORD Style() const;
    DWORD ExStyle() const;

    std::string caption_;
    int clientWidth_ = 0, clientHeight_ = 0;
    bool visible_ = false;
    bool showOnRestore_ = false;
};

class TApplication : public TComponent {
public:
    TApplication();

    void Initialize() {}
    // Creates a form of class T into ref; the first form created becomes the main form.
    template <typename T>
    void CreateForm(T*& ref) {
        T* form = new T(this);
        ref = form;
        RegisterForm(form);
    }
    // Shows the main form, then handles messages until the application is terminated.
    void Run();
    // Handles all pending messages; WM_QUIT sets Terminated.
    void ProcessMessages();
    void Terminate() { ::PostQuitMessage(0); }
    // WM_QUIT was taken, by this object's loop or by another pump of the thread.
    bool Terminated() const { return terminated_ || QuitReceived(); }

    TForm* MainForm() const { return mainForm_; }
    // The running executable's full path.
    std::string ExeName() const;
    // The executable's file name before its first full stop, lower case after the first character.
    std::string Title() const { return TitleFor(ExeName()); }
    static std::string TitleFor(const std::string& exeName);
    // The text of the error box: the message, with a full stop added after a last
    // character whose code is above that of the full stop.
    static std::string ErrorBoxText(const std::string& message);

    // The standard error box for an exception that left an event handler.
    void HandleException(const std::exception& e);
    // A modal system box over the main form; stay-on-top forms step down while it is open.
    int MessageBox(const std::string& text, const std::string& caption, UINT flags);

private:
    void RegisterForm(TForm* form);
    bool HandleMessage();

    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

class TScreen {
public:
    int Width() const { return ::GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return ::GetSystemMetrics(SM_CYSCREEN); }
    int PixelsPerInch() const;
};

extern TApplication* Application;
extern TScreen* Screen;
