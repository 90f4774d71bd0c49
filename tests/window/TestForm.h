// A small form of the tests' own, described by TestForm.dfm.
#pragma once
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

// The member and handler names must match the description, which refers to them as text.
class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* owner) : TForm(owner) {}
    const char* FormClassName() const override { return "TTestForm"; }

    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TTimer* Timer1 = nullptr;

    int creates = 0, shows = 0, clicks = 0, ticks = 0;
    // Starts as true so that a handler that never ran cannot look like one that saw a hidden
    // window.
    bool visibleAtShow = true;
    void FormCreate(TObject*) { ++creates; }
    void FormShow(TObject*) {
        ++shows;
        visibleAtShow = ::IsWindowVisible(Handle()) != FALSE;
    }
    const char* throwOnClick = nullptr;  // a message to fail with
    void Button1Click(TObject*) {
        // Counted before the throw, so failed clicks count too.
        ++clicks;
        if (throwOnClick != nullptr) throw Exception(throwOnClick);
    }
    void Timer1Timer(TObject*) { ++ticks; }

protected:
    // Ties names in the description to members. A handler that is named there but not entered here
    // makes loading fail, as "Button1Clik" does in the tests.
    void DescribePublished(TPublishedTable& t) override {
        t.Field("Label1", Label1);
        t.Field("Button1", Button1);
        t.Field("ProgressBar1", ProgressBar1);
        t.Field("Timer1", Timer1);
        t.Method("Button1Click", this, &TTestForm::Button1Click);
        t.Method("FormCreate", this, &TTestForm::FormCreate);
        t.Method("Timer1Timer", this, &TTestForm::Timer1Timer);
        t.Method("FormShow", this, &TTestForm::FormShow);
    }
};
