// The progress bar: the classic control, drawn in blocks.
#pragma once
#include "Controls.h"

class TProgressBar : public TWinControl {
public:
    static constexpr const char* ClassName = "TProgressBar";
    // Decides the mode once: 32-bit when the extended common-controls initialisation,
    // looked up by name, succeeds for the progress class; 16-bit otherwise.
    explicit TProgressBar(TComponent* owner);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    int Step() const { return step_; }
    bool Is32Bit() const { return is32Bit_; }

    // Throw EInvalidOperation ("Propriété TProgressBar hors limites") for a maximum
    // below the minimum, and, in 16-bit mode, Exception for a value outside 0..65535.
    void SetMin(int value) { SetRange(value, max_); }
    void SetMax(int value) { SetRange(min_, value); }
    void SetPosition(int value);
    void SetStep(int value);

    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

    // The name looked up in comctl32; a seam for testing the 16-bit mode.
    static const char* InitCommonControlsExName;

protected:
    HWND CreateWindowHandle(HWND parent) override;
    void InitHandle() override;

private:
    void SetRange(int min, int max);
    void SendRange();
    [[noreturn]] static void OutOfRange16();

    bool is32Bit_;
    int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
};
