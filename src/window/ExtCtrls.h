// The timer: armed only while enabled, with an interval and a handler.
#pragma once
#include "Classes.h"

class TTimer : public TComponent {
public:
    static constexpr const char* ClassName = "TTimer";
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    unsigned Interval() const { return interval_; }
    void SetEnabled(bool value);
    void SetInterval(unsigned value);
    void SetOnTimer(TNotifyEvent handler);
    // Whether a system timer is running.
    bool Armed() const { return armed_; }

    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

private:
    void UpdateTimer();
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);

    bool enabled_ = true;
    unsigned interval_ = 1000;
    TNotifyEvent onTimer_;
    bool armed_ = false;
    TWindowOwner window_;
};
