#pragma once
// The task priority dialog: whether a task may run beside others and what happens when it
// must run alone and finds another running.
#include "forms/controls_win32.h"
#include "forms/helpkey_win32.h"
#include "forms/helplink.h"

namespace zv {

class TfrmPriority : public forms::TForm {
public:
    explicit TfrmPriority(HWND owner, IHelpLink* help = nullptr);

    forms::TLabel& lblTitle;
    forms::TLabel& lblText;
    forms::TRadioButton& rdoAllowSimultaneous;
    forms::TRadioButton& rdoRunAlone;
    forms::TGroupBox& grpRunAlone;
    forms::TRadioButton& rdoInterrupt;
    forms::TRadioButton& rdoLater;
    forms::TRadioButton& rdoReschedule;
    forms::TButton& comOK;
    forms::TButton& comCancel;

    void rdoAllowSimultaneousClick();
    void rdoRunAloneClick();
    void rdoInterruptClick();
    void rdoLaterClick();
    void rdoRescheduleClick();
    void itmHelpClick();

private:
    void Choose(forms::TRadioButton& chosen);
    IHelpLink* help_;
    forms::THelpKey helpKey_;
};

} // namespace zv
